// File names without regard to letter case on a case-sensitive file system.
#pragma once

#include <sys/types.h>

#include <string>

namespace table::files {

// The existing file whose name matches `path`'s last component without regard
// to letter case, in `path`'s directory ("NAME.NDX" finds "Name.ndx"). An
// exact match wins. When none exists, returns `path` unchanged, so that a new
// file gets the name as written.
std::string resolve(const std::string& path);

// Directory part of a path with its trailing separator, "" for a bare name.
std::string directoryOf(const std::string& path);

// The names under which the table's files are written anew beside the old
// ones before they are renamed into place (a pack, an index rebuilt, an
// install); the table removes them as leftovers when it finds them on open.
inline constexpr char kTableTempSuffix[] = ".kt-neu";
inline constexpr char kIndexTempSuffix[] = ".tmp";
inline std::string tableTempPath(const std::string& path) { return path + kTableTempSuffix; }
inline std::string indexTempPath(const std::string& path) { return path + kIndexTempSuffix; }

// Temporary files. Whoever writes one holds a lock on it (lockTemp) until it
// is renamed into place or removed, so that the clean-up of an interrupted
// writer's leftovers never takes a file another process is still writing.
bool lockTemp(int fd);
// Removes the file if it is there and nobody holds its lock.
void removeLeftover(const std::string& path);
// mkstemp pattern for the temporary file of a copy to `target`, in its folder.
std::string copyTempPattern(const std::string& target);
// Creates a new file from a pattern ending in XXXXXX (mkstemp's rule, the
// X replaced) through the file layer, with `mode` less the umask, open for
// reading and writing. Returns the descriptor and sets `path`, or -1 with
// errno set.
int createTemp(const std::string& pattern, mode_t mode, std::string& path);
// Removes the leftovers of interrupted copies in a folder ("" for the
// working directory).
void removeCopyLeftovers(const std::string& dir);

} // namespace table::files
