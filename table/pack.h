// Result codes of the table pack, the cause kept beside each, and the
// message shown for each.
#pragma once

#include "table/error.h"

#include <optional>
#include <string>

namespace table {

namespace packresult {
inline constexpr int kOk = 0;
inline constexpr int kNoTableName = 9986;   // 0x2702
inline constexpr int kBadHandle = 9990;     // 0x2706
inline constexpr int kUnknownType = 9991;   // 0x2707
inline constexpr int kNoSuchTable = 10024;  // 0x2728
inline constexpr int kNotExclusive = 10253; // 0x280D
inline constexpr int kIoError = 8450;       // 0x2102, a read or write failed
} // namespace packresult

// What a pack came to: its code, and beside every code but kOk the engine's
// error that said which file and why; its kind tells a table held by
// another program (Locked) from a file that could not be read or written
// (Io, Corrupt).
struct PackResult {
    int code = packresult::kOk;
    std::optional<TableError> cause;
    bool ok() const { return code == packresult::kOk; }
};

// The engine's own text for a code (at most 128 characters).
std::string packErrorText(int code);

// The message the user sees for a code: empty for 0, the fixed text of the
// known codes, otherwise "Tabelle: <component> [<code>]: <engine text>".
std::string packMessage(int code, const std::string& componentName);
// The message for a result: the code's message, and for the codes shown as
// "Tabelle: ..." the cause (which file, and why) on a line of its own; the
// fixed texts of the other codes say by themselves what is wrong.
std::string packMessage(const PackResult& result, const std::string& componentName);

} // namespace table
