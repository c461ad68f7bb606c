// The converter's whole conversion (Umwandlung's "Umwandeln": append, pack,
// file copies, with its windows offscreen) against a pack of the same old
// table, and against SQLite doing the same work (INSERT INTO new SELECT ...
// FROM old, then the eleven indexes), at 100,000 and 1,000,000 old-layout
// addresses, every tenth deleted.
//
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKONTAKTEI_BUILD_BENCH=ON
//   cmake --build build-bench --target bench_convert
//   QT_QPA_PLATFORM=offscreen build-bench/bench/bench_convert
//
// Data sets are made once under $KT_BENCH_DIR (default /tmp) and reused.
#include "bench/generate.h"

#include "converter/umwand.h"
#include "converter/umwand_schild.h"
#include "table/catalogue.h"
#include "table/copy.h"
#include "table/dbf.h"
#include "table/install.h"
#include "table/layout.h"
#include "table/table.h"
#include "widgets/scripted_dialogs.h"

#include <QApplication>
#include <QDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

using umwandlung::Form2;
using umwandlung::TForm1;
using umwandlung::TForm2;

namespace fs = std::filesystem;
namespace cat = table::catalogue;

namespace {

constexpr int kDeletedEvery = 10;

std::vector<std::pair<std::string, std::string>> indexPairs(const auto& files)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const auto& f : files) pairs.emplace_back(std::string(f.file), std::string(f.field));
    return pairs;
}

// The old table (15 fields, eleven indexes) of n generated addresses and the
// shipped empty new table, made once.
std::string oldSet(long n)
{
    // The stamp is written only after everything else is made, so a folder from an interrupted
    // build has no stamp and is built again. A stamp that is present returns the folder at once,
    // without checking its size or contents.
    const std::string dir = bench::dataDir("old-" + std::to_string(n));
    const fs::path stamp = fs::path(dir) / "complete.stamp";
    if (fs::exists(stamp)) return dir;
    const auto fields = table::addressFields(cat::kOldLayoutFields);
    const std::string dbf = (fs::path(dir) / "Kontaktei.DBF").string();
    table::createTable(dbf, fields, indexPairs(cat::kIndexFiles));
    {
        // The writer lives in its own block so it is finished and destroyed before the table is
        // flagged and reopened.
        table::DbfWriter w(dbf, fields);
        for (long i = 0; i < n; ++i) {
            auto rec = bench::address(uint64_t(i));
            // The generated address is cut to the old layout's field count.
            rec.resize(cat::kOldLayoutFields);
            // With kDeletedEvery at 10, rows 9, 19, 29 and so on are flagged deleted: 10,000 of
            // 100,000. The SQLite set uses the same test, so both hold the same live rows.
            w.append(rec, (i + 1) % kDeletedEvery == 0);
        }
        w.finish();
    }
    // The indexes are built by the next open of the flagged table.
    table::markIncomplete(dbf);
    // Opening the flagged table with its index files set builds the indexes, and closing at once
    // leaves only the files.
    table::Table t;
    t.setTableName(dbf);
    std::vector<std::string> files;
    for (const auto& f : cat::kIndexFiles) files.emplace_back(f.file);
    t.setIndexFiles(files);
    t.open();
    t.close();
    table::createTable((fs::path(dir) / cat::kNewTableFile).string(), table::addressFields(),
                       indexPairs(cat::kNewIndexFiles));
    std::ofstream(stamp) << n << "\n";
    return dir;
}

void BM_Convert(benchmark::State& s)
{
    // The data set is made before the loop, so its one-time build is never timed.
    const std::string from = oldSet(s.range(0));
    widgets::ScriptedDialogs dialogs;
    for (auto _ : s) {
        s.PauseTiming();
        // Each run converts a fresh copy, since the conversion changes the files it works on.
        const std::string dir = bench::scratchCopy(from, "convert");
        QDir::setCurrent(QString::fromStdString(dir));
        auto form = std::make_unique<TForm1>();
        TForm2 panel;
        // The global Form2 points at this stack panel only for the run. It is set back to null
        // before the panel leaves scope at the end of the iteration.
        Form2 = &panel;
        // Showing the form and processing its events happen while timing is paused, so window
        // setup is not counted.
        form->show();
        QApplication::processEvents();
        // The recorded calls are cleared so the check below sees only this run's dialogs.
        dialogs.clear();
        s.ResumeTiming();
        // Only this call is timed.
        form->Button2Click();
        s.PauseTiming();
        // Success means exactly one recorded call, and it must be of kind Message. Any other count
        // or kind marks the run as failed.
        if (dialogs.calls().size() != 1 || dialogs.calls().front().kind != widgets::ScriptedDialogs::Kind::Message)
            s.SkipWithError("conversion failed");
        form.reset();
        Form2 = nullptr;
        s.ResumeTiming();
    }
}

void BM_PackOld(benchmark::State& s)
{
    const std::string from = oldSet(s.range(0));
    for (auto _ : s) {
        s.PauseTiming();
        const std::string dir = bench::scratchCopy(from, "packold");
        table::Table t;
        bench::openExclusive(t, (fs::path(dir) / "Kontaktei.DBF").string());
        s.ResumeTiming();
        // Only the pack is timed. The exclusive open before it and the close after it run with
        // timing paused.
        if (!t.pack().ok()) s.SkipWithError("pack failed");
        s.PauseTiming();
        t.close();
        s.ResumeTiming();
    }
}

// The record-by-record append through the cursor, as before the bulk append
// (append only; the conversion packs and copies afterwards as well).
void BM_AppendByRecord(benchmark::State& s)
{
    const std::string from = oldSet(s.range(0));
    for (auto _ : s) {
        s.PauseTiming();
        const std::string dir = bench::scratchCopy(from, "append");
        table::Table old, neu;
        old.setTableName((fs::path(dir) / "Kontaktei.DBF").string());
        neu.setTableName((fs::path(dir) / cat::kNewTableFile).string());
        std::vector<std::string> a, b;
        for (const auto& f : cat::kIndexFiles) a.emplace_back(f.file);
        for (const auto& f : cat::kNewIndexFiles) b.emplace_back(f.file);
        old.setIndexFiles(a);
        neu.setIndexFiles(b);
        old.setIndexFieldNames("NAME");
        neu.setIndexFieldNames("NAME");
        old.open();
        neu.open();
        s.ResumeTiming();
        // The old and neu tables are destroyed at the end of the iteration while timing runs, so
        // whatever their destruction does is counted too.
        table::appendTable(neu, old);
    }
}

// ---- SQLite peer -----------------------------------------------------------

void check(int rc, sqlite3* db)
{
    // SQLITE_DONE and SQLITE_ROW are accepted so the same check serves sqlite3_step. Any other
    // code throws with the connection's error message.
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) throw std::runtime_error(sqlite3_errmsg(db));
}

void exec(sqlite3* db, const std::string& sql) { check(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), db); }

std::string columns(size_t count)
{
    std::string c;
    // Joins the first count layout names with ", ", so 15 gives fifteen names. A count of 0 gives
    // an empty string, and count must not exceed kLayout's size.
    for (size_t i = 0; i < count; ++i) c += (i ? ", " : "") + std::string(cat::kLayout[i].name);
    return c;
}

// The old addresses in an SQLite table "old" (deleted flag as a column).
std::string sqliteOldSet(long n)
{
    const std::string dir = bench::dataDir("sqlite-old-" + std::to_string(n));
    const std::string path = (fs::path(dir) / "adr.sqlite").string();
    const fs::path stamp = fs::path(dir) / "complete.stamp";
    if (fs::exists(stamp)) return path;
    // Removes any database left without a stamp before building anew.
    fs::remove(path);
    sqlite3* db = nullptr;
    check(sqlite3_open(path.c_str(), &db), db);
    exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
    exec(db, "CREATE TABLE old (" + columns(cat::kOldLayoutFields) + ", deleted INTEGER)");
    exec(db, "BEGIN");
    std::string ins = "INSERT INTO old VALUES (";
    // The loop runs kOldLayoutFields + 1 times: one placeholder per old field plus the deleted
    // column, so 15 fields give 16 placeholders.
    for (int i = 0; i <= cat::kOldLayoutFields; ++i) ins += i ? ", ?" : "?";
    ins += ")";
    sqlite3_stmt* st = nullptr;
    check(sqlite3_prepare_v2(db, ins.c_str(), -1, &st, nullptr), db);
    for (long i = 0; i < n; ++i) {
        auto rec = bench::address(uint64_t(i));
        for (int c = 0; c < cat::kOldLayoutFields; ++c)
            sqlite3_bind_text(st, c + 1, rec[size_t(c)].c_str(), int(rec[size_t(c)].size()), SQLITE_TRANSIENT);
        // Binds 1 for a deleted row and 0 otherwise, using the same every-tenth test as the DBF
        // set.
        sqlite3_bind_int(st, cat::kOldLayoutFields + 1, (i + 1) % kDeletedEvery == 0);
        check(sqlite3_step(st), db);
        // The reset lets the one prepared statement serve every row; the next row's binds
        // overwrite the old values.
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    exec(db, "CREATE INDEX old_name ON old (NAME COLLATE NOCASE)");
    exec(db, "COMMIT");
    sqlite3_close(db);
    std::ofstream(stamp) << n << "\n";
    return path;
}

void BM_Convert_SQLite(benchmark::State& s)
{
    const std::string from = sqliteOldSet(s.range(0));
    for (auto _ : s) {
        s.PauseTiming();
        // The scratch database is reused on each run. Its -wal and -shm side files are removed
        // too, so stale ones never meet the fresh copy.
        const fs::path to = fs::path(bench::dataDir("scratch-convert-sqlite")) / "adr.sqlite";
        fs::remove(to);
        fs::remove(to.string() + "-wal");
        fs::remove(to.string() + "-shm");
        fs::copy_file(from, to);
        sqlite3* db = nullptr;
        check(sqlite3_open(to.c_str(), &db), db);
        exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
        s.ResumeTiming();
        exec(db, "BEGIN");
        exec(db, "CREATE TABLE neu (" + columns(cat::kLayout.size()) + ")");
        // The four empty strings fill the new layout's columns beyond the old ones, so the SELECT
        // must yield exactly as many values as neu has columns. Deleted rows are dropped here,
        // much as a pack drops them.
        exec(db, "INSERT INTO neu SELECT " + columns(cat::kOldLayoutFields) +
                     ", '', '', '', '' FROM old WHERE deleted = 0 ORDER BY NAME COLLATE NOCASE");
        // One NOCASE index per entry of kIndexFiles, each named neu_ plus its field, all inside
        // the same transaction.
        for (const auto& ix : cat::kIndexFiles)
            exec(db, "CREATE INDEX neu_" + std::string(ix.field) + " ON neu (" + std::string(ix.field) +
                         " COLLATE NOCASE)");
        exec(db, "COMMIT");
        s.PauseTiming();
        sqlite3_close(db);
        s.ResumeTiming();
    }
}

void sizes(benchmark::internal::Benchmark* b)
{
    // UseRealTime reports wall time, so file syncs and waits count along with CPU time. Two
    // iterations per size keep the 1,000,000-row runs short.
    b->Arg(100000)->Arg(1000000)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
}

} // namespace

BENCHMARK(BM_Convert)->Apply(sizes);
BENCHMARK(BM_PackOld)->Apply(sizes);
BENCHMARK(BM_Convert_SQLite)->Apply(sizes);
// The record-by-record append runs only at 100,000 addresses, once.
BENCHMARK(BM_AppendByRecord)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    // BM_Convert builds Qt widgets, so the application object must exist before any benchmark
    // runs.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
