// Backups of the address table: made, listed, kept to ten, put back byte
// for byte; a backup that fails or is killed half way leaves the finished
// ones whole.
#include "backup/backup.h"
#include "table/error.h"

#include "fault_support.h"
#include "open_support.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <sstream>

using namespace kt_test;
using table::TableError;

namespace {

// Writes n records, Name 0 to Name n-1, all in Bonn, into a new Kontaktei.dbf. It then closes the
// table, since a restore is refused while the table is open.
void makeAddresses(const TempDir& dir, int n)
{
    auto t = makeTable(dir / "Kontaktei.dbf", addressLayout());
    for (int i = 0; i < n; ++i) addRecord(*t, {{"NAME", "Name " + std::to_string(i)}, {"ORT", "Bonn"}});
    t->close();
}

// The table's files (the backup folder left out).
std::map<std::string, std::string> tableSnapshot(const TempDir& dir)
{
    // The snapshot maps file names to contents. The backup folder is dropped because making a
    // backup adds to it.
    auto s = dir.snapshot();
    s.erase("Sicherungen");
    s.erase("Kontaktei.del"); // derived from the table, made anew when stale
    return s;
}

// Every listed backup opens and agrees with itself.
void expectWhole(const TempDir& dir)
{
    // Each listed backup's copied table is opened with the catalogue's index files and verified.
    // Its record count must equal the number the list reports.
    for (const backup::Info& i : backup::list(dir.path.string())) {
        table::Table t;
        t.setTableName((fs::path(backup::folderOf(dir.path.string())) / i.name / "Kontaktei.dbf").string());
        table::catalogue::setIndexFiles(t, table::catalogue::kIndexFiles);
        ASSERT_NO_THROW(t.open()) << i.name;
        EXPECT_TRUE(t.verify().empty()) << i.name;
        EXPECT_EQ(t.recordCount(), i.addresses) << i.name;
    }
}

} // namespace

// make leaves the table's files unchanged. After an add and a delete, restore brings the files
// back byte for byte and also saves the current table as a second, newest backup.
TEST(Backup, MadeListedAndPutBackByteForByte)
{
    TempDir dir;
    makeAddresses(dir, 5);
    const std::string folder = dir.path.string();
    const auto before = tableSnapshot(dir);
    const std::string name = backup::make(folder, "Aufräumen");
    EXPECT_EQ(tableSnapshot(dir), before) << "a backup changes nothing of the table";

    {
        auto t = openAddressTable(dir);
        addRecord(*t, {{"NAME", "Neu"}});
        t->first();
        t->remove();
    }
    auto list = backup::list(folder);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, name);
    EXPECT_EQ(list[0].addresses, 5);
    EXPECT_EQ(list[0].reason, "Aufräumen");

    const std::string saved = backup::restore(folder, name);
    EXPECT_EQ(tableSnapshot(dir), before);
    list = backup::list(folder);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, saved) << "newest first";
    EXPECT_EQ(list[0].addresses, 5) << "5 + 1 - 1";
    expectWhole(dir);

    // The command line's lines: name, date, addresses.
    std::ostringstream out, err;
    EXPECT_EQ(backup::cliBackups(folder, out, err), 0);
    // rfind(x, 0) == 0 checks that the output starts with the restore's backup name followed by a
    // tab.
    EXPECT_EQ(out.str().rfind(saved + "\t", 0), 0u) << out.str();
    // A well-formed name with no backup behind it makes cliRestore return 1 and write a message to
    // err.
    EXPECT_EQ(backup::cliRestore(folder, "2000-01-01_00-00-00", out, err), 1);
    EXPECT_NE(err.str().find("gibt es nicht"), std::string::npos);
}

// A restore while the table is held open throws TableError before any backup of the current state
// is made.
TEST(Backup, RestoreRefusedWhileTheTableIsOpen)
{
    TempDir dir;
    makeAddresses(dir, 2);
    const std::string name = backup::make(dir.path.string(), "Test");
    auto open = openAddressTable(dir);
    EXPECT_THROW(backup::restore(dir.path.string(), name), TableError);
    EXPECT_EQ(backup::list(dir.path.string()).size(), 1u) << "no backup made for a restore refused";
}

// Twelve backups leave ten, newest first: list[0] is names[11] and list[9] is names[2].
TEST(Backup, TheLastTenAreKept)
{
    TempDir dir;
    makeAddresses(dir, 1);
    std::vector<std::string> names;
    for (int i = 0; i < 12; ++i) names.push_back(backup::make(dir.path.string(), "Test"));
    auto list = backup::list(dir.path.string());
    ASSERT_EQ(list.size(), 10u);
    for (size_t i = 0; i < 10; ++i) EXPECT_EQ(list[i].name, names[11 - i]);
}

// For n = 1, 2 and so on, the fault layer fails call n once. Each failing make must throw and
// leave the existing backup files untouched. The loop stops at the first n the backup survives:
// either no fault fired because n is past its last call, or a fault was absorbed, and then the new
// backup must be whole.
TEST(Backup, AFailedBackupLeavesTheOthersWhole)
{
    TempDir dir;
    makeAddresses(dir, 3);
    const std::string folder = dir.path.string();
    backup::make(folder, "Test");
    auto backups = [&] {
        std::map<std::string, std::string> all;
        for (const auto& e : fs::recursive_directory_iterator(backup::folderOf(folder)))
            if (e.is_regular_file()) all[e.path().string()] = readFile(e.path().string());
        return all;
    };
    const auto before = backups();
    FaultLayer faults;
    long failed = 0;
    for (long n = 1;; ++n) {
        faults.arm(FaultLayer::Mode::FailOnce, n);
        try {
            backup::make(folder, "Test");
        } catch (const TableError&) {
            faults.disarm();
            ++failed;
            EXPECT_EQ(backups(), before) << "call " << n;
            continue;
        }
        faults.disarm();
        if (!faults.fired()) break;
        // A failure the backup did not notice (a read retried): the backup is whole.
        expectWhole(dir);
        break;
    }
    // More than 20 failures means the layer reached more than 20 calls made by one backup.
    EXPECT_GT(failed, 20) << "every call of the backup failed once";
}

// A forked child makes backups without end and is killed after a random 0 to 39999 microseconds;
// seed 7 makes the delays the same on every run. After each kill every listed backup must open
// whole, and the count may not fall below what it was, capped at ten.
TEST(Backup, KilledAtRandomMomentsLeavesTheFinishedOnesWhole)
{
    TempDir dir;
    makeAddresses(dir, 200);
    const std::string folder = dir.path.string();
    std::mt19937 rng(7);
    for (int round = 0; round < 12; ++round) {
        const size_t had = backup::list(folder).size();
        pid_t child = ::fork();
        if (child == 0) {
            for (;;) backup::make(folder, "Test");
        }
        ::usleep(static_cast<useconds_t>(rng() % 40000));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        expectWhole(dir);
        EXPECT_GE(backup::list(folder).size(), std::min<size_t>(had, 10));
    }
    // The next backup removes what the killed ones left.
    backup::make(folder, "Test");
    // After one completed backup, no entry whose name starts with a dot is left in the backup
    // folder.
    for (const auto& e : fs::directory_iterator(backup::folderOf(folder)))
        EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
    expectWhole(dir);
}
