// Another engine's index files (keys UPPER() folded a-z only, or folded by
// Windows-1252 as TDbf does, without this engine's record of the rule):
// the pack against SQLite's DELETE and VACUUM in the same run, and the first
// store after an open, which has to know each index's key rule.
//
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKONTAKTEI_BUILD_BENCH=ON
//   cmake --build build-bench --target bench_foreign
//   KT_BENCH_DIR=/some/folder build-bench/bench/bench_foreign --benchmark_repetitions=5
//
// KT_BENCH_MAX caps the table size (default 1000000). Data sets are made
// once under $KT_BENCH_DIR (default /tmp) and reused; every run works on a
// private copy.
#include "bench/foreign_index.h"
#include "bench/generate.h"
#include "bench/sqlite_peer.h"

#include "table/catalogue.h"
#include "table/ndx.h"
#include "table/table.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;
namespace cat = table::catalogue;

namespace {

std::string foreignSet(long n, bench::ForeignRule rule, int deletedEvery)
{
    const std::string dir =
        bench::dataDir(std::string(rule == bench::ForeignRule::UpperAscii ? "upper-az-" : "upper-1252-") +
                       std::to_string(n) + "-" + std::to_string(deletedEvery));
    bench::makeForeignTable(dir, n, rule, deletedEvery);
    return dir;
}

// ---- pack: every tenth record deleted ----------------------------------------------------

void packForeign(benchmark::State& s, bench::ForeignRule rule)
{
    const std::string from = foreignSet(s.range(0), rule, 10);
    for (auto _ : s) {
        s.PauseTiming();
        const std::string dir = bench::scratchCopy(from, "foreign-pack");
        table::Table t;
        bench::openExclusive(t, (fs::path(dir) / cat::kTableFile).string());
        s.ResumeTiming();
        const bool ok = t.pack().ok();
        s.PauseTiming();
        if (!ok) s.SkipWithError("pack failed");
        t.close();
        s.ResumeTiming();
    }
}
void BM_Pack_UpperAZ(benchmark::State& s) { packForeign(s, bench::ForeignRule::UpperAscii); }
void BM_Pack_Upper1252(benchmark::State& s) { packForeign(s, bench::ForeignRule::Upper1252); }

void BM_Pack_SQLite(benchmark::State& s)
{
    const std::string from = bench::sqliteSet(s.range(0), 10);
    for (auto _ : s) {
        s.PauseTiming();
        sqlite3* db = bench::openSqlite(bench::scratchSqlite(from, "foreign-pack-sqlite"));
        ::sync();
        s.ResumeTiming();
        bench::check(sqlite3_exec(db, "DELETE FROM addr WHERE deleted = 1; VACUUM;", nullptr, nullptr, nullptr), db);
        s.PauseTiming();
        sqlite3_close(db);
        s.ResumeTiming();
    }
}

// ---- the first store after an open ---------------------------------------------------------

// A new address whose texts hold small umlauts in every field with letters:
// each UPPER() index must know whether the other engine folded them. The
// same store into this engine's own files (which record their rule) is the
// peer: the difference is what finding the rules costs.
enum class Files { Own, UpperAZ, Upper1252 };

void firstStore(benchmark::State& s, Files files)
{
    std::string from;
    if (files == Files::Own) {
        from = bench::dataDir("engine-" + std::to_string(s.range(0)) + "-0");
        bench::makeTable(from, s.range(0));
    } else {
        from = foreignSet(s.range(0),
                          files == Files::UpperAZ ? bench::ForeignRule::UpperAscii : bench::ForeignRule::Upper1252, 0);
    }
    const std::string dir = bench::scratchCopy(from, "foreign-store");
    const std::pair<const char*, const char*> texts[] = {{"NAME", "M\xfcller-L\xfc"
                                                                  "denscheidt"},
                                                         {"VORNAME", "J\xfcrgen"},
                                                         {"STRASSE", "M\xfchlenweg"},
                                                         {"NR", "7"},
                                                         {"PLZ", "15374"},
                                                         {"ORT", "M\xfc"
                                                                 "ncheberg"},
                                                         {"TEL", "033432/7788"},
                                                         {"LAND", "D\xe4nemark"},
                                                         {"ZUSATZ", "B\xfcro"},
                                                         {"E_MAIL", "j\xfcrgen@example.de"},
                                                         {"HANDY", "0171/555"},
                                                         {"FAX", "033432/7789"},
                                                         {"TELDIENST", "030/555"}};
    for (auto _ : s) {
        s.PauseTiming();
        table::Table t;
        bench::configureTable(t, dir);
        t.open();
        t.insert();
        for (const auto& [field, text] : texts) t.setText(t.fieldIndex(field), text);
        s.ResumeTiming();
        t.post();
        s.PauseTiming();
        t.close();
        s.ResumeTiming();
    }
}
void BM_FirstStore_Own(benchmark::State& s) { firstStore(s, Files::Own); }
void BM_FirstStore_UpperAZ(benchmark::State& s) { firstStore(s, Files::UpperAZ); }
void BM_FirstStore_Upper1252(benchmark::State& s) { firstStore(s, Files::Upper1252); }

// The key rule of one index file alone, as the first store after an open
// finds it: Ort.ndx, whose texts hold small umlauts (a-z fold: found at
// once), and Zusatz.ndx, whose texts hold none (no key tells: the whole
// sample is read).
void keyRule(benchmark::State& s, bench::ForeignRule rule, const char* file)
{
    const std::string path = (fs::path(foreignSet(s.range(0), rule, 0)) / file).string();
    for (auto _ : s) {
        s.PauseTiming();
        auto f = table::NdxFile::open(path, false);
        s.ResumeTiming();
        benchmark::DoNotOptimize(f->keyRule());
    }
}
void BM_KeyRuleOrt_UpperAZ(benchmark::State& s) { keyRule(s, bench::ForeignRule::UpperAscii, "Ort.ndx"); }
void BM_KeyRuleZusatz_UpperAZ(benchmark::State& s) { keyRule(s, bench::ForeignRule::UpperAscii, "Zusatz.ndx"); }
void BM_KeyRuleOrt_Upper1252(benchmark::State& s) { keyRule(s, bench::ForeignRule::Upper1252, "Ort.ndx"); }

void sizes(benchmark::internal::Benchmark* b)
{
    const char* max = std::getenv("KT_BENCH_MAX");
    const long limit = max ? std::atol(max) : 1000000;
    for (long n : {100000L, 1000000L, 5000000L})
        if (n <= limit) b->Arg(n);
}
void packs(benchmark::internal::Benchmark* b)
{
    sizes(b);
    b->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
}
void stores(benchmark::internal::Benchmark* b)
{
    sizes(b);
    b->Iterations(5)->Unit(benchmark::kMicrosecond)->UseRealTime();
}

} // namespace

BENCHMARK(BM_Pack_UpperAZ)->Apply(packs);
BENCHMARK(BM_Pack_Upper1252)->Apply(packs);
BENCHMARK(BM_Pack_SQLite)->Apply(packs);
BENCHMARK(BM_FirstStore_Own)->Apply(stores);
BENCHMARK(BM_FirstStore_UpperAZ)->Apply(stores);
BENCHMARK(BM_FirstStore_Upper1252)->Apply(stores);
BENCHMARK(BM_KeyRuleOrt_UpperAZ)->Apply(stores);
BENCHMARK(BM_KeyRuleZusatz_UpperAZ)->Apply(stores);
BENCHMARK(BM_KeyRuleOrt_Upper1252)->Apply(stores);

BENCHMARK_MAIN();
