// kontaktei-cli backup, backups and restore NAME as a program: the names
// printed, the lines of the list, a backup put back, and the failures.
#include "tests/table/open_support.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

namespace {

// The exit code and captured output of one run. code stays -1 unless the process exited normally.
struct Result {
    int code = -1;
    std::string out, err;
};

// Runs the KT_CLI binary through the shell with --dir set to the quoted folder. stdout and stderr
// go to .out and .err in that folder, which are read and then removed. WEXITSTATUS is used only
// when WIFEXITED holds, otherwise the code is -1.
Result cli(const kt_test::TempDir& dir, const std::string& arguments)
{
    const std::string out = dir / ".out", err = dir / ".err";
    const int status = std::system((std::string(KT_CLI) + " --dir " + kt_test::quote(dir.path.string()) + " " +
                                    arguments + " >" + out + " 2>" + err)
                                       .c_str());
    Result r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, kt_test::readFile(out), kt_test::readFile(err)};
    std::remove(out.c_str());
    std::remove(err.c_str());
    return r;
}

} // namespace

TEST(CliBackup, BackupListAndRestore)
{
    struct {
        kt_test::TempDir dir;
    } a;
    {
        auto t = kt_test::makeTable(a.dir / "Kontaktei.dbf", kt_test::addressLayout());
        kt_test::addRecord(*t, {{"NAME", "Adler"}});
    }
    const std::string table = a.dir / "Kontaktei.dbf";
    const std::string before = a.dir / "vorher.dbf";
    // A byte copy of the one-record table is taken before the first backup, so the restore can be
    // compared against it.
    kt_test::writeFile(before, kt_test::readFile(table));

    const Result made = cli(a.dir, "backup");
    ASSERT_EQ(made.code, 0) << made.err;
    // The first output line is the backup's name, which must be 19 characters long.
    const std::string name = made.out.substr(0, made.out.find('\n'));
    EXPECT_EQ(name.size(), 19u) << made.out;

    {
        auto t = kt_test::openAddressTable(a.dir);
        kt_test::addRecord(*t, {{"NAME", "Bauer"}});
    }
    const Result second = cli(a.dir, "backup");
    ASSERT_EQ(second.code, 0);
    const Result listed = cli(a.dir, "backups");
    ASSERT_EQ(listed.code, 0);
    // Newest first: name, date, addresses, tab-separated.
    std::istringstream lines(listed.out);
    std::string first, last;
    std::getline(lines, first);
    std::getline(lines, last);
    EXPECT_EQ(first.substr(0, first.find('\t')), second.out.substr(0, second.out.find('\n')));
    // The last tab-separated field is the address count: 2 in the newer backup after Bauer, 1 in
    // the older one.
    EXPECT_EQ(first.substr(first.rfind('\t') + 1), "2");
    EXPECT_EQ(last.rfind(name + "\t", 0), 0u) << last;
    EXPECT_EQ(last.substr(last.rfind('\t') + 1), "1");

    const Result restored = cli(a.dir, "restore " + name);
    EXPECT_EQ(restored.code, 0) << restored.err;
    // tableBytes compares the restored table with the copy taken before Bauer was added.
    EXPECT_EQ(kt_test::tableBytes(table), kt_test::tableBytes(before)) << "the table byte for byte as backed up";

    // Both a well-formed name with no backup and a name pointing outside the backup folder give
    // code 1 and the same message.
    for (const char* wrong : {"restore 2000-01-01_00-00-00", "restore ../../etc"}) {
        const Result r = cli(a.dir, wrong);
        EXPECT_EQ(r.code, 1) << wrong;
        EXPECT_NE(r.err.find("gibt es nicht"), std::string::npos) << r.err;
    }
    // A missing name and a surplus argument each give code 2, distinct from the 1 of an unknown
    // backup.
    EXPECT_EQ(cli(a.dir, "restore").code, 2);
    EXPECT_EQ(cli(a.dir, "backups extra").code, 2);
}
