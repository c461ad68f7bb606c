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

// Temporary files. Whoever writes one holds a lock on it (lockTemp) until it
// is renamed into place or removed, so that the clean-up of an interrupted
// writer's leftovers never takes a file another process is still writing.
bool lockTemp(int fd);
// Removes the file if it is there and nobody holds its lock.
void removeLeftover(const std::string& path);
// mkstemp pattern for the temporary file of a copy to `target`, in its folder.
std::string copyTempPattern(const std::string& target);
// Removes the leftovers of interrupted copies in a folder ("" for the
// working directory).
void removeCopyLeftovers(const std::string& dir);

} // namespace table::files
