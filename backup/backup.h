// Dated backups of the address table: a copy of the table file and its
// eleven index files in a folder of its own, in "Sicherungen" beside the
// data. Made before every clean-up, conversion, import and sync, and on
// request; the last ten are kept, and together never more than a tenth of
// the space that was free on the medium.
//
// A backup is written crash-safe: every file into a hidden folder, each
// synced, the copy opened and checked (Table::verify()), then the folder
// takes its dated name by rename and the backup folder is synced. Only then
// may an older backup go. A backup cut short by a crash or a kill leaves a
// hidden folder that the next backup removes; the finished ones stay whole.
//
// Errors are thrown as table::TableError with a German message.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace backup {

// Backups kept at most.
inline constexpr int kKeep = 10;

struct Info {
    std::string name;   // the folder's name: yyyy-MM-dd_HH-mm-ss, "_2" ... when one second saw several
    std::string date;   // dd.MM.yyyy HH:mm:ss
    long addresses = 0; // live records
    std::string reason; // why it was made ("Aufräumen", "Import", ...)
    uint64_t bytes = 0; // size of its files
};

// The backup folder of a data folder (the folder of Kontaktei.dbf).
std::string folderOf(const std::string& dataFolder);

// Makes a backup of the table in `dataFolder` and returns its name. The
// table may be open in this or another program: the copy is taken while no
// change runs. Throws when it cannot be written or checked, or when it
// would take more than a tenth of the free space; the older backups stay
// as they were then.
std::string make(const std::string& dataFolder, const std::string& reason);

// The call for every command that changes much of the table at once
// (clean-up, conversion, import, sync): make() before it starts.
inline std::string beforeChange(const std::string& dataFolder, const std::string& reason)
{
    return make(dataFolder, reason);
}

// The finished backups, newest first.
std::vector<Info> list(const std::string& dataFolder);

// Puts backup `name` back in place of the table in `dataFolder`, after the
// current table has become a backup itself (its name is returned). The
// table must not be open anywhere (TableError(Locked) otherwise, this
// program's own window closes it first). The backup is checked before
// anything is replaced.
std::string restore(const std::string& dataFolder, const std::string& name);

// ---- the command line (kontaktei-cli backup / backups / restore NAME) -----
// Each prints to `out` what the command reports and its error to `err`;
// returns the exit code (0, or 1 after an error).
int cliBackup(const std::string& dataFolder, std::ostream& out, std::ostream& err);
int cliBackups(const std::string& dataFolder, std::ostream& out, std::ostream& err);
int cliRestore(const std::string& dataFolder, const std::string& name, std::ostream& out, std::ostream& err);

} // namespace backup
