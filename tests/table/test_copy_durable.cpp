// The table copies' writes: every failing call leaves the file the copy
// would replace as it was and no temporary file behind, with a German
// message naming the file; a pipe, a device or a folder under the target's
// name is refused before anything is written. The bulk append's refusals
// are German with the files named.
#include "fault_support.h"
#include "table_support.h"

#include "table/append_bulk.h"
#include "table/copy.h"
#include "table/error.h"

#include <sys/stat.h>

using namespace kt_test;
using Mode = FaultLayer::Mode;

namespace {

std::unique_ptr<table::Table> tenAddresses(const TempDir& dir)
{
    auto t = makeTable(dir / "Kontaktei.dbf", addressLayout());
    for (int i = 0; i < 10; ++i) addRecord(*t, {{"NAME", "Name" + std::to_string(i)}, {"GEBDAT", "01.02.1990"}});
    return t;
}

struct Kind {
    table::CopyKind kind;
    std::vector<std::string> files;
};
const Kind kKinds[] = {{table::CopyKind::Dbase, {"Export.dbf"}},
                       {table::CopyKind::Ascii, {"Export.asc", "Export.sch"}},
                       {table::CopyKind::Paradox, {"Export.db"}}};

// The names whose contents differ between two snapshots of a folder.
std::vector<std::string> changed(const std::map<std::string, std::string>& a,
                                 const std::map<std::string, std::string>& b)
{
    std::vector<std::string> names;
    for (const auto& [name, bytes] : a)
        if (!b.count(name) || b.at(name) != bytes) names.push_back(name);
    for (const auto& [name, bytes] : b)
        if (!a.count(name)) names.push_back(name);
    return names;
}

} // namespace

TEST(CopyFaults, EveryFailurePointLeavesTheOldTarget)
{
    TempDir dir;
    auto t = tenAddresses(dir);
    FaultLayer layer;
    for (const Kind& k : kKinds) {
        // What the copy writes when nothing fails.
        table::copyTable(*t, k.kind, dir / k.files.front());
        std::map<std::string, std::string> good;
        for (const auto& f : k.files) good[f] = readFile(dir / f);
        int points = 0;
        for (Mode mode : {Mode::FailOnce, Mode::DiskFull}) {
            for (long n = 1;; ++n) {
                SCOPED_TRACE(k.files.front() +
                             (mode == Mode::DiskFull ? " disk full from call " : " i/o error at call ") +
                             std::to_string(n));
                for (const auto& f : k.files) writeFile(dir / f, "alt");
                const auto before = dir.snapshot();
                layer.arm(mode, n);
                std::string message;
                try {
                    table::copyTable(*t, k.kind, dir / k.files.front());
                } catch (const table::TableError& e) {
                    message = e.what();
                }
                layer.disarm();
                if (!layer.fired()) {
                    EXPECT_EQ(message, "");
                    break;
                }
                if (message.empty()) {
                    // A failure the copy went around: the copy is whole.
                    EXPECT_NE(readFile(dir / k.files.front()), "alt");
                    continue;
                }
                ++points;
                EXPECT_NE(message.find("„" + (dir / "")), std::string::npos) << message;
                // Each target whole: the old file, or the new one when the
                // failure came after its rename (the folder's sync, the
                // schema after the data).
                auto after = dir.snapshot();
                for (const auto& f : k.files)
                    if (after[f] == good[f] || (message.find("Der Ordner") == 0 && f == k.files.back()))
                        after[f] = "alt";
                EXPECT_EQ(changed(before, after), std::vector<std::string>{}) << message;
            }
        }
        EXPECT_GE(points, 4) << k.files.front();
    }
}

TEST(CopyFaults, APipeADeviceOrAFolderIsNoTarget)
{
    TempDir dir;
    auto t = tenAddresses(dir);
    ASSERT_EQ(::mkfifo((dir / "Pipe.dbf").c_str(), 0644), 0);
    std::filesystem::create_symlink("/dev/null", dir / "Geraet.db");
    std::filesystem::create_directory(dir / "Ordner.asc");
    for (const auto& [name, kind] :
         {std::pair{"Pipe.dbf", table::CopyKind::Dbase}, std::pair{"Geraet.db", table::CopyKind::Paradox},
          std::pair{"Ordner.asc", table::CopyKind::Ascii}}) {
        SCOPED_TRACE(name);
        const auto before = dir.snapshot();
        try {
            table::copyTable(*t, kind, dir / name);
            ADD_FAILURE() << "copied";
        } catch (const table::TableError& e) {
            EXPECT_EQ(e.kind(), table::TableError::Kind::Invalid);
            EXPECT_NE(std::string(e.what()).find("„" + (dir / name) + "“ steht keine gewöhnliche Datei"),
                      std::string::npos)
                << e.what();
        }
        EXPECT_EQ(changed(dir.snapshot(), before), std::vector<std::string>{});
    }
    struct stat st {};
    ASSERT_EQ(::lstat((dir / "Pipe.dbf").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST(BulkAppendMessages, AreGermanAndNameTheTable)
{
    TempDir dir;
    tenAddresses(dir)->close();
    table::Table a, b;
    a.setTableName(dir / "Kontaktei.dbf");
    b.setTableName(dir / "Kontaktei.dbf");
    try {
        table::bulkAppend(a, b);
        ADD_FAILURE() << "appended";
    } catch (const table::TableError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Die Tabelle „" + (dir / "Kontaktei.dbf") + "“ kann nicht an sich selbst angehängt werden.");
    }
    a.open();
    try {
        table::bulkAppend(a, b);
        ADD_FAILURE() << "appended";
    } catch (const table::TableError& e) {
        EXPECT_EQ(std::string(e.what()), "Zum Anhängen an die Tabelle „" + (dir / "Kontaktei.dbf") +
                                             "“ müssen beide Tabellen geschlossen sein.");
    }
}
