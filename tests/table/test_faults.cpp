// Every write step of a store, a delete and a pack made to fail, one after
// the other (an I/O error on the N-th call, a full disk from the N-th call
// on), until the operation gets through. After each failure the change is
// undone completely: the table file is byte for byte as before, every index
// agrees with it, nothing is lost or doubled, the table opens again, and the
// cursor still holds the user's texts for a retry that stores them once.
#include "table/error.h"
#include "table/files.h"
#include "table/ndx.h"
#include "table/pack.h"

#include "fault_support.h"
#include "open_support.h"

#include <algorithm>
#include <filesystem>
#include <functional>

using namespace kt_test;
using table::State;
using table::Table;
using table::TableError;
using Mode = FaultLayer::Mode;

namespace {

// A table of 150 addresses (two-level indexes) with every fifth deleted.
const TempDir& fixture()
{
    static TempDir dir;
    static bool made = false;
    if (!made) {
        auto t = makeTable(dir / "Kontaktei.dbf", addressLayout());
        for (int i = 0; i < 150; ++i) {
            char name[8];
            std::snprintf(name, sizeof name, "n%03d", i);
            addRecord(*t, {{"NAME", name}, {"ORT", "Ort" + std::to_string(i % 7)}, {"TEL", std::to_string(1000 + i)}});
        }
        t->setIndexName("");
        t->first();
        for (int i = 0; i < 30; ++i) {
            t->remove();
            t->moveBy(4);
        }
        made = true;
    }
    return dir;
}

void copyFixture(const TempDir& to)
{
    for (const auto& e : std::filesystem::directory_iterator(fixture().path))
        std::filesystem::copy_file(e.path(), to.path / e.path().filename());
}

std::vector<std::string> sortedRows(const Table& t)
{
    auto rows = rowsOf(t);
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The folder holds the table's twelve files (and the deletion flags kept
// beside them) and nothing else.
void expectNoLeftovers(const TempDir& dir)
{
    for (const auto& e : std::filesystem::directory_iterator(dir.path)) {
        std::string name = e.path().filename().string();
        bool own = name == "Kontaktei.dbf" || name == "Kontaktei.del" ||
                   (name.size() > 4 && name.compare(name.size() - 4, 4, ".ndx") == 0);
        EXPECT_TRUE(own) << "left behind: " << name;
    }
}

// Opened anew (as another process would), the table is sound and holds `rows`.
void expectReopens(const TempDir& dir, const std::vector<std::string>& rows)
{
    auto other = openAddressTable(dir);
    EXPECT_EQ(other->verify(), std::vector<std::string>{});
    EXPECT_EQ(sortedRows(*other), rows);
}

struct Store {
    const char* what;
    bool inserting;
};

} // namespace

TEST(Faults, EveryFailurePointOfAStoreIsUndone)
{
    FaultLayer layer;
    const Store stores[] = {{"insert", true}, {"edit", false}};
    for (Mode mode : {Mode::FailOnce, Mode::DiskFull}) {
        for (const Store& s : stores) {
            int points = 0;
            for (long n = 1;; ++n) {
                SCOPED_TRACE(std::string(s.what) + (mode == Mode::DiskFull ? " disk full" : " i/o error") +
                             " at call " + std::to_string(n));
                TempDir dir;
                copyFixture(dir);
                auto t = openAddressTable(dir);
                const auto before = sortedRows(*t);
                const std::string dbfBefore = tableBytes(dir / "Kontaktei.dbf");
                if (s.inserting) {
                    t->insert();
                } else {
                    ASSERT_TRUE(t->locate("NAME", "n101"));
                    t->edit();
                }
                const State state = t->state();
                // NAME moves the record in every order it is in; ORT and TEL too.
                t->setText(t->fieldIndex("NAME"), "Zeder");
                t->setText(t->fieldIndex("ORT"), "Neustadt");
                t->setText(t->fieldIndex("TEL"), "0815");
                layer.arm(mode, n);
                bool stored = true;
                try {
                    t->post();
                } catch (const TableError& e) {
                    stored = false;
                }
                layer.disarm();
                if (!layer.fired()) {
                    ASSERT_TRUE(stored);
                    break;
                }
                ++points;
                ASSERT_FALSE(stored) << "a failed write must not be reported as stored";
                EXPECT_EQ(t->state(), state);
                EXPECT_EQ(t->text("NAME"), "Zeder");
                EXPECT_EQ(t->text("TEL"), "0815");
                EXPECT_EQ(tableBytes(dir / "Kontaktei.dbf"), dbfBefore) << "the table file is put back";
                EXPECT_EQ(t->verify(), std::vector<std::string>{});
                expectReopens(dir, before);
                if (n % 2 == 1) {
                    // The retry stores the record once.
                    t->post();
                    EXPECT_EQ(t->text("NAME"), "Zeder");
                    EXPECT_EQ(t->recordCount(), static_cast<long>(before.size()) + (s.inserting ? 1 : 0));
                    t->refresh();
                    long found = 0;
                    for (long r = 0; r < t->rowCount(); ++r) found += t->rowText(r, t->fieldIndex("NAME")) == "Zeder";
                    EXPECT_EQ(found, 1);
                    EXPECT_EQ(t->verify(), std::vector<std::string>{});
                } else {
                    // A cancel leaves nothing, also after a re-read.
                    t->cancel();
                    t->refresh();
                    EXPECT_EQ(sortedRows(*t), before);
                }
                expectNoLeftovers(dir);
            }
            // A full disk stops only what makes a file longer; an edit in
            // place grows nothing but, now and then, an index.
            if (mode == Mode::FailOnce || s.inserting) {
                EXPECT_GE(points, 3) << s.what;
            }
        }
    }
}

TEST(Faults, EveryFailurePointOfADeleteIsUndone)
{
    FaultLayer layer;
    for (Mode mode : {Mode::FailOnce, Mode::DiskFull}) {
        int points = 0;
        for (long n = 1;; ++n) {
            SCOPED_TRACE("call " + std::to_string(n));
            TempDir dir;
            copyFixture(dir);
            auto t = openAddressTable(dir);
            const auto before = sortedRows(*t);
            const std::string dbfBefore = tableBytes(dir / "Kontaktei.dbf");
            ASSERT_TRUE(t->locate("NAME", "n077"));
            layer.arm(mode, n);
            bool deleted = true;
            try {
                t->remove();
            } catch (const TableError&) {
                deleted = false;
            }
            layer.disarm();
            if (!layer.fired()) {
                ASSERT_TRUE(deleted);
                break;
            }
            if (deleted) {
                // A full disk does not stop a delete, which writes in place.
                EXPECT_EQ(mode, Mode::DiskFull);
                break;
            }
            ++points;
            EXPECT_EQ(t->text("NAME"), "n077") << "the record stays current and live";
            EXPECT_EQ(tableBytes(dir / "Kontaktei.dbf"), dbfBefore);
            EXPECT_EQ(t->verify(), std::vector<std::string>{});
            expectReopens(dir, before);
            t->remove();
            EXPECT_EQ(t->recordCount(), static_cast<long>(before.size()) - 1);
            EXPECT_FALSE(t->locate("NAME", "n077"));
        }
        if (mode == Mode::FailOnce) {
            EXPECT_GE(points, 2);
        }
    }
}

TEST(Faults, EveryFailurePointOfAPackLeavesTheTableAsItWasOrPacked)
{
    FaultLayer layer;
    for (Mode mode : {Mode::FailOnce, Mode::DiskFull}) {
        int points = 0;
        for (long n = 1;; ++n) {
            SCOPED_TRACE("call " + std::to_string(n));
            TempDir dir;
            copyFixture(dir);
            auto t = openAddressTable(dir, true);
            const auto before = sortedRows(*t);
            const std::string dbfBefore = tableBytes(dir / "Kontaktei.dbf");
            layer.arm(mode, n);
            const table::PackResult result = t->pack();
            const int code = result.code;
            layer.disarm();
            if (!t->isOpen()) {
                // Done on disk, but the new files could not be read here.
                EXPECT_EQ(code, table::packresult::kOk);
                t->setExclusive(false);
                t->open();
            }
            EXPECT_EQ(t->verify(), std::vector<std::string>{});
            EXPECT_EQ(sortedRows(*t), before);
            expectNoLeftovers(dir);
            if (code == table::packresult::kOk) {
                EXPECT_EQ(t->recordCount(), 120);
                t->setIndexName("");
                t->last();
                EXPECT_EQ(t->recNo(), 120) << "renumbered";
                if (!layer.fired()) break;
                continue;
            }
            ++points;
            EXPECT_EQ(code, table::packresult::kIoError);
            // The cause stays beside the code: which file, and why.
            ASSERT_TRUE(result.cause);
            EXPECT_EQ(result.cause->kind(), table::TableError::Kind::Io) << result.cause->what();
            EXPECT_NE(std::string(result.cause->what()).find("„"), std::string::npos) << result.cause->what();
            EXPECT_EQ(tableBytes(dir / "Kontaktei.dbf"), dbfBefore) << "the old table file stays";
            t->close();
            t->setExclusive(false);
            t->open();
            EXPECT_EQ(t->verify(), std::vector<std::string>{});
            EXPECT_EQ(sortedRows(*t), before);
        }
        EXPECT_GE(points, 3);
    }
}

// A damaged page in the last index fails the store after the other indexes
// were changed: they are put back as they were.
TEST(Faults, ADamagedIndexPageUndoesTheWholeStore)
{
    TempDir dir;
    copyFixture(dir);
    auto entries = [&](const std::string& file) {
        std::vector<std::pair<std::string, uint32_t>> all;
        table::NdxFile::open(dir / file, false)->forEach([&](std::string_view k, uint32_t r) {
            all.emplace_back(std::string(k), r);
            return true;
        });
        return all;
    };
    const auto nameBefore = entries("Name.ndx");
    const std::string dbfBefore = tableBytes(dir / "Kontaktei.dbf");
    auto t = openAddressTable(dir);
    // Every page of Zusatz.ndx, the last index a store changes, claims more
    // keys than a page holds (damaged while open: no check at open sees it).
    {
        std::string z = readFile(dir / "Zusatz.ndx");
        for (size_t p = 512; p + 512 <= z.size(); p += 512) z[p] = static_cast<char>(0x7f);
        std::FILE* f = std::fopen((dir / "Zusatz.ndx").c_str(), "r+b");
        ASSERT_TRUE(f);
        std::fwrite(z.data(), 1, z.size(), f);
        std::fclose(f);
    }
    t->insert();
    t->setText(t->fieldIndex("NAME"), "Aal");
    t->setText(t->fieldIndex("ZUSATZ"), "neu");
    try {
        t->post();
    } catch (const TableError&) {
        EXPECT_EQ(t->state(), State::Insert);
        EXPECT_EQ(t->text("NAME"), "Aal");
        EXPECT_EQ(tableBytes(dir / "Kontaktei.dbf"), dbfBefore);
        EXPECT_EQ(entries("Name.ndx"), nameBefore);
        t->cancel();
        return;
    }
    // A store that repairs the damaged index instead leaves every index sound.
    EXPECT_EQ(t->verify(), std::vector<std::string>{});
    EXPECT_TRUE(t->locate("NAME", "Aal"));
    t->cancel();
}

// A table on a medium that cannot be written opens, lists and searches;
// every change is refused with a German message; nothing in the folder
// changes, leftovers of an earlier pack included.
TEST(ReadOnlyMedium, OpensListsSearchesAndRefusesChanges)
{
    TempDir dir;
    copyFixture(dir);
    writeFile(table::files::indexTempPath(dir / "Name.ndx"), "halb");
    const auto before = dir.snapshot();
    FaultLayer layer;
    layer.arm(Mode::ReadOnly, 0);
    auto t = openAddressTable(dir);
    EXPECT_EQ(t->recordCount(), 120);
    EXPECT_TRUE(t->locate("NAME", "N10"));
    EXPECT_EQ(t->text("NAME"), "n101");
    t->setIndexName("TEL.NDX");
    EXPECT_TRUE(t->locate("TEL", "1149"));
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"edit",
         [&] {
             t->edit();
             t->setText(t->fieldIndex("ORT"), "Hier");
             t->post();
         }},
        {"insert",
         [&] {
             t->insert();
             t->setText(t->fieldIndex("NAME"), "Neu");
             t->post();
         }},
        {"delete", [&] { t->remove(); }},
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        try {
            change();
            ADD_FAILURE() << "a change was not refused";
        } catch (const TableError& e) {
            EXPECT_EQ(e.kind(), TableError::Kind::Io);
            EXPECT_NE(std::string(e.what()).find("schreibgeschützt"), std::string::npos) << e.what();
        }
        t->cancel();
    }
    EXPECT_EQ(t->verify(), std::vector<std::string>{});
    EXPECT_EQ(t->recordCount(), 120);
    // Taken for this process alone, it says what is true.
    try {
        openAddressTable(dir, true);
        ADD_FAILURE() << "opened exclusively";
    } catch (const TableError& e) {
        EXPECT_EQ(e.kind(), TableError::Kind::Io);
        EXPECT_NE(std::string(e.what()).find("schreibgeschützt"), std::string::npos) << e.what();
        EXPECT_EQ(std::string(e.what()).find("anderen Programm"), std::string::npos) << e.what();
    }
    t->close();
    EXPECT_EQ(dir.snapshot(), before);
}
