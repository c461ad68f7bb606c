// Several opens of one table: shared opens that see each other's changes,
// exclusive opens refused, two processes storing at the same time; and the
// repair of a table that a change left half-done.
#include "table/coding.h"
#include "table/error.h"
#include "table/fileio.h"
#include "table/ndx.h"
#include "table/pack.h"

#include "open_support.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <set>

using namespace kt_test;
using table::Table;
using table::TableError;

namespace {

void makeThree(const TempDir& dir)
{
    auto t = makeTable(dir / "Kontaktei.dbf", addressLayout());
    for (const char* n : {"Bauer", "Adler", "Cramer"}) addRecord(*t, {{"NAME", n}, {"ORT", "Ort"}});
}

std::set<std::string> allNames(Table& t)
{
    std::set<std::string> names;
    const int f = t.fieldIndex("NAME");
    for (long r = 0; r < t.rowCount(); ++r) names.insert(t.rowText(r, f));
    return names;
}

} // namespace

TEST(Shared, OpensSeeEachOthersChanges)
{
    TempDir dir;
    makeThree(dir);
    auto a = openAddressTable(dir);
    auto b = openAddressTable(dir);
    addRecord(*a, {{"NAME", "Dorn"}});
    EXPECT_EQ(b->recordCount(), 3) << "kept in memory until re-read";
    b->refresh();
    EXPECT_EQ(b->recordCount(), 4);
    // B's own change re-reads first: A's record stays, B's joins it.
    ASSERT_TRUE(b->locate("NAME", "Adler"));
    b->remove();
    addRecord(*b, {{"NAME", "Esser"}});
    EXPECT_EQ(allNames(*b), (std::set<std::string>{"Bauer", "Cramer", "Dorn", "Esser"}));
    // A stores without refreshing: it re-reads under the lock first.
    ASSERT_TRUE(a->locate("NAME", "Bauer"));
    a->edit();
    a->setText(a->fieldIndex("ORT"), "Bonn");
    a->post();
    EXPECT_EQ(allNames(*a), (std::set<std::string>{"Bauer", "Cramer", "Dorn", "Esser"}));
    EXPECT_EQ(a->text("ORT"), "Bonn");
    EXPECT_TRUE(a->verify().empty());
    EXPECT_TRUE(b->verify().empty());
    EXPECT_EQ(a->recNo(), 1);
}

TEST(Shared, StoringARecordAnotherDeletedIsRefused)
{
    TempDir dir;
    makeThree(dir);
    auto a = openAddressTable(dir);
    auto b = openAddressTable(dir);
    ASSERT_TRUE(a->locate("NAME", "Cramer"));
    a->edit();
    a->setText(a->fieldIndex("ORT"), "Celle");
    ASSERT_TRUE(b->locate("NAME", "Cramer"));
    b->remove();
    try {
        a->post();
        FAIL();
    } catch (const TableError& e) {
        EXPECT_EQ(e.kind(), TableError::Kind::Invalid);
    }
    EXPECT_EQ(a->state(), table::State::Edit);
    a->cancel();
    EXPECT_EQ(a->recordCount(), 2);
    EXPECT_TRUE(a->verify().empty());
}

TEST(Shared, ExclusiveOpenIsRefusedWhileOthersHaveTheTable)
{
    TempDir dir;
    makeThree(dir);
    auto shared = openAddressTable(dir);
    try {
        openAddressTable(dir, true);
        FAIL();
    } catch (const TableError& e) {
        EXPECT_EQ(e.kind(), TableError::Kind::Locked);
        EXPECT_NE(std::string(e.what()).find("nicht exklusiv geöffnet werden"), std::string::npos) << e.what();
    }
    auto other = openAddressTable(dir);
    shared->close();
    other->close();
    auto alone = openAddressTable(dir, true);
    EXPECT_THROW(openAddressTable(dir), TableError);

    // The same from another process.
    alone->close();
    auto mine = openAddressTable(dir);
    pid_t pid = ::fork();
    if (pid == 0) {
        int code = 3;
        try {
            openAddressTable(dir, true);
            code = 0;
        } catch (const TableError& e) {
            code = e.kind() == TableError::Kind::Locked ? 1 : 2;
        }
        ::_exit(code);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

// Two processes store 200 records each at the same time into one table.
TEST(Shared, TwoProcessesStoringAtOnce)
{
    TempDir dir;
    makeThree(dir);
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(go[1]);
        char c;
        (void)!::read(go[0], &c, 1);
        int code = 0;
        try {
            auto t = openAddressTable(dir);
            for (int i = 0; i < 200; ++i) {
                addRecord(*t, {{"NAME", "kind" + std::to_string(i)}, {"ORT", "K"}});
                if (i % 20 == 0) t->refresh();
                if (i % 7 == 0 && t->locate("NAME", "eltern")) {
                    t->edit();
                    t->setText(t->fieldIndex("ORT"), "vom Kind " + std::to_string(i));
                    t->post();
                }
            }
            if (!t->verify().empty()) code = 2;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "child: %s\n", e.what());
            code = 1;
        }
        ::_exit(code);
    }
    ::close(go[0]);
    auto t = openAddressTable(dir);
    (void)!::write(go[1], "g", 1);
    ::close(go[1]);
    for (int i = 0; i < 200; ++i) {
        addRecord(*t, {{"NAME", "eltern" + std::to_string(i)}, {"ORT", "E"}});
        if (i % 9 == 0 && t->locate("NAME", "kind")) t->remove();
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    t->refresh();
    EXPECT_EQ(t->verify(), std::vector<std::string>{});
    auto names = allNames(*t);
    for (int i = 0; i < 200; ++i) EXPECT_TRUE(names.count("eltern" + std::to_string(i))) << i;
    long kinder = 0;
    for (const auto& n : names) kinder += n.rfind("kind", 0) == 0;
    EXPECT_GE(kinder, 200 - 23);
    EXPECT_EQ(t->recordCount() + 0L, static_cast<long>(names.size()) + 0L);
}

// A table whose incomplete-change flag is set is repaired on open: an
// appended record that is whole is kept, a part of one cut off, every index
// rebuilt from the table file.
TEST(Repair, TableLeftHalfChanged)
{
    struct Case {
        const char* what;
        int appendBytes; // -1: a whole record
        bool damageIndex;
        bool flag;
        long records; // after open
        bool sound;   // verify() empty
    };
    const Case cases[] = {
        {"whole record appended", -1, true, true, 4, true},
        {"part of a record appended", 50, true, true, 3, true},
        {"flag byte alone appended", 1, false, true, 3, true},
        {"index changed, record not yet", 0, true, true, 3, true},
        {"stale index without the flag", 0, true, false, 3, true}, // found while the rows are built
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        makeThree(dir);
        const std::string path = dir / "Kontaktei.dbf";
        std::string b = readFile(path);
        auto* u = reinterpret_cast<unsigned char*>(b.data());
        const size_t hlen = table::coding::load16(u + 8), rlen = table::coding::load16(u + 10);
        if (c.flag) b[14] = 1;
        if (c.appendBytes != 0) {
            std::string rec = b.substr(hlen, rlen);
            rec.replace(1, 5, cp("Zwölf"));
            b.pop_back(); // the end marker
            b += c.appendBytes < 0 ? rec + "\x1a" : rec.substr(0, static_cast<size_t>(c.appendBytes));
        }
        writeFile(path, b);
        if (c.damageIndex) {
            auto ndx = table::NdxFile::open(dir / "Name.ndx", true);
            ASSERT_TRUE(ndx->remove(ndx->makeKey("ADLER"), 2));
        }
        auto t = openAddressTable(dir);
        EXPECT_EQ(t->recordCount(), c.records);
        EXPECT_EQ(t->verify().empty(), c.sound);
        if (c.sound) {
            EXPECT_EQ(readFile(path)[14], 0);
            EXPECT_EQ(readFile(path).size(), hlen + static_cast<size_t>(c.records) * rlen + 1);
            EXPECT_TRUE(t->locate("NAME", "adl"));
            EXPECT_EQ(t->locate("NAME", "zw"), c.records == 4);
        }
    }
}

// Each change raises the header's change counter; the change flag stays
// set while changes follow each other and is clear once the table has
// settled; browsing writes nothing.
TEST(Shared, EveryChangeRaisesTheChangeCounter)
{
    TempDir dir;
    makeThree(dir);
    auto t = openAddressTable(dir);
    auto counter = [&](bool changed) {
        std::string b = readFile(dir / "Kontaktei.dbf");
        EXPECT_EQ(b[14], changed ? 1 : 0) << "set while changes follow each other";
        t->settle(true);
        b = readFile(dir / "Kontaktei.dbf");
        EXPECT_EQ(b[14], 0) << "clear once settled";
        return table::coding::load32(reinterpret_cast<const unsigned char*>(b.data()) + 16);
    };
    uint32_t c = counter(false);
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"insert",
         [&] {
             addRecord(*t, {{"NAME", "Neu"}});
         }},
        {"edit",
         [&] {
             t->edit();
             t->setText(t->fieldIndex("ORT"), "Hier");
             t->post();
         }},
        {"delete", [&] { t->remove(); }},
    };
    for (const auto& [what, step] : steps) {
        SCOPED_TRACE(what);
        step();
        uint32_t now = counter(true);
        EXPECT_EQ(now, c + 1);
        c = now;
    }
    t->first();
    t->last();
    t->locate("NAME", "b");
    t->refresh();
    EXPECT_EQ(counter(false), c);
}

// Two programs stand on "Bauer"; one deletes it. The other's delete is
// refused and does not take the neighbour the cursor moved to.
TEST(Shared, DeletingARecordAnotherDeletedIsRefusedAndSparesTheNeighbour)
{
    TempDir dir;
    makeThree(dir);
    auto a = openAddressTable(dir);
    auto b = openAddressTable(dir);
    ASSERT_TRUE(a->locate("NAME", "Bauer"));
    ASSERT_TRUE(b->locate("NAME", "Bauer"));
    b->remove();
    try {
        a->remove();
        FAIL() << "deleted a neighbour";
    } catch (const TableError& e) {
        EXPECT_EQ(e.kind(), TableError::Kind::Invalid);
        EXPECT_NE(std::string(e.what()).find("von einem anderen Programm gelöscht"), std::string::npos) << e.what();
    }
    EXPECT_EQ(allNames(*a), (std::set<std::string>{"Adler", "Cramer"}));
    auto c = openAddressTable(dir);
    EXPECT_EQ(allNames(*c), (std::set<std::string>{"Adler", "Cramer"}));
    EXPECT_TRUE(c->verify().empty());
}

// A store writes only the fields this user changed: what another program
// stored meanwhile in other fields stays. The same field changed by both is
// refused once with the user's texts kept; storing again writes them.
TEST(Shared, AStoreNeverUndoesAnothersChange)
{
    TempDir dir;
    makeThree(dir);
    auto a = openAddressTable(dir);
    auto b = openAddressTable(dir);
    const int ort = a->fieldIndex("ORT"), tel = a->fieldIndex("TEL");
    ASSERT_TRUE(a->locate("NAME", "Bauer"));
    ASSERT_TRUE(b->locate("NAME", "Bauer"));
    a->edit();
    a->setText(ort, "Aachen");
    b->edit();
    b->setText(tel, "222");
    b->post();
    a->post();
    auto fresh = [&] {
        auto c = openAddressTable(dir);
        EXPECT_TRUE(c->locate("NAME", "Bauer"));
        return std::make_pair(c->text("ORT"), c->text("TEL"));
    };
    EXPECT_EQ(fresh(), std::make_pair(std::string("Aachen"), std::string("222")));
    EXPECT_EQ(a->text("TEL"), "222") << "the stored record is what the cursor shows";

    a->edit();
    a->setText(tel, "111");
    b->edit();
    b->setText(tel, "333");
    b->post();
    try {
        a->post();
        FAIL() << "stored over another's change of the same field";
    } catch (const TableError& e) {
        EXPECT_EQ(e.kind(), TableError::Kind::Invalid);
        EXPECT_NE(std::string(e.what()).find("TEL"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("333"), std::string::npos) << e.what();
    }
    EXPECT_EQ(a->state(), table::State::Edit);
    EXPECT_EQ(a->text("TEL"), "111");
    EXPECT_EQ(fresh().second, "333");
    a->post();
    EXPECT_EQ(fresh(), std::make_pair(std::string("Aachen"), std::string("111")));
    EXPECT_TRUE(a->verify().empty());
}

// Two opens store by turns into the same leaves of every index: each one
// keeps index pages from its last store, which the other's store has changed
// meanwhile. Every store still goes onto the pages as the file holds them.
TEST(Shared, StoresByTurnsKeepEveryIndexWhole)
{
    TempDir dir;
    {
        auto t = makeTable(dir / "Kontaktei.dbf", addressLayout());
        for (int i = 0; i < 120; ++i)
            addRecord(*t, {{"NAME", "M" + std::to_string(1000 + 2 * i)}, {"ORT", "Ort" + std::to_string(i % 3)}});
    }
    auto a = openAddressTable(dir);
    auto b = openAddressTable(dir);
    std::set<std::string> names;
    for (int i = 0; i < 120; ++i) names.insert("M" + std::to_string(1000 + 2 * i));
    for (int i = 0; i < 80; ++i) {
        Table& t = i % 2 ? *a : *b;
        const std::string name = "M" + std::to_string(1001 + 2 * (i % 40) + (i / 40) * 80);
        if (i % 3 == 2 && t.locate("NAME", "M1")) {
            // Edits move a record within the same run of leaves.
            names.erase(t.text("NAME"));
            t.edit();
            t.setText(t.fieldIndex("NAME"), name + "x");
            t.post();
            names.insert(name + "x");
        } else {
            addRecord(t, {{"NAME", name}, {"ORT", "Ort" + std::to_string(i % 3)}});
            names.insert(name);
        }
    }
    for (Table* t : {a.get(), b.get()}) {
        t->refresh();
        EXPECT_EQ(t->verify(), std::vector<std::string>{});
        std::set<std::string> have;
        for (long r = 0; r < t->rowCount(); ++r) have.insert(t->rowText(r, t->fieldIndex("NAME")));
        EXPECT_EQ(have, names);
    }
}

namespace {

// Runs `between` once, right after the engine has opened the table file and
// before it takes any lock: where another process's pack can get in.
struct BetweenOpenAndLock : table::fileio::FileSystem {
    std::function<void()> between;
    BetweenOpenAndLock() { table::fileio::install(this); }
    ~BetweenOpenAndLock() override { table::fileio::install(nullptr); }
    int open(const char* path, int flags, mode_t mode) override
    {
        int fd = FileSystem::open(path, flags, mode);
        std::string p = path;
        if (between && p.size() >= 13 && p.compare(p.size() - 13, 13, "Kontaktei.dbf") == 0) {
            auto f = std::move(between);
            between = nullptr;
            f();
        }
        return fd;
    }
};

} // namespace

// An open that a pack overtakes between opening the file and locking it
// works on the packed files, not on the file the pack renamed away.
TEST(Shared, AnOpenOvertakenByAPackUsesTheNewFiles)
{
    TempDir dir;
    makeThree(dir);
    {
        auto t = openAddressTable(dir);
        ASSERT_TRUE(t->locate("NAME", "Adler"));
        t->remove();
    }
    std::unique_ptr<Table> b;
    {
        BetweenOpenAndLock layer;
        layer.between = [&] {
            auto p = openAddressTable(dir, true);
            EXPECT_TRUE(p->pack().ok());
        };
        b = openAddressTable(dir);
    }
    EXPECT_EQ(allNames(*b), (std::set<std::string>{"Bauer", "Cramer"}));
    addRecord(*b, {{"NAME", "Dorn"}});
    EXPECT_TRUE(b->verify().empty());
    auto c = openAddressTable(dir);
    EXPECT_EQ(allNames(*c), (std::set<std::string>{"Bauer", "Cramer", "Dorn"})) << "the store was lost";
    EXPECT_TRUE(c->verify().empty());
}

// Another process opens and closes the table all the time; every pack that
// gets the table for itself succeeds and reports so, and the table opens
// shared afterwards.
TEST(Shared, APackReportsSuccessWhileOthersKeepOpening)
{
    TempDir dir;
    {
        auto t = makeTable(dir / "Kontaktei.dbf", addressLayout());
        for (int i = 0; i < 40; ++i) addRecord(*t, {{"NAME", "n" + std::to_string(i)}});
    }
    int stop[2];
    ASSERT_EQ(::pipe(stop), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(stop[1]);
        ::fcntl(stop[0], F_SETFL, O_NONBLOCK);
        char c;
        while (::read(stop[0], &c, 1) < 0) {
            try {
                auto t = openAddressTable(dir);
                if (!t->verify().empty()) ::_exit(2);
            } catch (const TableError& e) {
                if (e.kind() != TableError::Kind::Locked) ::_exit(1);
            }
        }
        ::_exit(0);
    }
    ::close(stop[0]);
    int packs = 0;
    for (int i = 0; i < 25; ++i) {
        std::unique_ptr<Table> t;
        for (int tries = 0; !t && tries < 2000; ++tries) {
            try {
                t = openAddressTable(dir, true);
            } catch (const TableError& e) {
                ASSERT_EQ(e.kind(), TableError::Kind::Locked) << e.what();
                ::usleep(500);
            }
        }
        if (!t) continue;
        t->first();
        t->remove();
        ASSERT_TRUE(t->pack().ok());
        ASSERT_TRUE(t->isOpen());
        EXPECT_EQ(t->recordCount(), 39 - packs);
        ++packs;
        t->close();
        t->setExclusive(false);
        t->open();
        EXPECT_TRUE(t->verify().empty());
    }
    (void)!::write(stop[1], "x", 1);
    ::close(stop[1]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_GT(packs, 0);
}
