// The caller lookup at a million addresses: one search by number once the
// side list is there, the first search after an open (mapping the side
// file), building the list from the table, and the open of the table with
// and without a search by number after it.
//
//   cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DKONTAKTEI_BUILD_BENCH=ON
//         -DKONTAKTEI_BUILD_APPS=OFF -DKONTAKTEI_BUILD_TESTS=OFF
//   cmake --build build-rel --target bench_phone
//   KT_BENCH_DIR=/some/folder build-rel/bench/bench_phone
//
// The table is the engine benchmarks' set (made once under $KT_BENCH_DIR);
// the side file goes into a folder of its own under /tmp, which links to
// the set's files, so the set's folder is never written.
#include "bench/generate.h"

#include "phone/caller_index.h"
#include "table/catalogue.h"
#include "table/table.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace fs = std::filesystem;

namespace {

constexpr long kCount = 1000000;

// A folder linking to the million-address set's files, for the side file.
const std::string& phoneSet()
{
    static const std::string dir = [] {
        const std::string from = bench::dataDir("engine-" + std::to_string(kCount) + "-0");
        bench::makeTable(from, kCount);
        // Beside the shared sets' folder, which may belong to someone else.
        const std::string to =
            (fs::temp_directory_path() / ("kontaktei-bench-phone-" + std::to_string(kCount))).string();
        fs::create_directories(to);
        for (const auto& e : fs::directory_iterator(from)) {
            const fs::path link = fs::path(to) / e.path().filename();
            if (!fs::is_symlink(link)) fs::create_symlink(e.path(), link);
        }
        return to;
    }();
    return dir;
}

std::string dbf() { return (fs::path(phoneSet()) / table::catalogue::kTableFile).string(); }

// Numbers of generated addresses as a caller would give them: TEL written
// internationally.
std::vector<std::string> callers(size_t n)
{
    std::mt19937_64 rng(42);
    std::vector<std::string> numbers;
    for (size_t i = 0; i < n; ++i) {
        const auto a = bench::address(rng() % kCount);
        std::string tel = a[8];
        numbers.push_back("+49 " + tel.substr(1));
    }
    return numbers;
}

void BM_BuildList(benchmark::State& state)
{
    for (auto _ : state) {
        fs::remove(phone::CallerIndex::sideFilePath(dbf()));
        phone::CallerIndex index(dbf());
        benchmark::DoNotOptimize(index.find("030 1"));
    }
}
BENCHMARK(BM_BuildList)->Iterations(1)->Unit(benchmark::kMillisecond);

// The list made anew after a change: every record's fingerprint compared,
// nothing read through the library (the side file's stamp is spoilt, as a
// change of the table would leave it).
void BM_UpdateStaleList(benchmark::State& state)
{
    const std::string side = phone::CallerIndex::sideFilePath(dbf());
    {
        phone::CallerIndex index(dbf());
        index.find("030 1");
    }
    for (auto _ : state) {
        state.PauseTiming();
        {
            std::fstream f(side, std::ios::in | std::ios::out | std::ios::binary);
            f.seekp(40); // the record count in the stamp
            f.put(static_cast<char>(0x5A));
        }
        state.ResumeTiming();
        phone::CallerIndex index(dbf());
        benchmark::DoNotOptimize(index.find("030 1"));
        state.counters["recomputed"] = static_cast<double>(index.lastRecomputed());
    }
}
BENCHMARK(BM_UpdateStaleList)->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_Lookup(benchmark::State& state)
{
    phone::CallerIndex index(dbf());
    const auto numbers = callers(1000);
    index.find(numbers[0]);
    size_t i = 0, found = 0;
    for (auto _ : state) found += index.find(numbers[i++ % numbers.size()]).size();
    state.counters["found"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Lookup)->Unit(benchmark::kMicrosecond);

// The first search of a new lookup: the side file mapped and checked.
void BM_FirstLookupAfterOpen(benchmark::State& state)
{
    const auto numbers = callers(100);
    size_t i = 0;
    for (auto _ : state) {
        phone::CallerIndex index(dbf());
        benchmark::DoNotOptimize(index.find(numbers[i++ % numbers.size()]));
    }
}
BENCHMARK(BM_FirstLookupAfterOpen)->Unit(benchmark::kMicrosecond);

void BM_OpenTable(benchmark::State& state)
{
    const bool withLookup = state.range(0) != 0;
    const auto numbers = callers(100);
    size_t i = 0;
    for (auto _ : state) {
        table::Table t;
        bench::configureTable(t, phoneSet());
        t.open();
        if (withLookup) {
            phone::CallerIndex index(dbf());
            benchmark::DoNotOptimize(index.find(numbers[i++ % numbers.size()]));
        }
        t.close();
    }
}
BENCHMARK(BM_OpenTable)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
