// A process killed at any moment of a store, a delete or a pack leaves a
// table that opens with every index in agreement with the table file, and
// every change that had returned is there; the one under way is whole or
// absent.
//
// A child process changes the table and reports each change through a pipe
// before it starts ("B") and after it returned ("E"); the parent kills it
// after a random delay, opens the table, checks verify() and compares the
// records with what the child reported.
#include "table/error.h"
#include "table/pack.h"

#include "open_support.h"

#include <csignal>
#include <map>
#include <random>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace kt_test;
using table::Table;

namespace {

using Model = std::map<std::string, std::string>; // NAME -> ORT of the live records

void say(int fd, const std::string& line)
{
    std::string l = line + "\n";
    (void)!::write(fd, l.data(), l.size());
}

[[noreturn]] void child(const TempDir& dir, int out, int iteration)
{
    std::mt19937 rng(static_cast<unsigned>(iteration) * 7919u);
    const bool exclusive = iteration % 3 == 0;
    try {
        auto t = openAddressTable(dir, exclusive);
        const int name = t->fieldIndex("NAME"), ort = t->fieldIndex("ORT"), tel = t->fieldIndex("TEL");
        for (int n = 0;; ++n) {
            const int op = static_cast<int>(rng() % 10);
            if (op < 5 || t->isEmpty()) {
                const std::string id = "k" + std::to_string(iteration) + "_" + std::to_string(n);
                const std::string o = "o" + std::to_string(rng() % 1000);
                say(out, "B insert " + id + " " + o);
                t->insert();
                t->setText(name, id);
                t->setText(ort, o);
                t->setText(tel, std::to_string(rng()));
                t->post();
            } else if (op < 8) {
                t->moveToRow(static_cast<long>(rng() % static_cast<unsigned>(t->rowCount())));
                const std::string o = "o" + std::to_string(rng() % 1000);
                say(out, "B edit " + t->text(name) + " " + o);
                t->edit();
                t->setText(ort, o);
                t->setText(tel, std::to_string(rng()));
                t->post();
            } else if (op < 9 || !exclusive) {
                t->moveToRow(static_cast<long>(rng() % static_cast<unsigned>(t->rowCount())));
                say(out, "B delete " + t->text(name) + " -");
                t->remove();
            } else {
                say(out, "B pack - -");
                if (!t->pack().ok()) ::_exit(3);
            }
            say(out, "E");
        }
    } catch (const std::exception& e) {
        say(out, std::string("X ") + e.what());
    }
    ::_exit(2);
}

struct Op {
    std::string kind, name, ort;
    void apply(Model& m) const
    {
        if (kind == "insert" || kind == "edit")
            m[name] = ort;
        else if (kind == "delete")
            m.erase(name);
    }
};

Model actual(Table& t)
{
    Model m;
    const int name = t.fieldIndex("NAME"), ort = t.fieldIndex("ORT");
    for (long r = 0; r < t.rowCount(); ++r) m[t.rowText(r, name)] = t.rowText(r, ort);
    return m;
}

} // namespace

TEST(Kill, EveryReturnedChangeSurvivesAndIndexesAgree)
{
    TempDir dir;
    Model model;
    {
        auto t = makeTable(dir / "Kontaktei.dbf", addressLayout());
        for (int i = 0; i < 30; ++i) {
            const std::string id = "s" + std::to_string(i);
            addRecord(*t, {{"NAME", id}, {"ORT", "o" + std::to_string(i)}});
            model[id] = "o" + std::to_string(i);
        }
    }
    std::mt19937 rng(12345);
    int interrupted = 0, changes = 0;
    std::map<std::string, int> interruptedKinds;
    const auto start = std::chrono::steady_clock::now();
    for (int iteration = 1; iteration <= 200; ++iteration) {
        SCOPED_TRACE("iteration " + std::to_string(iteration));
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(fds[0]);
            child(dir, fds[1], iteration);
        }
        ::close(fds[1]);
        // The delay counts from the child's first report, so that a loaded
        // machine, slow to start the child, still kills it amid its changes.
        std::string out;
        char buf[4096];
        if (ssize_t n = ::read(fds[0], buf, sizeof buf); n > 0) out.append(buf, static_cast<size_t>(n));
        ::usleep(static_cast<useconds_t>(rng() % 12000));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
        ::close(fds[0]);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself: " << out;

        std::istringstream in(out);
        std::optional<Op> pending;
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("X ", 0) == 0) FAIL() << "child failed: " << line;
            if (line == "E") {
                ASSERT_TRUE(pending.has_value());
                pending->apply(model);
                pending.reset();
                ++changes;
            } else if (line.rfind("B ", 0) == 0) {
                std::istringstream l(line.substr(2));
                Op op;
                l >> op.kind >> op.name >> op.ort;
                pending = op;
            }
        }
        // A line cut short by the kill is no complete report; ignore it.
        auto t = openAddressTable(dir, false);
        ASSERT_EQ(t->verify(), std::vector<std::string>{});
        Model now = actual(*t);
        if (pending) {
            ++interrupted;
            ++interruptedKinds[pending->kind];
            Model after = model;
            pending->apply(after);
            ASSERT_TRUE(now == model || now == after)
                << "the interrupted " << pending->kind << " of " << pending->name << " is neither whole nor absent";
            model = now;
        } else {
            ASSERT_TRUE(now == model);
        }
        EXPECT_EQ(t->recordCount(), static_cast<long>(model.size()));
    }
    // How many kills hit which change depends on the machine's speed and
    // load; it is reported, not checked.
    RecordProperty("interrupted", interrupted);
    RecordProperty("changes", changes);
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
    RecordProperty("seconds", static_cast<int>(seconds));
    for (const auto& [kind, n] : interruptedKinds) RecordProperty("interrupted_" + kind, n);
}
