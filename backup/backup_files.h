// The file steps of a backup: copies written through the engine's file
// layer (so that the fault tests reach them) and synced, names looked up
// without regard to letter case, as the table's own files are.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace backup::files {

struct Source {
    std::string path; // where the file is
    std::string name; // its name, kept in the copy
};

// The table file and the index files of the address table in `folder`,
// matched without regard to letter case; those missing are left out (the
// table file never is: its absence throws TableError(Missing)).
std::vector<Source> tableFiles(const std::string& folder);

// Copies `from` to a new file `to` (it must not exist) and syncs it. With
// `clearFlag` the copy's change flag (byte 14 of a table file) is cleared:
// a copy taken while no change runs is whole. Throws TableError(Io).
void copySynced(const std::string& from, const std::string& to, bool clearFlag = false);

// Writes a small file anew and syncs it. Throws TableError(Io).
void writeSynced(const std::string& path, const std::string& text);

// Syncs a folder; throws TableError(Io).
void syncFolder(const std::string& folder);

// The size of the files in a folder.
uint64_t folderBytes(const std::string& folder);

// A German reason for errno, for the messages.
std::string reason(int error);

} // namespace backup::files
