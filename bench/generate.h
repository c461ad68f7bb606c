// Generated addresses for the benchmarks: German-looking names with umlauts
// and mixed letter case, written straight into a table with its eleven
// indexes (bottom-up, no per-record index inserts).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace table {
class Table;
}

namespace bench {

// Names the address table in `dir` with its eleven index files, NAME order.
void configureTable(table::Table& t, const std::string& dir);

// Full: every address has most fields. Sparse: FAX, HANDY, E_MAIL,
// TELDIENST and ZUSATZ are blank in nine addresses of ten, as in address
// books kept for years, so those indexes hold long runs of blank keys.
enum class Data { Full, Sparse };

// The 19 field texts of address number i (Windows-1252 bytes), stored order.
std::vector<std::string> address(uint64_t i, Data data = Data::Full);

// Writes Kontaktei.dbf and its eleven index files into `dir` with `count`
// generated addresses; `deletedEvery` > 0 marks every n-th record deleted.
// Reuses the files when a complete set of that size is already there.
void makeTable(const std::string& dir, long count, int deletedEvery = 0, Data data = Data::Full);

// A scratch folder for a data set, under $KT_BENCH_DIR or /tmp.
std::string dataDir(const std::string& name);

// A private copy of a data set's folder, for benchmarks that change it.
std::string scratchCopy(const std::string& from, const std::string& name);

// Opens the table file `dbf` with the eleven index files of the address
// table beside it, for this process alone, as the pack needs it.
void openExclusive(table::Table& t, const std::string& dbf);

} // namespace bench
