// Every birthday as an iCalendar file (RFC 5545) that calendar programs
// import: one all-day event per address, repeated yearly.
#pragma once

#include "phone/birthdays.h"

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace phone {

// The calendar's text, UTF-8 with CRLF line ends, lines folded after 75
// bytes, texts escaped. A birthday on 29 February repeats on the last day of
// February (LeapDay::Feb28) or on the 60th day of the year, 1 March in a
// year without 29 February (LeapDay::Mar1). `stamp` is the DTSTAMP (UTC).
std::string birthdayCalendar(const std::vector<Person>& people, LeapDay leap, std::time_t stamp);

// One content line folded as RFC 5545 asks (at most 75 bytes a line, never
// inside a UTF-8 character), with its CRLF.
std::string foldLine(std::string_view line);
// A TEXT value escaped: backslash, semicolon, comma and line breaks.
std::string escapeText(std::string_view utf8);

} // namespace phone
