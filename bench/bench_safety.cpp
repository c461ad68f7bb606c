// The safety net over generated tables: the window of deleted addresses with
// 100,000 deleted (listing them and filling the window), the duplicate
// search over 1,000,000 addresses (keys of every row and the grouping), a
// backup of the 1,000,000-address table, and a recall with its keys.
//
// Runs offscreen unless QT_QPA_PLATFORM says otherwise. Data sets are made
// once under $KT_BENCH_DIR (default /tmp) and reused.
#include "app/Geloescht.h"
#include "backup/backup.h"
#include "bench/generate.h"
#include "exchange/match.h"
#include "table/table.h"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

// 200,000 addresses, every second one deleted.
const std::string& deletedSet()
{
    static const std::string dir = [] {
        std::string d = bench::dataDir("safety-deleted-200000");
        bench::makeTable(d, 200000, 2);
        return d;
    }();
    return dir;
}

const std::string& millionSet()
{
    static const std::string dir = [] {
        std::string d = bench::dataDir("safety-1000000");
        bench::makeTable(d, 1000000);
        return d;
    }();
    return dir;
}

void BM_DeletedWindow(benchmark::State& state)
{
    table::Table t;
    bench::configureTable(t, deletedSet());
    t.open();
    long listed = 0;
    for (auto _ : state) {
        TGeloescht window(t, nullptr);
        listed = window.count();
        benchmark::DoNotOptimize(listed);
    }
    state.counters["deleted"] = double(listed);
}
BENCHMARK(BM_DeletedWindow)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_DuplicateSearch(benchmark::State& state)
{
    table::Table t;
    bench::configureTable(t, millionSet());
    t.open();
    size_t groups = 0;
    for (auto _ : state) {
        groups = exchange::findDuplicates(exchange::tableKeys(t)).size();
        benchmark::DoNotOptimize(groups);
    }
    state.counters["rows"] = double(t.rowCount());
    state.counters["groups"] = double(groups);
}
BENCHMARK(BM_DuplicateSearch)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Backup(benchmark::State& state)
{
    const std::string dir = millionSet();
    for (auto _ : state) {
        benchmark::DoNotOptimize(backup::make(dir, "Messung"));
    }
    std::filesystem::remove_all(backup::folderOf(dir));
}
BENCHMARK(BM_Backup)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RecallAndDeleteAgain(benchmark::State& state)
{
    const std::string dir = bench::scratchCopy(deletedSet(), "safety-recall");
    table::Table t;
    bench::configureTable(t, dir);
    t.open();
    long recno = 2;
    for (auto _ : state) {
        t.recall(recno);
        t.remove();
        recno += 2;
    }
}
BENCHMARK(BM_RecallAndDeleteAgain)->Unit(benchmark::kMicrosecond)->Iterations(200);

} // namespace
