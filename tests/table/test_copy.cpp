// The three table copies of the export and the converter's append.
#include "table/copy.h"
#include "table/cp1252.h"
#include "table/error.h"

#include "table_support.h"

// pxlib's header declares C functions without extern "C".
extern "C" {
#include <paradox.h>
}

#include <algorithm>
#include <cstring>

using namespace kt_test;
using table::CopyKind;
using table::Table;
using table::TableError;

namespace {

// Three live addresses and one deleted one.
//   NAME order:  adler, Müller, Zander      ORT order: Zander (Aachen),
//   file order:  Müller, adler, Bauer(*), Zander     Müller (Köln), adler (Zwickau)
class CopyTest : public ::testing::Test {
protected:
    // Builds the fixture's address table in the temporary directory with four records, deletes the
    // third, and makes ORT the active order, so every copy below must skip Bauer and list the rest
    // as Aachen, Köln, Zwickau.
    void SetUp() override
    {
        src = makeTable(dir / "Kontaktei.dbf", table::addressFields());
        addRecord(*src, {{"NAME", "Müller"},
                         {"VORNAME", "Jürgen"},
                         {"STRASSE", "Hauptstraße"},
                         {"NR", "12a"},
                         {"PLZ", "50667"},
                         {"ORT", "Köln"},
                         {"GEBDAT", "03.04.1961"}});
        addRecord(*src, {{"NAME", "adler"}, {"VORNAME", "Anna"}, {"ORT", "Zwickau"}});
        addRecord(*src, {{"NAME", "Bauer"}, {"ORT", "Berlin"}});
        // remove() deletes the record just added, Bauer, which stays in the file as a deleted
        // record; three of the four stored records are live.
        src->remove();
        addRecord(*src, {{"NAME", "Zander"},
                         {"VORNAME", "Zoë"},
                         {"ORT", "Aachen"},
                         {"GEBDAT", "29.02.2000"},
                         {"RES3", "ganz hinten"}});
        // The copies follow the table's active order, so switching to the ORT index here is what
        // makes inOrtOrder() the expected order.
        src->setIndexName("Ort.ndx");
    }

    // Expected field texts of a record in stored order (19 fields).
    static std::vector<std::string> record(const std::string& name)
    {
        // All 19 texts start empty, so any field the branch below does not set is expected to come
        // out as an empty text.
        std::vector<std::string> r(19);
        // set finds the field's position in kLayout by name and stores the literal after passing
        // it through cp(); a name missing from the layout leaves the vector unchanged.
        auto set = [&r](const char* field, const char* utf8) {
            for (size_t i = 0; i < 19; ++i)
                if (table::catalogue::kLayout[i].name == field) r[i] = cp(utf8);
        };
        // Any name other than "Müller" and "adler" yields Zander's record.
        if (name == "Müller") {
            set("NAME", "Müller");
            set("VORNAME", "Jürgen");
            set("STRASSE", "Hauptstraße");
            set("NR", "12a");
            set("PLZ", "50667");
            set("ORT", "Köln");
            set("GEBDAT", "03.04.1961");
        } else if (name == "adler") {
            set("NAME", "adler");
            set("VORNAME", "Anna");
            set("ORT", "Zwickau");
        } else {
            set("NAME", "Zander");
            set("VORNAME", "Zoë");
            set("ORT", "Aachen");
            set("GEBDAT", "29.02.2000");
            set("RES3", "ganz hinten");
        }
        return r;
    }
    static std::string joined(const std::vector<std::string>& r)
    {
        std::string s;
        // The separator goes only between texts, so {"a", "", "b"} joins to "a||b" and empty
        // fields keep their place.
        for (size_t i = 0; i < r.size(); ++i) s += (i ? "|" : "") + r[i];
        return s;
    }
    // The live records in ORT order, as '|'-joined texts.
    static std::vector<std::string> inOrtOrder()
    {
        // Aachen sorts before Köln and Köln before Zwickau, which gives Zander, Müller, adler.
        return {joined(record("Zander")), joined(record("Müller")), joined(record("adler"))};
    }

    TempDir dir;
    std::unique_ptr<Table> src;
};

// ---- reading a Paradox table back through pxlib --------------------------------

struct ParadoxTable {
    std::vector<pxfield_t> fields; // copies; names owned by pxlib until close
    // The names are copied into strings because the px_fname pointers held in fields are no longer
    // usable once the document is closed.
    std::vector<std::string> names;
    std::vector<std::vector<std::string>> records; // texts, dates dd.MM.yyyy
    // The first 0x80 raw bytes of the file, so tests can check header bytes that pxlib does not
    // report.
    std::string header;
};

// Opens the file with pxlib, copies the field descriptors, then reads each record into a buffer of
// the record size and walks it field by field by px_flen. Alpha fields become their text, date
// fields become dd.MM.yyyy, and every other type, like any field without a value, gives an empty
// text.
ParadoxTable readParadox(const std::string& path)
{
    ParadoxTable out;
    out.header = readFile(path).substr(0, 0x80);
    pxdoc_t* px = PX_new();
    // EXPECT rather than ASSERT because ASSERT macros only work in functions returning void; a
    // failed open is recorded and the reading carries on.
    EXPECT_EQ(PX_open_file(px, path.c_str()), 0) << path;
    const int n = PX_get_num_fields(px);
    pxfield_t* pf = PX_get_fields(px);
    for (int i = 0; i < n; ++i) {
        out.fields.push_back(pf[i]);
        out.names.emplace_back(pf[i].px_fname);
    }
    std::vector<char> buf(static_cast<size_t>(PX_get_recordsize(px)));
    for (int r = 0; r < PX_get_num_records(px); ++r) {
        EXPECT_NE(PX_get_record(px, r, buf.data()), nullptr);
        std::vector<std::string> rec;
        char* at = buf.data();
        for (int i = 0; i < n; ++i) {
            std::string text;
            // A text counts only if pxlib returns a positive result and a buffer; that buffer is
            // allocated by pxlib and is released through the document's own free function.
            if (pf[i].px_ftype == pxfAlpha) {
                char* v = nullptr;
                if (PX_get_data_alpha(px, at, pf[i].px_flen, &v) > 0 && v) {
                    text = v;
                    px->free(px, v);
                }
            } else if (pf[i].px_ftype == pxfDate) {
                // PX_get_data_long looks at 8 bytes on 64-bit for "no value":
                // test the field's own 4 bytes.
                bool empty = std::all_of(at, at + 4, [](char c) { return c == 0; });
                // days stays 0 and the text stays empty when the 4 bytes are all zero or pxlib
                // reports no value.
                long days = 0;
                if (!empty && PX_get_data_long(px, at, 4, &days) > 0) {
                    int y, m, d;
                    // The stored day count is shifted by a fixed offset into the serial day number
                    // that PX_SdnToGregorian takes.
                    PX_SdnToGregorian(days + 1721425, &y, &m, &d);
                    char b[16];
                    // Day first: d=3, m=4, y=1961 gives "03.04.1961", the same form the source
                    // table uses.
                    std::snprintf(b, sizeof b, "%02d.%02d.%04d", d, m, y);
                    text = b;
                }
            }
            rec.push_back(text);
            // The offset moves by the field's length from pxlib, while the date branch above reads
            // only 4 bytes of the field.
            at += pf[i].px_flen;
        }
        out.records.push_back(rec);
    }
    // PX_close must come before PX_delete; after it the px_fname pointers in out.fields are no
    // longer usable.
    PX_close(px);
    PX_delete(px);
    return out;
}

TEST_F(CopyTest, DbaseCopyHasEveryFieldAndTheRecordsInTheActiveOrder)
{
    // The record number is remembered to show the copy puts the cursor back where it found it.
    const long startRecNo = src->recNo();
    // The count returned is the number of records written: the three live ones, with the deleted
    // Bauer left out.
    ASSERT_EQ(table::copyTable(*src, CopyKind::Dbase, dir / "export.dbf"), 3);
    EXPECT_EQ(src->recNo(), startRecNo);

    // No index files come with it.
    const auto files = dir.snapshot();
    // The directory holds only the files already there plus export.dbf; any index file written for
    // the export would raise the count.
    EXPECT_EQ(files.size(), 1u + 11u + 1u);
    // The first header byte of the dBase file is its version byte.
    EXPECT_EQ(static_cast<unsigned char>(files.at("export.dbf")[0]), 0x03);

    Table copy;
    copy.setTableName(dir / "export.dbf");
    copy.open();
    // The copy must have the source's layout field by field: name, type, width and decimals.
    ASSERT_EQ(copy.fields().size(), src->fields().size());
    for (size_t i = 0; i < copy.fields().size(); ++i) {
        EXPECT_EQ(copy.fields()[i].name, src->fields()[i].name);
        EXPECT_EQ(copy.fields()[i].type, src->fields()[i].type);
        EXPECT_EQ(copy.fields()[i].width, src->fields()[i].width);
        EXPECT_EQ(copy.fields()[i].decimals, src->fields()[i].decimals);
    }
    // Opened without an index, the copy lists its records in stored order, so this checks they
    // were written in the source's ORT order.
    EXPECT_EQ(rowsOf(copy), inOrtOrder());
    EXPECT_TRUE(copy.verify().empty());

    // An empty result means dbfread is not installed and the check by a second reader is skipped.
    const std::string py = dbfreadPython();
    if (py.empty()) GTEST_SKIP() << "python3-dbfread is not installed";
    EXPECT_EQ(dbfreadRows(py, dir / "export.dbf"), inOrtOrder());
    EXPECT_TRUE(dbfreadRows(py, dir / "export.dbf", true).empty());
}

TEST_F(CopyTest, ParadoxCopyReadsBackThroughPxlib)
{
    ASSERT_EQ(table::copyTable(*src, CopyKind::Paradox, dir / "export.db"), 3);
    ParadoxTable px = readParadox(dir / "export.db");

    // Code page 1252 in the header.
    EXPECT_EQ(static_cast<unsigned char>(px.header[0x6A]), 0xE4);
    EXPECT_EQ(static_cast<unsigned char>(px.header[0x6B]), 0x04);

    ASSERT_EQ(px.fields.size(), 19u);
    for (size_t i = 0; i < 19; ++i) {
        const auto& f = table::catalogue::kLayout[i];
        EXPECT_EQ(px.names[i], f.name);
        // Date fields must become Paradox dates and their width is not compared; every other field
        // of this layout must be alpha at the dBase width.
        if (f.type == 'D') {
            EXPECT_EQ(px.fields[i].px_ftype, pxfDate);
        } else {
            EXPECT_EQ(px.fields[i].px_ftype, pxfAlpha);
            EXPECT_EQ(px.fields[i].px_flen, f.width);
        }
    }
    std::vector<std::string> rows;
    for (const auto& r : px.records) rows.push_back(joined(r));
    // The records read back must match the dBase expectation: Bauer missing and ORT order kept.
    EXPECT_EQ(rows, inOrtOrder());
}

TEST_F(CopyTest, ParadoxCopySpanningManyDataBlocksReadsBack)
{
    // About 13 records of this layout fit into one data block.
    src->setIndexName("");
    // Adding 100 records to the three live ones gives 103; at about 13 per block that fills
    // several data blocks, so block chaining is tested.
    for (int i = 0; i < 100; ++i)
        addRecord(*src, {{"NAME", "Name" + std::to_string(1000 + i)},
                         {"ORT", "Ort"},
                         {"GEBDAT", "01.01." + std::to_string(1900 + i)}});
    ASSERT_EQ(table::copyTable(*src, CopyKind::Paradox, dir / "viele.db"), 103);
    ParadoxTable px = readParadox(dir / "viele.db");
    std::vector<std::string> rows;
    for (const auto& r : px.records) rows.push_back(joined(r));
    // Both sides are compared in the source's stored order, so a record lost or repeated at a
    // block boundary would show.
    EXPECT_EQ(rows, rowsOf(*src));
}

TEST_F(CopyTest, ParadoxTextsFillingTheirFieldSurvive)
{
    // A text at the full width of its field, with umlauts: cut to the field
    // width in the target code page, it must arrive whole and not as no value.
    src->setIndexName("Name.ndx");
    // "\xFC" is a single byte, so the text is exactly 100 bytes long and already in the table's
    // code page.
    const std::string full = std::string(99, 'x') + "\xFC"; // 100 bytes, ends with ü
    src->first();
    src->edit();
    src->setText(src->fieldIndex("STRASSE"), full);
    src->post();
    // The result is not checked here; the read-back below asserts three records.
    table::copyTable(*src, CopyKind::Paradox, dir / "voll.db");
    ParadoxTable px = readParadox(dir / "voll.db");
    ASSERT_EQ(px.records.size(), 3u);
    // The bytes must come back unchanged, last one included, and not as an empty text.
    EXPECT_EQ(px.records[0][2], full);
}

TEST_F(CopyTest, AsciiCopyIsFixedWidthWithSchema)
{
    ASSERT_EQ(table::copyTable(*src, CopyKind::Ascii, dir / "export.asc"), 3);

    // Every field at its full width; the date as dd.MM.yyyy in 10 columns.
    auto line = [](const std::vector<std::string>& r) {
        std::string s;
        for (size_t i = 0; i < 19; ++i) {
            // Date fields take 10 columns for dd.MM.yyyy; every other field takes its layout
            // width.
            size_t w = table::catalogue::kLayout[i].type == 'D' ? 10 : table::catalogue::kLayout[i].width;
            // Each text is padded on the right with spaces to its field's width, and each line
            // ends in CRLF.
            s += r[i] + std::string(w - r[i].size(), ' ');
        }
        return s + "\r\n";
    };
    // The ASCII file holds only the live records, in ORT order, with nothing before or after them.
    EXPECT_EQ(readFile(dir / "export.asc"), line(record("Zander")) + line(record("Müller")) + line(record("adler")));

    // The schema is written beside the data file under the same base name with .sch, and its
    // section is named after that base name.
    const std::string schema = readFile(dir / "export.sch");
    // Everything before the first field line must be exactly these three header lines.
    EXPECT_EQ(schema.substr(0, schema.find("Field1 ")), "[export]\r\nFILETYPE = FIXED\r\nCHARSET = ANSIINTL\r\n");
    // Each field line reads name, type, width, decimals, offset: NAME starts at 0 and VORNAME at
    // 100. RES3 starts at 1144 and is 50 wide, so a line is 1194 characters plus CRLF.
    EXPECT_NE(schema.find("Field1 = NAME,CHAR,100,00,0\r\n"), std::string::npos);
    EXPECT_NE(schema.find("Field2 = VORNAME,CHAR,100,00,100\r\n"), std::string::npos);
    EXPECT_NE(schema.find("Field16 = GEBDAT,DATE,10,00,1034\r\n"), std::string::npos);
    EXPECT_NE(schema.find("Field19 = RES3,CHAR,50,00,1144\r\n"), std::string::npos);
    // Three header lines plus one line per field give 22 line ends, so the schema holds nothing
    // more.
    EXPECT_EQ(std::count(schema.begin(), schema.end(), '\n'), 3 + 19);
}

TEST_F(CopyTest, EmptyTableGivesEveryFieldAndNoRecord)
{
    // A directory of its own, so this empty table's files sit apart from the fixture's table.
    TempDir empty;
    auto t = makeTable(empty / "Kontaktei.dbf", table::addressFields());
    for (CopyKind kind : {CopyKind::Dbase, CopyKind::Paradox, CopyKind::Ascii}) {
        SCOPED_TRACE(static_cast<int>(kind));
        // The target name is chosen by kind: .dbf for dBase, .db for Paradox, .asc for ASCII.
        const std::string target = empty / (kind == CopyKind::Dbase     ? "leer.dbf"
                                            : kind == CopyKind::Paradox ? "leer.db"
                                                                        : "leer.asc");
        // An empty table writes no record but must still create a target with the full layout.
        EXPECT_EQ(table::copyTable(*t, kind, target), 0);
        if (kind == CopyKind::Dbase) {
            Table copy;
            copy.setTableName(target);
            copy.open();
            EXPECT_EQ(copy.fields().size(), 19u);
            EXPECT_EQ(copy.rowCount(), 0);
        } else if (kind == CopyKind::Paradox) {
            ParadoxTable px = readParadox(target);
            EXPECT_EQ(px.fields.size(), 19u);
            EXPECT_TRUE(px.records.empty());
        } else {
            // The ASCII data file is empty, but its schema still lists all 19 fields, named after
            // leer.asc.
            EXPECT_EQ(readFile(target), "");
            const std::string schema = readFile(empty / "leer.sch");
            EXPECT_NE(schema.find("Field19 = RES3,"), std::string::npos);
        }
    }
}

TEST_F(CopyTest, PendingEditIsStoredAndTheCursorStays)
{
    // In NAME order, row 0 is adler and row 1 is Müller.
    src->setIndexName("Name.ndx");
    src->moveToRow(1); // Müller
    const long recNo = src->recNo();
    src->edit();
    // The edit is left pending, not posted, before the copy starts.
    src->setText(src->fieldIndex("ORT"), cp("Köln-Deutz"));

    // The copy stores the pending edit first, so the table is back in browse state on the same
    // record with the new text kept.
    table::copyTable(*src, CopyKind::Dbase, dir / "export.dbf");
    EXPECT_EQ(src->state(), table::State::Browse);
    EXPECT_EQ(src->recNo(), recNo);
    EXPECT_EQ(src->currentRow(), 1);
    EXPECT_EQ(src->text("ORT"), cp("Köln-Deutz"));

    Table copy;
    copy.setTableName(dir / "export.dbf");
    copy.open();
    ASSERT_EQ(copy.rowCount(), 3);
    // The copy is in NAME order too, so Müller is its row 1 and carries the edited text.
    EXPECT_EQ(copy.rowText(1, copy.fieldIndex("ORT")), cp("Köln-Deutz"));

    // An edit that changed nothing is dropped, the cursor stays all the same.
    src->moveToRow(2);
    src->edit();
    table::copyTable(*src, CopyKind::Ascii, dir / "export.asc");
    EXPECT_EQ(src->state(), table::State::Browse);
    EXPECT_EQ(src->currentRow(), 2);
}

// A control that still holds its text, as an edit box does until it is asked:
// it hands the text over when the table calls updateRecord().
struct HeldText : table::TableListener {
    // The listener registers itself on construction and unregisters in its destructor, so it must
    // not outlive the table. The field's index is resolved once, here.
    HeldText(Table& t, const char* field, std::string text)
        : table(t), field(t.fieldIndex(field)), text(std::move(text))
    {
        table.addListener(this);
    }
    ~HeldText() override { table.removeListener(this); }
    // Called by the table when it gathers pending texts from its controls; each call writes the
    // held text into the field and is counted.
    void updateRecord() override
    {
        ++calls;
        table.setText(field, text);
    }
    Table& table;
    int field;
    std::string text;
    int calls = 0;
};

// Rule 1 for every copy and the append: the text still in an edit box is
// handed over and stored first, and the copy carries it.
TEST_F(CopyTest, TextStillInAnEditBoxIsStoredAndCopied)
{
    // The same pending-text rule is checked for each kind of copy in turn, all in NAME order.
    src->setIndexName("Name.ndx");
    for (auto [kind, name] : {std::pair{CopyKind::Dbase, "k.dbf"}, std::pair{CopyKind::Paradox, "k.db"},
                              std::pair{CopyKind::Ascii, "k.asc"}}) {
        SCOPED_TRACE(name);
        // Each round goes back to Müller, and the typed text carries the target's name, so finding
        // it proves this copy, not an earlier one, took it.
        src->moveToRow(1); // Müller
        const std::string typed = std::string("Deutz-") + name;
        {
            HeldText box(*src, "ORT", typed);
            src->edit(); // typing put the table into edit state
            ASSERT_EQ(table::copyTable(*src, kind, dir / name), 3);
            // At least once, since the table may ask its controls more than once during a copy.
            EXPECT_GE(box.calls, 1);
        }
        EXPECT_EQ(src->state(), table::State::Browse);
        EXPECT_EQ(src->currentRow(), 1);
        EXPECT_EQ(src->text("ORT"), typed);
        // The text is searched for in the target's raw bytes, in whatever form the kind writes.
        EXPECT_NE(readFile(dir / name).find(typed), std::string::npos);
    }
    EXPECT_TRUE(src->verify().empty());

    // A table in the new layout with the new index files, ordered by Name_n.ndx.
    auto neu = makeTable(dir / "Adr_neu.DBF", table::addressFields(), table::catalogue::kNewIndexFiles, "Name_n.ndx");
    {
        HeldText box(*src, "VORNAME", "Jupp");
        src->edit();
        // The append must also pull the box's text into the source first: the source stays on
        // Müller, so Jupp lands in his VORNAME.
        ASSERT_EQ(table::appendTable(*neu, *src), 3);
    }
    EXPECT_EQ(src->text("VORNAME"), "Jupp");
    // In the target's NAME order Müller is again row 1.
    EXPECT_EQ(neu->rowText(1, neu->fieldIndex("VORNAME")), "Jupp");
}

TEST_F(CopyTest, OwnTableAndIndexFilesAreRefusedWithNothingWritten)
{
    // A subdirectory, a symlink inside it back to the directory itself, and a symlink to the
    // source table give other paths to the same files.
    std::filesystem::create_directory(dir.path / "sub");
    std::filesystem::create_directory_symlink(dir.path, dir.path / "sub" / "link");
    std::filesystem::create_symlink(dir / "Kontaktei.dbf", dir / "alias.dbf");
    // The snapshot is taken after the links exist, so any change from the refused copies would
    // show.
    const auto before = dir.snapshot();
    const long recNo = src->recNo();

    // Each target names the source table or one of its index files through a changed letter case,
    // "..", a linked directory or a linked file, for all three kinds.
    const std::vector<std::pair<CopyKind, std::string>> targets = {
        {CopyKind::Dbase, dir / "Kontaktei.dbf"},
        {CopyKind::Dbase, dir / "KONTAKTEI.DBF"},
        {CopyKind::Dbase, dir / "sub/../Kontaktei.dbf"},
        {CopyKind::Dbase, dir / "sub/link/kontaktei.dbf"},
        {CopyKind::Dbase, dir / "alias.dbf"},
        {CopyKind::Paradox, dir / "Name.ndx"},
        {CopyKind::Paradox, dir / "TELDIENST.NDX"},
        {CopyKind::Ascii, dir / "sub/link/ort.NDX"},
        {CopyKind::Ascii, dir / "Kontaktei.dbf"},
    };
    for (const auto& [kind, target] : targets) {
        SCOPED_TRACE(target);
        try {
            table::copyTable(*src, kind, target);
            ADD_FAILURE() << "not refused";
        } catch (const TableError& e) {
            EXPECT_EQ(e.kind(), TableError::Kind::Invalid);
            // The refusal is an Invalid error whose message mentions "Adresstabelle".
            EXPECT_NE(std::string(e.what()).find("Adresstabelle"), std::string::npos) << e.what();
        }
    }
    // Refusing must happen before anything is written: no target, no temporary file. The source
    // stays open and unmoved.
    EXPECT_EQ(dir.snapshot(), before);
    EXPECT_TRUE(src->isOpen());
    EXPECT_EQ(src->recNo(), recNo);
    EXPECT_TRUE(src->verify().empty());
}

// The files compared are the ones the table opened: a table named without
// extension and in another letter case ("kontaktei" opens Kontaktei.dbf,
// "NAME.NDX" opens Name.ndx) refuses its files under their real names, and
// under any other name of the same file.
TEST_F(CopyTest, OwnFilesAreTheFilesTheTableOpened)
{
    // A hard link is a second name for the same file, so it can only be caught by comparing the
    // files themselves, not their names.
    std::filesystem::create_hard_link(dir / "Kontaktei.dbf", dir / "hart.dbf");
    Table bare;
    // A lower-case name without an extension still opens Kontaktei.dbf.
    bare.setTableName(dir / "kontaktei");
    std::vector<std::string> upper;
    // The index file names are handed over in upper case, so the opened files differ in case from
    // the names given.
    for (const auto& f : table::catalogue::kIndexFiles) upper.push_back(table::cp1252::upper(f.file));
    bare.setIndexFiles(upper);
    bare.open();
    // openedFiles() reports the real name on disk, not the name given to the table.
    ASSERT_EQ(bare.openedFiles().front(), dir / "Kontaktei.dbf");
    const auto before = dir.snapshot();

    for (const std::string& target :
         {dir / "Kontaktei.dbf", dir / "KONTAKTEI.dbf", dir / "hart.dbf", dir / "Name.ndx", dir / "e_mail.NDX"}) {
        SCOPED_TRACE(target);
        try {
            table::copyTable(bare, CopyKind::Dbase, target);
            ADD_FAILURE() << "not refused";
        } catch (const TableError& e) {
            EXPECT_EQ(e.kind(), TableError::Kind::Invalid);
            EXPECT_NE(std::string(e.what()).find("Adresstabelle"), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(dir.snapshot(), before);
    EXPECT_TRUE(bare.verify().empty());
    EXPECT_EQ(bare.recordCount(), 3);

    // Appending a table to itself through a second cursor on its files.
    EXPECT_THROW(table::appendTable(*src, bare), TableError);
    EXPECT_EQ(dir.snapshot(), before);
}

TEST_F(CopyTest, ExistingTargetIsReplacedUnderItsOwnName)
{
    // Targets already exist under another letter case of the same names.
    writeFile(dir / "EXPORT.DBF", "alter Inhalt");
    writeFile(dir / "Export.asc", "alter Inhalt");
    table::copyTable(*src, CopyKind::Dbase, dir / "export.dbf");
    table::copyTable(*src, CopyKind::Ascii, dir / "export.asc");
    const auto files = dir.snapshot();
    // No second file is created under the lower-case name; the old file is overwritten in place.
    EXPECT_EQ(files.count("export.dbf"), 0u);
    EXPECT_EQ(files.count("export.asc"), 0u);
    EXPECT_EQ(files.at("EXPORT.DBF")[0], '\x03');
    // Three records of 1194 characters plus CRLF each.
    EXPECT_EQ(files.at("Export.asc").size(), 3u * (1194u + 2u));
    // The schema takes its base name from the existing target, "Export", not from the name passed
    // in.
    EXPECT_TRUE(files.count("Export.sch"));
}

TEST(CopyTypes, NumberLogicalAndDateFieldsKeepTheirKind)
{
    TempDir dir;
    // Each raw record starts with a space as its delete flag, then NAME (6), BETRAG (8), AKTIV (1)
    // and DATUM (8) as stored dBase texts: 1+6+8+1+8 = 24 bytes. Berta's record leaves every field
    // after NAME blank.
    writeFile(dir / "typen.dbf",
              rawTable({{"NAME", 'C', 6, 0}, {"BETRAG", 'N', 8, 2}, {"AKTIV", 'L', 1, 0}, {"DATUM", 'D', 8, 0}},
                       {" Anton   -12.50T19610403", " Berta " + std::string(8 + 1 + 8, ' ')}));
    Table t;
    t.setTableName(dir / "typen.dbf");
    t.open();
    ASSERT_EQ(t.rowCount(), 2);

    ASSERT_EQ(table::copyTable(t, CopyKind::Paradox, dir / "typen.db"), 2);
    ParadoxTable px = readParadox(dir / "typen.db");
    ASSERT_EQ(px.fields.size(), 4u);
    EXPECT_EQ(px.fields[1].px_ftype, pxfNumber);
    EXPECT_EQ(px.fields[2].px_ftype, pxfLogical);
    EXPECT_EQ(px.fields[3].px_ftype, pxfDate);
    // The stored 19610403 reads back as 03.04.1961; the blank date of the second record reads back
    // as an empty text.
    EXPECT_EQ(px.records[0][3], "03.04.1961");
    EXPECT_EQ(px.records[1][3], "");
    {
        // Number and logical values, and "no value" for the empty ones.
        pxdoc_t* doc = PX_new();
        // The raw record is read directly: NAME takes bytes 0 to 5, the 8-byte number starts at 6
        // and the logical byte at 14.
        ASSERT_EQ(PX_open_file(doc, (dir / "typen.db").c_str()), 0);
        std::vector<char> buf(static_cast<size_t>(PX_get_recordsize(doc)));
        double amount = 0;
        char flag = 0;
        PX_get_record(doc, 0, buf.data());
        EXPECT_GT(PX_get_data_double(doc, buf.data() + 6, 8, &amount), 0);
        // The stored text "  -12.50" must arrive as the number -12.5, and "T" as the logical value
        // 1.
        EXPECT_DOUBLE_EQ(amount, -12.5);
        EXPECT_GT(PX_get_data_byte(doc, buf.data() + 14, 1, &flag), 0);
        EXPECT_EQ(flag, 1);
        PX_get_record(doc, 1, buf.data());
        // A zero result means no value: blank dBase fields become empty Paradox fields, not 0 or
        // false.
        EXPECT_EQ(PX_get_data_double(doc, buf.data() + 6, 8, &amount), 0);
        EXPECT_EQ(PX_get_data_byte(doc, buf.data() + 14, 1, &flag), 0);
        PX_close(doc);
        PX_delete(doc);
    }

    ASSERT_EQ(table::copyTable(t, CopyKind::Dbase, dir / "kopie.dbf"), 2);
    // The dBase field descriptors after the 32-byte header, 32 bytes each for 4 fields plus the
    // terminator byte, must be byte for byte the source's.
    EXPECT_EQ(readFile(dir / "kopie.dbf").substr(32, 4 * 32 + 1), readFile(dir / "typen.dbf").substr(32, 4 * 32 + 1));
    {
        Table copy;
        copy.setTableName(dir / "kopie.dbf");
        copy.open();
        EXPECT_EQ(rowsOf(copy), rowsOf(t));
    }

    ASSERT_EQ(table::copyTable(t, CopyKind::Ascii, dir / "typen.asc"), 2);
    // The number keeps its stored text and alignment, "T" stays as it is, and the date turns into
    // dd.MM.yyyy in 10 columns. A blank record is 6+8+1+10 = 25 spaces.
    EXPECT_EQ(readFile(dir / "typen.asc"), "Anton   -12.50T03.04.1961\r\n"
                                           "Berta                    \r\n");
    // Number, logical and date fields are typed FLOAT, BOOL and DATE; the offsets 0, 6, 14 and 15
    // add up the widths, with the date counted as 10.
    EXPECT_EQ(readFile(dir / "typen.sch"), "[typen]\r\nFILETYPE = FIXED\r\nCHARSET = ANSIINTL\r\n"
                                           "Field1 = NAME,CHAR,6,00,0\r\n"
                                           "Field2 = BETRAG,FLOAT,8,02,6\r\n"
                                           "Field3 = AKTIV,BOOL,1,00,14\r\n"
                                           "Field4 = DATUM,DATE,10,00,15\r\n");
}

// A record that a copy cannot store: a line break inside a text (breaks the
// fixed-width lines) and a number field that holds no number (Paradox stores
// numbers as numbers).
std::string foreignTable()
{
    // Both records are 1 + 10 + 8 bytes: the second holds CR LF inside its name and "  1x2.00" in
    // the number field.
    return rawTable({{"NAME", 'C', 10, 0}, {"BETRAG", 'N', 8, 2}}, {" Anton        12.50", " Ber\r\nta     1x2.00"});
}

TEST(CopyFailure, StopsAtTheFirstBadRecordAndKeepsTheOldTarget)
{
    TempDir dir;
    writeFile(dir / "fremd.dbf", foreignTable());
    Table t;
    t.setTableName(dir / "fremd.dbf");
    t.open();
    ASSERT_EQ(t.rowCount(), 2);
    // The line break stops the text copy, the number the Paradox copy.
    struct Case {
        CopyKind kind;
        const char* name;
        const char* field;
    };
    for (auto [kind, name, field] :
         {Case{CopyKind::Ascii, "alt.asc", "NAME"}, Case{CopyKind::Paradox, "alt.db", "BETRAG"}}) {
        SCOPED_TRACE(name);
        // An old file stands at the target, so the check below shows it survives a failed copy
        // unchanged.
        writeFile(dir / name, "gute alte Datei");
        const auto before = dir.snapshot();
        try {
            table::copyTable(t, kind, dir / name);
            ADD_FAILURE() << "not refused";
        } catch (const TableError& e) {
            EXPECT_EQ(e.kind(), TableError::Kind::Invalid);
            // The message names the field that could not be stored, after "des Feldes ".
            EXPECT_NE(std::string(e.what()).find(std::string("des Feldes ") + field), std::string::npos) << e.what();
        }
        EXPECT_EQ(dir.snapshot(), before); // nothing half-written, no temporary files
    }
}

TEST_F(CopyTest, TargetThatCannotBeCreatedIsAnErrorNamingIt)
{
    const auto before = dir.snapshot();
    for (CopyKind kind : {CopyKind::Dbase, CopyKind::Paradox, CopyKind::Ascii}) {
        // The target's directory does not exist, so the file cannot be created; the error must
        // name the path.
        const std::string target = dir / "fehlt/export.x";
        try {
            table::copyTable(*src, kind, target);
            ADD_FAILURE() << "no error";
        } catch (const TableError& e) {
            EXPECT_NE(std::string(e.what()).find("fehlt"), std::string::npos) << e.what();
        }
    }
    // A failed creation leaves no file behind and the source table unchanged.
    EXPECT_EQ(dir.snapshot(), before);
    EXPECT_TRUE(src->verify().empty());
}

// ---- append ---------------------------------------------------------------------

TEST(Append, ByPositionInTheSourceOrderWithoutDeletedRecords)
{
    TempDir dir;
    // The old layout: the first 15 fields, ordered by NAME.
    auto old = makeTable(dir / "Kontaktei.DBF", table::addressFields(15));
    addRecord(*old, {{"NAME", "Zander"}, {"VORNAME", "Zoë"}, {"TELDIENST", "0800 1"}});
    addRecord(*old, {{"NAME", "adler"}, {"ORT", "Köln"}});
    addRecord(*old, {{"NAME", "Bauer"}});
    // Bauer is deleted and must not be appended.
    old->remove();
    addRecord(*old, {{"NAME", "Müller"}, {"STRASSE", "Hauptstraße"}});

    auto neu = makeTable(dir / "Adr_neu.DBF", table::addressFields(), table::catalogue::kNewIndexFiles, "Name_n.ndx");
    // Three live records are appended and the target ends in browse state.
    EXPECT_EQ(table::appendTable(*neu, *old), 3);
    EXPECT_EQ(neu->state(), table::State::Browse);
    EXPECT_TRUE(neu->verify().empty());
    ASSERT_EQ(neu->rowCount(), 3);
    // Appended in the old table's NAME order: record numbers follow it.
    const int name = neu->fieldIndex("NAME");
    EXPECT_EQ(neu->rowText(0, name), "adler");
    // Record numbers 1, 2 and 3 follow the source's NAME order (adler, Müller, Zander), not its
    // stored order.
    EXPECT_EQ(neu->rowRecNo(0), 1);
    EXPECT_EQ(neu->rowText(1, name), cp("Müller"));
    EXPECT_EQ(neu->rowRecNo(1), 2);
    EXPECT_EQ(neu->rowText(2, name), "Zander");
    EXPECT_EQ(neu->rowRecNo(2), 3);
    EXPECT_EQ(neu->rowText(2, neu->fieldIndex("VORNAME")), cp("Zoë"));
    EXPECT_EQ(neu->rowText(2, neu->fieldIndex("TELDIENST")), "0800 1");
    EXPECT_EQ(neu->rowText(1, neu->fieldIndex("STRASSE")), cp("Hauptstraße"));
    // Fields beyond the source's 15 stay empty in the target.
    for (const char* empty : {"GEBDAT", "RES1", "RES2", "RES3"})
        EXPECT_EQ(neu->rowText(2, neu->fieldIndex(empty)), "") << empty;
}

TEST(Append, TakesFieldsByPositionNotByName)
{
    TempDir dir;
    std::vector<table::FieldDef> two(2);
    two[0].name = "X";
    two[0].width = 10;
    two[1].name = "Y";
    two[1].width = 10;
    // A table whose two fields share no name with the address layout.
    table::createTable(dir / "zwei.dbf", table::layoutFields(two), {});
    Table src;
    src.setTableName(dir / "zwei.dbf");
    src.open();
    addRecord(src, {{"X", "Erster"}, {"Y", "Zweiter"}});

    auto neu = makeTable(dir / "Adr_neu.DBF", table::addressFields(), table::catalogue::kNewIndexFiles, "Name_n.ndx");
    EXPECT_EQ(table::appendTable(*neu, src), 1);
    // Field X goes to the target's field 0 and Y to field 1, only by position; field 2 stays
    // empty.
    EXPECT_EQ(neu->rowText(0, 0), "Erster");
    EXPECT_EQ(neu->rowText(0, 1), "Zweiter");
    EXPECT_EQ(neu->rowText(0, 2), "");
}

TEST(Append, StopsAtTheFirstRecordTheTargetRefuses)
{
    TempDir dir;
    // GEBDAT as a character field, one text that is no date.
    auto layout = table::addressFields();
    // In the source GEBDAT (field 15) is a 10-character text field, so it can hold a text that is
    // no date.
    layout[15].type = 'C';
    layout[15].width = 10;
    auto src = makeTable(dir / "alt.dbf", table::layoutFields(layout));
    addRecord(*src, {{"NAME", "Anton"}, {"GEBDAT", "01.02.1970"}});
    // "gestern" cannot go into the target's date field, so the append must stop at this second
    // record.
    addRecord(*src, {{"NAME", "Berta"}, {"GEBDAT", "gestern"}});
    addRecord(*src, {{"NAME", "Carl"}});

    auto neu = makeTable(dir / "Adr_neu.DBF", table::addressFields(), table::catalogue::kNewIndexFiles, "Name_n.ndx");
    EXPECT_THROW(table::appendTable(*neu, *src), TableError);
    EXPECT_EQ(neu->state(), table::State::Browse);
    // Only Anton was stored: the refused record is not left half-written, and Carl after it is
    // never reached.
    ASSERT_EQ(neu->rowCount(), 1);
    EXPECT_EQ(neu->rowText(0, 0), "Anton");
    // The stored date reads back in the same dd.MM.yyyy form it had as text.
    EXPECT_EQ(neu->rowText(0, 15), "01.02.1970");
    EXPECT_TRUE(neu->verify().empty());
}

} // namespace
