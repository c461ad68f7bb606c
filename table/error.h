// Errors of the table engine.
//
// Every failure that comes from outside the engine's own logic -- a file that
// cannot be opened, read or written, bytes on disk that do not make sense, a
// lock held by another process, a value the table cannot store -- is thrown
// as TableError with a German message that names the file where there is one.
// assert() guards only the engine's own invariants.
#pragma once

#include <stdexcept>
#include <string>

namespace table {

class TableError : public std::runtime_error {
public:
    enum class Kind {
        Io,      // open/read/write/rename failed (the reason in German in the message)
        Corrupt, // bytes on disk that do not fit the format
        Locked,  // another process holds the table (exclusive open refused)
        Invalid, // a value or a call the table refuses (bad date, no record)
        Missing, // a file or a field that is not there
    };

    TableError(Kind kind, std::string message, std::string path = {})
        : std::runtime_error(std::move(message)), kind_(kind), path_(std::move(path))
    {}

    Kind kind() const { return kind_; }
    const std::string& path() const { return path_; }

private:
    Kind kind_;
    std::string path_;
};

} // namespace table
