// Several processes store, edit and delete the same records at once for a
// few seconds. Each process writes only its own field (TEL, FAX, HANDY, ORT),
// so every field's last value is known: the one its process last reported
// stored. Every returned change is logged and checked afterwards: a stored
// field is never undone by another's store, a record is gone exactly when a
// process reported deleting it, nothing is doubled, the indexes agree.
// KT_STRESS_SECONDS sets the time (default 3).
#include "table/error.h"

#include "open_support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>

using namespace kt_test;
using table::Table;
using table::TableError;

namespace {

const char* const kOwnField[] = {"TEL", "FAX", "HANDY", "ORT"};

// Log lines: "I name value" (inserted), "E name value" (own field stored),
// "D name" (deleted).
[[noreturn]] void worker(const TempDir& dir, int round, int id, double seconds, const std::string& logPath)
{
    std::ofstream log(logPath);
    std::mt19937 rng(static_cast<unsigned>(id) * 7919u + 1u);
    int code = 0;
    try {
        auto t = openAddressTable(dir);
        const int name = t->fieldIndex("NAME"), own = t->fieldIndex(kOwnField[id]);
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (int n = 0; std::chrono::steady_clock::now() < end; ++n) {
            const std::string value = "p" + std::to_string(id) + "-" + std::to_string(n);
            const unsigned op = rng() % 20;
            try {
                if (op < 2 || t->isEmpty()) {
                    const std::string id_ =
                        "w" + std::to_string(round) + "." + std::to_string(id) + "_" + std::to_string(n);
                    t->insert();
                    t->setText(name, id_);
                    t->setText(own, value);
                    t->post();
                    log << "I " << id_ << " " << value << "\n";
                } else if (op < 4) {
                    t->moveToRow(static_cast<long>(rng() % static_cast<unsigned>(t->rowCount())));
                    const std::string victim = t->text(name);
                    t->remove();
                    log << "D " << victim << "\n";
                } else if (op < 5) {
                    t->refresh();
                } else {
                    t->moveToRow(static_cast<long>(rng() % static_cast<unsigned>(t->rowCount())));
                    const std::string target = t->text(name);
                    t->edit();
                    t->setText(own, value);
                    t->post();
                    log << "E " << target << " " << value << "\n";
                }
            } catch (const TableError& e) {
                // Refused because another process deleted the record: fine,
                // nothing was changed. Anything else is a failure.
                if (e.kind() != TableError::Kind::Invalid) throw;
                t->cancel();
            }
            log.flush();
        }
        if (!t->verify().empty()) code = 2;
    } catch (const std::exception& e) {
        log << "X " << e.what() << "\n";
        code = 1;
    }
    log.close();
    ::_exit(code);
}

} // namespace

TEST(Stress, ProcessesStoringEditingAndDeletingTheSameRecordsLoseNothing)
{
    const char* env = std::getenv("KT_STRESS_SECONDS");
    const double seconds = env ? std::atof(env) : 3.0;
    TempDir dir;
    std::set<std::string> initial;
    {
        auto t = makeTable(dir / "Kontaktei.dbf", addressLayout());
        for (int i = 0; i < 40; ++i) {
            const std::string n = "s" + std::to_string(i);
            addRecord(*t, {{"NAME", n}});
            initial.insert(n);
        }
    }
    for (int processes : {2, 4}) {
        SCOPED_TRACE(std::to_string(processes) + " processes");
        std::vector<pid_t> pids;
        for (int id = 0; id < processes; ++id) {
            pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) worker(dir, processes, id, seconds / 2, dir / ("log" + std::to_string(id)));
            pids.push_back(pid);
        }
        for (pid_t pid : pids) {
            int status = 0;
            ::waitpid(pid, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a worker failed";
        }
        // The model from the logs: names alive, and each field's last value.
        std::set<std::string> alive = initial, deleted;
        std::map<std::string, std::map<int, std::string>> last; // name -> process -> value
        long changes = 0;
        for (int id = 0; id < processes; ++id) {
            std::ifstream in(dir / ("log" + std::to_string(id)));
            for (std::string line; std::getline(in, line);) {
                std::istringstream l(line);
                std::string kind, name, value;
                l >> kind >> name >> value;
                ASSERT_NE(kind, "X") << line;
                ++changes;
                if (kind == "I") alive.insert(name);
                if (kind == "I" || kind == "E") last[name][id] = value;
                if (kind == "D") {
                    EXPECT_FALSE(deleted.count(name)) << name << " deleted twice";
                    deleted.insert(name);
                }
            }
        }
        for (const auto& n : deleted) alive.erase(n);
        auto t = openAddressTable(dir);
        EXPECT_EQ(t->verify(), std::vector<std::string>{});
        std::map<std::string, long> seen;
        const int name = t->fieldIndex("NAME");
        for (long r = 0; r < t->rowCount(); ++r) {
            const std::string n = t->rowText(r, name);
            ++seen[n];
            for (int id = 0; id < processes; ++id) {
                auto it = last[n].find(id);
                EXPECT_EQ(t->rowText(r, t->fieldIndex(kOwnField[id])), it == last[n].end() ? "" : it->second)
                    << "field " << kOwnField[id] << " of " << n;
            }
        }
        for (const auto& [n, count] : seen) {
            EXPECT_EQ(count, 1) << n << " doubled";
            EXPECT_TRUE(alive.count(n)) << n << " is there although a process deleted it";
        }
        for (const auto& n : alive) EXPECT_TRUE(seen.count(n)) << n << " was lost";
        RecordProperty("changes_" + std::to_string(processes), static_cast<int>(changes));
        ASSERT_FALSE(HasFailure());
        // The next round starts from this table with the own fields empty.
        initial = alive;
        for (long r = 0; r < t->rowCount(); ++r) {
            t->moveToRow(r);
            t->edit();
            for (const char* f : kOwnField) t->setText(t->fieldIndex(f), "");
            t->post();
        }
    }
}
