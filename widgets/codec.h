// The one conversion between the engine's Windows-1252 bytes and Qt's strings.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace widgets {

QString fromCp1252(std::string_view bytes);
// Characters without a Windows-1252 byte become '?'; use canEncode first
// where that matters.
std::string toCp1252(const QString& text);
bool canEncode(QChar ch);
bool canEncode(const QString& text);

// An error message's bytes for the error box: UTF-8 when they are valid
// UTF-8 (paths from the file system), Windows-1252 otherwise (the engine's
// German texts).
QString messageText(std::string_view bytes);

} // namespace widgets
