// The converter's install: the new table's files copied over the old
// table's names. The copies are files of their own (the shipped files stay
// as they were whatever is done to the installed table), every failing call
// leaves the old table or the new one, whole, and the messages are German
// with the files named.
#include "crash_support.h"
#include "fault_support.h"
#include "install_support.h"

#include "table/error.h"

#include <sys/stat.h>

using namespace kt_test;
using Mode = FaultLayer::Mode;

namespace {

const bool inMemory = tempFoldersInMemory();

// The converter's folder, made once.
const TempDir& converted()
{
    static TempDir dir;
    static bool made = false;
    if (!made) {
        converterFolder(dir);
        made = true;
    }
    return dir;
}

void copyConverted(const TempDir& to)
{
    for (const auto& e : std::filesystem::directory_iterator(converted().path))
        std::filesystem::copy_file(e.path(), to.path / e.path().filename());
}

std::map<std::string, std::string> templateFiles(const TempDir& dir)
{
    std::map<std::string, std::string> files;
    for (const auto& [name, bytes] : dir.snapshot())
        if (isTemplate(name)) files[name] = bytes;
    return files;
}

ino_t inode(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// An index file replaced beside the old table file (its records as they
// were) is allowed only while that file carries the incomplete-change flag,
// so that its next open rebuilds every index from its records: an index of
// the new table that happens to list each old record once would otherwise
// stay, with keys of other records.
void expectOldTableFlaggedUnderNewIndexes(const std::map<std::string, std::string>& before,
                                          const std::map<std::string, std::string>& after)
{
    const std::string& oldTable = before.at("Kontaktei.dbf");
    const std::string& nowTable = after.at("Kontaktei.dbf");
    auto withoutFlag = [](std::string bytes) { return bytes.erase(14, 1); };
    if (withoutFlag(oldTable) != withoutFlag(nowTable)) return; // the new table is in place
    for (const auto& [name, bytes] : before) {
        if (isTemplate(name) || name == "Kontaktei.dbf") continue;
        const auto now = after.find(name);
        if (now != after.end() && now->second != bytes) {
            EXPECT_EQ(nowTable[14], 1) << name << " replaced beside the old table file, which is not flagged";
            return;
        }
    }
}

// Only the two tables' files: no temporary file is left.
void expectNoLeftovers(const TempDir& dir)
{
    for (const auto& [name, bytes] : dir.snapshot()) {
        const bool own = name == "Kontaktei.dbf" || name == cat::kNewTableFile ||
                         (name.size() > 4 && (name.compare(name.size() - 4, 4, ".ndx") == 0 ||
                                              name.compare(name.size() - 4, 4, ".NDX") == 0));
        EXPECT_TRUE(own) << "left behind: " << name;
    }
}

} // namespace

// Stores into the installed table never reach the shipped files, and the
// two tables can be opened each for itself: a second conversion is not
// refused for a table "opened by another program".
TEST(Install, TheInstalledTableIsAFileOfItsOwn)
{
    TempDir dir;
    converterFolder(dir);
    const auto shipped = templateFiles(dir);
    table::installTableFiles(newOverOld(dir));
    EXPECT_EQ(templateFiles(dir), shipped);
    EXPECT_NE(inode(dir / "Kontaktei.dbf"), inode(dir / std::string(cat::kNewTableFile)));
    EXPECT_NE(inode(dir / "Name.ndx"), inode(dir / "Name_n.ndx"));
    {
        auto t = openIn(dir.path.string());
        addRecord(*t, {{"NAME", "Zeder"}});
        ASSERT_TRUE(t->locate("NAME", "neu1"));
        t->remove();
        table::Table shippedTable;
        shippedTable.setTableName(dir / std::string(cat::kNewTableFile));
        shippedTable.setIndexFiles(indexNames(cat::kNewIndexFiles));
        shippedTable.setExclusive(true);
        EXPECT_NO_THROW(shippedTable.open());
        EXPECT_EQ(shippedTable.recordCount(), 25);
    }
    EXPECT_EQ(templateFiles(dir), shipped);
    // A second install over the changed table takes the shipped files again.
    table::installTableFiles(newOverOld(dir));
    auto t = openIn(dir.path.string());
    EXPECT_EQ(t->recordCount(), 25);
    EXPECT_FALSE(t->locate("NAME", "Zeder"));
}

// Every call of the install made to fail in turn (an I/O error on the N-th
// call, a full disk from the N-th call on): the install says so in German,
// naming the file, and the address table's names hold the old table or the
// new one, whole; the shipped files are unchanged.
TEST(Install, EveryFailurePointLeavesTheOldTableOrTheNewOne)
{
    TempDir model;
    copyConverted(model);
    const Shape oldShape = shapeOf(*openIn(model.path.string()));
    const auto shipped = templateFiles(model);
    table::installTableFiles(newOverOld(model));
    const Shape newShape = shapeOf(*openIn(model.path.string()));

    converted();
    FaultLayer layer;
    for (Mode mode : {Mode::FailOnce, Mode::DiskFull}) {
        int points = 0, oldAfter = 0;
        for (long n = 1;; ++n) {
            SCOPED_TRACE((mode == Mode::DiskFull ? "disk full from call " : "i/o error at call ") + std::to_string(n));
            TempDir dir;
            copyConverted(dir);
            const auto before = dir.snapshot();
            layer.arm(mode, n);
            std::string message;
            try {
                table::installTableFiles(newOverOld(dir));
            } catch (const table::TableError& e) {
                message = e.what();
            }
            layer.disarm();
            expectOldTableFlaggedUnderNewIndexes(before, dir.snapshot());
            EXPECT_EQ(templateFiles(dir), shipped);
            const auto t = openIn(dir.path.string());
            EXPECT_EQ(t->verify(), std::vector<std::string>{});
            const Shape got = shapeOf(*t);
            expectNoLeftovers(dir);
            if (!layer.fired()) {
                EXPECT_EQ(message, "");
                EXPECT_EQ(got, newShape);
                break;
            }
            ++points;
            EXPECT_TRUE(got == oldShape || got == newShape) << message;
            oldAfter += got == oldShape;
            EXPECT_NE(message, "") << "a failure must not pass unnoticed";
            EXPECT_NE(message.find("„"), std::string::npos) << message;
            const bool reason = message.find("Datenträger") != std::string::npos;
            EXPECT_TRUE(reason) << message;
        }
        EXPECT_GE(points, 12 * 3) << "a copy, its sync and its rename for each of the twelve files";
        EXPECT_GE(oldAfter, 12);
    }
}

TEST(Install, AMissingSourceIsNamedInGerman)
{
    TempDir dir;
    converterFolder(dir);
    std::filesystem::remove(dir / "Fax_n.ndx");
    const auto before = dir.snapshot();
    try {
        table::installTableFiles(newOverOld(dir));
        FAIL() << "installed";
    } catch (const table::TableError& e) {
        EXPECT_EQ(e.kind(), table::TableError::Kind::Missing);
        EXPECT_EQ(std::string(e.what()),
                  "Die Datei „" + (dir / "Fax_n.ndx") +
                      "“ kann nicht gelesen werden: Die Datei oder der Ordner ist nicht vorhanden.");
    }
    EXPECT_EQ(dir.snapshot(), before);
}
