// Windows-1252 letter case, for index keys and the case-insensitive search.
// The engine keeps all texts as Windows-1252 bytes; conversion to Unicode
// happens on the Qt side only.
#pragma once

#include <string>
#include <string_view>

namespace table::cp1252 {

// Upper case of one Windows-1252 byte: a-z, the accented lower-case letters
// 0xE0-0xFE (but not 0xF7, the division sign), š œ ž ÿ. ß has no single-byte
// upper case and stays.
inline unsigned char upper(unsigned char c)
{
    if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 32);
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 32);
    switch (c) {
    case 0x9A: return 0x8A; // š
    case 0x9C: return 0x8C; // œ
    case 0x9E: return 0x8E; // ž
    case 0xFF: return 0x9F; // ÿ
    default: return c;
    }
}

// Lower case of one Windows-1252 byte: the one other byte whose upper case
// is c, or c itself.
inline unsigned char lower(unsigned char c)
{
    if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 32);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<unsigned char>(c + 32);
    switch (c) {
    case 0x8A: return 0x9A; // Š
    case 0x8C: return 0x9C; // Œ
    case 0x8E: return 0x9E; // Ž
    case 0x9F: return 0xFF; // Ÿ
    default: return c;
    }
}

inline std::string upper(std::string_view s)
{
    std::string r(s);
    for (auto& ch : r) ch = static_cast<char>(upper(static_cast<unsigned char>(ch)));
    return r;
}

// Unicode of one Windows-1252 byte. The five bytes that Windows-1252 leaves
// undefined give the C1 control of the same number.
inline char16_t unicode(unsigned char c)
{
    constexpr char16_t kHigh[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80-87
        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 88-8F
        0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90-97
        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 98-9F
    };
    return c >= 0x80 && c < 0xA0 ? kHigh[c - 0x80] : static_cast<char16_t>(c);
}

// Whether a byte can be stored: every byte except the five that Windows-1252
// leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) and the control characters.
inline bool storable(unsigned char c)
{
    if (c < 0x20) return false;
    return c != 0x81 && c != 0x8D && c != 0x8F && c != 0x90 && c != 0x9D;
}

} // namespace table::cp1252
