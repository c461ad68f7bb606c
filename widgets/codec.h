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

} // namespace widgets
