// Result codes of the table pack and the message shown for each.
#pragma once

#include <string>

namespace table {

namespace packresult {
inline constexpr int kOk = 0;
inline constexpr int kNoTableName = 9986;     // 0x2702
inline constexpr int kBadHandle = 9990;       // 0x2706
inline constexpr int kUnknownType = 9991;     // 0x2707
inline constexpr int kNoSuchTable = 10024;    // 0x2728
inline constexpr int kNotExclusive = 10253;   // 0x280D
inline constexpr int kIoError = 8450;         // 0x2102, a read or write failed
} // namespace packresult

// The engine's own text for a code (at most 128 characters).
std::string packErrorText(int code);

// The message the user sees for a code: empty for 0, the fixed text of the
// known codes, otherwise "Tabelle: <component> [<code>]: <engine text>".
std::string packMessage(int code, const std::string& componentName);
// The same with the cause of a failed pack (Table::packFailure(): which file,
// and why) on a line of its own, where there is one.
std::string packMessage(int code, const std::string& componentName, const std::string& cause);

} // namespace table
