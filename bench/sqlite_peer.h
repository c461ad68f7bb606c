// The SQLite peer of the engine benchmarks: the same generated addresses in
// one table with the same eleven indexes (case-insensitive), in WAL mode with
// synchronous=NORMAL, made once per data set and reused.
#pragma once

#include "bench/generate.h"

#include <sqlite3.h>

#include <string>
#include <vector>

namespace bench {

// Throws std::runtime_error with SQLite's message unless rc is OK, DONE or ROW.
void check(int rc, sqlite3* db);
// Opens a database in WAL mode with synchronous=NORMAL.
sqlite3* openSqlite(const std::string& path);
// The stored fields as a column list ("NAME, VORNAME, ...").
std::string sqliteColumns();
// A statement inserting one address, every stored field bound by
// bindAddress() in layout order.
sqlite3_stmt* prepareInsert(sqlite3* db);
void bindAddress(sqlite3_stmt* st, const std::vector<std::string>& fields);
// The database of n generated addresses (every n-th flagged deleted when
// deletedEvery > 0); made once under the data folder.
std::string sqliteSet(long n, int deletedEvery = 0, Data data = Data::Full);
// The peer of a case-insensitive prefix Locate on NAME: the first live row
// in NAME order whose NAME begins with the text bound by locateStep().
sqlite3_stmt* prepareLocate(sqlite3* db);
int locateStep(sqlite3_stmt* st, const std::string& prefix);
// A private copy of a database, for benchmarks that change it.
std::string scratchSqlite(const std::string& from, const std::string& name);

} // namespace bench
