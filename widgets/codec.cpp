// Windows-1252 by the engine's table (table/cp1252.h): the bytes 0x00-0x7F
// and 0xA0-0xFF are the Unicode code points of the same number. The five
// bytes Windows-1252 leaves undefined decode to the C1 control of the same
// number and are never produced by encoding.
#include "widgets/codec.h"

#include "table/cp1252.h"

#include <array>

namespace widgets {

namespace {

struct Tables {
    std::array<char16_t, 256> decode{};
    Tables() {
        for (int b = 0; b < 256; ++b) decode[b] = table::cp1252::unicode(static_cast<unsigned char>(b));
    }
};

const Tables& tables() {
    static const Tables t;
    return t;
}

// The byte for a UTF-16 code unit, or -1 when there is none.
int encode(char16_t u) {
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return u;
    for (int b = 0x80; b < 0xA0; ++b) {
        const char16_t c = table::cp1252::unicode(static_cast<unsigned char>(b));
        if (c == u && c != b) return b; // the undefined five are never produced
    }
    return -1;
}

} // namespace

QString fromCp1252(std::string_view bytes) {
    const auto& t = tables().decode;
    QString s(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    QChar* out = s.data();
    for (unsigned char b : bytes) *out++ = QChar(t[b]);
    return s;
}

std::string toCp1252(const QString& text) {
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i; // one character outside the basic plane, one '?'
            out += '?';
            continue;
        }
        int b = encode(c.unicode());
        out += b < 0 ? '?' : static_cast<char>(b);
    }
    return out;
}

bool canEncode(QChar ch) {
    return encode(ch.unicode()) >= 0;
}

bool canEncode(const QString& text) {
    for (QChar c : text)
        if (!canEncode(c)) return false;
    return true;
}

QString messageText(std::string_view bytes) {
    QString utf8 = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    if (!utf8.contains(QChar::ReplacementCharacter)) return utf8;
    return fromCp1252(bytes);
}

} // namespace widgets
