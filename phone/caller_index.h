// Finds the addresses that have a given telephone number in TEL, HANDY,
// TELDIENST or FAX, however either side writes it (see number.h).
//
// Comparing every number of a large table through libphonenumber would take
// seconds per search, so the table's numbers are kept in a small sorted list
// of (last six digits, record, field) beside the table, in a side file named
// like the table with the extension ".tel". A search reads the searched
// number's last digits, takes the few records that end the same way and
// compares only their numbers in full. The list is built on the first
// search, not when the table opens, and built anew whenever the table file
// no longer is the one it was made from (another record count, change
// counter, date of last update, size, modification time or file). Made anew,
// it takes over the entries of every record whose number fields and LAND are
// byte for byte as before (a fingerprint of each record is kept with the
// list), so that after a change only the changed records are read through
// the library. The eleven index files are not touched.
//
// Why six digits are enough and never miss: the international form of a
// number ends with its national number, and every way of writing that
// number ends with it too (what goes before it, a country code, "00", a
// leading 0 or a carrier code, is at most four digits). So a text of ten or
// more digits written with nothing but blanks and / - ( ) . + shares its
// last six digits with its international form. Any other text (fewer digits,
// letters, an extension) is read by the library while the list is built.
//
// Side file, little-endian:
//   0  8 "KTRUFNR2"
//   8 40 the table file it was made from: inode, size, modification time
//        (ns) as 8 bytes each, record count, change counter (4 each),
//        date of last update (3), reserved (5)
//  48  4 number of entries n
//  52  4 number of records m
//  56 8n entries sorted: last digits (bits 20-22 how many, 0-19 their
//        value), then record number * 4 + field (0 TEL, 1 HANDY,
//        2 TELDIENST, 3 FAX)
//   . 8m each record's fingerprint (FNV-1a of its deletion flag, the four
//        number fields and LAND), record 1 first
// It is written under a temporary name, synced and renamed into place; a
// side file that cannot be written (a read-only folder) is no error: the
// list then lives in memory only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace phone {

// The four number fields, in the order of the side file's field numbers.
inline constexpr std::string_view kNumberFields[4] = {"TEL", "HANDY", "TELDIENST", "FAX"};

class CallerIndex {
public:
    // `dbfPath`: the table file.
    explicit CallerIndex(std::string dbfPath);
    ~CallerIndex();
    CallerIndex(const CallerIndex&) = delete;
    CallerIndex& operator=(const CallerIndex&) = delete;

    // Record numbers (ascending, each once) of the live records with a
    // number equal to `number` (Windows-1252 text, read as German when it
    // has no country code). Throws table::TableError when the table file
    // cannot be read.
    std::vector<uint32_t> find(std::string_view number);

    // Record `recno` was just stored, inserted or deleted by this process.
    // When that change is the only one since the list was made, just the
    // record's entries are made anew; after any other change (another
    // program's) the next find() brings the whole list up to date.
    // Throws table::TableError when the table file cannot be read.
    void changed(uint32_t recno);

    // How the last find() got its list, for tests and the benchmark.
    // Memory: the list in hand; SideFile: the side file, fresh; Built: made
    // from the table alone; Updated: made anew from a stale list.
    enum class Source { Memory, SideFile, Built, Updated };
    Source lastSource() const;
    // Records the last list made anew read through the library.
    size_t lastRecomputed() const;

    // The side file of a table file.
    static std::string sideFilePath(const std::string& dbfPath);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The key of a number's last digits, as the side file keeps it; 0 for a
// text without digits.
uint32_t tailKey(std::string_view digits);

} // namespace phone
