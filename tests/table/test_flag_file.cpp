// The deletion flags kept beside the table (Kontaktei.del): made when a table
// with deleted records is opened or closed, used by the next open instead of
// the flags in the table file, and never trusted once the table file has
// changed or the side file is damaged.
#include "table/flag_file.h"

#include "table/error.h"

#include "fault_support.h"
#include "table_support.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <functional>

using namespace kt_test;
using table::Table;

namespace {

class FlagFile : public ::testing::Test {
protected:
    TempDir dir;
    std::unique_ptr<Table> t;
    std::string dbf = dir / "Kontaktei.dbf";
    std::string side = dir / "Kontaktei.del";

    // Twelve addresses, every third deleted, the table closed and its file
    // times a minute in the past, as a table looks that was last changed
    // in an earlier session.
    void SetUp() override
    {
        t = makeTable(dbf, addressLayout());
        for (int i = 1; i <= 12; ++i) addRecord(*t, {{"NAME", "N" + std::to_string(100 + i)}});
        t->setIndexName("");
        for (long row = 11; row >= 0; --row)
            if (row % 3 == 2) {
                t->moveToRow(row);
                t->remove();
            }
        t->close();
        std::filesystem::remove(side);
        age();
    }
    void age() const
    {
        struct stat st;
        ASSERT_EQ(::stat(dbf.c_str(), &st), 0);
        timespec times[2] = {st.st_atim, st.st_mtim};
        times[0].tv_sec -= 60;
        times[1].tv_sec -= 60;
        ASSERT_EQ(::utimensat(AT_FDCWD, dbf.c_str(), times, 0), 0);
    }
    std::vector<std::string> names()
    {
        t->setIndexName("");
        t->open();
        std::vector<std::string> out;
        const int f = t->fieldIndex("NAME");
        for (long r = 0; r < t->rowCount(); ++r) out.push_back(t->rowText(r, f));
        t->close();
        return out;
    }
    // Writes one byte of the table file as another program would (its
    // modification time moves on).
    void poke(long at, char byte) const
    {
        std::fstream f(dbf, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(at);
        f.put(byte);
    }
    long flagAt(int recno) const
    {
        const std::string b = readFile(dbf);
        const long header = static_cast<unsigned char>(b[8]) | static_cast<unsigned char>(b[9]) << 8;
        const long length = static_cast<unsigned char>(b[10]) | static_cast<unsigned char>(b[11]) << 8;
        return header + (recno - 1) * length;
    }
    bool sideMatchesTable() const
    {
        const int fd = ::open(dbf.c_str(), O_RDONLY);
        unsigned char head[32];
        bool ok = ::pread(fd, head, 32, 0) == 32;
        table::flagfile::Stamp s;
        ok = ok && table::flagfile::stampOf(fd, head, s);
        ::close(fd);
        std::vector<unsigned char> live;
        uint32_t deleted = 0;
        return ok && table::flagfile::load(side, s, 12, live, deleted) && deleted == 4;
    }
};

const std::vector<std::string> kLive = {"N101", "N102", "N104", "N105", "N107", "N108", "N110", "N111"};

} // namespace

// The first open reads the flags from the table and keeps them beside it;
// the next takes them from there, and a deletion of this session reaches
// the side file at close.
TEST_F(FlagFile, MadeAtOpenAndUsedByTheNext)
{
    EXPECT_EQ(names(), kLive);
    ASSERT_TRUE(sideMatchesTable());
    // Proof that the second open believes the side file: a flag changed in
    // the table file with its time put back is not seen.
    struct stat st;
    ASSERT_EQ(::stat(dbf.c_str(), &st), 0);
    poke(flagAt(1), '*');
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, dbf.c_str(), times, 0), 0);
    EXPECT_EQ(names(), kLive);
    poke(flagAt(1), ' ');
    ASSERT_EQ(::utimensat(AT_FDCWD, dbf.c_str(), times, 0), 0);

    t->setIndexName("");
    t->open();
    t->first();
    t->remove(); // N101
    t->close();
    std::vector<std::string> rest(kLive.begin() + 1, kLive.end());
    const std::string before = readFile(side);
    EXPECT_EQ(names(), rest);
    EXPECT_EQ(readFile(side), before) << "written at close, used at the next open";
}

// Another program's change of the table file (a flag set or cleared, a
// record appended with the header's count) makes the side file stale: the
// flags are read from the table again and the side file made anew.
TEST_F(FlagFile, StaleAfterAnotherProgramsChange)
{
    EXPECT_EQ(names(), kLive);
    poke(flagAt(2), '*');
    poke(flagAt(3), ' ');
    age();
    std::vector<std::string> now = {"N101", "N103", "N104", "N105", "N107", "N108", "N110", "N111"};
    EXPECT_EQ(names(), now);
    // Its flags agree with the table now, and the next open uses them.
    EXPECT_EQ(names(), now);
    EXPECT_EQ(names(), now);
}

// `b` with the bits `mask` of its byte `at` turned over.
static std::string flipped(std::string b, size_t at, char mask)
{
    if (at < b.size()) b.replace(at, 1, 1, char(b[at] ^ mask));
    return b;
}

// A side file that is damaged, cut short, too long, of another table or
// empty is not used; the open reads the flags from the table and puts a
// sound side file in its place.
TEST_F(FlagFile, DamagedSideFileIsMadeAnew)
{
    ASSERT_EQ(names(), kLive);
    const std::string good = readFile(side);
    struct Case {
        const char* what;
        std::function<std::string(std::string)> damage;
    } cases[] = {
        {"a flag bit flipped", [](std::string b) { return flipped(std::move(b), 80, 2); }},
        {"stamp changed", [](std::string b) { return flipped(std::move(b), 20, 1); }},
        {"cut short", [](std::string b) { return b.substr(0, b.size() - 1); }},
        {"one byte more", [](std::string b) { return b + '\0'; }},
        {"header only", [](std::string b) { return b.substr(0, 80); }},
        {"empty", [](std::string) { return std::string(); }},
        {"other magic",
         [](std::string b) {
             b.at(0) = 'X';
             return b;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(side, c.damage(good));
        EXPECT_EQ(names(), kLive);
        EXPECT_EQ(readFile(side), good);
    }
}

// A side file that cannot be written (full disk, a failing write or
// rename) is no error: the open goes on with the flags from the table, and
// nothing is left behind. Any call of the open may fail; one that fails
// in the side file's part fails nothing.
TEST_F(FlagFile, WriteFailuresAreNoError)
{
    FaultLayer layer;
    layer.arm(FaultLayer::Mode::DiskFull, 1);
    EXPECT_EQ(names(), kLive);
    layer.disarm();
    EXPECT_FALSE(std::filesystem::exists(side));
    for (long n = 1;; ++n) {
        SCOPED_TRACE(n);
        std::filesystem::remove(side);
        layer.arm(FaultLayer::Mode::FailOnce, n);
        try {
            EXPECT_EQ(names(), kLive);
        } catch (const table::TableError&) {
            EXPECT_FALSE(t->isOpen());
        }
        const bool fired = layer.fired();
        layer.disarm();
        EXPECT_EQ(names(), kLive);
        if (!fired) break;
        ASSERT_LT(n, 500);
    }
    for (const auto& [name, bytes] : dir.snapshot()) EXPECT_EQ(name.find(".kt-"), std::string::npos) << name;
}

// A table whose header counts no deleted record needs no side file.
TEST(FlagFileNone, NoSideFileWithoutDeletedRecords)
{
    TempDir dir;
    auto t = makeTable(dir / "Kontaktei.dbf", addressLayout());
    addRecord(*t, {{"NAME", "A"}});
    t->close();
    t->open();
    t->close();
    EXPECT_FALSE(std::filesystem::exists(dir / "Kontaktei.del"));
    EXPECT_EQ(table::flagfile::pathFor("/x/y.z/Adr.DBF"), "/x/y.z/Adr.del");
    EXPECT_EQ(table::flagfile::pathFor("/x/y.z/Adr"), "/x/y.z/Adr.del");
}

// Two opens of the table (as two programs): whichever closes last, the side
// file holds the flags as both left them, never the older view of one.
TEST_F(FlagFile, SharedUseLeavesTheFlagsOfBoth)
{
    for (bool laterClosesFirst : {false, true}) {
        SCOPED_TRACE(laterClosesFirst);
        SetUp();
        auto open = [&] {
            auto t = std::make_unique<Table>();
            t->setTableName(dbf);
            t->setIndexFiles(indexNames(table::catalogue::kIndexFiles));
            t->setIndexName("");
            t->open();
            return t;
        };
        auto a = open();
        auto b = open();
        b->first();
        b->remove(); // N101
        b->settle(true);
        if (laterClosesFirst) {
            b->close();
            a->close();
        } else {
            a->close();
            b->close();
        }
        const std::vector<std::string> rest(kLive.begin() + 1, kLive.end());
        EXPECT_EQ(names(), rest);
        EXPECT_EQ(names(), rest);
    }
}
