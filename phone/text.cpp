/*
 * Converts the table's Windows-1252 bytes to UTF-8 one character at a time, and trims blanks and
 * tabs from both ends of a view.
 */
#include "phone/text.h"

#include "table/cp1252.h"

namespace phone {

std::string utf8FromCp1252(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    for (const char ch : bytes) {
        // Every code point is below 0x10000, so one to three UTF-8 bytes are enough: 0xD6 (Ö)
        // becomes C3 96, and the euro sign, U+20AC, takes three bytes.
        const char16_t u = table::cp1252::unicode(static_cast<unsigned char>(ch));
        if (u < 0x80) {
            out += static_cast<char>(u);
        } else if (u < 0x800) {
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (u >> 12));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return out;
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

} // namespace phone
