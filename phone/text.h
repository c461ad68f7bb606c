// Small text helpers of the phone library: the table's Windows-1252 bytes
// as UTF-8 for the outside world (libphonenumber, iCalendar, vCard).
#pragma once

#include <string>
#include <string_view>

namespace phone {

std::string utf8FromCp1252(std::string_view bytes);

// Without blanks at either end.
std::string_view trimmed(std::string_view s);

} // namespace phone
