// The settings file's save through the table engine's file layer: every
// failing call leaves the old file and says why, a pipe under the file's
// name never makes the program wait, and a power cut at any point leaves the
// file as it was or as it became -- once a write returned, as it became.
#include "settings/inifile.h"

#include "tests/table/crash_support.h"
#include "tests/table/fault_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using kt_test::FaultLayer;
using settings::IniFile;
using Mode = FaultLayer::Mode;

namespace {

struct Folder {
    fs::path path;
    Folder()
    {
        std::string tmpl = (fs::temp_directory_path() / "kt_ini_XXXXXX").string();
        path = ::mkdtemp(tmpl.data());
    }
    ~Folder() { fs::remove_all(path); }
    std::string file(const std::string& name) const { return (path / name).string(); }
    // The names in the folder.
    std::vector<std::string> names() const
    {
        std::vector<std::string> all;
        for (const auto& e : fs::directory_iterator(path)) all.push_back(e.path().filename().string());
        std::sort(all.begin(), all.end());
        return all;
    }
};

std::string bytesOf(const std::string& path) { return kt_test::fileBytes(path).value_or("<missing>"); }

const char* const kStart = "[Fenster]\r\nLeft=10\r\n[Daten]\r\nDir=/home/anna/\r\n";

} // namespace

// A pipe under the name: reading gives the defaults, writing fails with the
// reason, and neither waits for another program to open the pipe. Run in a
// child process, so that a wait shows as a failure instead of a hang.
TEST(IniFileDurable, APipeUnderTheNameIsNeverWaitedFor)
{
    Folder dir;
    const std::string path = dir.file("adr.ini");
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::alarm(5);
        IniFile ini(path);
        if (ini.readString("Daten", "Dir", "vorgabe") != "vorgabe" || ini.readInteger("Fenster", "Left", 7) != 7 ||
            ini.exists())
            ::_exit(1);
        try {
            ini.writeInteger("Fenster", "Left", 3);
        } catch (const settings::WriteError& e) {
            ::_exit(std::string(e.what()) ==
                            "nach " + path + " kann nicht geschrieben werden: ist keine gewöhnliche Datei"
                        ? 0
                        : 2);
        }
        ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_FALSE(WIFSIGNALED(status)) << "waited for the pipe until killed";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: a read did not give the default, 2: another message, 3: written";
    EXPECT_EQ(dir.names(), std::vector<std::string>{"adr.ini"});
}

// Every call of a save made to fail in turn: the save raises the error with
// the reason in German and the file keeps its old contents (or, when only
// the folder's sync failed, has the new ones: the rename was done), with no
// temporary file left.
TEST(IniFileDurable, EveryFailurePointOfASaveKeepsTheOldFile)
{
    FaultLayer layer;
    int points = 0;
    for (long n = 1;; ++n) {
        SCOPED_TRACE("call " + std::to_string(n));
        Folder dir;
        const std::string path = dir.file("adr.ini");
        {
            std::ofstream(path, std::ios::binary) << kStart;
        }
        IniFile ini(path);
        layer.arm(Mode::FailOnce, n);
        std::string message;
        try {
            ini.writeInteger("Fenster", "Left", 99);
        } catch (const settings::WriteError& e) {
            message = e.what();
        }
        layer.disarm();
        EXPECT_EQ(dir.names(), std::vector<std::string>{"adr.ini"});
        if (!layer.fired()) {
            EXPECT_EQ(message, "");
            EXPECT_EQ(ini.readInteger("Fenster", "Left", 0), 99);
            break;
        }
        ++points;
        EXPECT_EQ(message, "nach " + path +
                               " kann nicht geschrieben werden: Der Datenträger meldet einen Lese- oder Schreibfehler");
        const int left = ini.readInteger("Fenster", "Left", 0);
        EXPECT_TRUE(left == 10 || left == 99) << left;
        EXPECT_EQ(ini.readString("Daten", "Dir", ""), "/home/anna/");
    }
    EXPECT_GE(points, 6) << "read, create, write, sync, rename, folder sync";
}

// The reason follows the error: a full disk or an exhausted quota, a medium
// that cannot be written, anything else in the system's words.
TEST(IniFileDurable, TheErrorSaysWhy)
{
    struct Case {
        Mode mode;
        int error;
        const char* reason;
    } const cases[] = {
        {Mode::DiskFull, ENOSPC, "Kein Platz auf dem Datenträger"},
        {Mode::FailOnce, EDQUOT, "Kein Platz auf dem Datenträger"},
        {Mode::ReadOnly, EROFS, "schreibgeschützt"},
        {Mode::FailOnce, EMFILE, "Es sind zu viele Dateien geöffnet"},
    };
    FaultLayer layer;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        Folder dir;
        const std::string path = dir.file("adr.ini");
        {
            std::ofstream(path, std::ios::binary) << kStart;
        }
        // Calls 1 to 3 read the old file; call 4 makes the new one.
        layer.arm(c.mode, 4, c.error);
        try {
            IniFile(path).writeString("Daten", "Dir", std::string(100, 'x'));
            ADD_FAILURE() << "written";
        } catch (const settings::WriteError& e) {
            EXPECT_EQ(std::string(e.what()), "nach " + path + " kann nicht geschrieben werden: " + c.reason);
        }
        layer.disarm();
        EXPECT_EQ(bytesOf(path), kStart);
    }
}

// A power cut at any point of two saves: the file is whole, the old one or
// the new one, and after a save returned it holds what that save wrote.
TEST(IniFileDurable, EveryPowerCutLeavesTheOldFileOrTheNewOne)
{
    Folder dir;
    const std::string path = dir.file("adr.ini");
    {
        std::ofstream(path, std::ios::binary) << kStart;
    }
    kt_test::FileModel model{{{"adr.ini", kStart}}};
    kt_test::CrashRecorder rec(dir.path.string());
    IniFile ini(path);
    for (const char* left : {"11", "12"}) {
        ini.writeString("Fenster", "Left", left);
        rec.mark();
        model.push_back({{"adr.ini", bytesOf(path)}});
    }
    rec.stop();
    for (const auto& p : rec.problems()) ADD_FAILURE() << p;
    const auto report = kt_test::checkCrashStates(
        rec, [&](const std::string& d, int synced) { return kt_test::checkWholeFiles(d, synced, model); });
    EXPECT_GT(report.states, 4);
    EXPECT_EQ(report.failed, 0) << report.summary();
}
