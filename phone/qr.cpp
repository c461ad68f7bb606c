#include "phone/qr.h"

#include <qrencode.h>

#include <memory>

namespace phone {

QrCode encodeQr(std::string_view bytes)
{
    QrCode code;
    if (bytes.empty()) return code;
    std::unique_ptr<QRcode, void (*)(QRcode*)> qr(
        QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.data()), 0, QR_ECLEVEL_M),
        QRcode_free);
    if (!qr) return code;
    code.width = qr->width;
    code.dark.resize(size_t(qr->width) * size_t(qr->width));
    // Bit 0 of each byte is the module's colour; the others tell its role.
    for (size_t i = 0; i < code.dark.size(); ++i) code.dark[i] = qr->data[i] & 1;
    return code;
}

} // namespace phone
