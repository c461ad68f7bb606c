// The settings file adr.ini.
//
// An IniFile names a file; it keeps nothing in memory. Every read opens and
// parses the file, every write rewrites it through a temporary file renamed
// over it, so each read sees every earlier write and a crash never leaves a
// truncated file. Sections and keys match without regard to letter case; the
// file is Windows-1252 and all texts here are Windows-1252 bytes.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace settings {

// A write that failed, for any reason. what() is "nach <full path> kann nicht
// geschrieben werden", the path as the file system spells it.
class WriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class IniFile {
public:
    explicit IniFile(std::string path);
    const std::string& path() const { return path_; }

    // The stored text (cut to 2047 characters), or def when the file, the
    // section or the key is missing.
    std::string readString(const std::string& section, const std::string& key,
                           const std::string& def) const;
    // Decimal with optional blanks and sign, or hexadecimal after "0x", "0X"
    // or "$"; def for anything else or outside the 32-bit range.
    int32_t readInteger(const std::string& section, const std::string& key, int32_t def) const;
    // An integer; anything but 0 is true; def when it does not convert.
    bool readBool(const std::string& section, const std::string& key, bool def) const;

    // Replaces the value in place, appends a missing key at the end of its
    // section and a missing section at the end of the file; creates the file.
    // On disk when the call returns. Throws WriteError.
    void writeString(const std::string& section, const std::string& key, const std::string& value);
    void writeInteger(const std::string& section, const std::string& key, int32_t value);
    void writeBool(const std::string& section, const std::string& key, bool value);

    bool exists() const;

private:
    std::string path_;
};

// The integer rule on its own, for tests and callers that hold a text.
bool parseInteger(const std::string& text, int32_t& out);

} // namespace settings
