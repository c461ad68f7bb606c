// The settings file adr.ini.
//
// An IniFile names a file; it keeps nothing in memory. Every read opens and
// parses the file, every write rewrites it through a temporary file renamed
// over it, so each read sees every earlier write and a crash never leaves a
// truncated file. Sections and keys match without regard to letter case; the
// file is Windows-1252 and all texts here are Windows-1252 bytes.
#pragma once

#include "settings/keys.h"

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
    // screenSuffix names the sections kept per screen resolution
    // ("1024x768"); see Section.
    explicit IniFile(std::string path, std::string screenSuffix = {});
    const std::string& path() const { return path_; }
    std::string sectionName(const Section& section) const;

    // A declared key: the stored value, or the key's default.
    std::string read(const TextKey& key) const;
    int32_t read(const IntKey& key) const;
    bool read(const FlagKey& key) const;

    // Stores every change in one rewrite of the file: all of them or, when
    // the write fails, none (the file stays as it was). Throws WriteError.
    void write(const Changes& changes);
    void write(const TextKey& key, const std::string& value);
    void write(const IntKey& key, int32_t value);
    void write(const FlagKey& key, bool value);

    // The stored text (cut to 2047 characters), or def when the file, the
    // section or the key is missing.
    std::string readString(const std::string& section, const std::string& key, const std::string& def) const;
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
    std::string screenSuffix_;
};

// The integer rule on its own, for tests and callers that hold a text.
bool parseInteger(const std::string& text, int32_t& out);

} // namespace settings
