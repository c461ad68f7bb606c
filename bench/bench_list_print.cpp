// The address list printout over 1,000 and 100,000 generated addresses: the
// layout of every page alone, and layout plus painting into a PDF file
// through QPrinter (1200 dpi, the design options: 5 x 10 cells, six lines).
//
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKONTAKTEI_BUILD_BENCH=ON
//   cmake --build build-bench --target bench_list_print
//   build-bench/bench/bench_list_print
//
// Counter ms_per_page: time per page. With KT_LIST_PDF set, the PDF of the
// last run is written there (to look at it) instead of a scratch file.
#include "bench/generate.h"

#include "app/list_layout.h"
#include "widgets/codec.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>

#include <cstdlib>

using namespace listprint;

namespace {

// Stored field of each catalogue field (ANRED, ZUSATZ, NAME, ... GEBDAT).
constexpr int kStored[15] = {6, 10, 0, 1, 2, 3, 4, 5, 8, 12, 14, 11, 13, 9, 15};

Addresses generated(long count)
{
    return {count, [](long row) {
                const std::vector<std::string> f = bench::address(uint64_t(row));
                Address a;
                for (int i = 0; i < 15; ++i) a[i] = widgets::fromCp1252(f[size_t(kStored[i])]);
                return a;
            }};
}

ListOptions designOptions()
{
    ListOptions o;
    o.font.height = -11;
    return o;
}

void BM_Layout(benchmark::State& state)
{
    const Addresses addresses = generated(state.range(0));
    const ListOptions o = designOptions();
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const Grid g = grid(printerOf(printer, printer.resolution(), 96), o);
    const long pages = pageCount(addresses.count, o);
    size_t texts = 0;
    for (auto _ : state)
        for (long p = 1; p <= pages; ++p) texts += layoutPage(g, o, addresses, p).texts.size();
    benchmark::DoNotOptimize(texts);
    state.counters["pages"] = double(pages);
    state.counters["ms_per_page"] = benchmark::Counter(
        double(pages) * 1e-3, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Pdf(benchmark::State& state)
{
    const Addresses addresses = generated(state.range(0));
    const ListOptions o = designOptions();
    QTemporaryDir scratch;
    const char* keep = std::getenv("KT_LIST_PDF");
    const QString file = keep ? QString::fromLocal8Bit(keep) : scratch.filePath(QStringLiteral("liste.pdf"));
    long pages = 0;
    for (auto _ : state) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        const Grid g = grid(printerOf(printer, printer.resolution(), 96), o);
        pages = pageCount(addresses.count, o);
        QPainter painter(&printer);
        for (long p = 1; p <= pages; ++p) {
            if (p > 1) printer.newPage();
            paintPage(painter, g, o, layoutPage(g, o, addresses, p));
        }
        painter.end();
    }
    state.counters["pages"] = double(pages);
    state.counters["ms_per_page"] = benchmark::Counter(
        double(pages) * 1e-3, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(BM_Layout)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pdf)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
