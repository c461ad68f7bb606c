// The deletion flags of a table kept compactly beside it ("Kontaktei.del"
// beside "Kontaktei.dbf"), so that opening a large table with deleted
// records does not read a flag byte from every record of the table file.
//
// The side file is derived data that only this engine reads: other programs
// see the table file exactly as before. It is trusted only while the table
// file is the one it was made from, by a stamp of the table file: inode,
// size, modification time in nanoseconds and the 32 header bytes (record
// count, change counter, deleted count and its check value). Any write by
// any program changes the modification time, so a side file whose stamp
// differs in any part is stale and the flags are read from the table file
// again. A stamp is only taken once the system's coarse clock, by which
// file times are set, has passed the file's modification time: a write
// after that gets a later time.
//
// Layout (little-endian):
//
//   offset size meaning
//        0    8 "KTDEL", 1, 0, 0
//        8    8 inode of the table file
//       16    8 size of the table file
//       24    8 modification time of the table file, ns since 1970
//       32   32 header bytes 0-31 of the table file
//       64    4 record count
//       68    4 records marked deleted
//       72    8 check value (FNV-1a, 64 bit) of bytes 0-71 and the bits
//       80    . one bit per record, record r at bit (r-1) % 8 of byte
//               (r-1) / 8: set when the record is marked deleted
//
// Written beside it under a temporary name and renamed into place; not
// synced: a side file damaged by a power cut fails its check value and is
// made anew from the table file.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

namespace table::flagfile {

// What proves a side file current.
struct Stamp {
    uint64_t inode = 0;
    uint64_t size = 0;
    uint64_t mtime = 0; // ns
    unsigned char head[32] = {};
    bool operator==(const Stamp& o) const;
};

// The stamp of the open table file `fd` with its header as `head` (the 32
// bytes on disk); false when the file cannot be asked.
bool stampOf(int fd, const unsigned char head[32], Stamp& out);
// The same from a status in hand.
bool stampOf(const struct stat& st, const unsigned char head[32], Stamp& out);

// Whether the coarse clock has passed the stamp's modification time, so
// that every later write to the file shows as a later time. With `wait`
// it waits for that (one clock tick, a few milliseconds, at most).
bool settled(const Stamp& s, bool wait);

// The side file's name for a table file: the extension replaced by ".del".
std::string pathFor(const std::string& dbfPath);

// Reads the side file at `path`. True when it is whole and made from the
// table file as `stamp` describes, with `count` records: then live[r] is 1
// for every record r not marked deleted (live[0] is 0) and `deleted`
// counts those that are. False for a missing, damaged or stale file, with
// live and deleted untouched.
bool load(const std::string& path, const Stamp& stamp, uint32_t count, std::vector<unsigned char>& live,
          uint32_t& deleted);

// Writes the side file for the flags `live` (as load() gives them) of the
// table file described by `stamp`. False when it could not be written;
// that is no error: the flags are read from the table file next time.
bool save(const std::string& path, const Stamp& stamp, const std::vector<unsigned char>& live, uint32_t deleted);

} // namespace table::flagfile
