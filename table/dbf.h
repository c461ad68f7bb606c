// dBase tables (.dbf), read and written at dBase III level.
//
// Header (little-endian):
//
//   offset size meaning
//        0    1 version: 0x03 written; 0x83, 0x04, 0x30, 0xF5 read (memo
//               data is not used)
//        1    3 date of last update Y M D (year % 100 or year - 1900)
//        4    4 record count
//        8    2 header length = 32 * fields + 33 (FoxPro adds 263 bytes)
//       10    2 record length = 1 + sum of field widths
//       12    2 reserved, 0
//       14    1 incomplete-change flag: set while a change is under way;
//               a table found with it set gets its indexes rebuilt on open
//       15    1 reserved, 0
//       16    4 change counter: raised by every change, so that another
//               process sees that its view is stale
//       20    4 records marked deleted, as counted by the last change here
//       24    4 check value of that count over counter and record count
//               (deletedCheck in dbf_file.h); a file changed by another
//               writer fails the check and has its flags read on open
//       28    1 production-index flag, 0
//       29    1 language driver: 0x57 (Windows-1252) written
//       30    2 reserved, 0
//   32+32*i  32 field descriptor: 0-10 name (NUL-padded), 11 type,
//               12-15 reserved, 16 width, 17 decimals, 18-31 zero
//   hlen-1    1 0x0D terminator
//
// Records follow the header: a flag byte (' ' live, '*' deleted), then the
// fields without separators. One 0x1A byte follows the last record.
#pragma once

#include "table.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace table {

// Writes a new dBase III table file from scratch (version 0x03, language
// driver 0x57, exact record count, one 0x1A). Records are texts per field, as
// Table::text() gives them (dates dd.MM.yyyy). The file appears at `path`
// only in finish(): it is written to a temporary file beside it and renamed.
class DbfWriter {
public:
    DbfWriter(std::string path, std::vector<FieldDef> fields);
    ~DbfWriter();
    // Throws TableError(Invalid) for a text the field cannot take (a bad
    // date); nothing of that record is written.
    void append(const std::vector<std::string>& texts, bool deleted = false);
    // Appends an already encoded record body (flag byte included), as read
    // from a table with the same layout.
    void appendRaw(std::string_view record);
    long count() const;
    // Writes the rest and the header: the file is whole but perhaps not yet
    // on the disk. Lets a caller writing several files sync them together
    // at the end, while the disk writes this one meanwhile.
    void complete();
    // Completes, syncs, and renames the file over `path` (replace) or
    // leaves it at tempPath().
    void finish(bool replace = true);
    std::string tempPath() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Field descriptors normalised for writing (offsets filled in).
std::vector<FieldDef> layoutFields(const std::vector<FieldDef>& fields);

// Creates an empty table of the given layout with empty index files
// (UPPER(field) keys), for the shipped tables. Existing files are replaced.
void createTable(const std::string& dbfPath, const std::vector<FieldDef>& fields,
                 const std::vector<std::pair<std::string, std::string>>& indexes);

} // namespace table
