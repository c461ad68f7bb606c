// Power cuts at every point of the table's changes, its pack, the repair of
// a table left half-changed, the converter's install and the table exports
// (crash_support.h builds the states a power cut can leave from a recording
// of the file calls). In every state the table opens as the program opens
// it, verify() finds nothing, the record count and every index agree, and
// every change made before its durability point -- settle(true) for a
// change, the return of the call for a pack, an install or an export -- is
// there. A change still under way may be whole or absent; a record of it
// may even be torn, but no other record changes.
#include "crash_support.h"
#include "install_support.h"

#include "table/copy.h"
#include "table/files.h"
#include "table/install.h"

#include <algorithm>
#include <functional>

using namespace kt_test;
using table::Table;

namespace {

const bool inMemory = tempFoldersInMemory();

// A table of 30 addresses with every fifth deleted.
const TempDir& fixture()
{
    static TempDir dir;
    static bool made = false;
    if (!made) {
        NoSyncLayer fast;
        auto t = makeTable(dir / "Kontaktei.dbf", addressLayout());
        for (int i = 0; i < 30; ++i) {
            char name[8];
            std::snprintf(name, sizeof name, "n%03d", i);
            addRecord(*t, {{"NAME", name}, {"ORT", "Ort" + std::to_string(i % 7)}, {"TEL", std::to_string(1000 + i)}});
        }
        t->setIndexName("");
        t->first();
        for (int i = 0; i < 6; ++i) {
            t->remove();
            t->moveBy(4);
        }
        made = true;
    }
    return dir;
}

void copyFolder(const std::filesystem::path& from, const TempDir& to)
{
    for (const auto& e : std::filesystem::directory_iterator(from))
        std::filesystem::copy_file(e.path(), to.path / e.path().filename());
}

// The table in a state: opens, is sound, and holds what model[synced] and
// model[synced + 1] (the change under way) have in common, with as many
// rows as one of them. `whole`: exactly one of them.
std::string checkTable(const std::string& dir, int synced, const std::vector<Shape>& model, bool whole = false)
{
    try {
        auto t = openIn(dir);
        const auto problems = t->verify();
        if (!problems.empty()) return "verify: " + problems.front();
        const Shape got = shapeOf(*t);
        const size_t s = std::min(static_cast<size_t>(synced), model.size() - 1);
        const Shape& before = model[s];
        const Shape& after = model[std::min(s + 1, model.size() - 1)];
        if (whole) return got == before || got == after ? "" : "the table is neither as it was nor as it became";
        if (got.size() != before.size() && got.size() != after.size())
            return std::to_string(got.size() - 1) + " rows, expected " + std::to_string(before.size() - 1) + " or " +
                   std::to_string(after.size() - 1);
        Shape common;
        std::set_intersection(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(common));
        Shape lost;
        std::set_difference(common.begin(), common.end(), got.begin(), got.end(), std::back_inserter(lost));
        if (!lost.empty()) return "lost or changed: " + lost.front().substr(0, 40);
        return {};
    } catch (const std::exception& e) {
        return std::string("does not open: ") + e.what();
    }
}

// The temporary files of the table's writers, which its open removes unread.
bool leftover(const std::string& name)
{
    auto endsWith = [&](std::string_view end) {
        return name.size() >= end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0;
    };
    return endsWith(table::files::kTableTempSuffix) || endsWith(table::files::kIndexTempSuffix);
}

void expectNoFailures(const CrashRecorder& rec, const CrashReport& report)
{
    for (const auto& p : rec.problems()) ADD_FAILURE() << p;
    EXPECT_GT(report.states, 1);
    EXPECT_EQ(report.failed, 0) << report.summary();
}

// The half-stored record a killed store leaves: written after the last one,
// the header's count not raised, the indexes without it, the flag set.
void killedStore(const TempDir& dir)
{
    std::string dbf = readFile(dir / "Kontaktei.dbf");
    const size_t header = static_cast<unsigned char>(dbf[8]) | static_cast<unsigned char>(dbf[9]) << 8;
    const size_t length = static_cast<unsigned char>(dbf[10]) | static_cast<unsigned char>(dbf[11]) << 8;
    const size_t count = static_cast<unsigned char>(dbf[4]) | static_cast<unsigned char>(dbf[5]) << 8;
    std::string record(length, ' ');
    record.replace(1, 11, "Abgebrochen");
    dbf = dbf.substr(0, header + count * length) + record + "\x1A";
    dbf[14] = 1;
    writeFile(dir / "Kontaktei.dbf", dbf);
}

struct Scenario {
    const char* name;
    bool exclusive = false;
    // Changes the fixture's copy before the recording (the killed store).
    std::function<void(const TempDir&)> prepare;
    // Each step ends with its durability point; the open comes first and
    // counts as a step when `openIsStep` (it repairs).
    std::vector<std::function<void(Table&)>> steps;
    bool openIsStep = false;
};

void storeRecord(Table& t, const char* name, const char* ort)
{
    t.insert();
    t.setText(t.fieldIndex("NAME"), name);
    t.setText(t.fieldIndex("ORT"), ort);
    t.setText(t.fieldIndex("TEL"), "0815");
    t.post();
}
void editRecord(Table& t, const char* which, const char* field, const char* text)
{
    ASSERT_TRUE(t.locate("NAME", which)) << which;
    t.edit();
    t.setText(t.fieldIndex(field), text);
    t.post();
}
// Three records appended in one pass (the import's way); shared, as the
// window program has the table open.
void appendThree(Table& t)
{
    std::vector<std::vector<std::string>> records;
    for (const char* name : {"Bulk1", "Abulk", "Zbulk"}) {
        std::vector<std::string> texts(t.fields().size());
        texts[static_cast<size_t>(t.fieldIndex("NAME"))] = name;
        texts[static_cast<size_t>(t.fieldIndex("ORT"))] = "Neustadt";
        records.push_back(texts);
    }
    ASSERT_GT(t.appendRecords(records), 0);
}
void removeRecord(Table& t, const char* which)
{
    ASSERT_TRUE(t.locate("NAME", which)) << which;
    t.remove();
}

const Scenario kScenarios[] = {
    {"store",
     false,
     {},
     {[](Table& t) { storeRecord(t, "Zeder", "Neustadt"); }, [](Table& t) { storeRecord(t, "Adler", "Au"); }}},
    {"edit",
     false,
     {},
     {[](Table& t) { editRecord(t, "n006", "NAME", "Zeder"); }, [](Table& t) { editRecord(t, "n012", "ORT", "Au"); }}},
    {"delete", false, {}, {[](Table& t) { removeRecord(t, "n007"); }, [](Table& t) { removeRecord(t, "n013"); }}},
    {"pack",
     true,
     {},
     {[](Table& t) { ASSERT_TRUE(t.pack().ok()); }, [](Table& t) { storeRecord(t, "Zeder", "Neustadt"); }}},
    {"appendRecords", false, {}, {appendThree, [](Table& t) { storeRecord(t, "Zeder", "Neustadt"); }}},
    {"repair", false, killedStore, {[](Table& t) { storeRecord(t, "Zeder", "Neustadt"); }}, true},
};

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

class TableCrash : public ::testing::TestWithParam<Scenario> {};

} // namespace

TEST_P(TableCrash, EveryPowerCutLeavesASoundTableWithEverySettledChange)
{
    const Scenario& sc = GetParam();
    TempDir dir;
    copyFolder(fixture().path, dir);
    if (sc.prepare) sc.prepare(dir);
    std::vector<Shape> model;
    {
        TempDir copy;
        copyFolder(dir.path, copy);
        model.push_back(shapeOf(*openIn(copy.path.string())));
    }
    CrashRecorder rec(dir.path.string());
    {
        auto t = openIn(dir.path.string(), sc.exclusive);
        auto point = [&] {
            t->settle(true);
            rec.mark();
            model.push_back(shapeOf(*t));
        };
        if (sc.openIsStep) point();
        for (const auto& step : sc.steps) {
            step(*t);
            point();
        }
        t->close();
    }
    rec.stop();
    const auto report = checkCrashStates(
        rec, [&](const std::string& d, int synced) { return checkTable(d, synced, model); }, leftover);
    expectNoFailures(rec, report);
}

INSTANTIATE_TEST_SUITE_P(Changes, TableCrash, ::testing::ValuesIn(kScenarios),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {} // namespace

// The old table or the new one, whole, under the address table's names; the
// shipped files untouched.
TEST(InstallCrash, EveryPowerCutLeavesTheOldTableOrTheNewOneAndTheTemplate)
{
    TempDir dir;
    converterFolder(dir);
    std::vector<Shape> model{shapeOf(*openIn(dir.path.string()))};
    FileModel templ(1);
    for (const auto& [name, bytes] : dir.snapshot())
        if (isTemplate(name)) templ[0][name] = bytes;
    CrashRecorder rec(dir.path.string());
    table::installTableFiles(newOverOld(dir));
    rec.mark();
    rec.stop();
    model.push_back(shapeOf(*openIn(dir.path.string())));
    ASSERT_NE(model[0], model[1]);
    const auto report = checkCrashStates(
        rec,
        [&](const std::string& d, int synced) {
            const std::string t = checkWholeFiles(d, 0, templ);
            return t.empty() ? checkTable(d, synced, model, true) : "the template: " + t;
        },
        leftover);
    expectNoFailures(rec, report);
}

// A finished export is there, whole, after a power cut; before it finished,
// the file it replaces is whole. The address table is never touched.
TEST(ExportCrash, EveryPowerCutLeavesTheOldExportOrTheFinishedOne)
{
    struct Kind {
        table::CopyKind kind;
        std::vector<std::string> files;
    };
    const Kind kinds[] = {{table::CopyKind::Dbase, {"Export.dbf"}},
                          {table::CopyKind::Ascii, {"Export.asc", "Export.sch"}},
                          {table::CopyKind::Paradox, {"Export.db"}}};
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.files.front());
        TempDir dir;
        copyFolder(fixture().path, dir);
        FileModel model(1);
        for (const auto& f : k.files) {
            writeFile(dir / f, "die alte Datei");
            model[0][f] = "die alte Datei";
        }
        model[0]["Kontaktei.dbf"] = readFile(dir / "Kontaktei.dbf");
        CrashRecorder rec(dir.path.string());
        {
            auto t = openIn(dir.path.string());
            table::copyTable(*t, k.kind, dir / k.files.front());
            rec.mark();
        }
        rec.stop();
        model.push_back(model[0]);
        for (const auto& f : k.files) model[1][f] = readFile(dir / f);
        const auto report =
            checkCrashStates(rec, [&](const std::string& d, int synced) { return checkWholeFiles(d, synced, model); });
        expectNoFailures(rec, report);
    }
}
