// Searching and ordering against SQLite: Locate by prefix on index files of
// this engine and of another engine's layout (keys of the plain field, keys
// folded a-z only), switching the search field, and opening a table with
// every tenth record deleted, with the page cache warm and cold.
//
//   cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DKONTAKTEI_BUILD_BENCH=ON
//   cmake --build build-rel --target bench_search
//   KT_BENCH_DIR=/some/folder build-rel/bench/bench_search --benchmark_filter=...
//
// Data sets are made once under $KT_BENCH_DIR (default /tmp) and reused; a
// cold open drops the set's files from the page cache first, which works
// only for files no other process has mapped, so give the cold runs a
// folder of their own.
#include "bench/foreign_index.h"
#include "bench/generate.h"
#include "bench/sqlite_peer.h"

#include "table/catalogue.h"
#include "table/cp1252.h"
#include "table/table.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>

namespace fs = std::filesystem;
namespace cat = table::catalogue;

namespace {

using bench::check;
using bench::openSqlite;
using bench::sqliteSet;

enum class Files { Own, Plain, UpperAZ, TdbfShape };

std::string tableSet(long n, Files files, int deletedEvery = 0)
{
    if (files == Files::Own) {
        std::string dir = bench::dataDir("engine-" + std::to_string(n) + "-" + std::to_string(deletedEvery));
        bench::makeTable(dir, n, deletedEvery);
        return dir;
    }
    if (files == Files::TdbfShape) {
        // Plain keys in the layout TDbf writes: three keys a leaf, two
        // children an interior page, so the file is twice the size of ours.
        std::string dir = bench::dataDir("tdbf-shape-" + std::to_string(n) + "-" + std::to_string(deletedEvery));
        bench::makeForeignTable(dir, n, bench::ForeignRule::Plain, deletedEvery, bench::Data::Full,
                                bench::ForeignShape::AsTdbf);
        return dir;
    }
    const bool plain = files == Files::Plain;
    std::string dir = bench::dataDir(std::string(plain ? "plain-" : "upper-az-") + std::to_string(n) + "-" +
                                     std::to_string(deletedEvery));
    bench::makeForeignTable(dir, n, plain ? bench::ForeignRule::Plain : bench::ForeignRule::UpperAscii, deletedEvery);
    return dir;
}

void configure(table::Table& t, const std::string& dir) { bench::configureTable(t, dir); }

// Search texts: the start of a generated surname (2 to 9 characters) of any
// record, as stored, in capitals or in small letters ("mü", "MÜ", "Mü").
std::vector<std::string> prefixes(long n)
{
    std::vector<std::string> p;
    std::mt19937 rng(7);
    for (int i = 0; i < 4096; ++i) {
        std::string name = bench::address(rng() % uint64_t(n))[0].substr(0, 2 + rng() % 8);
        switch (rng() % 3) {
        case 0: name = table::cp1252::upper(name); break;
        case 1:
            for (auto& c : name) c = char(table::cp1252::lower(static_cast<unsigned char>(c)));
            break;
        default: break;
        }
        p.push_back(name);
    }
    return p;
}

// The resident set of this process in megabytes.
double residentMb()
{
    std::ifstream in("/proc/self/statm");
    long size = 0, resident = 0;
    in >> size >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// CPU time of this thread in microseconds: a step of a few milliseconds is
// timed by the clock only on an idle machine.
double cpuMicros()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e6 + double(ts.tv_nsec) / 1e3;
}

// Drops a folder's files from the page cache (those no process has mapped).
void dropCache(const std::string& dir)
{
    for (auto& e : fs::directory_iterator(dir)) {
        int fd = ::open(e.path().c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

// ---- Locate -------------------------------------------------------------------

void locateBench(benchmark::State& s, Files files)
{
    table::Table t;
    configure(t, tableSet(s.range(0), files));
    t.open();
    // A file of another engine learns its key rule at the first search (timed
    // by the switch benchmarks as the keystroke after the switch).
    t.locate("NAME", "A");
    const auto p = prefixes(s.range(0));
    size_t i = 0;
    long missed = 0;
    for (auto _ : s)
        if (!t.locate("NAME", p[i++ % p.size()])) ++missed;
    // Every text is the start of a stored surname: each Locate must find.
    s.counters["missed"] = double(missed);
}
void BM_Locate_Own(benchmark::State& s) { locateBench(s, Files::Own); }
void BM_Locate_Plain(benchmark::State& s) { locateBench(s, Files::Plain); }
void BM_Locate_UpperAZ(benchmark::State& s) { locateBench(s, Files::UpperAZ); }

void BM_Locate_SQLite(benchmark::State& s)
{
    sqlite3* db = openSqlite(sqliteSet(s.range(0)));
    sqlite3_stmt* st = bench::prepareLocate(db);
    const auto p = prefixes(s.range(0));
    size_t i = 0;
    for (auto _ : s) benchmark::DoNotOptimize(bench::locateStep(st, p[i++ % p.size()]));
    sqlite3_finalize(st);
    sqlite3_close(db);
}

// ---- switching the search field ------------------------------------------------------

// The ten search fields in the order of their keys F1 to F10.
constexpr std::array<const char*, 10> kSearchFields{"NAME", "VORNAME",   "ORT",    "TEL",    "HANDY",
                                                    "FAX",  "TELDIENST", "E_MAIL", "ZUSATZ", "LAND"};

// Each step makes the next search field's index active, the current record
// (one in the middle of the table) staying current, and then Locates the
// first two characters of that record's text in the new field, as the first
// keystroke after F3 does. The time is the switch's; locate_us is the
// keystroke's CPU time. Nine steps: each index is made active once, so no
// order is at hand from before (BM_SwitchBack times that case).
void switchBench(benchmark::State& s, Files files)
{
    table::Table t;
    configure(t, tableSet(s.range(0), files));
    t.open();
    t.moveToRow(t.rowCount() / 2);
    size_t i = 1;
    double located = 0;
    long steps = 0, missed = 0;
    for (auto _ : s) {
        const std::string field = kSearchFields[i++ % kSearchFields.size()];
        t.setIndexName(field + ".NDX");
        s.PauseTiming();
        const std::string text = t.text(field).substr(0, 2);
        const double start = cpuMicros();
        if (!t.locate(field, text)) ++missed;
        located += cpuMicros() - start;
        ++steps;
        s.ResumeTiming();
    }
    s.counters["locate_us"] = located / double(steps ? steps : 1);
    s.counters["missed"] = double(missed);
}
void BM_Switch_Own(benchmark::State& s) { switchBench(s, Files::Own); }

// Back and forth between NAME and ORT, the table unchanged: the order left
// is at hand for the switch back.
void BM_SwitchBack_Own(benchmark::State& s)
{
    table::Table t;
    configure(t, tableSet(s.range(0), Files::Own));
    t.open();
    t.moveToRow(t.rowCount() / 2);
    t.setIndexName("ORT.NDX");
    bool name = true;
    for (auto _ : s) {
        t.setIndexName(name ? "NAME.NDX" : "ORT.NDX");
        name = !name;
    }
}
void BM_Switch_UpperAZ(benchmark::State& s) { switchBench(s, Files::UpperAZ); }
void BM_Switch_TdbfShape(benchmark::State& s) { switchBench(s, Files::TdbfShape); }

// SQLite's peer: the place of the current record in the new order, counted
// in that field's index.
void BM_Switch_SQLite(benchmark::State& s)
{
    const long n = s.range(0);
    sqlite3* db = openSqlite(sqliteSet(n));
    std::vector<sqlite3_stmt*> st;
    for (const char* f : kSearchFields) {
        sqlite3_stmt* q = nullptr;
        std::string sql = std::string("SELECT count(*) FROM addr WHERE ") + f + " < (SELECT " + f +
                          " FROM addr WHERE rowid = ?1) COLLATE NOCASE";
        check(sqlite3_prepare_v2(db, sql.c_str(), -1, &q, nullptr), db);
        st.push_back(q);
    }
    size_t i = 1;
    for (auto _ : s) {
        sqlite3_stmt* q = st[i++ % st.size()];
        sqlite3_bind_int64(q, 1, n / 2);
        check(sqlite3_step(q), db);
        benchmark::DoNotOptimize(sqlite3_column_int64(q, 0));
        sqlite3_reset(q);
    }
    for (auto* q : st) sqlite3_finalize(q);
    sqlite3_close(db);
}

// ---- open with every tenth record deleted -----------------------------------------------

// range(1): 1 drops the files from the page cache before each open.
void BM_OpenDeleted_Own(benchmark::State& s)
{
    const std::string dir = tableSet(s.range(0), Files::Own, 10);
    const bool cold = s.range(1) != 0;
    double resident = 0;
    long rounds = 0;
    for (auto _ : s) {
        s.PauseTiming();
        if (cold) dropCache(dir);
        const double before = residentMb();
        s.ResumeTiming();
        table::Table t;
        configure(t, dir);
        t.open();
        benchmark::DoNotOptimize(t.recNo());
        s.PauseTiming();
        resident += residentMb() - before;
        ++rounds;
        t.close();
        s.ResumeTiming();
    }
    // Megabytes the open added to the resident set.
    s.counters["rss_mb"] = resident / double(rounds ? rounds : 1);
}

void BM_OpenDeleted_SQLite(benchmark::State& s)
{
    const std::string path = sqliteSet(s.range(0), 10);
    const bool cold = s.range(1) != 0;
    double resident = 0;
    long rounds = 0;
    for (auto _ : s) {
        s.PauseTiming();
        if (cold) dropCache(fs::path(path).parent_path().string());
        const double before = residentMb();
        s.ResumeTiming();
        sqlite3* db = openSqlite(path);
        sqlite3_stmt* st = nullptr;
        check(sqlite3_prepare_v2(db, "SELECT rowid FROM addr WHERE deleted = 0 ORDER BY NAME COLLATE NOCASE LIMIT 1",
                                 -1, &st, nullptr),
              db);
        check(sqlite3_step(st), db);
        benchmark::DoNotOptimize(sqlite3_column_int64(st, 0));
        sqlite3_finalize(st);
        s.PauseTiming();
        resident += residentMb() - before;
        ++rounds;
        sqlite3_close(db);
        s.ResumeTiming();
    }
    s.counters["rss_mb"] = resident / double(rounds ? rounds : 1);
}

void sizes(benchmark::internal::Benchmark* b)
{
    const char* max = std::getenv("KT_BENCH_MAX");
    long limit = max ? std::atol(max) : 1000000;
    for (long n : {100000L, 1000000L})
        if (n <= limit) b->Arg(n);
    b->Unit(benchmark::kMicrosecond);
}
void switches(benchmark::internal::Benchmark* b)
{
    sizes(b);
    b->Iterations(9)->Unit(benchmark::kMillisecond);
}
void opens(benchmark::internal::Benchmark* b)
{
    const char* max = std::getenv("KT_BENCH_MAX");
    long limit = max ? std::atol(max) : 1000000;
    for (long n : {100000L, 1000000L})
        if (n <= limit)
            for (long cold : {0L, 1L}) b->Args({n, cold});
    b->ArgNames({"n", "cold"})->Iterations(3)->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_Locate_Own)->Apply(sizes);
BENCHMARK(BM_Locate_Plain)->Apply(sizes);
BENCHMARK(BM_Locate_UpperAZ)->Apply(sizes);
BENCHMARK(BM_Locate_SQLite)->Apply(sizes);
BENCHMARK(BM_Switch_Own)->Apply(switches);
BENCHMARK(BM_Switch_UpperAZ)->Apply(switches);
BENCHMARK(BM_Switch_TdbfShape)->Apply(switches);
BENCHMARK(BM_SwitchBack_Own)->Apply(sizes);
BENCHMARK(BM_Switch_SQLite)->Apply(switches);
BENCHMARK(BM_OpenDeleted_Own)->Apply(opens);
BENCHMARK(BM_OpenDeleted_SQLite)->Apply(opens);

BENCHMARK_MAIN();
