// Storing against SQLite: a new address and edits of indexed fields, on the
// engine's own index files and on index files that Free Pascal's TDbf built,
// with full and with sparse data (most FAX, HANDY, E_MAIL, TELDIENST and
// ZUSATZ blank, so those indexes hold runs of ~90% equal keys).
//
//   cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DKONTAKTEI_BUILD_BENCH=ON
//   cmake --build build-rel --target bench_store
//   KT_BENCH_DIR=/some/folder build-rel/bench/bench_store --benchmark_filter=...
//
// KT_BENCH_MAX caps the table size (100000 or 1000000), KT_BENCH_ITERATIONS
// sets the stores per case (default 1000).
//
// Data sets are made once under $KT_BENCH_DIR (default /tmp) and reused; each
// run changes a private copy. The TDbf sets up to 100,000 addresses need fpc
// and fp-units-db (the index builder is compiled from tdbf_index.pas beside
// this file).
#include "bench/foreign_index.h"
#include "bench/generate.h"
#include "bench/sqlite_peer.h"

#include "table/catalogue.h"
#include "table/table.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <stdexcept>

#ifndef KT_BENCH_SOURCE
#define KT_BENCH_SOURCE "."
#endif

namespace fs = std::filesystem;
namespace cat = table::catalogue;

namespace {

using bench::check;
using bench::Data;
using bench::openSqlite;
using bench::sqliteColumns;

enum class Files { Own, Tdbf };

// ---- data sets ---------------------------------------------------------------------

std::string ownSet(long n, Data data)
{
    std::string dir = bench::dataDir((data == Data::Sparse ? "sparse-" : "engine-") + std::to_string(n) + "-0");
    bench::makeTable(dir, n, 0, data);
    return dir;
}

// The same table with its eleven index files of the plain fields (see
// tdbf_index.pas) as TDbf writes them: built by TDbf itself up to 100,000
// addresses; above, where TDbf takes hours, written in its layout (three keys
// a leaf, two children an interior page, record number 0 above the leaves,
// equal keys in record order) by the generator.
std::string tdbfSet(long n, Data data)
{
    std::string dir = bench::dataDir((data == Data::Sparse ? "tdbf-sparse-" : "tdbf-") + std::to_string(n));
    if (n > 100000) {
        bench::makeForeignTable(dir, n, bench::ForeignRule::Plain, 0, data, bench::ForeignShape::AsTdbf);
        return dir;
    }
    fs::path stamp = fs::path(dir) / "complete.stamp";
    if (fs::exists(stamp)) return dir;
    std::string from = ownSet(n, data);
    fs::copy_file(fs::path(from) / cat::kTableFile, fs::path(dir) / cat::kTableFile,
                  fs::copy_options::overwrite_existing);
    std::string build = bench::dataDir("tdbf-build");
    std::string cmd = "fpc -v0 -O2 -FE'" + build + "' '" + KT_BENCH_SOURCE + "/tdbf_index.pas' >/dev/null && '" +
                      build + "/tdbf_index' '" + dir + "'";
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error("TDbf could not build the index files");
    std::ofstream(stamp) << "ok\n";
    return dir;
}

std::string tableSet(long n, Files files, Data data)
{
    return files == Files::Own ? ownSet(n, data) : tdbfSet(n, data);
}

// A private copy of a set, made once per run and shared by the benchmarks
// that change it.
std::string scratchOf(const std::string& dir)
{
    static std::map<std::string, std::string> copies;
    auto it = copies.find(dir);
    if (it != copies.end()) return it->second;
    std::string copy = bench::scratchCopy(dir, "store-" + fs::path(dir).filename().string().substr(16));
    copies.emplace(dir, copy);
    // Written out before the stores start: a store waits for a page that
    // the system is still writing.
    ::sync();
    return copy;
}

// The SQLite peer: the same addresses, a private copy per run.
std::string sqliteCopy(long n, Data data)
{
    static std::map<std::string, std::string> copies;
    std::string from = bench::sqliteSet(n, 0, data);
    auto it = copies.find(from);
    if (it != copies.end()) return it->second;
    std::string copy =
        bench::scratchSqlite(from, "store-" + fs::path(from).parent_path().filename().string().substr(16));
    copies.emplace(from, copy);
    ::sync();
    return copy;
}

// ---- a new address -------------------------------------------------------------------

// alone: every store is the first after a quiet spell, as when the user
// stores one address and pauses: the change flag is set and synced before
// it (timed), and every file synced and the flag cleared after it (not
// timed: the window's timer does that while the user looks).
void newAddress(benchmark::State& s, Files files, Data data, bool alone = false)
{
    table::Table t;
    bench::configureTable(t, scratchOf(tableSet(s.range(0), files, data)));
    t.open();
    std::vector<int> fieldNo;
    for (auto& f : cat::kLayout) fieldNo.push_back(t.fieldIndex(f.name));
    uint64_t i = 5000000 + uint64_t(s.range(0));
    for (auto _ : s) {
        auto rec = bench::address(i++, data);
        s.PauseTiming();
        t.insert();
        for (size_t c = 0; c < rec.size(); ++c)
            if (!rec[c].empty()) t.setText(fieldNo[c], rec[c]);
        s.ResumeTiming();
        t.post();
        if (alone) {
            s.PauseTiming();
            t.settle(true);
            s.ResumeTiming();
        }
    }
}

void BM_New_Own(benchmark::State& s) { newAddress(s, Files::Own, Data::Full); }
void BM_NewAlone_Own(benchmark::State& s) { newAddress(s, Files::Own, Data::Full, true); }
void BM_New_SparseOwn(benchmark::State& s) { newAddress(s, Files::Own, Data::Sparse); }
void BM_New_SparseTdbf(benchmark::State& s) { newAddress(s, Files::Tdbf, Data::Sparse); }

void newAddressSqlite(benchmark::State& s, Data data)
{
    sqlite3* db = openSqlite(sqliteCopy(s.range(0), data));
    sqlite3_stmt* st = bench::prepareInsert(db);
    uint64_t i = 5000000 + uint64_t(s.range(0));
    for (auto _ : s) {
        auto rec = bench::address(i++, data);
        s.PauseTiming();
        bench::bindAddress(st, rec);
        s.ResumeTiming();
        check(sqlite3_step(st), db);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
}

void BM_New_SQLite(benchmark::State& s) { newAddressSqlite(s, Data::Full); }
void BM_New_SparseSQLite(benchmark::State& s) { newAddressSqlite(s, Data::Sparse); }

// ---- edits of an indexed field -----------------------------------------------------------

// What an edit changes: NAME to a new surname; FAX from blank to a number
// (records with a blank FAX) or from a number to blank.
enum class Edit { Name, FaxFill, FaxClear };

bool wanted(Edit e, const std::string& fax)
{
    switch (e) {
    case Edit::Name: return true;
    case Edit::FaxFill: return fax.empty();
    case Edit::FaxClear: return !fax.empty();
    }
    return true;
}

std::string newText(Edit e, uint64_t i)
{
    switch (e) {
    case Edit::Name: return "Neumann-" + std::to_string(i);
    case Edit::FaxFill: return "0" + std::to_string(40000000 + i * 7919 % 9000000);
    case Edit::FaxClear: return "";
    }
    return {};
}

void editAddress(benchmark::State& s, Files files, Data data, Edit e)
{
    table::Table t;
    bench::configureTable(t, scratchOf(tableSet(s.range(0), files, data)));
    t.open();
    const int field = t.fieldIndex(e == Edit::Name ? "NAME" : "FAX");
    const int fax = t.fieldIndex("FAX");
    std::mt19937_64 rng(11);
    uint64_t i = 0;
    for (auto _ : s) {
        s.PauseTiming();
        t.moveToRow(long(rng() % uint64_t(t.rowCount())));
        while (!wanted(e, t.text(fax))) t.moveBy(t.eof() ? -long(t.rowCount() / 2) : 1);
        t.edit();
        t.setText(field, newText(e, i++));
        s.ResumeTiming();
        t.post();
    }
}

void BM_EditName_Own(benchmark::State& s) { editAddress(s, Files::Own, Data::Full, Edit::Name); }
void BM_EditName_SparseTdbf(benchmark::State& s) { editAddress(s, Files::Tdbf, Data::Sparse, Edit::Name); }
void BM_EditFaxFill_Own(benchmark::State& s) { editAddress(s, Files::Own, Data::Full, Edit::FaxFill); }
void BM_EditFaxClear_Own(benchmark::State& s) { editAddress(s, Files::Own, Data::Full, Edit::FaxClear); }
void BM_EditFaxFill_SparseOwn(benchmark::State& s) { editAddress(s, Files::Own, Data::Sparse, Edit::FaxFill); }
void BM_EditFaxClear_SparseOwn(benchmark::State& s) { editAddress(s, Files::Own, Data::Sparse, Edit::FaxClear); }
void BM_EditFaxFill_SparseTdbf(benchmark::State& s) { editAddress(s, Files::Tdbf, Data::Sparse, Edit::FaxFill); }
void BM_EditFaxClear_SparseTdbf(benchmark::State& s) { editAddress(s, Files::Tdbf, Data::Sparse, Edit::FaxClear); }

void editSqlite(benchmark::State& s, Data data, Edit e)
{
    sqlite3* db = openSqlite(sqliteCopy(s.range(0), data));
    const char* column = e == Edit::Name ? "NAME" : "FAX";
    sqlite3_stmt* pick = nullptr;
    sqlite3_stmt* upd = nullptr;
    check(sqlite3_prepare_v2(db, "SELECT FAX FROM addr WHERE rowid = ?", -1, &pick, nullptr), db);
    check(sqlite3_prepare_v2(db, ("UPDATE addr SET " + std::string(column) + " = ? WHERE rowid = ?").c_str(), -1, &upd,
                             nullptr),
          db);
    std::mt19937_64 rng(11);
    uint64_t i = 0;
    const long n = s.range(0);
    for (auto _ : s) {
        s.PauseTiming();
        long row = long(rng() % uint64_t(n)) + 1;
        for (;; row = row % n + 1) {
            sqlite3_bind_int64(pick, 1, row);
            check(sqlite3_step(pick), db);
            auto fax = reinterpret_cast<const char*>(sqlite3_column_text(pick, 0));
            bool ok = wanted(e, fax ? fax : "");
            sqlite3_reset(pick);
            if (ok) break;
        }
        std::string text = newText(e, i++);
        sqlite3_bind_text(upd, 1, text.c_str(), int(text.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(upd, 2, row);
        s.ResumeTiming();
        check(sqlite3_step(upd), db);
        sqlite3_reset(upd);
    }
    sqlite3_finalize(pick);
    sqlite3_finalize(upd);
    sqlite3_close(db);
}

void BM_EditName_SQLite(benchmark::State& s) { editSqlite(s, Data::Full, Edit::Name); }
void BM_EditName_SparseSQLite(benchmark::State& s) { editSqlite(s, Data::Sparse, Edit::Name); }
void BM_EditFaxFill_SQLite(benchmark::State& s) { editSqlite(s, Data::Full, Edit::FaxFill); }
void BM_EditFaxClear_SQLite(benchmark::State& s) { editSqlite(s, Data::Full, Edit::FaxClear); }
void BM_EditFaxFill_SparseSQLite(benchmark::State& s) { editSqlite(s, Data::Sparse, Edit::FaxFill); }
void BM_EditFaxClear_SparseSQLite(benchmark::State& s) { editSqlite(s, Data::Sparse, Edit::FaxClear); }

// ---- delete -------------------------------------------------------------------------------

// The current record deleted, as the user does after looking at it: the
// cursor is on a random row whose text the grid has shown.
void BM_Delete_Own(benchmark::State& s)
{
    table::Table t;
    bench::configureTable(t, scratchOf(tableSet(s.range(0), Files::Own, Data::Full)));
    t.open();
    const int name = t.fieldIndex("NAME");
    std::mt19937_64 rng(13);
    for (auto _ : s) {
        s.PauseTiming();
        t.moveToRow(long(rng() % uint64_t(t.rowCount())));
        benchmark::DoNotOptimize(t.text(name));
        s.ResumeTiming();
        t.remove();
    }
}

// SQLite's peer: the row's deletion flag set (the rows kept until the pack).
void BM_Delete_SQLite(benchmark::State& s)
{
    sqlite3* db = openSqlite(sqliteCopy(s.range(0), Data::Full));
    sqlite3_stmt* del = nullptr;
    check(sqlite3_prepare_v2(db, "UPDATE addr SET deleted = 1 WHERE rowid = ?", -1, &del, nullptr), db);
    std::mt19937_64 rng(13);
    for (auto _ : s) {
        s.PauseTiming();
        sqlite3_bind_int64(del, 1, long(rng() % uint64_t(s.range(0))) + 1);
        s.ResumeTiming();
        check(sqlite3_step(del), db);
        sqlite3_reset(del);
    }
    sqlite3_finalize(del);
    sqlite3_close(db);
}

// ---- the open after a power cut ---------------------------------------------------------

// The table file found with its change flag set and nobody holding it: the
// open counts the records from the file and rebuilds every index.
void BM_RepairAfterPowerCut_Own(benchmark::State& s)
{
    const std::string dir = scratchOf(ownSet(s.range(0), Data::Full));
    const std::string dbf = dir + "/" + std::string(cat::kTableFile);
    for (auto _ : s) {
        s.PauseTiming();
        {
            std::fstream f(dbf, std::ios::in | std::ios::out | std::ios::binary);
            f.seekp(14);
            f.put(1);
        }
        table::Table t;
        bench::configureTable(t, dir);
        s.ResumeTiming();
        t.open();
        s.PauseTiming();
        if (t.repairs().empty()) s.SkipWithError("no repair");
        t.close();
        s.ResumeTiming();
    }
}

void sizes(benchmark::internal::Benchmark* b)
{
    const char* max = std::getenv("KT_BENCH_MAX");
    long limit = max ? std::atol(max) : 1000000;
    for (long n : {100000L, 1000000L})
        if (n <= limit) b->Arg(n);
    const char* iterations = std::getenv("KT_BENCH_ITERATIONS");
    b->Unit(benchmark::kMicrosecond)->Iterations(iterations ? std::atol(iterations) : 1000);
}

} // namespace

BENCHMARK(BM_New_Own)->Apply(sizes);
BENCHMARK(BM_NewAlone_Own)->Apply(sizes);
BENCHMARK(BM_RepairAfterPowerCut_Own)->Apply(sizes)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_New_SQLite)->Apply(sizes);
BENCHMARK(BM_New_SparseOwn)->Apply(sizes);
BENCHMARK(BM_New_SparseTdbf)->Apply(sizes);
BENCHMARK(BM_New_SparseSQLite)->Apply(sizes);
BENCHMARK(BM_EditName_Own)->Apply(sizes);
BENCHMARK(BM_EditName_SQLite)->Apply(sizes);
BENCHMARK(BM_EditName_SparseTdbf)->Apply(sizes);
BENCHMARK(BM_EditName_SparseSQLite)->Apply(sizes);
BENCHMARK(BM_Delete_Own)->Apply(sizes);
BENCHMARK(BM_Delete_SQLite)->Apply(sizes);
BENCHMARK(BM_EditFaxFill_Own)->Apply(sizes);
BENCHMARK(BM_EditFaxFill_SQLite)->Apply(sizes);
BENCHMARK(BM_EditFaxClear_Own)->Apply(sizes);
BENCHMARK(BM_EditFaxClear_SQLite)->Apply(sizes);
BENCHMARK(BM_EditFaxFill_SparseOwn)->Apply(sizes);
BENCHMARK(BM_EditFaxFill_SparseTdbf)->Apply(sizes);
BENCHMARK(BM_EditFaxFill_SparseSQLite)->Apply(sizes);
BENCHMARK(BM_EditFaxClear_SparseOwn)->Apply(sizes);
BENCHMARK(BM_EditFaxClear_SparseTdbf)->Apply(sizes);
BENCHMARK(BM_EditFaxClear_SparseSQLite)->Apply(sizes);

BENCHMARK_MAIN();
