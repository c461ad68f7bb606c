// The one conversion between the engine's Windows-1252 bytes and Qt's strings.
#pragma once

#include <QString>
#include <QStringList>
#include <string>
#include <string_view>

namespace widgets {

QString fromCp1252(std::string_view bytes);
// Characters without a Windows-1252 byte become '?'; use canEncode first
// where that matters.
std::string toCp1252(const QString& text);
bool canEncode(QChar ch);
bool canEncode(const QString& text);

// A text as a one-line box over the table can take it. Characters without a
// Windows-1252 byte get their nearest form that has one: a letter of another
// alphabet written with the Latin script its base letter (Ł→L, ź→z, ő→ö,
// from a table of such letters and the Unicode decomposition), a dash or a
// quotation mark its Windows-1252 form, a special space a blank. Line
// breaks become one blank each run (none at either end), so that lines
// pasted into one box stay apart; a tab becomes a blank; invisible format
// characters (zero-width spaces, direction marks) are left out.
struct Fitted {
    QString text;
    // "Ł→L", each replacement once, in the order met.
    QStringList replacements;
    // False when a character has no such form (Ω, 😀, a control character);
    // text is then of no use.
    bool complete = true;
};
// `cursor`, where given, is a position in text and is moved along.
Fitted fitToCp1252(const QString& text, int* cursor = nullptr);
// The short note of replacements for the user: "Zeichen ersetzt: Ł→L, ź→z".
QString replacementNote(const QStringList& replacements);

// An error message's bytes for the error box: UTF-8 when they are valid
// UTF-8 (paths from the file system), Windows-1252 otherwise (the engine's
// German texts).
QString messageText(std::string_view bytes);

} // namespace widgets
