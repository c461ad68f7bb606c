/*
 * Turns the result codes of a table pack into the texts the user sees. packErrorText gives each
 * code its engine text, cut to 128 bytes at a character boundary. packMessage returns that text
 * alone for the codes fixedText lists, and otherwise wraps it with the component name and the
 * code.
 */
#include "pack.h"

namespace table {

std::string packErrorText(int code)
{
    std::string text;
    switch (code) {
    case packresult::kOk: text = ""; break;
    case packresult::kNoTableName: text = "Der Tabellenname bzw. der Zeiger auf den Namen ist NULL"; break;
    case packresult::kBadHandle: text = "Das Datenbank- bzw.Cursor-Handle ist ungueltig oder NULL"; break;
    case packresult::kUnknownType: text = "Der Tabellentyp ist unbekannt"; break;
    case packresult::kNoSuchTable: text = "Der Tabellenname existiert nicht"; break;
    case packresult::kNotExclusive: text = "Die Tabelle kann nicht exklusiv geoeffnet werden"; break;
    case packresult::kIoError: text = "Lese- oder Schreibfehler beim Aufräumen der Tabelle"; break;
    // Codes outside the list still get a text, with their number, such as "Unbekannter Fehler
    // 1234".
    default: text = "Unbekannter Fehler " + std::to_string(code); break;
    }
    // The engine hands its text over in a buffer of 128 characters.
    if (text.size() > 128) {
        size_t n = 128;
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
        text.resize(n);
    }
    return text;
}

namespace {

// The codes whose message is the engine's fixed text alone.
bool fixedText(int code)
{
    switch (code) {
    case packresult::kNoTableName:
    case packresult::kBadHandle:
    case packresult::kUnknownType:
    case packresult::kNoSuchTable:
    case packresult::kNotExclusive: return true;
    default: return false;
    }
}

} // namespace

std::string packMessage(int code, const std::string& componentName)
{
    if (code == packresult::kOk) return {};
    if (fixedText(code)) return packErrorText(code);
    // kIoError and any unknown code come here, so 8450 for component X reads "Tabelle: X [8450]:
    // Lese- oder Schreibfehler ...".
    return "Tabelle: " + componentName + " [" + std::to_string(code) + "]: " + packErrorText(code);
}

std::string packMessage(const PackResult& result, const std::string& componentName)
{
    std::string message = packMessage(result.code, componentName);
    // The cause is added only to the wrapped messages; kOk gives an empty message, and the fixed
    // texts stay as they are.
    if (!message.empty() && !fixedText(result.code) && result.cause)
        message += "\n" + std::string(result.cause->what());
    return message;
}

} // namespace table
