// The CardDAV sync at scale, against a local Radicale that the benchmark
// starts itself (127.0.0.1, a free port, a throwaway folder):
//  - FirstUpload: a table of N generated addresses, never synced, goes to an
//    empty address book. Besides the times, the counter client_cpu_share
//    is this process's processor time (all its threads) over the wall
//    time: the rest is the server's work and the waiting for it.
//  - NothingToDo: a sync with nothing changed on either side, of a table
//    that got its N addresses from the server: the book is filled by
//    writing N card files straight into Radicale's folder (uploading them
//    one by one would take hours: Radicale checks each new card's UID
//    against every card it holds), then synced once into an empty table.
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
#include <map>
#include <memory>

namespace fs = std::filesystem;

namespace {

testing_sync::DavServer* server = nullptr;

class QuietUi : public davsync::SyncUi {
public:
    davsync::Resolution conflict(const davsync::Fields&, const davsync::Fields&, const QList<int>&) override
    {
        return davsync::Resolution::Both;
    }
};

double processSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Synced {
    std::string dir; // the table's folder
    QUrl book;
};

// The last table uploaded of each size, for NothingToDo.
std::map<long, Synced> lastUpload;
int books = 0;

struct Outcome {
    davsync::SyncReport report;
    int requests = 0;
    double wall = 0, cpu = 0;
};

Outcome syncOnce(const Synced& s)
{
    table::Table t;
    bench::configureTable(t, s.dir);
    t.open();
    davsync::Http http;
    http.setOrigin(server->base());
    http.setCredentials({server->user(), server->password()});
    // Radicale reads a book filled through its folder once, in one answer.
    http.setTimeout(900000);
    davsync::CardDav dav(http);
    davsync::VCardMapping mapping;
    QuietUi ui;
    davsync::Synchronizer sync(t, davsync::statePathFor((fs::path(s.dir) / "Kontaktei.dbf").string()), dav, s.book,
                               mapping, ui);
    Outcome o;
    const double cpu0 = processSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    try {
        o.report = sync.run();
    } catch (const davsync::SyncError& e) {
        // Reported by the counters staying 0; the server is stopped at the end.
        std::fprintf(stderr, "sync failed: %s\n", qPrintable(e.message()));
    }
    o.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    o.cpu = processSeconds() - cpu0;
    o.requests = http.requestCount();
    t.close();
    return o;
}

Synced freshUpload(long n)
{
    const std::string source = bench::dataDir("sync-source-" + std::to_string(n));
    bench::makeTable(source, n);
    Synced s;
    s.dir = bench::scratchCopy(source, "sync-run-" + std::to_string(n));
    fs::remove(fs::path(s.dir) / "Kontaktei.sync");
    s.book = server->makeBook(QStringLiteral("buch%1").arg(++books));
    return s;
}

void report(benchmark::State& state, const Outcome& o)
{
    state.counters["wall_s"] = o.wall;
    state.counters["client_cpu_s"] = o.cpu;
    state.counters["client_cpu_share"] = o.wall > 0 ? o.cpu / o.wall : 0;
    state.counters["requests"] = o.requests;
    state.counters["uploaded"] = o.report.uploaded;
    state.counters["downloaded"] = o.report.downloaded;
}

void BM_FirstUpload(benchmark::State& state)
{
    const long n = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        const Synced s = freshUpload(n);
        state.ResumeTiming();
        const Outcome o = syncOnce(s);
        state.PauseTiming();
        report(state, o);
        if (o.report.uploaded != n) state.SkipWithError("not every address went up");
        lastUpload[n] = s;
        state.ResumeTiming();
    }
}

// A book of n cards written into the server's folder, and an empty table
// that the first sync fills from it.
Synced filledFromServer(long n)
{
    Synced s;
    s.book = server->makeBook(QStringLiteral("voll%1").arg(++books));
    const QString folder = server->bookFolder(s.book);
    for (long i = 0; i < n; ++i) {
        const std::vector<std::string> a = bench::address(uint64_t(i));
        auto text = [&](size_t field) { return QString::fromLatin1(a[field].data(), qsizetype(a[field].size())); };
        const QString uid = QStringLiteral("bench-%1").arg(i);
        QFile f(folder + uid + QStringLiteral(".vcf"));
        if (!f.open(QIODevice::WriteOnly)) return {};
        f.write(QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:%1\r\nN:%2;%3;;;\r\nFN:%3 %2\r\n"
                               "ADR;TYPE=home:;;%4 %5;%6;;%7;%8\r\nTEL;TYPE=home,voice:%9\r\nEND:VCARD\r\n")
                    .arg(uid, text(0), text(1), text(2), text(3), text(5), text(4), text(9), text(8))
                    .toUtf8());
    }
    const std::string source = bench::dataDir("sync-empty");
    bench::makeTable(source, 0);
    s.dir = bench::scratchCopy(source, "sync-filled-" + std::to_string(n));
    fs::remove(fs::path(s.dir) / "Kontaktei.sync");
    return s;
}

void BM_NothingToDo(benchmark::State& state)
{
    const long n = state.range(0);
    Synced& synced = lastUpload[n];
    if (synced.dir.empty()) {
        synced = filledFromServer(n);
        if (synced.dir.empty() || syncOnce(synced).report.downloaded != n) {
            state.SkipWithError("the book could not be filled");
            return;
        }
    }
    for (auto _ : state) {
        const Outcome o = syncOnce(synced);
        report(state, o);
        if (o.report.uploaded + o.report.downloaded + o.report.deletedHere + o.report.deletedThere != 0)
            state.SkipWithError("the sync found something to do");
    }
}

BENCHMARK(BM_FirstUpload)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK(BM_NothingToDo)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

} // namespace

int main(int argc, char** argv)
{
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
