// The exchange formats at scale: the export of a large table as vCard and
// as CSV against the text export it is measured by, the import of many
// cards into a table, and the duplicate search over a whole table.
//
//   cmake --build build-bench --target bench_exchange
//   build-bench/bench/bench_exchange [--benchmark_filter=Export]
//
// Each export writes the whole table to a file in the data folder (synced,
// as the program does); the import reads the cards, checks each for a
// duplicate and stores them into an empty table, in one pass (as the
// program does when it has the table alone) and, for comparison, one by one
// through the cursor (as beside another program).
#include "bench/generate.h"
#include "exchange/export.h"
#include "exchange/import.h"
#include "exchange/mapping.h"
#include "exchange/match.h"
#include "table/catalogue.h"
#include "table/table.h"
#include "widgets/codec.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>

namespace fs = std::filesystem;

namespace {

const std::string& exportTable(long n)
{
    static std::map<long, std::string> dirs;
    auto& dir = dirs[n];
    if (dir.empty()) {
        dir = bench::dataDir("engine-" + std::to_string(n) + "-0"); // shared with bench_table
        bench::makeTable(dir, n);
    }
    return dir;
}

void open(table::Table& t, const std::string& dir)
{
    bench::configureTable(t, dir);
    t.open();
}

enum class Kind { Text, VCard, Csv };

void BM_Export(benchmark::State& s, Kind kind)
{
    const long n = s.range(0);
    const std::string dir = exportTable(n);
    table::Table t;
    open(t, dir);
    const std::string target = (fs::path(bench::dataDir("exchange-out")) / "export.out").string();
    std::vector<int> fields;
    for (const auto& name : table::catalogue::kCatalogue) fields.push_back(t.fieldIndex(name));
    for (auto _ : s) {
        switch (kind) {
        case Kind::Text: exporting::writeTextExport(t, fields, '\t', exporting::ExportTarget::file(target)); break;
        case Kind::VCard:
            exporting::writeVCardExport(t, exchange::VCardVersion::V30, exporting::ExportTarget::file(target));
            break;
        case Kind::Csv: exporting::writeCsvExport(t, exporting::ExportTarget::file(target)); break;
        }
    }
    s.counters["bytes"] = double(fs::file_size(target));
    fs::remove(target);
    s.SetItemsProcessed(s.iterations() * n);
}
BENCHMARK_CAPTURE(BM_Export, Text, Kind::Text)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Export, VCard, Kind::VCard)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Export, Csv, Kind::Csv)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

// n generated addresses as one vCard file.
QByteArray cards(long n)
{
    QByteArray out;
    for (long i = 0; i < n; ++i) {
        const std::vector<std::string> f = bench::address(uint64_t(i));
        exchange::Address a;
        for (int k = 0; k < exchange::kFieldCount; ++k) a.fields[size_t(k)] = widgets::fromCp1252(f[size_t(k)]);
        out += exchange::vcardBytes(a);
    }
    return out;
}

void BM_ImportCards(benchmark::State& s, exchange::Storing storing)
{
    const long n = s.range(0);
    const QByteArray data = cards(n);
    const std::string empty = bench::dataDir("exchange-empty");
    bench::makeTable(empty, 0);
    for (auto _ : s) {
        s.PauseTiming();
        const std::string dir = bench::scratchCopy(empty, "import");
        table::Table t;
        open(t, dir);
        s.ResumeTiming();
        exchange::Importer importer(t);
        importer.setStoring(storing);
        importer.import(exchange::readSource(data));
        t.close();
        s.PauseTiming();
        if (importer.report().failed()) s.SkipWithError("import failed");
        s.counters["added"] = double(importer.report().added.size());
        s.ResumeTiming();
    }
    s.SetItemsProcessed(s.iterations() * n);
}
// Reading and mapping alone, without the table: the import's own share.
void BM_ReadCards(benchmark::State& s)
{
    const long n = s.range(0);
    const QByteArray data = cards(n);
    for (auto _ : s) {
        const exchange::Source source = exchange::readSource(data);
        QList<exchange::FieldChange> changes;
        for (const exchange::Incoming& in : source.addresses)
            benchmark::DoNotOptimize(exchange::matchKeys(exchange::fitAddress(in.address, &changes)));
    }
    s.SetItemsProcessed(s.iterations() * n);
}
BENCHMARK(BM_ReadCards)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_CAPTURE(BM_ImportCards, Auto, exchange::Storing::Auto)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_ImportCards, OneByOne, exchange::Storing::OneByOne)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_DuplicateSearch(benchmark::State& s)
{
    const long n = s.range(0);
    table::Table t;
    open(t, exportTable(n));
    size_t groups = 0;
    for (auto _ : s) {
        const std::vector<exchange::MatchKeys> keys = exchange::tableKeys(t);
        groups = exchange::findDuplicates(keys).size();
    }
    s.counters["groups"] = double(groups);
    s.SetItemsProcessed(s.iterations() * n);
}
BENCHMARK(BM_DuplicateSearch)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

// The keys of every row alone: the pass over the table file and the folding.
void BM_TableKeys(benchmark::State& s)
{
    const long n = s.range(0);
    table::Table t;
    open(t, exportTable(n));
    for (auto _ : s) benchmark::DoNotOptimize(exchange::tableKeys(t).size());
    s.SetItemsProcessed(s.iterations() * n);
}
BENCHMARK(BM_TableKeys)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
