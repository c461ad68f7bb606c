// Telephone numbers compared however they are written: each number is
// brought to its international form (E.164, "+49301234567") by
// libphonenumber, read in the country its address's LAND names (Germany
// when LAND names none); a text the library cannot read as a number is
// compared by its digits alone.
//
// Texts are the table's Windows-1252 bytes.
#pragma once

#include <string>
#include <string_view>

namespace phone {

// The two-letter region (ISO 3166) a LAND text names: German country names
// and the usual short forms (Deutschland, D, DE, Österreich, A, AT, Schweiz,
// CH, ...), or any region code the library knows. "DE" when LAND is empty
// or names no country.
std::string regionForLand(std::string_view land);

// The comparison key of a number: "+" and the E.164 digits when the library
// reads it, otherwise its digits alone (letters of a vanity number do not
// count there); empty when the text holds no digit.
std::string numberKey(std::string_view text, const std::string& region);

// The number in a readable grouping: as dialled at home when it belongs to
// `region`'s country ("030 1234567"), else internationally ("+43 1 234567").
// The text unchanged when the library does not read it as a number.
std::string readable(std::string_view text, const std::string& region);

// The number as a tel: link target ("+49301234567"); the digits (and a
// leading "+") of the text when the library does not read it.
std::string dialTarget(std::string_view text, const std::string& region);

} // namespace phone
