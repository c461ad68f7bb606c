// The table file on its own: what DbfWriter writes byte by byte, the versions
// and field types read, damaged files refused with the file named, the field
// text rules, file names without regard to case, and the pack messages.
#include "table/coding.h"
#include "table/copy.h"
#include "table/dbf.h"
#include "table/error.h"
#include "table/files.h"
#include "table/pack.h"

#include "table_support.h"

#include <fcntl.h>
#include <sys/stat.h>

using namespace kt_test;
using table::FieldDef;
using table::Table;
using table::TableError;

namespace {

// Five fields, one of each type the writer accepts here. A record is 1 flag byte plus the widths
// 10 + 8 + 8 + 1 + 10, so 38 bytes.
std::vector<FieldDef> smallLayout()
{
    return {{"NAME", 'C', 10, 0, 0},
            {"GEBDAT", 'D', 8, 0, 0},
            {"BETRAG", 'N', 8, 2, 0},
            {"AKTIV", 'L', 1, 0, 0},
            {"WERT", 'F', 10, 3, 0}};
}

// A small table of two records, written by DbfWriter.
std::string writeSmall(const TempDir& dir, const std::string& name = "t.dbf")
{
    // The writer is handed the file's path and the layout. The tests further down show that
    // nothing is on disk until finish() runs.
    table::DbfWriter w(dir / name, smallLayout());
    w.append({cp("Müller"), "24.12.1970", "12.5", "T", "-3.25"});
    w.append({"adler", "", "", "", ""}, true);
    // finish() is the step that creates the file. Once it returns, no temporary file is left
    // behind.
    w.finish();
    return dir / name;
}

// The table is opened with only a name set. Tests that expect a refusal rely on open() throwing
// the TableError here.
std::unique_ptr<Table> openPlain(const std::string& path)
{
    auto t = std::make_unique<Table>();
    t->setTableName(path);
    t->open();
    return t;
}

} // namespace

TEST(DbfWriter, WritesDbaseThreeWithExactCountAndOneEndMarker)
{
    TempDir dir;
    const std::string path = writeSmall(dir);
    const std::string b = readFile(path);
    const auto* u = reinterpret_cast<const unsigned char*>(b.data());
    // The header is 32 bytes, plus 32 for each of the five field descriptors, plus 1 terminator
    // byte: 193 in all. A record is 1 flag byte plus 37 bytes of fields: 38 in all.
    const int hlen = 32 * 5 + 33, rlen = 1 + 10 + 8 + 8 + 1 + 10;
    EXPECT_EQ(u[0], 0x03);
    // The stored count is 2 because it includes the deleted record.
    EXPECT_EQ(table::coding::load32(u + 4), 2u);
    EXPECT_EQ(table::coding::load16(u + 8), hlen);
    EXPECT_EQ(table::coding::load16(u + 10), rlen);
    EXPECT_EQ(u[14], 0);
    EXPECT_EQ(u[29], 0x57);
    // The last header byte, at offset 192, is the descriptor terminator.
    EXPECT_EQ(u[hlen - 1], 0x0D);
    // The file size is 193 + 2 × 38 + 1 = 270. The single trailing byte is the end marker checked
    // on the next line.
    ASSERT_EQ(b.size(), static_cast<size_t>(hlen + 2 * rlen + 1));
    EXPECT_EQ(u[b.size() - 1], 0x1A);
    // The first byte is a blank, so the record is live. The name is padded to 10. The date is
    // stored as 19701224. 12.5 is right-aligned to 8 with two decimals. -3.25 is right-aligned to
    // 10 with three decimals.
    EXPECT_EQ(b.substr(hlen, rlen), cp(" Müller    19701224   12.50T    -3.250"));
    EXPECT_EQ(b[hlen + rlen], '*');
    // The temporary path kept beside the table must be gone once finish() has run.
    EXPECT_FALSE(std::filesystem::exists(table::files::tableTempPath(path)));
}

TEST(DbfWriter, RefusesABadDateAndWritesNothingOfThatRecord)
{
    TempDir dir;
    table::DbfWriter w(dir / "t.dbf", smallLayout());
    // This record is valid and becomes the only one counted.
    w.append({"a", "01.01.2000"});
    try {
        // February has no 31st, so this date is refused.
        w.append({"b", "31.02.2000"});
        FAIL() << "bad date accepted";
    } catch (const TableError& e) {
        EXPECT_EQ(e.kind(), TableError::Kind::Invalid);
    }
    // The refused record is not counted, and it leaves no partial bytes for finish() to write.
    EXPECT_EQ(w.count(), 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "t.dbf")) << "the file appears only in finish()";
    w.finish();
    // The finished file holds exactly the one good record.
    EXPECT_EQ(openPlain(dir / "t.dbf")->recordCount(), 1);
}

TEST(DbfWriter, LayoutRefusesWhatDbaseThreeCannotHold)
{
    // Each of these layouts is refused: no fields, an empty name, a 12-character name, width 0, a
    // text field of width 255, type M, and two names that are equal once uppercased.
    const std::vector<std::vector<FieldDef>> bad = {
        {},
        {{"", 'C', 5, 0, 0}},
        {{"ELFZEICHENXX", 'C', 5, 0, 0}},
        {{"A", 'C', 0, 0, 0}},
        {{"A", 'C', 255, 0, 0}},
        {{"A", 'M', 10, 0, 0}},
        {{"A", 'C', 5, 0, 0}, {"a", 'C', 5, 0, 0}},
    };
    for (const auto& fields : bad) EXPECT_THROW(table::layoutFields(fields), TableError);
    // layoutFields uppercases names and forces a date field to width 8, whatever width was asked.
    // The second field's offset is 6: 1 flag byte plus NAME's width of 5.
    auto ok = table::layoutFields({{"name", 'C', 5, 0, 0}, {"d", 'D', 3, 0, 0}});
    EXPECT_EQ(ok[0].name, "NAME");
    EXPECT_EQ(ok[1].width, 8);
    EXPECT_EQ(ok[1].offset, 6);
}

TEST(DbfRead, FieldTypesAreReadAsTexts)
{
    TempDir dir;
    auto t = openPlain(writeSmall(dir));
    // The header says 2, but the deleted record is skipped, so only 1 is visible.
    ASSERT_EQ(t->recordCount(), 1) << "the deleted record is not listed";
    EXPECT_EQ(t->text("NAME"), cp("Müller"));
    EXPECT_EQ(t->text("GEBDAT"), "24.12.1970");
    // A numeric field reads back with all its stored decimals, not as the value 12.5.
    EXPECT_EQ(t->text("BETRAG"), "12.50");
    EXPECT_EQ(t->text("AKTIV"), "T");
    EXPECT_EQ(t->text("WERT"), "-3.250");
    EXPECT_EQ(t->fields()[2].decimals, 2);
}

// Other writers' version bytes, the FoxPro header with its 263 extra bytes,
// files without the end marker.
TEST(DbfRead, OtherVersionsAndHeaders)
{
    // Each case patches the version byte, can add FoxPro's 263 extra header bytes, and can drop
    // the end marker.
    struct Case {
        unsigned char version;
        bool foxproBacklink;
        bool endMarker;
    };
    const Case cases[] = {{0x03, false, false}, {0x83, false, true}, {0x04, false, true},
                          {0x30, true, true},   {0xF5, true, false}, {0x30, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.version));
        TempDir dir;
        std::string b = readFile(writeSmall(dir));
        // The header length is read from offset 8 before any patch is made.
        const uint16_t hlen = table::coding::load16(reinterpret_cast<unsigned char*>(b.data()) + 8);
        b[0] = static_cast<char>(c.version);
        if (c.foxproBacklink) {
            // The 263 zero bytes go in at the old header end, after the terminator. The header
            // length is then raised to match, so the records are still found.
            b.insert(hlen, std::string(263, '\0'));
            table::coding::store16(reinterpret_cast<unsigned char*>(b.data()) + 8, static_cast<uint16_t>(hlen + 263));
        }
        // This removes the trailing end marker.
        if (!c.endMarker) b.pop_back();
        writeFile(dir / "v.dbf", b);
        auto t = openPlain(dir / "v.dbf");
        EXPECT_EQ(t->text("NAME"), cp("Müller"));
        EXPECT_EQ(t->text("GEBDAT"), "24.12.1970");
        // verify() returning an empty list means it found nothing wrong.
        EXPECT_TRUE(t->verify().empty());
    }
}

// Each damaged file is refused with a corruption error that names it.
TEST(DbfRead, DamagedFilesAreRefusedNamingTheFile)
{
    using Patch = std::function<void(std::string&)>;
    // These helpers write a 16-bit or 32-bit header value at an offset, using the same coding the
    // reader uses.
    auto u16 = [](std::string& b, size_t at, uint16_t v) {
        table::coding::store16(reinterpret_cast<unsigned char*>(b.data()) + at, v);
    };
    auto u32 = [](std::string& b, size_t at, uint32_t v) {
        table::coding::store32(reinterpret_cast<unsigned char*>(b.data()) + at, v);
    };
    // The header is 193 bytes for the five fields. Descriptor k starts at 32 × k, and its byte 16
    // is the width: 48 is NAME's width and 80 is GEBDAT's. Cutting 6 bytes removes the end marker
    // and 5 bytes of the last record. A count of 1 leaves one more whole record than the header
    // counts.
    const size_t hlen = 32 * 5 + 33;
    const std::vector<std::pair<std::string, Patch>> cases = {
        {"empty file", [](std::string& b) { b.clear(); }},
        {"shorter than the header", [](std::string& b) { b.resize(20); }},
        {"unknown version", [](std::string& b) { b[0] = 0x02; }},
        {"header length beyond the file", [&](std::string& b) { u16(b, 8, 0xFFF0); }},
        {"header length too small", [&](std::string& b) { u16(b, 8, 40); }},
        {"record length does not fit the fields", [&](std::string& b) { u16(b, 10, 39); }},
        {"no terminator", [&](std::string& b) { b[hlen - 1] = 'X'; }},
        {"field of width 0", [&](std::string& b) { b[32 + 16] = 0; }},
        {"date field not 8 wide", [&](std::string& b) { b[64 + 16] = 9; }},
        {"field without name", [&](std::string& b) { b[32] = 0; }},
        {"last record cut short", [](std::string& b) { b.resize(b.size() - 6); }},
        {"count beyond the records", [&](std::string& b) { u32(b, 4, 3); }},
        {"huge count", [&](std::string& b) { u32(b, 4, 0xFFFFFFFF); }},
        {"one record more than counted, no change under way", [&](std::string& b) { u32(b, 4, 1); }},
    };
    // Each case starts from a freshly written file, so the patches never stack.
    for (const auto& [what, patch] : cases) {
        SCOPED_TRACE(what);
        TempDir dir;
        std::string b = readFile(writeSmall(dir));
        patch(b);
        const std::string path = dir / "bad.dbf";
        writeFile(path, b);
        try {
            openPlain(path);
            ADD_FAILURE() << "opened";
        } catch (const TableError& e) {
            EXPECT_EQ(e.kind(), TableError::Kind::Corrupt) << e.what();
            // The error carries the exact path, and its message names it too.
            EXPECT_EQ(e.path(), path);
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        }
    }
}

// Bytes after the records fewer than a record (the end marker twice, say,
// as some writers leave it) do not keep the table from opening: they are
// read past and left alone.
TEST(DbfRead, BytesAfterTheRecordsShorterThanARecordAreReadPast)
{
    // Each tail is shorter than a 38-byte record, so it cannot be taken for an extra record.
    const std::vector<std::pair<std::string, std::function<void(std::string&)>>> cases = {
        {"end marker twice", [](std::string& b) { b += "\x1a"; }},
        {"bytes after the end marker", [](std::string& b) { b += "xyz"; }},
        {"other byte in place of the end marker", [](std::string& b) { b.back() = 'A'; }},
    };
    for (const auto& [what, patch] : cases) {
        SCOPED_TRACE(what);
        TempDir dir;
        std::string b = readFile(writeSmall(dir));
        patch(b);
        const std::string path = dir / "tail.dbf";
        writeFile(path, b);
        auto t = openPlain(path);
        // The tail neither adds a record nor hides one.
        EXPECT_EQ(t->recordCount(), 1);
        EXPECT_EQ(t->verify(), std::vector<std::string>{});
        // Open must not trim or repair the tail.
        EXPECT_EQ(readFile(path), b) << "opening writes nothing";
    }
}

TEST(DbfRead, MissingFileIsMissing)
{
    TempDir dir;
    try {
        openPlain(dir / "nichtda.dbf");
        FAIL();
    } catch (const TableError& e) {
        // A missing file is its own kind of error, not Corrupt, and the message names the file.
        EXPECT_EQ(e.kind(), TableError::Kind::Missing);
        EXPECT_NE(std::string(e.what()).find("nichtda.dbf"), std::string::npos);
    }
}

// Texts as the cursor stores them: the rules of each field type.
TEST(FieldText, StoredAndReadBack)
{
    // Each case names a field, the text typed in, and the expected read-back.
    struct Case {
        const char* field;
        const char* in;
        const char* out; // nullptr: refused
    };
    // Text fields drop trailing blanks, keep leading ones, and cut at width 10. Day and month of a
    // date are padded to two digits. A blank date is stored empty. 2024 is a leap year and 2023 is
    // not. A comma is taken as the decimal point. "123456789" with ".00" needs 12 places, more
    // than BETRAG's 8. J is read as T.
    const Case cases[] = {
        {"NAME", "Meier   ", "Meier"},
        {"NAME", "  Meier", "  Meier"},
        {"NAME", "abcdefghijKL", "abcdefghij"},
        {"NAME", "Tab\there", nullptr},
        {"NAME", "", ""},
        {"GEBDAT", "29.02.2024", "29.02.2024"},
        {"GEBDAT", "1.2.1999", "01.02.1999"},
        {"GEBDAT", "", ""},
        {"GEBDAT", "  ", ""},
        {"GEBDAT", "29.02.2023", nullptr},
        {"GEBDAT", "31.04.2000", nullptr},
        {"GEBDAT", "00.01.2000", nullptr},
        {"GEBDAT", "01.13.2000", nullptr},
        {"GEBDAT", "1970-12-24", nullptr},
        {"GEBDAT", "24.12.70", nullptr},
        {"GEBDAT", "Zander", nullptr},
        {"GEBDAT", "24.12.1970x", nullptr},
        {"BETRAG", "3", "3.00"},
        {"BETRAG", "-1,5", "-1.50"},
        {"BETRAG", "", ""},
        {"BETRAG", "abc", nullptr},
        {"BETRAG", "123456789", nullptr},
        {"AKTIV", "f", "F"},
        {"AKTIV", "J", "T"},
        {"AKTIV", "vielleicht", nullptr},
    };
    TempDir dir;
    auto t = openPlain(writeSmall(dir));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " <- " + c.in);
        // Every case edits the one live record, so the cases share that record.
        t->first();
        t->edit();
        const int f = t->fieldIndex(c.field);
        t->setText(f, c.in);
        if (c.out) {
            ASSERT_NO_THROW(t->post());
            EXPECT_EQ(t->text(f), c.out);
        } else {
            try {
                t->post();
                ADD_FAILURE() << "stored";
            } catch (const TableError& e) {
                EXPECT_EQ(e.kind(), TableError::Kind::Invalid);
                // A refused post keeps the cursor in Edit, so the typed texts can be corrected.
                // cancel() then drops them.
                EXPECT_EQ(t->state(), table::State::Edit);
            }
            t->cancel();
        }
    }
    EXPECT_TRUE(t->verify().empty());
}

// Number fields as other programs write them, wider than dBase III allows and
// with many decimals: every digit stored as typed, right-aligned, the field
// filled with blanks; a number that does not fit is refused naming the field,
// never cut to what fits.
TEST(FieldText, NumbersOfAnyWidthKeepEveryDigit)
{
    TempDir dir;
    // One blank record: 1 flag byte plus 100 + 80 + 5 + 4 field bytes, 190 bytes in all.
    const std::string blank(1 + 100 + 80 + 5 + 4, ' ');
    writeFile(
        dir / "zahlen.dbf",
        rawTable({{"GROSS", 'N', 100, 0}, {"BRUCH", 'N', 80, 70}, {"KLEIN", 'N', 5, 2}, {"ZAHL", 'N', 4, 0}}, {blank}));
    // These are 100 digits, exactly GROSS's width. One more digit is refused.
    const std::string digits100 = std::string(99, '9') + "8";
    struct Case {
        const char* field;
        std::string in;
        std::string out; // empty: refused
    };
    // Leading zeros are dropped. BRUCH is padded to its 70 decimals, so "123456789." plus 70 zeros
    // fills all 80 places, and a tenth digit would need 81. KLEIN rounds half up in decimal: 1.005
    // becomes 1.01, 9.995 becomes 10.00 (5 places), and 99.995 would need 100.00 (6 places).
    // -0.001 rounds to 0.00 with no sign. An exponent or two points are refused.
    const Case cases[] = {
        {"GROSS", "123456789012345678901234567890", "123456789012345678901234567890"},
        {"GROSS", "-000042", "-42"},
        {"GROSS", digits100, digits100},
        {"GROSS", digits100 + "7", ""},
        {"BRUCH", "1,5", "1.5" + std::string(69, '0')},
        {"BRUCH", "-0.1234567890123456789", "-0.1234567890123456789" + std::string(51, '0')},
        {"BRUCH", "123456789", "123456789." + std::string(70, '0')},
        {"BRUCH", "1234567890", ""},
        {"KLEIN", "1.005", "1.01"},
        {"KLEIN", "9.995", "10.00"},
        {"KLEIN", "99.995", ""},
        {"KLEIN", "-0.001", "0.00"},
        {"KLEIN", ".5", "0.50"},
        {"ZAHL", "1234", "1234"},
        {"ZAHL", "12345", ""},
        {"ZAHL", "1e3", ""},
        {"ZAHL", "1.2.3", ""},
    };
    auto t = openPlain(dir / "zahlen.dbf");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " <- " + c.in);
        const int f = t->fieldIndex(c.field);
        const FieldDef def = t->fields()[f];
        t->first();
        t->edit();
        t->setText(f, c.in);
        if (c.out.empty()) {
            try {
                t->post();
                ADD_FAILURE() << "stored as " << t->text(f);
            } catch (const TableError& e) {
                EXPECT_EQ(e.kind(), TableError::Kind::Invalid);
                // The message must name the field in the form "das Feld NAME".
                EXPECT_NE(std::string(e.what()).find("das Feld " + def.name), std::string::npos) << e.what();
                EXPECT_EQ(t->state(), table::State::Edit);
            }
            t->cancel();
            continue;
        }
        ASSERT_NO_THROW(t->post());
        EXPECT_EQ(t->text(f), c.out);
        // On disk: right-aligned in blanks, nothing else in the field.
        const std::string bytes = readFile(dir / "zahlen.dbf").substr(32 * 4 + 33 + def.offset, def.width);
        // The stored bytes are the read-back text right-aligned in blanks. For ZAHL given 1234
        // there are no blanks at all.
        EXPECT_EQ(bytes, std::string(def.width - c.out.size(), ' ') + c.out);
    }
    EXPECT_TRUE(t->verify().empty());

    // A copy of such a table keeps the wide fields and their digits.
    t->first();
    t->edit();
    t->setText(t->fieldIndex("GROSS"), digits100);
    t->post();
    // The return value counts the records copied. There is one, holding the 100-digit value.
    ASSERT_EQ(table::copyTable(*t, table::CopyKind::Dbase, dir / "kopie.dbf"), 1);
    auto copy = openPlain(dir / "kopie.dbf");
    EXPECT_EQ(rowsOf(*copy), rowsOf(*t));
}

TEST(FieldText, BadDateMessageIsGermanAndNamesTheField)
{
    TempDir dir;
    auto t = openPlain(writeSmall(dir));
    t->insert();
    t->setText(t->fieldIndex("GEBDAT"), "30.02.2000");
    try {
        t->post();
        FAIL();
    } catch (const TableError& e) {
        EXPECT_STREQ(e.what(), "„30.02.2000“ ist kein gültiges Datum für das Feld GEBDAT. Bitte das Datum als "
                               "TT.MM.JJJJ eingeben oder das Feld leer lassen.");
    }
    // The record was never stored, so the cursor stays in Insert with no record number.
    EXPECT_EQ(t->state(), table::State::Insert);
    EXPECT_EQ(t->recNo(), -1);
    t->setText(t->fieldIndex("GEBDAT"), "");
    t->post();
    // After the date is cleared the post succeeds. The new record joins the one live record,
    // giving 2.
    EXPECT_EQ(t->recordCount(), 2);
}

TEST(Files, NamesMatchWithoutRegardToCase)
{
    TempDir dir;
    writeFile(dir / "Name.ndx", "x");
    writeFile(dir / "KONTAKTEI.DBF", "x");
    writeFile(dir / "exact.dbf", "x");
    writeFile(dir / "EXACT.DBF", "x");
    // resolve finds the file on disk whose name differs only in case.
    EXPECT_EQ(table::files::resolve(dir / "NAME.NDX"), dir / "Name.ndx");
    EXPECT_EQ(table::files::resolve(dir / "Kontaktei.dbf"), dir / "KONTAKTEI.DBF");
    // When both spellings exist, the one given exactly is chosen.
    EXPECT_EQ(table::files::resolve(dir / "EXACT.DBF"), dir / "EXACT.DBF") << "an exact match wins";
    EXPECT_EQ(table::files::resolve(dir / "Neu.ndx"), dir / "Neu.ndx") << "a new file keeps its name";
    // directoryOf keeps the trailing slash. A bare file name gives an empty string.
    EXPECT_EQ(table::files::directoryOf("a/b/c.dbf"), "a/b/");
    EXPECT_EQ(table::files::directoryOf("c.dbf"), "");
}

TEST(PackMessages, TableOfCodes)
{
    using namespace table;
    // These codes map to fixed texts that do not use the table name. Code 0 gives an empty text.
    const std::pair<int, const char*> cases[] = {
        {0, ""},
        {9986, "Der Tabellenname bzw. der Zeiger auf den Namen ist NULL"},
        {9990, "Das Datenbank- bzw.Cursor-Handle ist ungueltig oder NULL"},
        {9991, "Der Tabellentyp ist unbekannt"},
        {10024, "Der Tabellenname existiert nicht"},
        {10253, "Die Tabelle kann nicht exklusiv geoeffnet werden"},
    };
    for (const auto& [code, text] : cases) EXPECT_EQ(packMessage(code, "Table1"), text) << code;
    // Any other code becomes "Tabelle: <name> [<code>]: " followed by packErrorText for that code.
    EXPECT_EQ(packMessage(8450, "Table1"), "Tabelle: Table1 [8450]: " + packErrorText(8450));
    EXPECT_EQ(packMessage(1234, "Table3"), "Tabelle: Table3 [1234]: " + packErrorText(1234));
    EXPECT_FALSE(packErrorText(8450).empty());
    EXPECT_LE(packErrorText(8450).size(), 128u);
}

// The header's count of deleted records spares the open from reading every
// flag; a file whose count is missing or does not fit (another writer) has
// its flags read. Opening writes nothing, not even that count (nor the file's
// time): the next change writes it.
TEST(DbfRead, DeletedCountInTheHeader)
{
    TempDir dir;
    const std::string path = writeSmall(dir);
    // Each call reads the file anew, so it sees what is on disk at that moment.
    auto load = [&](size_t at) {
        std::string b = readFile(path);
        return table::coding::load32(reinterpret_cast<const unsigned char*>(b.data()) + at);
    };
    // writeSmall's header holds 1 at offset 20, the one deleted record.
    EXPECT_EQ(load(20), 1u);
    for (uint32_t stale : {0u, 7u}) {
        SCOPED_TRACE(stale);
        // Each pass starts from a freshly written file with a correct header.
        writeSmall(dir);
        std::string b = readFile(path);
        // Offset 20 is cleared and offset 24 is given the stale value. Either way, the header no
        // longer matches the one deleted flag, so open has to read the flags.
        table::coding::store32(reinterpret_cast<unsigned char*>(b.data()) + 20, 0);
        table::coding::store32(reinterpret_cast<unsigned char*>(b.data()) + 24, stale);
        writeFile(path, b);
        // The file time is set to 1000000000 seconds, so any write during open or refresh would
        // show in stat.
        struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
        auto t = openPlain(path);
        EXPECT_EQ(t->recordCount(), 1) << "the deleted record stays hidden";
        EXPECT_TRUE(t->verify().empty());
        t->first();
        t->refresh();
        // The bytes must be unchanged, including the stale header words.
        EXPECT_EQ(readFile(path), b) << "opening and reading wrote to the file";
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
        t->insert();
        t->setText(0, "neu");
        t->post();
        // The first change writes the correct count, 1, into offset 20.
        EXPECT_EQ(load(20), 1u) << "a change writes the count";
        t->close();
        // The table is reopened from disk, so the count written above is the one read.
        t->open();
        t->first();
        t->remove();
        // Deleting a second record raises the stored count to 2.
        EXPECT_EQ(load(20), 2u);
    }
}
