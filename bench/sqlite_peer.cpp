/*
 * Builds and queries the SQLite counterpart of the benchmark table. sqliteSet() creates, once per
 * data set, a database with one TEXT column per layout field, a deleted flag and a NOCASE index
 * per catalogue index, and fills it from address() in one transaction. check() guards every setup
 * call and turns any result other than OK, DONE or ROW into an exception. prepareInsert() with
 * bindAddress(), and prepareLocate() with locateStep(), work in pairs: the statement is prepared
 * once, and each step binds its values and runs it.
 */
#include "bench/sqlite_peer.h"

#include "bench/generate.h"

#include "table/catalogue.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;
namespace cat = table::catalogue;

namespace bench {

void check(int rc, sqlite3* db)
{
    // DONE and ROW count as success too, so check() can wrap sqlite3_step() as well as the setup
    // calls.
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) throw std::runtime_error(sqlite3_errmsg(db));
}

sqlite3* openSqlite(const std::string& path)
{
    sqlite3* db = nullptr;
    check(sqlite3_open(path.c_str(), &db), db);
    check(sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr), db);
    return db;
}

std::string sqliteColumns()
{
    std::string cols;
    // Puts a comma only before names after the first: "NAME, VORNAME, ...".
    for (auto& f : cat::kLayout) cols += std::string(cols.empty() ? "" : ", ") + std::string(f.name);
    return cols;
}

sqlite3_stmt* prepareInsert(sqlite3* db)
{
    std::string ins = "INSERT INTO addr (" + sqliteColumns() + ") VALUES (";
    // Adds one placeholder per layout field; bindAddress() must therefore be given exactly that
    // many fields.
    for (size_t i = 0; i < cat::kLayout.size(); ++i) ins += i ? ",?" : "?";
    ins += ")";
    sqlite3_stmt* st = nullptr;
    check(sqlite3_prepare_v2(db, ins.c_str(), -1, &st, nullptr), db);
    return st;
}

void bindAddress(sqlite3_stmt* st, const std::vector<std::string>& fields)
{
    for (size_t c = 0; c < fields.size(); ++c)
        sqlite3_bind_text(st, int(c + 1), fields[c].c_str(), int(fields[c].size()), SQLITE_TRANSIENT);
}

std::string sqliteSet(long n, int deletedEvery, Data data)
{
    // Names the folder after the data set, for example n = 1000, deletedEvery = 10 and Sparse give
    // "sqlite-sparse-1000-10", so only the stamp's presence is checked.
    std::string dir = dataDir(std::string("sqlite-") + (data == Data::Sparse ? "sparse-" : "") + std::to_string(n) +
                              "-" + std::to_string(deletedEvery));
    std::string path = (fs::path(dir) / "adr.sqlite").string();
    if (fs::exists(fs::path(dir) / "complete.stamp")) return path;
    // Removes the database together with its WAL and shared-memory files, so a half-built set does
    // not carry over.
    fs::remove(path);
    fs::remove(path + "-wal");
    fs::remove(path + "-shm");
    sqlite3* db = openSqlite(path);
    std::string ddl = "CREATE TABLE addr (";
    bool firstCol = true;
    for (auto& f : cat::kLayout) {
        ddl += std::string(firstCol ? "" : ", ") + std::string(f.name) + " TEXT";
        firstCol = false;
    }
    ddl += ", deleted INTEGER DEFAULT 0);";
    // Creates the indexes before filling the table, so the inserts keep them up to date as rows
    // arrive.
    for (auto& ix : cat::kIndexFiles)
        ddl += "CREATE INDEX ix_" + std::string(ix.field) + " ON addr(" + std::string(ix.field) + " COLLATE NOCASE);";
    check(sqlite3_exec(db, ddl.c_str(), nullptr, nullptr, nullptr), db);
    // One transaction around all inserts keeps SQLite from committing after every row.
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    std::string ins = "INSERT INTO addr (" + sqliteColumns() + ", deleted) VALUES (";
    for (size_t i = 0; i < cat::kLayout.size(); ++i) ins += "?,";
    ins += "?)";
    sqlite3_stmt* st = nullptr;
    check(sqlite3_prepare_v2(db, ins.c_str(), -1, &st, nullptr), db);
    for (long i = 0; i < n; ++i) {
        auto rec = address(uint64_t(i), data);
        for (size_t c = 0; c < rec.size(); ++c)
            sqlite3_bind_text(st, int(c + 1), rec[c].c_str(), int(rec[c].size()), SQLITE_TRANSIENT);
        // The deleted flag follows the fields as the last parameter; with deletedEvery = 4, rows
        // 4, 8 and 12 get 1.
        sqlite3_bind_int(st, int(rec.size() + 1), deletedEvery > 0 && (i + 1) % deletedEvery == 0);
        check(sqlite3_step(st), db);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    sqlite3_close(db);
    // Written only after COMMIT and close, so an interrupted build leaves no stamp and is rebuilt.
    std::ofstream(fs::path(dir) / "complete.stamp") << "ok\n";
    return path;
}

sqlite3_stmt* prepareLocate(sqlite3* db)
{
    sqlite3_stmt* st = nullptr;
    check(sqlite3_prepare_v2(db,
                             "SELECT rowid FROM addr WHERE NAME >= ?1 COLLATE NOCASE AND NAME < ?2 COLLATE NOCASE "
                             "AND deleted = 0 ORDER BY NAME COLLATE NOCASE LIMIT 1",
                             -1, &st, nullptr),
          db);
    return st;
}

int locateStep(sqlite3_stmt* st, const std::string& prefix)
{
    std::string hi = prefix;
    // The prefix must not be empty, as its last character is raised: "Mue" gives the upper bound
    // "Muf".
    hi.back() = char(hi.back() + 1);
    // Both texts are rebound on every call before stepping, so SQLite reads them only while prefix
    // and hi still exist.
    sqlite3_bind_text(st, 1, prefix.c_str(), int(prefix.size()), SQLITE_STATIC);
    sqlite3_bind_text(st, 2, hi.c_str(), int(hi.size()), SQLITE_STATIC);
    // SQLITE_ROW means a live name with that prefix exists and SQLITE_DONE means none; the reset
    // leaves the statement ready for the next prefix.
    int rc = sqlite3_step(st);
    sqlite3_reset(st);
    return rc;
}

std::string scratchSqlite(const std::string& from, const std::string& name)
{
    fs::path to = fs::path(dataDir("scratch-" + name)) / "adr.sqlite";
    // Removes the old copy with its WAL and shared-memory files, so the fresh copy is not paired
    // with a stale log.
    fs::remove(to);
    fs::remove(to.string() + "-wal");
    fs::remove(to.string() + "-shm");
    fs::copy_file(from, to);
    return to.string();
}

} // namespace bench
