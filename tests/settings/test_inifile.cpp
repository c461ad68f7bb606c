// The settings file adr.ini: reading values by the integer and flag rules,
// writing into a file made by hand, and writes that fail.
#include "settings/inifile.h"
#include "settings/resolution.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using settings::IniFile;

namespace {

class TempDir {
public:
    TempDir()
    {
        std::string tmpl = (fs::temp_directory_path() / "kt_ini_XXXXXX").string();
        path_ = ::mkdtemp(tmpl.data());
    }
    ~TempDir() { fs::remove_all(path_); }
    std::string file(const std::string& name) const { return (fs::path(path_) / name).string(); }

private:
    std::string path_;
};

void writeFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

} // namespace

// Every value kind read from one file made by hand, with lower-case section
// names, as a table of cases.
TEST(IniFileRead, TableOfCases)
{
    TempDir dir;
    std::string path = dir.file("adr.ini");
    std::string longText(3000, 'a');
    longText[2046] = 'E';
    longText[2047] = 'X';
    writeFile(path, "[werte]\r\n"
                    "hex0x=0x1F\r\nhexDollar=$1F\r\nblank= 31\r\ntrailing=31abc\r\nempty=\r\n"
                    "lonex=x\r\nnegative=-12\r\nplus=+7\r\nxHex=x1F\r\nminusHex=-$1F\r\n"
                    "allBits=$FFFFFFFF\r\nmin=-2147483648\r\nmax=2147483647\r\ntooBig=2147483648\r\n"
                    "tooSmall=-2147483649\r\nhexTooBig=$100000000\r\nbare0x=0x\r\nblank0x= 0x1F\r\n"
                    "colour=-2147483640\r\ninnerBlank=3 1\r\n"
                    "flag2=2\r\nflagJa=ja\r\nflag0=0\r\n"
                    "text=Müller & Söhne\r\nlong=" +
                        longText +
                        "\r\n"
                        "[FENSTER1024X768]\r\nleft=17\r\n");
    IniFile ini(path);

    struct IntCase {
        const char* key;
        int32_t expected;
    } ints[] = {
        {"hex0x", 31},      {"hexDollar", 31}, {"blank", 31},           {"trailing", -5},
        {"empty", -5},      {"lonex", -5},     {"negative", -12},       {"plus", 7},
        {"xHex", 31},       {"minusHex", -31}, {"allBits", -1},         {"min", INT32_MIN},
        {"max", INT32_MAX}, {"tooBig", -5},    {"tooSmall", -5},        {"hexTooBig", -5},
        {"bare0x", -5},     {"blank0x", -5},   {"colour", -2147483640}, {"innerBlank", -5},
        {"missing", -5},
    };
    for (const auto& c : ints) EXPECT_EQ(ini.readInteger("Werte", c.key, -5), c.expected) << c.key;

    struct FlagCase {
        const char* key;
        bool def;
        bool expected;
    } flags[] = {
        {"flag2", false, true}, {"flagJa", false, false}, {"flagJa", true, true},
        {"flag0", true, false}, {"missing", true, true},  {"empty", true, true},
    };
    for (const auto& c : flags) EXPECT_EQ(ini.readBool("WERTE", c.key, c.def), c.expected) << c.key << " def " << c.def;

    EXPECT_EQ(ini.readString("Werte", "TEXT", "-"), "Müller & Söhne");
    EXPECT_EQ(ini.readString("Werte", "empty", "-"), "");
    std::string cut = ini.readString("Werte", "long", "");
    EXPECT_EQ(cut.size(), 2047u);
    EXPECT_EQ(cut.back(), 'E');
    EXPECT_EQ(ini.readInteger(settings::sectionFor("Fenster", 1024, 768), "Left", 0), 17);
    EXPECT_EQ(ini.readInteger("Fenster", "Left", 0), 0);
    EXPECT_EQ(IniFile(dir.file("none.ini")).readString("Werte", "text", "def"), "def");
}

TEST(IniFileRead, ResolutionSuffix)
{
    EXPECT_EQ(settings::resolutionSuffix(1024, 768), "1024x768");
    EXPECT_EQ(settings::sectionFor("Grossanzeige2", 1920, 1080), "Grossanzeige21920x1080");
}

// Writes into a hand-made file change only their own line or append at the
// end of their section; everything else stays byte for byte, in order.
TEST(IniFileWrite, KeepsEverythingElse)
{
    TempDir dir;
    std::string path = dir.file("adr.ini");
    writeFile(path, "; von Hand\r\n"
                    "[Daten]\r\nDir=C:\\Export\r\n\r\n"
                    "[Benutzer1]\r\nName=Erika Muster\r\nunknown line\r\nOrt=Berlin\r\n\r\n"
                    "[Listendruck]\r\nSpin1=3\r\n");
    IniFile ini(path);
    ini.writeString("benutzer1", "NAME", "Max Müller");     // in place, the key's spelling kept
    ini.writeString("Benutzer1", "Strasse", "Hauptstr. 1"); // appended to its section
    ini.writeInteger("Umschlag", "SpinEdit1", -20);         // new section at the end
    ini.writeBool("Umschlag", "CheckBox1", true);
    ini.writeInteger("Listendruck", "Spin1", 4);

    EXPECT_EQ(readFile(path),
              "; von Hand\r\n"
              "[Daten]\r\nDir=C:\\Export\r\n\r\n"
              "[Benutzer1]\r\nName=Max Müller\r\nunknown line\r\nOrt=Berlin\r\nStrasse=Hauptstr. 1\r\n\r\n"
              "[Listendruck]\r\nSpin1=4\r\n"
              "[Umschlag]\r\nSpinEdit1=-20\r\nCheckBox1=1\r\n");
    EXPECT_EQ(ini.readString("BENUTZER1", "name", ""), "Max Müller");
    EXPECT_EQ(ini.readInteger("Umschlag", "SpinEdit1", 0), -20);
    EXPECT_TRUE(ini.readBool("Umschlag", "CheckBox1", false));
    for (const auto& e : fs::directory_iterator(fs::path(path).parent_path()))
        EXPECT_EQ(e.path().filename(), "adr.ini") << "temporary file left behind";
}

TEST(IniFileWrite, CreatesFileAndHandlesLastLineWithoutEnding)
{
    TempDir dir;
    std::string path = dir.file("adr.ini");
    IniFile ini(path);
    EXPECT_FALSE(ini.exists());
    ini.writeString("Fenster", "Absender", "2");
    EXPECT_TRUE(ini.exists());
    EXPECT_EQ(readFile(path), "[Fenster]\r\nAbsender=2\r\n");

    writeFile(path, "[A]\nx=1");
    ini.writeString("A", "y", "zwei\r\nZeilen");
    ini.writeString("B", "z", "3");
    EXPECT_EQ(readFile(path), "[A]\nx=1\ny=zwei  Zeilen\n[B]\nz=3\n");
}

// A write into a folder that cannot hold the file raises the error naming
// the full path. (Tests may run as root, where a folder's permissions do not
// stop writes: a regular file in place of the folder does.)
TEST(IniFileWrite, UnwritableFolderRaisesError)
{
    TempDir dir;
    writeFile(dir.file("folder"), "no folder");
    std::string path = dir.file("folder") + "/adr.ini";
    IniFile ini(path);
    try {
        ini.writeInteger("Fenster1024x768", "Left", 10);
        FAIL() << "no error";
    } catch (const settings::WriteError& e) {
        EXPECT_STREQ(e.what(),
                     ("nach " + path + " kann nicht geschrieben werden: Ein Teil des Pfades ist kein Ordner").c_str());
    }
    EXPECT_EQ(ini.readInteger("Fenster1024x768", "Left", -1), -1);
}

// Every way the file itself cannot be written raises the error with its
// reason, never hangs, and leaves what is on disk as it was: a
// write-protected file in a writable folder (the rename would replace it), a
// link to one, a loop of links, a folder or a device in place of the file
// (a pipe: IniFileDurable).
TEST(IniFileWrite, FileThatCannotBeWrittenRaisesError)
{
    struct Case {
        const char* what;
        std::function<void(const TempDir&)> make;
        const char* reason;
    };
    const Case cases[] = {
        {"write-protected",
         [](const TempDir& d) {
             writeFile(d.file("adr.ini"), "[A]\r\nx=1\r\n");
             fs::permissions(d.file("adr.ini"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         },
         "schreibgeschützt"},
        {"link to a write-protected file",
         [](const TempDir& d) {
             writeFile(d.file("echt.ini"), "[A]\r\nx=1\r\n");
             fs::permissions(d.file("echt.ini"), fs::perms::owner_read);
             fs::create_symlink(d.file("echt.ini"), d.file("adr.ini"));
         },
         "schreibgeschützt"},
        {"loop of links",
         [](const TempDir& d) {
             fs::create_symlink(d.file("b.ini"), d.file("adr.ini"));
             fs::create_symlink(d.file("adr.ini"), d.file("b.ini"));
         },
         "Die symbolischen Verknüpfungen des Pfades bilden eine Schleife"},
        {"folder", [](const TempDir& d) { fs::create_directory(d.file("adr.ini")); }, "ist keine gewöhnliche Datei"},
        {"device", [](const TempDir& d) { fs::create_symlink("/dev/null", d.file("adr.ini")); },
         "ist keine gewöhnliche Datei"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        c.make(dir);
        const std::string path = dir.file("adr.ini");
        // What a folder entry holds, read without touching anything but
        // ordinary files.
        auto contents = [](const fs::path& p) {
            std::error_code ec;
            return fs::is_regular_file(p, ec) ? readFile(p.string()) : std::string("<other>");
        };
        std::vector<std::string> before;
        for (const auto& e : fs::directory_iterator(fs::path(path).parent_path()))
            before.push_back(e.path().filename().string() + ":" + contents(e.path()));
        IniFile ini(path);
        try {
            ini.writeInteger("A", "x", 2);
            ADD_FAILURE() << "written";
        } catch (const settings::WriteError& e) {
            EXPECT_EQ(std::string(e.what()), "nach " + path + " kann nicht geschrieben werden: " + c.reason);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "other error: " << e.what();
        }
        std::vector<std::string> after;
        for (const auto& e : fs::directory_iterator(fs::path(path).parent_path()))
            after.push_back(e.path().filename().string() + ":" + contents(e.path()));
        std::sort(before.begin(), before.end());
        std::sort(after.begin(), after.end());
        EXPECT_EQ(after, before);
    }
}

// A disk that fills up during a write: the write fails with the error, the
// file keeps the keys written before and is never truncated.
TEST(IniFileWrite, FullDiskKeepsEarlierKeys)
{
    TempDir dir;
    std::string path = dir.file("adr.ini");
    IniFile ini(path);
    ini.writeInteger("Fenster1024x768", "Left", 10);
    ini.writeInteger("Fenster1024x768", "Top", 20);
    std::string before = readFile(path);

    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = before.size() + 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    bool thrown = false;
    try {
        ini.writeString("Fenster1024x768", "Height", std::string(200, '9'));
    } catch (const settings::WriteError& e) {
        thrown = true;
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos);
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_TRUE(thrown);
    EXPECT_EQ(readFile(path), before);
    EXPECT_EQ(ini.readInteger("Fenster1024x768", "Left", 0), 10);
    EXPECT_EQ(ini.readInteger("Fenster1024x768", "Top", 0), 20);
    for (const auto& e : fs::directory_iterator(fs::path(path).parent_path()))
        EXPECT_EQ(e.path().filename(), "adr.ini") << "temporary file left behind";
}

// Declared keys: a per-screen section takes the file's resolution suffix, a
// missing key reads as its default, and a set of changes is applied in the
// order it was set, as single writes would leave the file, in one rewrite.
TEST(IniFileKeys, ChangesReadAsSingleWritesWould)
{
    TempDir dir;
    const std::string text = "[Absender]\r\nAbsender=2\r\n[Fenster800x600]\r\nTop=5\r\n";
    const std::string one = dir.file("one.ini"), many = dir.file("many.ini");
    for (const std::string& p : {one, many}) {
        std::ofstream(p, std::ios::binary) << text;
    }
    const settings::IntKey top{{"Fenster", true}, "Top", 2};
    const settings::IntKey left{{"Fenster", true}, "Left", 2};
    const settings::TextKey dir_{{"Daten"}, "Dir", "x"};
    const settings::FlagKey flag{{"Absender"}, "Neu", true};
    IniFile a(one, "800x600");
    EXPECT_EQ(a.read(top), 5);
    EXPECT_EQ(a.read(left), 2);
    EXPECT_EQ(a.read(dir_), "x");
    EXPECT_EQ(IniFile(one, "1024x768").read(top), 2);

    a.write(left, 7);
    a.write(dir_, "/tmp");
    a.write(top, 6);
    a.write(flag, false);
    settings::Changes changes;
    changes.set(left, 7);
    changes.set(dir_, "/tmp");
    changes.set(top, 6);
    changes.set(flag, false);
    IniFile(many, "800x600").write(changes);
    EXPECT_EQ(readFile(many), readFile(one));
    EXPECT_EQ(readFile(one), "[Absender]\r\nAbsender=2\r\nNeu=0\r\n[Fenster800x600]\r\nTop=6\r\nLeft=7\r\n"
                             "[Daten]\r\nDir=/tmp\r\n");
    // Stored again unchanged: byte for byte as it was.
    IniFile(many, "800x600").write(changes);
    EXPECT_EQ(readFile(many), readFile(one));
}
