// The caller lookup's side file: used again while the table is unchanged,
// made anew after a change of this program or of another one, and never
// left half-written when it cannot be written.
#include "phone/caller_index.h"
#include "table/error.h"
#include "tests/table/fault_support.h"
#include "tests/table/table_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

using namespace kt_test;
using Source = phone::CallerIndex::Source;

class SideFile : public ::testing::Test {
protected:
    TempDir dir;
    std::string dbf;
    std::string side;
    std::unique_ptr<table::Table> t;
    void SetUp() override
    {
        dbf = dir / "Kontaktei.dbf";
        side = phone::CallerIndex::sideFilePath(dbf);
        t = makeTable(dbf, addressLayout());
        addRecord(*t, {{"NAME", "Meier"}, {"TEL", "030 1234567"}});
        addRecord(*t, {{"NAME", "Schulz"}, {"HANDY", "0170 7654321"}});
        t->settle(true);
    }
    // The folder's files other than the table's own.
    std::vector<std::string> extraFiles() const
    {
        std::vector<std::string> names;
        for (const auto& [name, bytes] : dir.snapshot())
            if (name.find(".ndx") == std::string::npos && name != "Kontaktei.dbf") names.push_back(name);
        return names;
    }
};

TEST_F(SideFile, KeptBesideTheTableAndUsedAgain)
{
    EXPECT_EQ(side, dir / "Kontaktei.tel");
    {
        phone::CallerIndex index(dbf);
        EXPECT_EQ(index.find("+49 30 1234567"), std::vector<uint32_t>{1});
        EXPECT_EQ(index.lastSource(), Source::Built);
        EXPECT_EQ(index.find("+49 170 7654321"), std::vector<uint32_t>{2});
        EXPECT_EQ(index.lastSource(), Source::Memory);
    }
    EXPECT_EQ(extraFiles(), std::vector<std::string>{"Kontaktei.tel"});
    phone::CallerIndex again(dbf);
    EXPECT_EQ(again.find("01707654321"), std::vector<uint32_t>{2});
    EXPECT_EQ(again.lastSource(), Source::SideFile);
}

TEST_F(SideFile, MadeAnewAfterThisProgramsChange)
{
    phone::CallerIndex index(dbf);
    ASSERT_EQ(index.find("030 1234567"), std::vector<uint32_t>{1});
    ASSERT_TRUE(t->locate("NAME", "Meier"));
    t->edit();
    t->setText(t->fieldIndex("TEL"), "089 555666777");
    t->post();
    EXPECT_TRUE(index.find("030 1234567").empty());
    // Only the changed record is read anew.
    EXPECT_EQ(index.lastSource(), Source::Updated);
    EXPECT_EQ(index.lastRecomputed(), 1u);
    EXPECT_EQ(index.find("+49 89 555666777"), std::vector<uint32_t>{1});
    // A record added and one deleted.
    addRecord(*t, {{"NAME", "Neu"}, {"FAX", "089 555666777"}});
    ASSERT_TRUE(t->locate("NAME", "Meier"));
    t->remove();
    EXPECT_EQ(index.find("+49 89 555666777"), std::vector<uint32_t>{3});
    EXPECT_EQ(index.lastRecomputed(), 1u);
    EXPECT_EQ(index.find("0170 7654321"), std::vector<uint32_t>{2});
}

// The window tells the lookup which record it stored, inserted or deleted:
// just that record's entries are made anew, without reading the table
// through again. A change it was not told of still brings the whole list up
// to date at the next search.
TEST_F(SideFile, ToldChangeUpdatesThatRecordOnly)
{
    phone::CallerIndex index(dbf);
    ASSERT_EQ(index.find("030 1234567"), std::vector<uint32_t>{1});
    ASSERT_TRUE(t->locate("NAME", "Meier"));
    t->edit();
    t->setText(t->fieldIndex("TEL"), "089 555666777");
    t->post();
    index.changed(1);
    EXPECT_EQ(index.find("+49 89 555666777"), std::vector<uint32_t>{1});
    EXPECT_EQ(index.lastSource(), Source::Memory);
    EXPECT_TRUE(index.find("030 1234567").empty());

    addRecord(*t, {{"NAME", "Neu"}, {"FAX", "040 1112223"}});
    index.changed(3);
    EXPECT_EQ(index.find("040 1112223"), std::vector<uint32_t>{3});
    EXPECT_EQ(index.lastSource(), Source::Memory);

    ASSERT_TRUE(t->locate("NAME", "Meier"));
    t->remove();
    index.changed(1);
    EXPECT_TRUE(index.find("089 555666777").empty());
    EXPECT_EQ(index.lastSource(), Source::Memory);

    // Two changes, one told: the list is made anew from the table.
    ASSERT_TRUE(t->locate("NAME", "Schulz"));
    t->edit();
    t->setText(t->fieldIndex("HANDY"), "0171 2223334");
    t->post();
    ASSERT_TRUE(t->locate("NAME", "Neu"));
    t->edit();
    t->setText(t->fieldIndex("FAX"), "040 9998887");
    t->post();
    index.changed(3);
    EXPECT_EQ(index.find("0171 2223334"), std::vector<uint32_t>{2});
    EXPECT_EQ(index.lastSource(), Source::Updated);
    EXPECT_EQ(index.find("040 9998887"), std::vector<uint32_t>{3});
}

// Another program writes a record's TEL in place and keeps the header as it
// was (same count, no change counter, same day): only the file's time
// tells. The time is set a second on, as a later write would leave it.
TEST_F(SideFile, StaleAfterAnotherProgramsChange)
{
    {
        phone::CallerIndex index(dbf);
        ASSERT_EQ(index.find("030 1234567"), std::vector<uint32_t>{1});
    }
    t->close();
    std::string bytes = readFile(dbf);
    const std::string old = "030 1234567";
    const size_t at = bytes.find(old);
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, old.size(), "040 9876543");
    {
        const int fd = ::open(dbf.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, bytes.data() + at, old.size(), static_cast<off_t>(at)),
                  static_cast<ssize_t>(old.size()));
        struct stat st {};
        ::fstat(fd, &st);
        const timespec times[2] = {st.st_atim, {st.st_mtim.tv_sec + 1, st.st_mtim.tv_nsec}};
        ::futimens(fd, times);
        ::close(fd);
    }
    phone::CallerIndex index(dbf);
    EXPECT_TRUE(index.find("030 1234567").empty());
    EXPECT_EQ(index.lastSource(), Source::Updated);
    EXPECT_EQ(index.lastRecomputed(), 1u);
    EXPECT_EQ(index.find("+49 40 9876543"), std::vector<uint32_t>{1});
}

// A side file damaged or of another table is never believed.
TEST_F(SideFile, DamagedSideFileIsMadeAnew)
{
    {
        phone::CallerIndex index(dbf);
        index.find("030 1234567");
    }
    for (const std::string& bytes : {std::string("KTRUFNR1"), readFile(side).substr(0, 60) + "x", std::string()}) {
        writeFile(side, bytes);
        phone::CallerIndex index(dbf);
        EXPECT_EQ(index.find("030/1234567"), std::vector<uint32_t>{1});
        EXPECT_EQ(index.lastSource(), Source::Built);
    }
}

// Every call of writing the side file failing in turn: the lookup answers
// all the same, and the folder holds either the whole side file or none
// (no temporary file either).
TEST_F(SideFile, WriteFailureLeavesNothingHalfWritten)
{
    for (long n = 1; n < 20; ++n) {
        std::remove(side.c_str());
        FaultLayer layer;
        layer.arm(FaultLayer::Mode::FailOnce, n);
        phone::CallerIndex index(dbf);
        std::vector<uint32_t> found;
        try {
            found = index.find("030 1234567");
        } catch (const table::TableError&) {
            continue; // the table itself could not be read: said so, nothing written
        }
        layer.disarm();
        EXPECT_EQ(found, std::vector<uint32_t>{1}) << "call " << n;
        const auto extra = extraFiles();
        EXPECT_TRUE(extra.empty() || extra == std::vector<std::string>{"Kontaktei.tel"}) << "call " << n;
        if (!extra.empty()) {
            phone::CallerIndex again(dbf);
            EXPECT_EQ(again.find("030 1234567"), std::vector<uint32_t>{1});
            EXPECT_EQ(again.lastSource(), Source::SideFile) << "call " << n;
        }
    }
}

TEST_F(SideFile, ReadOnlyFolderKeepsTheListInMemory)
{
    FaultLayer layer;
    layer.arm(FaultLayer::Mode::ReadOnly, 1);
    phone::CallerIndex index(dbf);
    EXPECT_EQ(index.find("030 1234567"), std::vector<uint32_t>{1});
    EXPECT_EQ(index.find("0170 7654321"), std::vector<uint32_t>{2});
    EXPECT_EQ(index.lastSource(), Source::Memory);
    EXPECT_TRUE(extraFiles().empty());
}

} // namespace
