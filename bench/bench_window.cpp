// The main window over 100,000 and 1,000,000 generated addresses: a keystroke
// in the search entry until the window has settled (record located, grid row,
// edit boxes and status bar updated and painted), and opening the window
// (table opened in the first showing, up to the first painted grid).
//
//   cmake -S . -B build-benchwin -G Ninja -DCMAKE_BUILD_TYPE=Release -DKONTAKTEI_BUILD_BENCH=ON
//   cmake --build build-benchwin --target bench_window
//   build-benchwin/bench/bench_window --benchmark_filter=...
//
// Runs offscreen unless QT_QPA_PLATFORM says otherwise. Data sets are the
// ones of bench_table (under $KT_BENCH_DIR, default /tmp), made once and only
// read here; KT_BENCH_MAX limits the largest size.
//
// Counters: moved and gridPaints (share of keystrokes that moved the record,
// grid paints per keystroke; both 1 when the step measured what it should),
// key_ms (the key's own handling, before the painting); for the opening
// ctor_ms, show_ms (FormShow, the table open) and paint_ms (to the first
// painted grid).
#include "bench/generate.h"

#include "app/environment.h"
#include "app/main.h"
#include "widgets/codec.h"
#include "widgets/dbgrid.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <memory>
#include <random>

namespace {

std::string dataSet(long n)
{
    std::string dir = bench::dataDir("engine-" + std::to_string(n) + "-0");
    bench::makeTable(dir, n);
    return dir;
}

// Counts the paint events of a widget, so that a step can wait for its paint.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* w) : w_(w) { w_->installEventFilter(this); }
    ~PaintCounter() override
    {
        if (w_) w_->removeEventFilter(this);
    }
    long paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }

private:
    QPointer<QWidget> w_; // the window may end first
};

// A program folder of its own (the window reads and writes its settings
// there) and the data set's folder as the working directory, where the
// window finds the table by its bare name.
class Scene {
public:
    explicit Scene(const std::string& dir) : oldCwd_(QDir::currentPath())
    {
        QApplication::setQuitOnLastWindowClosed(false);
        app::setProgramFolder(program_.path());
        app::setScreenSize(QSize(1024, 768));
        QDir::setCurrent(QString::fromStdString(dir));
    }
    ~Scene()
    {
        QDir::setCurrent(oldCwd_);
        app::setProgramFolder(QString());
        app::setScreenSize(QSize());
    }

private:
    QTemporaryDir program_;
    QString oldCwd_;
};

// Handles events until the grid has painted (true) or the window has gone
// or ten seconds have passed (false). Spins rather than sleeps, so that the
// time taken is the window's own.
bool waitForGridPaint(TForm1& w, const PaintCounter& grid)
{
    QElapsedTimer clock;
    clock.start();
    while (grid.paints == 0 && w.isVisible() && clock.elapsed() < 10000) QCoreApplication::processEvents();
    return grid.paints > 0 && w.isVisible();
}

// Shows a new window and returns once its grid has painted; nullptr when the
// window did not come up over the table.
std::unique_ptr<TForm1> openWindow()
{
    auto w = std::make_unique<TForm1>();
    PaintCounter grid(w->DBGrid1->viewport());
    w->show();
    if (!waitForGridPaint(*w, grid) || !w->Table1.isOpen()) return nullptr;
    return w;
}

// Search texts: a generated surname up to one to three digits of its serial
// number ("Müller-4", "Weber-71"), the last digit not 0, and a single digit
// not 1 (serial numbers have no leading 0, so "Weber-" finds a "Weber-1...").
// The text without its last digit finds a record whose next digit is
// smaller, so the keystroke moves the record; neighbours have different
// surnames.
std::vector<QString> prefixes(long n)
{
    std::vector<QString> p;
    std::mt19937 rng(11);
    while (p.size() < 64) {
        QString name = widgets::fromCp1252(bench::address(rng() % uint64_t(n))[0]);
        const qsizetype dash = name.indexOf(QLatin1Char('-'));
        QString prefix = name.left(dash + 1 + 1 + qsizetype(rng() % 3));
        if (prefix.size() > name.size() || prefix.back() == QLatin1Char('0')) continue;
        if (prefix.size() == dash + 2 && prefix.back() == QLatin1Char('1')) continue;
        if (!p.empty() && p.back().left(dash).compare(prefix.left(dash), Qt::CaseInsensitive) == 0) continue;
        p.push_back(prefix);
    }
    return p;
}

// Makes the window settle as the running program does: the timer's handler
// once, then the pending events with the paints they cause.
void settle(TForm1& w)
{
    w.Timer1Timer();
    QCoreApplication::processEvents();
}

// ---- keystroke ---------------------------------------------------------------

// The timed step, a function of its own so that a profiler can single it out
// (valgrind --tool=callgrind --toggle-collect='*typeAndSettle*'). Returns the
// nanoseconds the key itself took (locate, the grid's selection and the edit
// boxes' texts); the rest is the status bar and the painting.
[[gnu::noinline]] qint64 typeAndSettle(TForm1& w, char key, const PaintCounter& grid)
{
    QElapsedTimer clock;
    clock.start();
    const long paintsBefore = grid.paints;
    // Locate runs in Edit1Change, the grid and the edit boxes follow the
    // table on its listener calls.
    QTest::keyClick(w.Edit1, key);
    const qint64 keyed = clock.nsecsElapsed();
    // The timer's handler updates the status bar, the events paint.
    settle(w);
    if (grid.paints == paintsBefore) w.DBGrid1->viewport()->repaint();
    return keyed;
}

void BM_Keystroke(benchmark::State& s)
{
    const long n = s.range(0);
    Scene scene(dataSet(n));
    auto w = openWindow();
    if (!w) {
        s.SkipWithError("main window did not open the table");
        return;
    }
    settle(*w);
    PaintCounter grid(w->DBGrid1->viewport());
    const auto texts = prefixes(n);
    size_t i = 0;
    long moved = 0, steps = 0, gridPaints = 0;
    double keyed = 0;
    for (auto _ : s) {
        // Untimed: the search entry holds the text up to its last character.
        s.PauseTiming();
        const QString& text = texts[i++ % texts.size()];
        w->Edit1->setText(text.chopped(1));
        settle(*w);
        const long before = w->Table1.recNo();
        const long paintsBefore = grid.paints;
        s.ResumeTiming();

        const qint64 keyNs = typeAndSettle(*w, text.back().toLatin1(), grid);

        s.PauseTiming();
        ++steps;
        keyed += double(keyNs);
        if (w->Table1.recNo() != before) ++moved;
        gridPaints += grid.paints - paintsBefore;
        s.ResumeTiming();
    }
    s.counters["moved"] = double(moved) / double(steps ? steps : 1);
    s.counters["gridPaints"] = double(gridPaints) / double(steps ? steps : 1);
    // Mean milliseconds of the key's own handling, before the painting.
    s.counters["key_ms"] = keyed / double(steps ? steps : 1) / 1e6;
}

// ---- opening the window ---------------------------------------------------------

// Construction (menus, controls, settings), FormShow with the table open, and
// the first paint of the grid. The window's closing is not timed.
void BM_OpenWindow(benchmark::State& s)
{
    const long n = s.range(0);
    Scene scene(dataSet(n));
    double construct = 0, showing = 0, painting = 0;
    long rounds = 0;
    for (auto _ : s) {
        QElapsedTimer clock;
        clock.start();
        auto w = std::make_unique<TForm1>();
        const qint64 t1 = clock.nsecsElapsed();
        PaintCounter grid(w->DBGrid1->viewport());
        w->show(); // FormShow opens the table
        const qint64 t2 = clock.nsecsElapsed();
        const bool painted = waitForGridPaint(*w, grid);
        const qint64 t3 = clock.nsecsElapsed();

        s.PauseTiming();
        if (!painted || !w->Table1.isOpen()) {
            s.SkipWithError("main window did not open the table");
            break;
        }
        construct += double(t1);
        showing += double(t2 - t1);
        painting += double(t3 - t2);
        ++rounds;
        w->close();
        w.reset();
        QCoreApplication::processEvents();
        s.ResumeTiming();
    }
    if (rounds) {
        // Mean milliseconds of the three steps.
        s.counters["ctor_ms"] = construct / rounds / 1e6;
        s.counters["show_ms"] = showing / rounds / 1e6;
        s.counters["paint_ms"] = painting / rounds / 1e6;
    }
}

void sizes(benchmark::internal::Benchmark* b)
{
    long limit = 1000000;
    if (const char* max = std::getenv("KT_BENCH_MAX")) limit = std::atol(max);
    for (long n : {100000L, 1000000L})
        if (n <= limit) b->Arg(n);
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Keystroke)->Apply(sizes);
BENCHMARK(BM_OpenWindow)->Apply(sizes)->Iterations(10);

} // namespace
