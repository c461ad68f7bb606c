// The clean-up and the export as the user runs them, over 100,000 and
// 1,000,000 generated addresses: from the menu command to the wait panel
// hidden (_Window), next to the same work without the window (_Plain: the
// engine's pack and copies, the text export's plain function on a table of
// its own) and, for the text export, SQLite writing the same lines from an
// ordered SELECT into a file in the same way (_SQLite).
//
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKONTAKTEI_BUILD_BENCH=ON
//   cmake --build build-bench --target bench_commands
//   build-bench/bench/bench_commands --benchmark_filter=...
//
// Runs offscreen unless QT_QPA_PLATFORM says otherwise. Data sets are made
// once under $KT_BENCH_DIR (default /tmp); KT_BENCH_MAX limits the largest
// size. Exports go to the data set's scratch folder.
#include "bench/generate.h"

#include "app/environment.h"
#include "app/main.h"
#include "app/moment.h"
#include "exchange/export_text.h"
#include "table/catalogue.h"
#include "table/copy.h"
#include "widgets/codec.h"
#include "widgets/scripted_dialogs.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;
namespace cat = table::catalogue;

namespace {

std::string engineSet(long n, int deletedEvery = 0)
{
    std::string dir = bench::dataDir("engine-" + std::to_string(n) + "-" + std::to_string(deletedEvery));
    bench::makeTable(dir, n, deletedEvery);
    return dir;
}

// A private copy of a data set, for the clean-up that changes it.
std::string scratchCopy(const std::string& from)
{
    fs::path to = bench::dataDir("scratch-cleanup");
    fs::remove_all(to);
    fs::create_directories(to);
    for (auto& e : fs::directory_iterator(from))
        if (e.path().filename() != "complete.stamp") fs::copy_file(e.path(), to / e.path().filename());
    return to.string();
}

std::string outFile(const char* name) { return (fs::path(bench::dataDir("exports")) / name).string(); }

// The grid's columns in design order: the catalogue's fields.
std::vector<int> catalogueFields(const table::Table& t)
{
    std::vector<int> fields;
    for (auto f : cat::kCatalogue) fields.push_back(t.fieldIndex(f));
    return fields;
}

void configure(table::Table& t, const std::string& dir)
{
    t.setTableName((fs::path(dir) / cat::kTableFile).string());
    std::vector<std::string> files;
    for (auto& f : cat::kIndexFiles) files.emplace_back(f.file);
    t.setIndexFiles(files);
    t.setIndexName("NAME.NDX");
}

// The main window over the table in `dir`, with its wait panel, a program
// folder of its own and dialogs answered from a script.
class Window {
public:
    explicit Window(const std::string& dir) : oldCwd_(QDir::currentPath())
    {
        QApplication::setQuitOnLastWindowClosed(false);
        app::setProgramFolder(program_.path());
        app::setScreenSize(QSize(1024, 768));
        QDir::setCurrent(QString::fromStdString(dir));
        w = std::make_unique<TForm1>();
        Form2 = &panel_;
        w->show();
        QCoreApplication::processEvents();
    }
    ~Window()
    {
        w.reset();
        Form2 = nullptr;
        QDir::setCurrent(oldCwd_);
        app::setProgramFolder(QString());
        app::setScreenSize(QSize());
    }
    bool ready() const { return w->Table1.isOpen(); }

    // Runs a menu command; false when it showed an error or a warning.
    bool run(const char* action)
    {
        const auto before = dialogs.calls().size();
        w->findChild<QAction*>(QString::fromLatin1(action))->trigger();
        bool ok = true;
        for (auto i = before; i < dialogs.calls().size(); ++i) {
            const auto& call = dialogs.calls()[i];
            if (call.kind != widgets::ScriptedDialogs::Kind::Save) {
                qWarning("%s", qPrintable(call.text));
                ok = false;
            }
        }
        return ok;
    }
    bool exportTo(const std::string& file, int type)
    {
        dialogs.answerSave(QString::fromStdString(file), type);
        return run("Export1");
    }

    widgets::ScriptedDialogs dialogs;
    std::unique_ptr<TForm1> w;

private:
    QTemporaryDir program_;
    QString oldCwd_;
    TForm2 panel_;
};

// ---- text export ----------------------------------------------------------------

void BM_TextExport_Window(benchmark::State& s)
{
    Window win(engineSet(s.range(0)));
    if (!win.ready()) {
        s.SkipWithError("main window did not open the table");
        return;
    }
    const std::string file = outFile("window.txt");
    for (auto _ : s)
        if (!win.exportTo(file, 1)) s.SkipWithError("export failed");
    s.counters["MB"] = double(fs::file_size(file)) / 1e6;
}

void BM_TextExport_Plain(benchmark::State& s)
{
    table::Table t;
    configure(t, engineSet(s.range(0)));
    t.open();
    const std::string file = outFile("plain.txt");
    for (auto _ : s) exporting::writeTextExport(t, catalogueFields(t), '\t', file);
    s.counters["MB"] = double(fs::file_size(file)) / 1e6;
}

void check(int rc, sqlite3* db)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) throw std::runtime_error(sqlite3_errmsg(db));
}

// The generated addresses in SQLite, the export's fields and a NAME index.
std::string sqliteLines(long n)
{
    const fs::path dir = bench::dataDir("sqlite-lines-" + std::to_string(n));
    const fs::path path = dir / "adr.sqlite";
    if (fs::exists(dir / "complete.stamp")) return path.string();
    fs::remove(path);
    sqlite3* db = nullptr;
    check(sqlite3_open(path.c_str(), &db), db);
    std::string ddl = "CREATE TABLE addr (", ins = "INSERT INTO addr VALUES (";
    for (size_t i = 0; i < cat::kLayout.size(); ++i) {
        ddl += std::string(i ? ", " : "") + std::string(cat::kLayout[i].name) + " TEXT";
        ins += i ? ",?" : "?";
    }
    ddl += "); CREATE INDEX ix_name ON addr(NAME COLLATE NOCASE);";
    check(sqlite3_exec(db, ddl.c_str(), nullptr, nullptr, nullptr), db);
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    sqlite3_stmt* st = nullptr;
    check(sqlite3_prepare_v2(db, (ins + ")").c_str(), -1, &st, nullptr), db);
    for (long i = 0; i < n; ++i) {
        const auto rec = bench::address(uint64_t(i));
        for (size_t c = 0; c < rec.size(); ++c)
            sqlite3_bind_text(st, int(c + 1), rec[c].c_str(), int(rec[c].size()), SQLITE_TRANSIENT);
        check(sqlite3_step(st), db);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    sqlite3_close(db);
    std::ofstream(dir / "complete.stamp") << "ok\n";
    return path.string();
}

// The same lines: the 15 fields joined by TAB, CR LF, in NAME order, through
// a large stdio buffer, synced and closed as the export does.
void BM_TextExport_SQLite(benchmark::State& s)
{
    sqlite3* db = nullptr;
    check(sqlite3_open(sqliteLines(s.range(0)).c_str(), &db), db);
    std::string sql = "SELECT ";
    for (size_t i = 0; i < cat::kCatalogue.size(); ++i)
        sql += std::string(i ? ", " : "") + std::string(cat::kCatalogue[i]);
    sql += " FROM addr ORDER BY NAME COLLATE NOCASE";
    sqlite3_stmt* st = nullptr;
    check(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), db);
    const std::string file = outFile("sqlite.txt");
    std::vector<char> buffer(256 * 1024);
    for (auto _ : s) {
        FILE* out = std::fopen(file.c_str(), "wb");
        std::setvbuf(out, buffer.data(), _IOFBF, buffer.size());
        std::string line;
        while (sqlite3_step(st) == SQLITE_ROW) {
            line.clear();
            for (int c = 0; c < int(cat::kCatalogue.size()); ++c) {
                if (c > 0) line += '\t';
                if (auto* text = sqlite3_column_text(st, c))
                    line.append(reinterpret_cast<const char*>(text), size_t(sqlite3_column_bytes(st, c)));
            }
            line += "\r\n";
            std::fwrite(line.data(), 1, line.size(), out);
        }
        sqlite3_reset(st);
        std::fflush(out);
        ::fsync(fileno(out));
        std::fclose(out);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    s.counters["MB"] = double(fs::file_size(file)) / 1e6;
}

// ---- table exports -------------------------------------------------------------

constexpr const char* kTableFiles[] = {"", "", "", "window.dbf", "window.db", "window.asc"};

void BM_TableExport_Window(benchmark::State& s)
{
    Window win(engineSet(s.range(0)));
    const int type = int(s.range(1));
    const std::string file = outFile(kTableFiles[type]);
    for (auto _ : s)
        if (!win.exportTo(file, type)) s.SkipWithError("export failed");
}

void BM_TableExport_Plain(benchmark::State& s)
{
    table::Table t;
    configure(t, engineSet(s.range(0)));
    t.open();
    const int type = int(s.range(1));
    const std::string file = outFile(kTableFiles[type]);
    for (auto _ : s) table::copyTable(t, exporting::typeOf(type).kind, file);
}

// ---- clean-up ---------------------------------------------------------------------

// Every tenth address deleted; a fresh copy for each run.
void BM_CleanUp_Window(benchmark::State& s)
{
    const std::string from = engineSet(s.range(0), 10);
    for (auto _ : s) {
        s.PauseTiming();
        auto win = std::make_unique<Window>(scratchCopy(from));
        s.ResumeTiming();
        if (!win->run("Aufrumen1")) s.SkipWithError("clean-up failed");
        s.PauseTiming();
        win.reset();
        s.ResumeTiming();
    }
}

// The clean-up's steps on a table without a window: closed, opened for this
// process alone, packed, closed and opened shared again.
void BM_CleanUp_Plain(benchmark::State& s)
{
    const std::string from = engineSet(s.range(0), 10);
    for (auto _ : s) {
        s.PauseTiming();
        table::Table t;
        configure(t, scratchCopy(from));
        t.open();
        s.ResumeTiming();
        t.close();
        t.setExclusive(true);
        t.open();
        if (!t.pack().ok()) s.SkipWithError("pack failed");
        t.close();
        t.setExclusive(false);
        t.open();
    }
}

void sizes(benchmark::internal::Benchmark* b)
{
    const char* max = std::getenv("KT_BENCH_MAX");
    const long limit = max ? std::atol(max) : 1000000;
    for (long n : {100000L, 1000000L})
        if (n <= limit) b->Arg(n);
    b->Unit(benchmark::kMillisecond)->Iterations(3);
}

void typesAndSizes(benchmark::internal::Benchmark* b)
{
    const char* max = std::getenv("KT_BENCH_MAX");
    const long limit = max ? std::atol(max) : 1000000;
    for (long n : {100000L, 1000000L})
        for (int type : {3, 4, 5})
            if (n <= limit) b->Args({n, type});
    b->Unit(benchmark::kMillisecond)->Iterations(3);
}

} // namespace

BENCHMARK(BM_TextExport_Window)->Apply(sizes);
BENCHMARK(BM_TextExport_Plain)->Apply(sizes);
BENCHMARK(BM_TextExport_SQLite)->Apply(sizes);
BENCHMARK(BM_TableExport_Window)->Apply(typesAndSizes);
BENCHMARK(BM_TableExport_Plain)->Apply(typesAndSizes);
BENCHMARK(BM_CleanUp_Window)->Apply(sizes);
BENCHMARK(BM_CleanUp_Plain)->Apply(sizes);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
