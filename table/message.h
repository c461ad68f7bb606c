// The pieces of the engine's German messages. Messages are UTF-8: every
// text that goes into one is made UTF-8 first, every file is named the same
// way, and an error of the operating system is told in German.
#pragma once

#include <string>
#include <string_view>
#include <system_error>

namespace table {

// What an error number of the operating system means, in German and without
// a final full stop ("Kein Platz auf dem Datenträger").
std::string osErrorText(int err);
// The same for an error code of the standard library.
std::string osErrorText(const std::error_code& ec);

// A file as every message names it: its path between „ and “. A path that is
// not UTF-8 is read as Windows-1252, so that the message stays readable.
std::string quotedPath(std::string_view path);

// A text from the table (Windows-1252) in UTF-8, for a message: control
// characters and the five bytes Windows-1252 leaves undefined become '?'.
std::string messageText(std::string_view cp1252);

} // namespace table
