// Files written here read by independent readers (python3-dbfread, dbf_dump,
// index_dump), the shipped empty tables, and a table written by another engine
// (Free Pascal's TDbf) opened, searched and updated here.
#include "table/error.h"
#include "table/files.h"

#include "table_support.h"

#include <algorithm>
#include <chrono>
#include <set>

using namespace kt_test;
using table::Table;

namespace {

// Keys in order, one entry per record (deleted ones included), each record
// number once.
void expectWellFormedIndex(const std::string& ndx, long records)
{
    SCOPED_TRACE(ndx);
    int status = 0;
    const auto entries = indexDump(ndx, &status);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(static_cast<long>(entries.size()), records);
    std::set<long> recnos;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i > 0) {
            EXPECT_LE(entries[i - 1].key, entries[i].key) << "entry " << i;
        }
        recnos.insert(entries[i].recno);
    }
    EXPECT_EQ(static_cast<long>(recnos.size()), records);
    if (!recnos.empty()) {
        EXPECT_EQ(*recnos.begin(), 1);
        EXPECT_EQ(*recnos.rbegin(), records);
    }
}

const char* kNames[] = {"Müller",  "adler",   "Zander", "Öztürk", "becker",
                        "Überall", "schmidt", "Äbel",   "Weiß",   "nguyen"};
const char* kTowns[] = {"Köln", "berlin", "Aachen", "München", "essen"};

TEST(Interop, TablesWrittenHereReadByIndependentReaders)
{
    const std::string py = dbfreadPython();
    if (py.empty() || !haveTool("dbf_dump") || !haveTool("index_dump"))
        GTEST_SKIP() << "python3-dbfread or libdbd-xbase-perl is not installed";

    TempDir dir;
    auto t = makeTable(dir / "Kontaktei.dbf", table::addressFields());
    // 150 records: the indexes grow past one page; a few changed, one deleted.
    const int n = 150;
    for (int i = 0; i < n; ++i) {
        std::string name = std::string(kNames[i % 10]) + std::to_string(1000 - i);
        addRecord(*t, {{"NAME", name},
                       {"VORNAME", "Vorname" + std::to_string(i)},
                       {"ORT", kTowns[i % 5]},
                       {"TEL", std::to_string(4711 + i)},
                       {"GEBDAT", i % 4 ? "" : "0" + std::to_string(1 + i % 9) + ".12.1970"}});
    }
    ASSERT_TRUE(t->locate("NAME", cp("zander")));
    t->edit();
    t->setText(t->fieldIndex("NAME"), cp("Zänder"));
    t->post();
    ASSERT_TRUE(t->locate("NAME", cp("weiß")));
    const std::string deletedName = t->text("NAME");
    t->remove();
    EXPECT_TRUE(t->verify().empty());
    const auto ours = [&] {
        t->setIndexName("");
        auto rows = rowsOf(*t);
        t->setIndexName("Name.ndx");
        return rows;
    }();
    t->close();

    // dbfread: the same live records in file order, the deleted one apart.
    EXPECT_EQ(dbfreadRows(py, dir / "Kontaktei.dbf"), ours);
    const auto deleted = dbfreadRows(py, dir / "Kontaktei.dbf", true);
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_EQ(deleted[0].substr(0, deleted[0].find('|')), deletedName);
    EXPECT_EQ(dbfreadFieldNames(py, dir / "Kontaktei.dbf"),
              "NAME,VORNAME,STRASSE,NR,PLZ,ORT,ANRED,R,TEL,LAND,ZUSATZ,FAX,HANDY,E_MAIL,"
              "TELDIENST,GEBDAT,RES1,RES2,RES3");

    // dbf_dump: one line per live record, fields joined by ':'.
    int status = 0;
    const std::string dump = run("dbf_dump " + quote(dir / "Kontaktei.dbf"), &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), n - 1);
    EXPECT_NE(dump.find(cp("Zänder")), std::string::npos);

    // index_dump: every index in key order, one key per record (the deleted
    // record keeps its keys until the pack), the keys upper-cased.
    for (const auto& f : table::catalogue::kIndexFiles) expectWellFormedIndex(dir / std::string(f.file), n);
    const auto names = indexDump(dir / "Name.ndx");
    EXPECT_EQ(names.front().key.substr(0, 8), "ADLER859");
    EXPECT_TRUE(
        std::any_of(names.begin(), names.end(), [](const IndexEntry& e) { return e.key.rfind(cp("ZÄNDER"), 0) == 0; }));
}

// ---- the shipped empty tables ------------------------------------------------------

#ifdef KT_MKTABLES
TEST(Interop, MktablesMakesBothShippedTables)
{
    TempDir dir;
    int status = 0;
    run(std::string(KT_MKTABLES) + " " + quote(dir.path.string()), &status);
    ASSERT_EQ(status, 0);

    struct Shipped {
        std::string table;
        const std::array<table::catalogue::IndexFile, 11>& indexes;
    };
    for (const Shipped& s : {Shipped{"Kontaktei.dbf", table::catalogue::kIndexFiles},
                             Shipped{"Adr_neu.DBF", table::catalogue::kNewIndexFiles}}) {
        SCOPED_TRACE(s.table);
        Table t;
        t.setTableName(dir / s.table);
        t.setIndexFiles(indexNames(s.indexes));
        t.setIndexName(std::string(s.indexes[0].file));
        t.open();
        ASSERT_EQ(t.fields().size(), 19u);
        for (size_t i = 0; i < 19; ++i) {
            EXPECT_EQ(t.fields()[i].name, table::catalogue::kLayout[i].name);
            EXPECT_EQ(t.fields()[i].type, table::catalogue::kLayout[i].type);
            EXPECT_EQ(t.fields()[i].width, table::catalogue::kLayout[i].width);
        }
        EXPECT_EQ(t.rowCount(), 0);
        EXPECT_TRUE(t.verify().empty());

        // Filled here, every index file reads back in order elsewhere.
        for (int i = 0; i < 40; ++i)
            addRecord(t, {{"NAME", kNames[i % 10]},
                          {"ORT", kTowns[i % 5]},
                          {"E_MAIL", kNames[(i * 3) % 10]},
                          {"TELDIENST", std::to_string(i * 7 % 40)}});
        t.close();
        if (haveTool("index_dump")) {
            for (const auto& f : s.indexes) {
                expectWellFormedIndex(dir / std::string(f.file), 40);
                // The key expression names the field the file is named after.
                const std::string header = readFile(dir / std::string(f.file)).substr(24, 40);
                EXPECT_EQ(header.substr(0, header.find('\0')), "UPPER(" + std::string(f.field) + ")");
            }
        }
    }
    EXPECT_EQ(dir.snapshot().size(), 2u + 22u);
}

// A program folder with the shipped tables, as if the user had stored one
// address (and, with `deleted`, stored and deleted one before it).
void makeUsedProgramFolder(const TempDir& dir, bool deleted = false)
{
    int status = 0;
    run(std::string(KT_MKTABLES) + " " + quote(dir.path.string()), &status);
    ASSERT_EQ(status, 0);
    Table t;
    t.setTableName(dir / "Kontaktei.dbf");
    t.setIndexFiles(indexNames(table::catalogue::kIndexFiles));
    t.open();
    if (deleted) {
        addRecord(t, {{"NAME", "Gelöscht"}});
        t.remove();
    }
    addRecord(t, {{"NAME", "Nutzerdaten"}});
}

TEST(Interop, MktablesIfMissingNeverTouchesAnExistingTable)
{
    TempDir dir;
    makeUsedProgramFolder(dir);
    // The user's table under another letter case, and the converter's table gone.
    std::filesystem::rename(dir.path / "Kontaktei.dbf", dir.path / "KONTAKTEI.DBF");
    std::filesystem::remove(dir.path / "Adr_neu.DBF");
    const auto before = dir.snapshot();

    int status = 0;
    run(std::string(KT_MKTABLES) + " --if-missing " + quote(dir.path.string()), &status);
    ASSERT_EQ(status, 0);
    auto after = dir.snapshot();
    EXPECT_TRUE(after.count("Adr_neu.DBF"));
    after.erase("Adr_neu.DBF");
    for (const auto& f : table::catalogue::kNewIndexFiles) after.erase(std::string(f.file));
    auto kept = before;
    for (const auto& f : table::catalogue::kNewIndexFiles) kept.erase(std::string(f.file));
    EXPECT_EQ(after, kept); // the user's table and its indexes byte for byte
}
#endif

// Each file of a folder with its contents and its modification time, so that a
// check can show that it neither wrote nor touched anything there.
std::map<std::string, std::pair<std::string, fs::file_time_type>> untouched(const fs::path& folder)
{
    std::map<std::string, std::pair<std::string, fs::file_time_type>> files;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.is_regular_file())
            files[e.path().filename().string()] = {readFile(e.path().string()), e.last_write_time()};
    return files;
}

// Opens, verifies and index-dumps the two shipped tables of `folder`. The
// folder is the program folder, where the user's own table lives once the
// program has run there: every table is opened from a copy, never in place.
void checkShippedTables(const std::string& folder)
{
    for (const auto& [tableFile, indexes] :
         {std::pair{table::catalogue::kTableFile, &table::catalogue::kIndexFiles},
          std::pair{table::catalogue::kNewTableFile, &table::catalogue::kNewIndexFiles}}) {
        SCOPED_TRACE(std::string(tableFile));
        TempDir copy;
        std::vector<std::string> names{std::string(tableFile)};
        for (const auto& f : *indexes) names.emplace_back(f.file);
        for (const auto& name : names)
            ASSERT_TRUE(fs::copy_file(table::files::resolve(folder + "/" + name), copy / name)) << name;
        Table t;
        t.setTableName(copy / std::string(tableFile));
        t.setIndexFiles(indexNames(*indexes));
        ASSERT_NO_THROW(t.open());
        EXPECT_TRUE(t.verify().empty());
        if (!haveTool("index_dump")) continue;
        for (const auto& f : *indexes) {
            int status = 0;
            indexDump(copy / std::string(f.file), &status);
            EXPECT_EQ(status, 0) << f.file;
        }
    }
}

#ifdef KT_PROGRAM_DIR
TEST(Interop, ProgramFolderHoldsTheShippedTables)
{
    const auto before = untouched(KT_PROGRAM_DIR);
    checkShippedTables(KT_PROGRAM_DIR);
    EXPECT_EQ(untouched(KT_PROGRAM_DIR), before);
}
#endif

#ifdef KT_MKTABLES
// The check of the program folder leaves a user's table there as it was, also
// one that another program wrote last (header bytes 20-27 left zero, which an
// open for writing fills in).
TEST(Interop, ProgramFolderCheckLeavesTheUsersTableAlone)
{
    TempDir folder;
    makeUsedProgramFolder(folder, true);
    std::string bytes = readFile(folder / "Kontaktei.dbf");
    std::fill(bytes.begin() + 20, bytes.begin() + 28, '\0');
    writeFile(folder / "Kontaktei.dbf", bytes);
    // Old enough that a rewrite shows in the time even on a coarse clock.
    const auto old = fs::last_write_time(folder / "Kontaktei.dbf") - std::chrono::hours(1);
    fs::last_write_time(folder / "Kontaktei.dbf", old);

    const auto before = untouched(folder.path);
    checkShippedTables(folder.path.string());
    EXPECT_EQ(untouched(folder.path), before);
}
#endif

// ---- a table written by Free Pascal's TDbf ---------------------------------------------

class TdbfFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!haveTool("fpc")) GTEST_SKIP() << "fpc is not installed";
        const std::string src = std::string(KT_TEST_DATA) + "/tdbf_fixture.pas";
        int status = 0;
        std::string log = run("fpc -v0 -FE" + quote(build.path.string()) + " " + quote(src) + " 2>&1", &status);
        ASSERT_EQ(status, 0) << log;
        program = build / "tdbf_fixture";
        run(quote(program) + " " + quote(data.path.string()), &status);
        ASSERT_EQ(status, 0);
    }
    // NAME of the live records in the order of an index (tdbf_name.ndx
    // unless given), as TDbf reads it.
    std::vector<std::string> tdbfNameOrder(const std::string& table = "", const std::string& index = "")
    {
        int status = 0;
        std::string args = table.empty() ? "" : " " + quote(table) + " " + quote(index);
        std::string out = run(quote(program) + " " + quote(data.path.string()) + " dump" + args, &status);
        EXPECT_EQ(status, 0);
        std::vector<std::string> names;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);) names.push_back(line);
        return names;
    }
    std::vector<std::string> ourNameOrder(const Table& t)
    {
        std::vector<std::string> names;
        for (long r = 0; r < t.rowCount(); ++r) names.push_back(t.rowText(r, t.fieldIndex("NAME")));
        return names;
    }

    TempDir build, data;
    std::string program;
};

TEST_F(TdbfFixture, OpenedSearchedAndUpdatedHereAndReadBackElsewhere)
{
    Table t;
    // Names in another letter case than on disk.
    t.setTableName(data / "TDBF.DBF");
    t.setIndexFiles({"TDBF_NAME.NDX", "tdbf_ort.ndx"});
    t.setIndexName("tdbf_name.NDX");
    t.open();
    EXPECT_TRUE(t.verify().empty());
    EXPECT_EQ(t.recordCount(), 119);
    // The plain-field index orders by bytes: upper case before lower case.
    EXPECT_EQ(ourNameOrder(t), tdbfNameOrder());
    EXPECT_EQ(t.text("NAME"), "Fuchs009");

    // Case-insensitive prefix search in an index of plain keys.
    ASSERT_TRUE(t.locate("NAME", "ADLER01"));
    EXPECT_EQ(t.text("NAME"), "adler016");
    EXPECT_FALSE(t.locate("NAME", "xyz"));
    EXPECT_EQ(t.text("NAME"), "adler016");
    const int gebdat = t.fieldIndex("GEBDAT");
    ASSERT_TRUE(t.locate("NAME", "schmidt03"));
    EXPECT_EQ(t.text("NAME"), "Schmidt030");
    EXPECT_EQ(t.text(gebdat), "03.07.1980");

    // Update, insert, delete.
    t.edit();
    t.setText(t.fieldIndex("NAME"), "Aaron");
    t.setText(t.fieldIndex("ORT"), cp("Köln"));
    t.post();
    addRecord(t, {{"NAME", "Müller"}, {"ORT", "Zwickau"}, {"GEBDAT", "24.12.1999"}});
    ASSERT_TRUE(t.locate("NAME", "zander05"));
    t.remove();
    EXPECT_TRUE(t.verify().empty());
    const auto ours = ourNameOrder(t);
    EXPECT_EQ(ours.front(), "Aaron");
    t.close();

    // TDbf itself reads our index in the same order.
    EXPECT_EQ(tdbfNameOrder(), ours);
    // 119 live + 1 deleted by TDbf, + 1 inserted here; one more deleted here.
    if (haveTool("index_dump")) {
        expectWellFormedIndex(data / "tdbf_name.ndx", 121);
        expectWellFormedIndex(data / "tdbf_ort.ndx", 121);
        EXPECT_EQ(indexDump(data / "tdbf_name.ndx").front().key.substr(0, 5), "Aaron");
    }
    const std::string py = dbfreadPython();
    if (!py.empty()) {
        const auto rows = dbfreadRows(py, data / "tdbf.dbf");
        EXPECT_EQ(rows.size(), 119u);
        EXPECT_NE(std::find(rows.begin(), rows.end(), cp("Müller||Zwickau|24.12.1999")), rows.end());
        EXPECT_NE(std::find(rows.begin(), rows.end(), cp("Aaron|Vorname30|Köln|03.07.1980")), rows.end());
        EXPECT_EQ(dbfreadRows(py, data / "tdbf.dbf", true).size(), 2u);
    }
}

// TDbf's UPPER() folds Windows-1252 ("MÜLLER"); its plain index keeps the
// bytes. Both stay in TDbf's order through a store and an insert here, and
// "mü", "Mü" and "MÜ" find the first Müller in either.
TEST_F(TdbfFixture, UmlautsInAnUpperAndAPlainIndex)
{
    int status = 0;
    run(quote(program) + " " + quote(data.path.string()) + " umlaut", &status);
    ASSERT_EQ(status, 0);
    Table t;
    t.setTableName(data / "tdbf_u.dbf");
    t.setIndexFiles({"tdbf_u_upper.ndx", "tdbf_u_plain.ndx"});
    struct Order {
        const char* index;
        const char* firstMueller;
    };
    for (const Order& o : {Order{"tdbf_u_upper.ndx", "Müller00"}, Order{"tdbf_u_plain.ndx", "MÜLLER01"}}) {
        SCOPED_TRACE(o.index);
        t.setIndexName(o.index);
        if (!t.isOpen()) t.open();
        EXPECT_EQ(ourNameOrder(t), tdbfNameOrder("tdbf_u.dbf", o.index));
        for (const char* prefix : {"mü", "Mü", "MÜ"}) {
            t.first();
            ASSERT_TRUE(t.locate("NAME", cp(prefix))) << prefix;
            EXPECT_EQ(t.text("NAME"), cp(o.firstMueller)) << prefix;
        }
    }
    EXPECT_TRUE(t.verify().empty());

    ASSERT_TRUE(t.locate("NAME", cp("müller00")));
    t.edit();
    t.setText(t.fieldIndex("NAME"), cp("Mühlberg"));
    t.post();
    addRecord(t, {{"NAME", "Jörgensen"}});
    for (const char* prefix : {"jä", "JÄGER1", "jö", "mühl"}) EXPECT_TRUE(t.locate("NAME", cp(prefix))) << prefix;
    EXPECT_TRUE(t.verify().empty());
    t.setIndexName("tdbf_u_upper.ndx");
    const auto upper = ourNameOrder(t);
    t.close();
    EXPECT_EQ(tdbfNameOrder("tdbf_u.dbf", "tdbf_u_upper.ndx"), upper);
    EXPECT_EQ(tdbfNameOrder("tdbf_u.dbf", "tdbf_u_plain.ndx"), [&] {
        Table p;
        p.setTableName(data / "tdbf_u.dbf");
        p.setIndexFiles({"tdbf_u_upper.ndx", "tdbf_u_plain.ndx"});
        p.setIndexName("tdbf_u_plain.ndx");
        p.open();
        return ourNameOrder(p);
    }());
}

} // namespace
