// Windows-1252 by an explicit table: the bytes 0x00-0x7F and 0xA0-0xFF are
// the Unicode code points of the same number; 0x80-0x9F map as below. The
// five bytes Windows-1252 leaves undefined decode to the C1 control of the
// same number and are never produced by encoding.
#include "widgets/codec.h"

#include <array>

namespace widgets {

namespace {

constexpr char16_t kUndefined = 0;

// Unicode for the bytes 0x80 to 0x9F.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, kUndefined, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, kUndefined, 0x017D, kUndefined, // 88-8F
    kUndefined, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, kUndefined, 0x017E, 0x0178, // 98-9F
};

struct Tables {
    std::array<char16_t, 256> decode{};
    Tables() {
        for (int b = 0; b < 256; ++b) decode[b] = static_cast<char16_t>(b);
        for (int i = 0; i < 32; ++i)
            if (kHigh[i] != kUndefined) decode[0x80 + i] = kHigh[i];
    }
};

const Tables& tables() {
    static const Tables t;
    return t;
}

// The byte for a UTF-16 code unit, or -1 when there is none.
int encode(char16_t u) {
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return u;
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] != kUndefined && kHigh[i] == u) return 0x80 + i;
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
