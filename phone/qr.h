// A QR code of some bytes (libqrencode), taken over unchanged in byte mode,
// so that a vCard's UTF-8 reaches the phone as it was written.
#pragma once

#include <string_view>
#include <vector>

namespace phone {

struct QrCode {
    int width = 0;                   // modules a side; 0: no code
    std::vector<unsigned char> dark; // width * width, row by row, 1 for dark

    bool isDark(int x, int y) const { return dark[size_t(y) * size_t(width) + size_t(x)] != 0; }
};

// The smallest code that holds `bytes` at error correction level M; width 0
// when they are too many (about 2,300 bytes) or libqrencode fails.
QrCode encodeQr(std::string_view bytes);

} // namespace phone
