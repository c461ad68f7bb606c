// Damage from outside and from power cuts: index files rebuilt at open and
// on the way, the check, and the table file's own mark of a burst of
// changes that has not yet reached the disk.
#include "open_support.h"

#include "fault_support.h"
#include "table/coding.h"
#include "table/error.h"
#include "table/ndx.h"
#include "table/pack.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

using namespace kt_test;
using table::Table;
using table::TableError;

namespace {

// A table of `n` addresses, closed (and so settled) again.
void makeAddresses(const TempDir& dir, int n)
{
    auto t = makeTable(dir / "Kontaktei.dbf", addressLayout());
    for (int i = 0; i < n; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "n%03d", i);
        addRecord(*t, {{"NAME", name}, {"ORT", "Ort" + std::to_string(i % 7)}, {"TEL", std::to_string(1000 + i)}});
    }
}

std::set<std::string> namesOf(Table& t)
{
    std::set<std::string> names;
    const int f = t.fieldIndex("NAME");
    for (long r = 0; r < t.rowCount(); ++r) names.insert(t.rowText(r, f));
    return names;
}

bool mentions(const std::vector<std::string>& texts, const std::string& part)
{
    for (const auto& t : texts)
        if (t.find(part) != std::string::npos) return true;
    return false;
}

void patch32(const std::string& path, size_t at, uint32_t value)
{
    std::string b = readFile(path);
    table::coding::store32(reinterpret_cast<unsigned char*>(b.data()) + at, value);
    writeFile(path, b);
}

uint32_t word(const std::string& path, size_t at)
{
    const std::string b = readFile(path);
    return table::coding::load32(reinterpret_cast<const unsigned char*>(b.data()) + at);
}

} // namespace

// An index file that cannot be used is made anew from the table at open and
// the open says so once; the next open has nothing to tell.
TEST(IndexRepairAtOpen, MissingDamagedOrForeignIndexFilesAreRebuilt)
{
    struct Case {
        const char* what;
        const char* file;
        std::function<void(const TempDir&)> damage;
        const char* told;
    };
    const Case cases[] = {
        {"missing", "Ort.ndx", [](const TempDir& d) { ::unlink((d / "Ort.ndx").c_str()); }, "fehlte"},
        {"random bytes", "Name.ndx",
         [](const TempDir& d) {
             std::string b(4096, '\0');
             for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<char>((i * 7919u + 13u) % 251u);
             writeFile(d / "Name.ndx", b);
         },
         "beschädigt"},
        {"empty file", "Tel.ndx", [](const TempDir& d) { writeFile(d / "Tel.ndx", ""); }, "beschädigt"},
        {"another field's index under its name", "Name.ndx",
         [](const TempDir& d) { writeFile(d / "Name.ndx", readFile(d / "Ort.ndx")); }, "ORT statt NAME"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        makeAddresses(dir, 30);
        c.damage(dir);
        {
            auto t = openAddressTable(dir);
            ASSERT_EQ(t->repairs().size(), 1u);
            EXPECT_TRUE(mentions(t->repairs(), c.file)) << t->repairs()[0];
            EXPECT_TRUE(mentions(t->repairs(), c.told)) << t->repairs()[0];
            EXPECT_EQ(t->verify(), std::vector<std::string>{});
            EXPECT_EQ(t->recordCount(), 30);
            EXPECT_EQ(t->text("NAME"), "n000");
            EXPECT_TRUE(t->locate("NAME", "n017"));
        }
        auto again = openAddressTable(dir);
        EXPECT_TRUE(again->repairs().empty());
        EXPECT_EQ(readFile(dir / "Kontaktei.dbf")[14], 0);
    }
}

// A window's timer that settles the table while an open repairs it (the
// repair's progress lets events run) leaves the settling to the repair: the
// write lock is never taken a second time, and the table opens whole.
TEST(IndexRepairAtOpen, ASettleFromTheRepairsProgressWaitsForTheRepair)
{
    TempDir dir;
    makeAddresses(dir, 30);
    std::string bytes = readFile(dir / "Kontaktei.dbf");
    bytes[14] = 1; // a change cut short
    writeFile(dir / "Kontaktei.dbf", bytes);
    Table t;
    t.setTableName(dir / "Kontaktei.dbf");
    t.setIndexFiles(indexNames(table::catalogue::kIndexFiles));
    t.setIndexFields(indexFields(table::catalogue::kIndexFiles));
    int heard = 0;
    t.setRepairProgress([&](long, long) {
        ++heard;
        t.settle(true);
    });
    t.open();
    EXPECT_GT(heard, 0);
    EXPECT_EQ(t.verify(), std::vector<std::string>{});
    t.close();
    EXPECT_EQ(readFile(dir / "Kontaktei.dbf")[14], 0) << "repaired and settled";
}

// Without the fields of its index files the table cannot know how to make
// one anew: a missing one fails the open as it always did.
TEST(IndexRepairAtOpen, WithoutKnownFieldsAMissingIndexFailsTheOpen)
{
    TempDir dir;
    makeAddresses(dir, 3);
    ::unlink((dir / "Ort.ndx").c_str());
    Table t;
    t.setTableName(dir / "Kontaktei.dbf");
    t.setIndexFiles(indexNames(table::catalogue::kIndexFiles));
    EXPECT_THROW(t.open(), TableError);
}

// A FIFO under the name of the table file or of an index file is refused
// with a message naming it, without waiting for a writer that never comes.
TEST(IndexRepairAtOpen, FifoUnderATableNameIsRefused)
{
    for (const char* name : {"Kontaktei.dbf", "Ort.ndx"}) {
        SCOPED_TRACE(name);
        TempDir dir;
        makeAddresses(dir, 3);
        ::unlink((dir / name).c_str());
        ASSERT_EQ(::mkfifo((dir / name).c_str(), 0644), 0);
        try {
            openAddressTable(dir);
            ADD_FAILURE() << "opened";
        } catch (const TableError& e) {
            EXPECT_NE(std::string(e.what()).find("keine gewöhnliche Datei"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
        }
    }
}

// Damage in an index that is not the active one, met by a store on its way
// through the file: the index is rebuilt and the store goes through.
TEST(IndexRepairOnTheWay, AStoreThatMeetsAPageOutOfShapeRebuildsTheIndex)
{
    struct Case {
        const char* what;
        std::function<void(const std::string& ndx)> damage;
    };
    const Case cases[] = {
        {"every page claims 65535 keys",
         [](const std::string& ndx) {
             std::string b = readFile(ndx);
             for (size_t p = 512; p + 512 <= b.size(); p += 512) b[p] = b[p + 1] = static_cast<char>(0xFF);
             writeFile(ndx, b);
         }},
        {"the root's first child is the root itself",
         [](const std::string& ndx) { patch32(ndx, word(ndx, 0) * 512 + 4, word(ndx, 0)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        makeAddresses(dir, 150);
        auto t = openAddressTable(dir);
        c.damage(dir / "Tel.ndx");
        t->refresh();
        addRecord(*t, {{"NAME", "Neu"}, {"TEL", "0001"}});
        EXPECT_EQ(t->verify(), std::vector<std::string>{});
        t->setIndexName("TEL.NDX");
        EXPECT_EQ(t->text("TEL"), "0001");
        EXPECT_EQ(t->recordCount(), 151);
    }
}

// The check finds what no store meets (a root moved to another page of a
// non-active index), rebuilds it and says so; a sound table has nothing to
// tell.
TEST(TableCheck, FindsRebuildsAndTells)
{
    TempDir dir;
    makeAddresses(dir, 150);
    auto t = openAddressTable(dir);
    std::vector<long> steps;
    EXPECT_EQ(t->check([&](long done, long) { steps.push_back(done); }), std::vector<std::string>{});
    EXPECT_FALSE(steps.empty());

    const std::string ort = dir / "Ort.ndx";
    patch32(ort, 0, word(ort, 0) - 1);
    t->refresh();
    const auto told = t->check();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(mentions(told, "Ort.ndx")) << told[0];
    EXPECT_TRUE(mentions(told, "neu aufgebaut")) << told[0];
    EXPECT_EQ(t->verify(), std::vector<std::string>{});
    EXPECT_EQ(t->check(), std::vector<std::string>{});
    t->setIndexName("ORT.NDX");
    EXPECT_EQ(t->recordCount(), 150);
}

// A pack that fails keeps its cause: the file and the reason, in German.
TEST(PackFailure, TheCauseIsKept)
{
    TempDir dir;
    makeAddresses(dir, 20);
    auto t = openAddressTable(dir, true);
    t->remove();
    FaultLayer layer;
    layer.arm(FaultLayer::Mode::DiskFull, 1);
    const table::PackResult failed = t->pack();
    layer.disarm();
    EXPECT_EQ(failed.code, table::packresult::kIoError);
    ASSERT_TRUE(failed.cause);
    const std::string cause = failed.cause->what();
    EXPECT_NE(cause.find("Kein Platz"), std::string::npos) << cause;
    EXPECT_NE(cause.find(dir.path.string()), std::string::npos) << cause;
    EXPECT_EQ(table::packMessage(failed, "Table1"), table::packMessage(failed.code, "Table1") + "\n" + cause);
    const table::PackResult done = t->pack();
    EXPECT_TRUE(done.ok());
    EXPECT_FALSE(done.cause);
}

// The change flag is on the disk before the first write of a burst and stays
// set through it. So a power cut that leaves any mix of the files before and
// after the burst (whole files, or the table file's header from one side and
// its records from the other) leaves a table that opens whole, holds every
// record stored before the burst, and agrees with all its indexes.
TEST(PowerCut, MixedFilesAroundABurstOpenWhole)
{
    TempDir dir;
    makeAddresses(dir, 40);
    std::map<std::string, std::string> before, after;
    std::set<std::string> kept;
    {
        auto t = openAddressTable(dir);
        kept = namesOf(*t);
        kept.erase("n005"); // deleted in the burst
        addRecord(*t, {{"NAME", "Erster"}});
        // The disk as it is right after the flag was synced: the files
        // before, flag set (nothing else of the burst is synced yet).
        before = dir.snapshot();
        addRecord(*t, {{"NAME", "Zweiter"}});
        ASSERT_TRUE(t->locate("NAME", "n010"));
        t->edit();
        t->setText(t->fieldIndex("NAME"), "Umbenannt");
        t->post();
        ASSERT_TRUE(t->locate("NAME", "n005"));
        t->remove();
        for (int i = 0; i < 30; ++i) addRecord(*t, {{"NAME", "Neu" + std::to_string(i)}, {"ORT", "X"}});
        after = dir.snapshot();
        ASSERT_EQ(after["Kontaktei.dbf"][14], 1) << "the flag stays set through the burst";
    }
    kept.erase("n010"); // renamed in the burst: old or new name
    // `before` as the disk held it after the first store's flag: the first
    // store itself is part of the burst.
    ASSERT_EQ(before["Kontaktei.dbf"][14], 1);

    std::vector<std::string> names;
    for (const auto& [name, bytes] : before) names.push_back(name);
    auto mixed = [&](const std::set<std::string>& fromAfter, int header) {
        std::map<std::string, std::string> m = before;
        for (const auto& n : fromAfter) m[n] = after[n];
        std::string& dbf = m["Kontaktei.dbf"];
        const std::string& other = header == 0 ? before["Kontaktei.dbf"] : after["Kontaktei.dbf"];
        if (header >= 0) dbf.replace(0, 32, other.substr(0, 32));
        return m;
    };
    std::vector<std::pair<std::string, std::map<std::string, std::string>>> states;
    std::set<std::string> all(names.begin(), names.end());
    states.emplace_back("all before", mixed({}, -1));
    states.emplace_back("all after", mixed(all, -1));
    states.emplace_back("records after, header before", mixed(all, 0));
    states.emplace_back("records before, header after", mixed({}, 1));
    for (const auto& n : names) {
        std::set<std::string> others = all;
        others.erase(n);
        states.emplace_back("only " + n + " after", mixed({n}, -1));
        states.emplace_back("only " + n + " before", mixed(others, -1));
    }
    for (const auto& [what, files] : states) {
        SCOPED_TRACE(what);
        TempDir cut;
        for (const auto& [name, bytes] : files) writeFile(cut / name, bytes);
        std::unique_ptr<Table> t;
        ASSERT_NO_THROW(t = openAddressTable(cut));
        EXPECT_EQ(t->verify(), std::vector<std::string>{});
        const auto names = namesOf(*t);
        for (const auto& n : kept) EXPECT_TRUE(names.count(n)) << n;
        EXPECT_TRUE(names.count("n010") || names.count("Umbenannt"));
        t->close();
        EXPECT_EQ(readFile(cut / "Kontaktei.dbf")[14], 0) << "repaired and settled";
    }
}

// In shared use the flag stays set until the last open that changed the
// table has synced; an open meanwhile repairs nothing. A holder that dies
// without syncing (killed) leaves the flag to the next open, which repairs.
TEST(PowerCut, TheFlagIsClearedByTheLastOpenThatChangedTheTable)
{
    TempDir dir;
    makeAddresses(dir, 10);
    auto flag = [&] { return readFile(dir / "Kontaktei.dbf")[14]; };
    auto a = openAddressTable(dir);
    auto b = openAddressTable(dir);
    addRecord(*a, {{"NAME", "VonA"}});
    EXPECT_EQ(flag(), 1);
    b->refresh();
    EXPECT_TRUE(b->locate("NAME", "VonA"));
    EXPECT_TRUE(openAddressTable(dir)->repairs().empty()) << "a live holder's flag is no damage";
    addRecord(*b, {{"NAME", "VonB"}});
    a->settle(true);
    EXPECT_EQ(flag(), 1) << "b has changed the table since and not yet synced";
    b->settle(true);
    EXPECT_EQ(flag(), 0);
    a.reset();
    b.reset();

    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto t = openAddressTable(dir);
        t->insert();
        t->setText(t->fieldIndex("NAME"), "Kind");
        t->post();
        ::_exit(0); // no close, no settle: as if killed
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(flag(), 1);
    auto t = openAddressTable(dir);
    EXPECT_TRUE(mentions(t->repairs(), "unterbrochen"));
    EXPECT_EQ(t->verify(), std::vector<std::string>{});
    EXPECT_TRUE(t->locate("NAME", "Kind"));
    EXPECT_EQ(flag(), 0);
}
