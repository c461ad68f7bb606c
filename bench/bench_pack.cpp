// Where the time of a pack goes: the table file written without its deleted
// records, each of the eleven index builds, and the rest (syncs, renames,
// reading the new files). The comparison with SQLite is BM_Pack_* in
// bench_table; this one splits the engine's side.
//
//   cmake --build build-bench --target bench_pack
//   build-bench/bench/bench_pack [--benchmark_filter=/1000000]
//
// Counters are seconds per pack: rows (the table file), indexes (all eleven
// builds), rest.
#include "bench/generate.h"
#include "table/catalogue.h"
#include "table/table.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>

namespace fs = std::filesystem;
namespace cat = table::catalogue;

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

void BM_PackPhases(benchmark::State& s)
{
    const long n = s.range(0);
    const std::string from = bench::dataDir("engine-" + std::to_string(n) + "-10");
    bench::makeTable(from, n, 10);
    double rows = 0, indexes = 0, rest = 0;
    for (auto _ : s) {
        s.PauseTiming();
        const std::string dir = bench::scratchCopy(from, "packphases");
        table::Table t;
        bench::openExclusive(t, (fs::path(dir) / cat::kTableFile).string());
        s.ResumeTiming();
        // The progress reaches n after the table file and n * (k + 1) after
        // the k-th index.
        const Clock::time_point start = Clock::now();
        double rowsDone = 0, lastIndex = 0;
        const bool ok = t.pack([&](long done, long) {
                             if (done >= n && rowsDone == 0) rowsDone = since(start);
                             if (done >= n * 2) lastIndex = since(start);
                         }).ok();
        const double total = since(start);
        s.PauseTiming();
        if (!ok) s.SkipWithError("pack failed");
        rows += rowsDone;
        indexes += lastIndex - rowsDone;
        rest += total - lastIndex;
        t.close();
        s.ResumeTiming();
    }
    const double runs = static_cast<double>(s.iterations());
    s.counters["rows_s"] = rows / runs;
    s.counters["indexes_s"] = indexes / runs;
    s.counters["rest_s"] = rest / runs;
}

} // namespace

BENCHMARK(BM_PackPhases)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
