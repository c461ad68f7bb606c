// The table engine against SQLite on the same work: open, locate, post with
// eleven indexes, a walk in index order, pack and the three table copies, on
// 10,000, 100,000 and 1,000,000 generated addresses.
//
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKONTAKTEI_BUILD_BENCH=ON
//   cmake --build build-bench --target bench_table
//   build-bench/bench/bench_table --benchmark_filter=...
//
// Data sets are made once under $KT_BENCH_DIR (default /tmp) and reused.
#include "bench/generate.h"
#include "bench/sqlite_peer.h"

#include "table/catalogue.h"
#include "table/copy.h"
#include "table/table.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>

namespace fs = std::filesystem;
namespace cat = table::catalogue;

namespace {

using bench::check;
using bench::openSqlite;
using bench::scratchSqlite;
using bench::sqliteColumns;
using bench::sqliteSet;

// The folder name carries both n and deletedEvery, so sets with different deletion patterns never
// share a folder. For example, engineSet(100000, 10) uses "engine-100000-10".
std::string engineSet(long n, int deletedEvery = 0)
{
    std::string dir = bench::dataDir("engine-" + std::to_string(n) + "-" + std::to_string(deletedEvery));
    bench::makeTable(dir, n, deletedEvery);
    return dir;
}

void configure(table::Table& t, const std::string& dir) { bench::configureTable(t, dir); }

// Opens the shared data set of n addresses, NAME order.
void openSet(table::Table& t, long n)
{
    // Every caller with the same n reads the same folder. Benchmarks that change the data work on
    // a scratch copy instead.
    configure(t, engineSet(n));
    t.open();
}

// Search prefixes: the start of generated surnames, in mixed letter case.
std::vector<std::string> prefixes()
{
    std::vector<std::string> p;
    // The fixed seed gives the engine and SQLite the same 4096 prefixes in the same order.
    std::mt19937 rng(7);
    for (int i = 0; i < 4096; ++i) {
        std::string name = bench::address(rng() % 1000)[0];
        // Surnames come from the first 1000 generated addresses. The prefix is 3 to 7 characters
        // long (3 + 0..4), or the whole name if that is shorter.
        p.push_back(name.substr(0, 3 + rng() % 5));
    }
    return p;
}

// ---- open ----------------------------------------------------------------------

void BM_Open_Engine(benchmark::State& s)
{
    std::string dir = engineSet(s.range(0));
    for (auto _ : s) {
        table::Table t;
        configure(t, dir);
        t.open();
        // Reading recNo keeps the compiler from dropping the open as unused work.
        benchmark::DoNotOptimize(t.recNo());
        t.close();
    }
}

void BM_Open_SQLite(benchmark::State& s)
{
    std::string path = sqliteSet(s.range(0));
    for (auto _ : s) {
        sqlite3* db = openSqlite(path);
        sqlite3_stmt* st = nullptr;
        // This is the SQLite counterpart of opening: it fetches the first live row in
        // case-insensitive NAME order.
        check(sqlite3_prepare_v2(db, "SELECT rowid FROM addr WHERE deleted = 0 ORDER BY NAME COLLATE NOCASE LIMIT 1",
                                 -1, &st, nullptr),
              db);
        check(sqlite3_step(st), db);
        benchmark::DoNotOptimize(sqlite3_column_int64(st, 0));
        sqlite3_finalize(st);
        sqlite3_close(db);
    }
}

// ---- locate ------------------------------------------------------------------------

void BM_Locate_Engine(benchmark::State& s)
{
    table::Table t;
    openSet(t, s.range(0));
    auto p = prefixes();
    size_t i = 0;
    // The modulo cycles through the 4096 prefixes, so longer runs repeat them in the same
    // sequence.
    for (auto _ : s) benchmark::DoNotOptimize(t.locate("NAME", p[i++ % p.size()]));
}

void BM_Locate_SQLite(benchmark::State& s)
{
    sqlite3* db = openSqlite(sqliteSet(s.range(0)));
    // The statement is prepared once. Each step only binds a new prefix and runs it.
    sqlite3_stmt* st = bench::prepareLocate(db);
    const auto p = prefixes();
    size_t i = 0;
    for (auto _ : s) benchmark::DoNotOptimize(bench::locateStep(st, p[i++ % p.size()]));
    sqlite3_finalize(st);
    sqlite3_close(db);
}

// ---- post with eleven indexes ----------------------------------------------------------

void BM_Post_Engine(benchmark::State& s)
{
    // Posted records go into a scratch copy, so the shared data set read by the other benchmarks
    // keeps exactly n records.
    std::string dir = bench::scratchCopy(engineSet(s.range(0)), "post");
    table::Table t;
    configure(t, dir);
    t.open();
    // Serial numbers start at 5,000,000, past every set size used here.
    uint64_t i = 5000000;
    std::vector<int> fieldNo;
    // fieldNo[c] is the table's index for the field named kLayout[c]. The generated address's c-th
    // value is written to that field.
    for (auto& f : cat::kLayout) fieldNo.push_back(t.fieldIndex(f.name));
    for (auto _ : s) {
        auto rec = bench::address(i++);
        // Generating and filling the record is untimed. Only post, which also updates the eleven
        // indexes, is measured.
        s.PauseTiming();
        t.insert();
        // Empty values are skipped, and those fields keep whatever insert left in them.
        for (size_t c = 0; c < rec.size(); ++c)
            if (!rec[c].empty()) t.setText(fieldNo[c], rec[c]);
        s.ResumeTiming();
        t.post();
    }
    t.close();
}

void BM_Post_SQLite(benchmark::State& s)
{
    sqlite3* db = openSqlite(scratchSqlite(sqliteSet(s.range(0)), "post-sqlite"));
    sqlite3_stmt* st = bench::prepareInsert(db);
    uint64_t i = 5000000;
    for (auto _ : s) {
        auto rec = bench::address(i++);
        s.PauseTiming();
        // Binding is untimed, to match the engine side where only post is measured.
        bench::bindAddress(st, rec);
        s.ResumeTiming();
        check(sqlite3_step(st), db);
        // The reset makes the prepared insert runnable again for the next iteration.
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
}

// ---- walk in index order ------------------------------------------------------------------

void BM_Walk_Engine(benchmark::State& s)
{
    table::Table t;
    openSet(t, s.range(0));
    int name = t.fieldIndex("NAME");
    for (auto _ : s) {
        size_t bytes = 0;
        // The walk visits every record in the open index order. Summing the NAME lengths gives the
        // loop a result that DoNotOptimize keeps alive.
        for (t.first(); !t.eof(); t.next()) bytes += t.text(name).size();
        benchmark::DoNotOptimize(bytes);
    }
    // Each pass is counted as n records, since engineSet(n) is built with no deleted records.
    s.SetItemsProcessed(s.iterations() * s.range(0));
}

void BM_Walk_SQLite(benchmark::State& s)
{
    sqlite3* db = openSqlite(sqliteSet(s.range(0)));
    sqlite3_stmt* st = nullptr;
    check(sqlite3_prepare_v2(db, "SELECT NAME FROM addr WHERE deleted = 0 ORDER BY NAME COLLATE NOCASE", -1, &st,
                             nullptr),
          db);
    for (auto _ : s) {
        size_t bytes = 0;
        while (sqlite3_step(st) == SQLITE_ROW) bytes += size_t(sqlite3_column_bytes(st, 0));
        // The reset rewinds the query, so the next pass walks from the first row again.
        sqlite3_reset(st);
        benchmark::DoNotOptimize(bytes);
    }
    s.SetItemsProcessed(s.iterations() * s.range(0));
    sqlite3_finalize(st);
    sqlite3_close(db);
}

// ---- pack: every tenth record deleted ----------------------------------------------------

void BM_Pack_Engine(benchmark::State& s)
{
    // In this data set every tenth record is deleted, giving pack something to remove.
    std::string from = engineSet(s.range(0), 10);
    for (auto _ : s) {
        s.PauseTiming();
        // Pack rewrites the files, so each iteration starts from a fresh untimed copy.
        std::string dir = bench::scratchCopy(from, "pack");
        table::Table t;
        configure(t, dir);
        // Exclusive mode is set before open, so the table is opened exclusively for the pack.
        t.setExclusive(true);
        t.open();
        s.ResumeTiming();
        const bool ok = t.pack().ok();
        s.PauseTiming();
        if (!ok) s.SkipWithError("pack failed");
        t.close();
        s.ResumeTiming();
    }
}

void BM_Pack_SQLite(benchmark::State& s)
{
    std::string from = sqliteSet(s.range(0), 10);
    for (auto _ : s) {
        s.PauseTiming();
        sqlite3* db = openSqlite(scratchSqlite(from, "pack-sqlite"));
        s.ResumeTiming();
        // The SQLite counterpart removes the flagged rows, and VACUUM rewrites the database file.
        check(sqlite3_exec(db, "DELETE FROM addr WHERE deleted = 1; VACUUM;", nullptr, nullptr, nullptr), db);
        s.PauseTiming();
        sqlite3_close(db);
        s.ResumeTiming();
    }
}

// ---- the three table copies ------------------------------------------------------------------

void copyBench(benchmark::State& s, table::CopyKind kind, const char* ext)
{
    table::Table t;
    openSet(t, s.range(0));
    // Each iteration writes to the same path under the copies folder, with the extension matching
    // the kind.
    std::string target = (fs::path(bench::dataDir("copies")) / (std::string("export.") + ext)).string();
    for (auto _ : s) benchmark::DoNotOptimize(table::copyTable(t, kind, target));
}
void BM_CopyDbase_Engine(benchmark::State& s) { copyBench(s, table::CopyKind::Dbase, "dbf"); }
void BM_CopyParadox_Engine(benchmark::State& s) { copyBench(s, table::CopyKind::Paradox, "db"); }
void BM_CopyAscii_Engine(benchmark::State& s) { copyBench(s, table::CopyKind::Ascii, "asc"); }

// SQLite's peer for a whole-table copy: a new database file with the same
// rows in the same order.
void BM_Copy_SQLite(benchmark::State& s)
{
    sqlite3* db = openSqlite(sqliteSet(s.range(0)));
    std::string target = (fs::path(bench::dataDir("copies")) / "export.sqlite").string();
    for (auto _ : s) {
        // The old file is removed first, because CREATE TABLE x.addr would fail if the table were
        // already in it.
        fs::remove(target);
        std::string sql = "ATTACH '" + target +
                          "' AS x; CREATE TABLE x.addr AS SELECT * FROM addr WHERE deleted = 0 "
                          "ORDER BY NAME COLLATE NOCASE; DETACH x;";
        check(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), db);
    }
    sqlite3_close(db);
}

void sizes(benchmark::internal::Benchmark* b)
{
    const char* max = std::getenv("KT_BENCH_MAX");
    // KT_BENCH_MAX caps the sizes. With 100000, only 10,000 and 100,000 run. A value atol cannot
    // read gives 0, which drops every size.
    long limit = max ? std::atol(max) : 1000000;
    for (long n : {10000L, 100000L, 1000000L})
        if (n <= limit) b->Arg(n);
    b->Unit(benchmark::kMicrosecond);
}
void bulky(benchmark::internal::Benchmark* b)
{
    sizes(b);
    // The slow whole-table steps run three iterations each and report milliseconds, overriding the
    // microseconds set by sizes.
    b->Iterations(3)->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_Open_Engine)->Apply(sizes);
BENCHMARK(BM_Open_SQLite)->Apply(sizes);
BENCHMARK(BM_Locate_Engine)->Apply(sizes);
BENCHMARK(BM_Locate_SQLite)->Apply(sizes);
// A fixed 2000 posts per size bounds how much each scratch copy grows.
BENCHMARK(BM_Post_Engine)->Apply(sizes)->Iterations(2000);
BENCHMARK(BM_Post_SQLite)->Apply(sizes)->Iterations(2000);
BENCHMARK(BM_Walk_Engine)->Apply(bulky);
BENCHMARK(BM_Walk_SQLite)->Apply(bulky);
BENCHMARK(BM_Pack_Engine)->Apply(bulky);
BENCHMARK(BM_Pack_SQLite)->Apply(bulky);
BENCHMARK(BM_CopyDbase_Engine)->Apply(bulky);
BENCHMARK(BM_CopyParadox_Engine)->Apply(bulky);
BENCHMARK(BM_CopyAscii_Engine)->Apply(bulky);
BENCHMARK(BM_Copy_SQLite)->Apply(bulky);

BENCHMARK_MAIN();
