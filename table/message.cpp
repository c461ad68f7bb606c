/*
 * Turns error codes and raw Windows-1252 bytes into German UTF-8 text for messages. osErrorText
 * maps errno values to fixed sentences and falls back to the number. quotedPath puts a path in
 * German quotation marks; valid UTF-8 passes through unchanged, and anything else is converted
 * byte by byte through the code page with messageText and appendUtf8.
 */
#include "message.h"

#include "cp1252.h"

#include <cerrno>

namespace table {

std::string osErrorText(int err)
{
    switch (err) {
    case ENOSPC: return "Kein Platz auf dem Datenträger";
    case EDQUOT: return "Der zugeteilte Platz auf dem Datenträger ist aufgebraucht";
    case EFBIG: return "Die Datei würde zu groß";
    case EACCES:
    case EPERM: return "Zugriff verweigert";
    case EROFS: return "Der Datenträger ist schreibgeschützt";
    case ENOENT: return "Die Datei oder der Ordner ist nicht vorhanden";
    case ENOTDIR: return "Ein Teil des Pfades ist kein Ordner";
    case EISDIR: return "Das ist ein Ordner, keine Datei";
    case ELOOP: return "Die symbolischen Verknüpfungen des Pfades bilden eine Schleife";
    case ENAMETOOLONG: return "Der Dateiname ist zu lang";
    case EEXIST: return "Die Datei ist schon vorhanden";
    case EMFILE:
    case ENFILE: return "Es sind zu viele Dateien geöffnet";
    case EIO: return "Der Datenträger meldet einen Lese- oder Schreibfehler";
    case ENOMEM: return "Nicht genügend Arbeitsspeicher";
    case EBUSY:
    case ETXTBSY: return "Die Datei wird gerade benutzt";
    case EAGAIN: return "Die Datei ist von einem anderen Programm gesperrt";
    case ENOLCK: return "Die Datei kann nicht gesperrt werden";
    case EXDEV: return "Die Datei liegt auf einem anderen Datenträger";
    case ENODEV:
    case ENXIO: return "Das Gerät ist nicht vorhanden";
    case ESTALE: return "Die Datei auf dem Netzlaufwerk gilt nicht mehr";
    case ETIMEDOUT: return "Der Datenträger antwortet nicht";
    case EINTR: return "Der Vorgang wurde unterbrochen";
    case EINVAL: return "Der Vorgang ist für diese Datei nicht möglich";
    // An unknown code keeps its number, for example "Systemfehler 123".
    default: return "Systemfehler " + std::to_string(err);
    }
}

std::string osErrorText(const std::error_code& ec)
{
    // Only the generic and system categories carry errno values; any other category gets its bare
    // number.
    if (ec.category() == std::generic_category() || ec.category() == std::system_category())
        return osErrorText(ec.value());
    return "Fehler " + std::to_string(ec.value());
}

namespace {

void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        // Two-byte form: 0xE4 gives C3 A4.
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        // Windows-1252 reaches no further than U+2122.
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool isUtf8(std::string_view s)
{
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        size_t n = 0;
        char32_t cp = 0;
        if (c < 0x80) {
            cp = c;
        } else if (c >= 0xC2 && c <= 0xDF) {
            n = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        for (size_t k = 1; k <= n; ++k) {
            // A sequence cut off by the end of the string is rejected.
            if (i + k >= s.size()) return false;
            const unsigned char d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // Three-byte values below 0x800 are overlong and D800-DFFF are surrogates; four-byte
        // values below 0x10000 are overlong, and values above 0x10FFFF lie beyond Unicode.
        if ((n == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        i += n + 1;
    }
    return true;
}

} // namespace

std::string messageText(std::string_view s)
{
    std::string r;
    r.reserve(s.size());
    for (unsigned char c : s) {
        // Bytes that cp1252::storable rejects become '?', so every byte yields exactly one
        // character.
        const char32_t u = cp1252::storable(c) ? cp1252::unicode(c) : U'?';
        appendUtf8(r, u);
    }
    return r;
}

std::string quotedPath(std::string_view path)
{
    // A path already in valid UTF-8 is shown as it is; otherwise it is read as Windows-1252, so
    // the byte 0xFC appears as "ü".
    return "„" + (isUtf8(path) ? std::string(path) : messageText(path)) + "“";
}

} // namespace table
