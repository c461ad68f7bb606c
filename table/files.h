// File names without regard to letter case on a case-sensitive file system.
#pragma once

#include <string>

namespace table::files {

// The existing file whose name matches `path`'s last component without regard
// to letter case, in `path`'s directory ("NAME.NDX" finds "Name.ndx"). An
// exact match wins. When none exists, returns `path` unchanged, so that a new
// file gets the name as written.
std::string resolve(const std::string& path);

// Directory part of a path with its trailing separator, "" for a bare name.
std::string directoryOf(const std::string& path);

} // namespace table::files
