// The CardDAV sync at scale, against a local Radicale that the benchmark
// starts itself (127.0.0.1, a free port, a throwaway folder):
//  - FirstUpload: a table of N generated addresses, never synced, goes to an
//    empty address book. Besides the times, the counter client_cpu_share
//    is this process's processor time (all its threads) over the wall
//    time: the rest is the server's work and the waiting for it.
//  - NothingToDo: the sync of that table once more, with nothing changed
//    on either side.
//
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKONTAKTEI_BUILD_BENCH=ON
//   cmake --build build-bench --target bench_sync
//   build-bench/bench/bench_sync [--benchmark_filter=NothingToDo]
//
// The table lives under $KT_BENCH_DIR or /tmp; one upload of 10,000 cards
// takes minutes on a loaded machine.
#include "bench/generate.h"
#include "servers.h"
#include "sync/engine.h"
#include "sync/http.h"
#include "sync/state.h"
#include "sync/vcard_mapping.h"
#include "table/table.h"

#include <QCoreApplication>
#include <QFile>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace {

testing_sync::DavServer* server = nullptr;

class QuietUi : public davsync::SyncUi {
public:
    davsync::Resolution conflict(const davsync::Fields&, const davsync::Fields&, const QList<int>&) override {
        return davsync::Resolution::Both;
    }
};

double processSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Synced {
    std::string dir;   // the table's folder
    QUrl book;
};

// The last table uploaded, for NothingToDo.
Synced lastUpload;
int books = 0;

struct Outcome {
    davsync::SyncReport report;
    int requests = 0;
    double wall = 0, cpu = 0;
};

Outcome syncOnce(const Synced& s) {
    table::Table t;
    bench::configureTable(t, s.dir);
    t.open();
    davsync::Http http;
    http.setOrigin(server->base());
    http.setCredentials({server->user(), server->password()});
    davsync::CardDav dav(http);
    davsync::VCardMapping mapping;
    QuietUi ui;
    davsync::Synchronizer sync(t, davsync::statePathFor((fs::path(s.dir) / "Kontaktei.dbf").string()), dav, s.book,
                               mapping, ui);
    Outcome o;
    const double cpu0 = processSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    o.report = sync.run();
    o.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    o.cpu = processSeconds() - cpu0;
    o.requests = http.requestCount();
    t.close();
    return o;
}

Synced freshUpload(long n) {
    const std::string source = bench::dataDir("sync-source-" + std::to_string(n));
    bench::makeTable(source, n);
    Synced s;
    s.dir = bench::scratchCopy(source, "sync-run-" + std::to_string(n));
    fs::remove(fs::path(s.dir) / "Kontaktei.sync");
    s.book = server->makeBook(QStringLiteral("buch%1").arg(++books));
    return s;
}

void report(benchmark::State& state, const Outcome& o) {
    state.counters["wall_s"] = o.wall;
    state.counters["client_cpu_s"] = o.cpu;
    state.counters["client_cpu_share"] = o.wall > 0 ? o.cpu / o.wall : 0;
    state.counters["requests"] = o.requests;
    state.counters["uploaded"] = o.report.uploaded;
    state.counters["downloaded"] = o.report.downloaded;
}

void BM_FirstUpload(benchmark::State& state) {
    const long n = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        const Synced s = freshUpload(n);
        state.ResumeTiming();
        const Outcome o = syncOnce(s);
        state.PauseTiming();
        report(state, o);
        if (o.report.uploaded != n)
            state.SkipWithError("not every address went up");
        lastUpload = s;
        state.ResumeTiming();
    }
}

void BM_NothingToDo(benchmark::State& state) {
    const long n = state.range(0);
    if (lastUpload.dir.empty()) {
        lastUpload = freshUpload(n);
        syncOnce(lastUpload);
    }
    for (auto _ : state) {
        const Outcome o = syncOnce(lastUpload);
        report(state, o);
        if (o.report.uploaded + o.report.downloaded + o.report.deletedHere + o.report.deletedThere != 0)
            state.SkipWithError("the sync found something to do");
    }
}

BENCHMARK(BM_FirstUpload)->Arg(10000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_NothingToDo)->Arg(10000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    testing_sync::DavServer radicale(testing_sync::DavServer::Kind::Radicale);
    if (!radicale.start()) {
        std::fprintf(stderr, "Radicale did not start:\n%s\n", qPrintable(radicale.log()));
        return 1;
    }
    server = &radicale;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
