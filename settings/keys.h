// The keys of adr.ini as the windows declare them: each key once, with its
// section and the default a read gives when the key is missing or does not
// convert; and a set of values that is stored in one rewrite of the file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace settings {

// A section: its name, or for the sections kept per screen resolution the
// base the resolution suffix is appended to ("Fenster" + "1024x768").
struct Section {
    std::string base;
    bool perScreen = false;
};

template <class T> struct Key {
    Section section;
    std::string name;
    T def;
};
using TextKey = Key<std::string>;
using IntKey = Key<int32_t>;
using FlagKey = Key<bool>;

// One of a numbered family of keys: prefix, n, tail ("col3w", "Font2_Name").
template <class T> Key<T> numbered(const Section& section, std::string_view prefix, int n, std::string_view tail, T def)
{
    return {section, std::string(prefix) + std::to_string(n) + std::string(tail), std::move(def)};
}

// Values to store together. IniFile::write applies them in the order they
// were set, as single writes would, and rewrites the file once.
class Changes {
public:
    void set(const TextKey& key, const std::string& value);
    void set(const IntKey& key, int32_t value);
    void set(const FlagKey& key, bool value);
    bool empty() const { return entries_.empty(); }

    struct Entry {
        Section section;
        std::string key;
        std::string value;
    };
    const std::vector<Entry>& entries() const { return entries_; }

private:
    std::vector<Entry> entries_;
};

} // namespace settings
