// The import into the table: fitting and its report, the duplicate rule,
// imports that fail half way, and round trips through the vCard and CSV
// exports (the cards also read back by python3-vobject).
#include "exchange/export.h"
#include "exchange/import.h"
#include "exchange/mapping.h"

#include "tests/exchange/exchange_support.h"
#include "tests/table/fault_support.h"

#include "table/undo.h"
#include "widgets/codec.h"

#include <gtest/gtest.h>

using namespace exchange;
using kt_test::address;
using kt_test::fixture;

namespace {

Address rowAddress(const table::Table& t, long row) { return addressOfRow(t, row); }

// The source label appears in the report, as in "Karte 1 (Nowak, Lukasz)".
Incoming incoming(const Address& a, const char* source = "Karte 1")
{
    return Incoming{a, QString(), QString::fromUtf8(source)};
}

// The exchanged fields only (the reserve fields are not exchanged).
Address exchanged(Address a)
{
    // The address is taken by value, so only the copy loses its reserve fields, and comparisons
    // then see only the fields the exports carry.
    for (Field f : {Field::R, Field::Res1, Field::Res2, Field::Res3}) a[f].clear();
    return a;
}

} // namespace

TEST(Import, FitsTextsAndReportsEveryChange)
{
    QList<FieldChange> changes;
    Address raw = address({{Field::Name, "Łukasiewicz"},
                           {Field::Vorname, "Zoë 😀"},
                           {Field::Plz, "SW1A 1AA"},
                           {Field::Zusatz, "Zeile eins\nZeile zwei"},
                           {Field::Ort, "  Köln  "},
                           {Field::Gebdat, "31.02.2000"},
                           {Field::Res1, "nie"}});
    // fitAddress returns the fitted copy and adds a FieldChange for each field it changed, holding
    // the texts before and after.
    const Address a = fitAddress(raw, &changes);
    // "Ł" becomes "L", the emoji and the blank before it go, the PLZ is cut to "SW1A", the line
    // break becomes a blank, and the impossible 31 February is emptied.
    EXPECT_EQ(a[Field::Name], QStringLiteral("Lukasiewicz"));
    EXPECT_EQ(a[Field::Vorname], QStringLiteral("Zoë"));
    EXPECT_EQ(a[Field::Plz], QStringLiteral("SW1A"));
    EXPECT_EQ(a[Field::Zusatz], QStringLiteral("Zeile eins Zeile zwei"));
    EXPECT_EQ(a[Field::Ort], QStringLiteral("Köln")); // blanks at either end are no change
    EXPECT_EQ(a[Field::Gebdat], QString());
    EXPECT_EQ(a[Field::Res1], QString());
    QStringList changed;
    for (const FieldChange& c : changes)
        changed << QString::fromLatin1(fieldName(c.field).data()) + QLatin1Char('=') + c.after;
    // The list holds five changes, in field order; trimming Ort and clearing Res1 are not
    // reported.
    EXPECT_EQ(changed,
              (QStringList{"NAME=Lukasiewicz", "VORNAME=Zoë", "PLZ=SW1A", "ZUSATZ=Zeile eins Zeile zwei", "GEBDAT="}));
    // Entry 2 is the PLZ change, and its before text is the original, uncut value.
    EXPECT_EQ(changes[2].before, QStringLiteral("SW1A 1AA"));
}

TEST(Import, CardsIntoTheTableWithTheReport)
{
    kt_test::AddressTable table;
    Importer importer(*table.t);
    // The four fixture files hold five cards between them, which matches read == 5 below.
    for (const char* file : {"phone_export.vcf", "webmail_30.vcf", "old_21_qp.vcf", "v40_params.vcf"})
        importer.import(readSource(fixture(file)));
    const ImportReport& r = importer.report();
    EXPECT_FALSE(r.failed());
    EXPECT_EQ(r.read, 5);
    EXPECT_EQ(r.added.size(), 5);
    EXPECT_EQ(table.t->rowCount(), 5);
    // An empty verify() result means the table and its index files agree.
    EXPECT_TRUE(table.t->verify().empty());

    // NAME order: Müller, Nowak, Schröder, Vollname, von der Heide
    const Address nowak = rowAddress(*table.t, 1);
    EXPECT_EQ(nowak[Field::Vorname], QStringLiteral("Lukasz"));
    const Address heide = rowAddress(*table.t, 4);
    // The long multi-line Zusatz is cut to exactly 100 characters.
    EXPECT_EQ(heide[Field::Zusatz].size(), 100);
    EXPECT_TRUE(heide[Field::Zusatz].startsWith(QLatin1String("Zeile eins Zeile zwei; mit Semikolon")));
    EXPECT_EQ(rowAddress(*table.t, 0)[Field::Zusatz], QStringLiteral("Erste Zeile zweite Zeile mit äöü und €"));

    // The report opens with a summary line, followed by one block per changed card: source label,
    // name and first name in parentheses, then one indented line per field as "before" → "after".
    const QString text = r.text();
    EXPECT_TRUE(text.startsWith(
        QStringLiteral("5 Adressen gelesen, 5 neu übernommen, 0 vorhandene ergänzt, 0 als Dubletten übergangen.")));
    EXPECT_TRUE(text.contains(QStringLiteral("Karte 1 (Nowak, Lukasz):\n    Vorname: \"Łukasz\" → \"Lukasz\"\n    "
                                             "Straße: \"ul. Długa\" → \"ul. Dluga\"\n    PLZ: \"00-001\" → \"00-00\"")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String("Karte 1 (von der Heide, Paula):\n    Zusatz: \"Zeile eins\nZeile zwei;")))
        << text.toStdString();

    const QString path = QString::fromStdString(table.dir / "bericht.txt");
    // save() returns an empty text on success and an error text otherwise, as the save into a
    // missing folder shows.
    EXPECT_EQ(r.save(path), QString());
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(saved.readAll()), text);
    EXPECT_FALSE(r.save(QStringLiteral("/nonexistent/folder/bericht.txt")).isEmpty());
}

TEST(Import, DuplicatePolicies)
{
    const Address existing = address({{Field::Name, "Müller"},
                                      {Field::Vorname, "Anna"},
                                      {Field::Tel, "030 12345"},
                                      {Field::Zusatz, "alt"},
                                      {Field::R, "X"},
                                      {Field::Res1, "fremd"}});
    // The card differs from the table address in case, in spelling the umlaut as "UE" and in
    // writing the phone number in international form, yet every policy treats it as a duplicate.
    const Address card = address({{Field::Name, "MUELLER"},
                                  {Field::Vorname, "anna"},
                                  {Field::Tel, "+49 30 12345"},
                                  {Field::Ort, "Berlin"},
                                  {Field::Zusatz, "neu"},
                                  {Field::Res1, "nie"}});
    // Skip leaves one row and counts one skip, Add stores a second row, and Fill changes the
    // existing row in place.
    struct Case {
        DuplicatePolicy policy;
        long rows;
        int added, filled, skipped;
    } cases[] = {
        {DuplicatePolicy::Skip, 1, 0, 0, 1},
        {DuplicatePolicy::Add, 2, 1, 0, 0},
        {DuplicatePolicy::Fill, 1, 0, 1, 0},
    };
    for (const Case& c : cases) {
        kt_test::AddressTable table;
        kt_test::addRecord(*table.t, {{"NAME", "Müller"},
                                      {"VORNAME", "Anna"},
                                      {"TEL", "030 12345"},
                                      {"ZUSATZ", "alt"},
                                      {"R", "X"},
                                      {"RES1", "fremd"}});
        Importer importer(*table.t);
        importer.setPolicy(c.policy);
        importer.import({incoming(card)});
        const ImportReport& r = importer.report();
        EXPECT_EQ(table.t->rowCount(), c.rows);
        EXPECT_EQ(r.added.size(), c.added);
        EXPECT_EQ(r.filled.size(), c.filled);
        EXPECT_EQ(r.skipped.size(), c.skipped);
        // the existing address keeps its texts and its reserve fields
        long row = 0;
        while (row < table.t->rowCount() && rowAddress(*table.t, row)[Field::Name] != QStringLiteral("Müller")) ++row;
        ASSERT_LT(row, table.t->rowCount());
        Address expected = existing;
        // Fill only sets fields that are empty in the table row: Ort gets "Berlin", while Zusatz
        // stays "alt", Tel keeps its own form and Res1 keeps "fremd".
        if (c.policy == DuplicatePolicy::Fill) expected[Field::Ort] = QStringLiteral("Berlin");
        EXPECT_EQ(rowAddress(*table.t, row), expected) << kt_test::diff(expected, rowAddress(*table.t, row));
        if (c.skipped) {
            // A skip is reported with the card's own spelling and the name of the table address it
            // matched.
            EXPECT_TRUE(r.text().contains(QStringLiteral("Karte 1 (MUELLER, anna) gleicht Müller, Anna")))
                << r.text().toStdString();
        }
    }
}

TEST(Import, AskedOnceForAllOrPerAddress)
{
    kt_test::AddressTable table;
    kt_test::addRecord(*table.t, {{"NAME", "Meier"}, {"VORNAME", "Eva"}, {"E_MAIL", "eva@example.org"}});
    // The e-mail differs only in case, and the card still counts as a duplicate of the stored Eva.
    const Address eva = address({{Field::Name, "Meier"}, {Field::Vorname, "Eva"}, {Field::EMail, "EVA@example.org"}});
    int asked = 0;
    Importer importer(*table.t);
    // The callback runs once for each duplicate and returns a policy plus whether it holds for all
    // further ones; answer one adds card 1 for this card only, answer two skips card 2 and, being
    // for all, skips cards 3 and 4 without asking.
    importer.setQuestion([&](const Incoming& in, const Address& existing) {
        ++asked;
        EXPECT_EQ(in.address[Field::Name], QStringLiteral("Meier"));
        EXPECT_EQ(existing[Field::EMail], QStringLiteral("eva@example.org"));
        return DuplicateChoice{asked == 1 ? DuplicatePolicy::Add : DuplicatePolicy::Skip, asked == 2};
    });
    importer.import(
        {incoming(eva, "Karte 1"), incoming(eva, "Karte 2"), incoming(eva, "Karte 3"), incoming(eva, "Karte 4")});
    EXPECT_EQ(asked, 2); // the second answer was for all
    EXPECT_EQ(importer.report().added.size(), 1);
    EXPECT_EQ(importer.report().skipped.size(), 3);
    EXPECT_EQ(table.t->rowCount(), 2);
}

TEST(Import, TwoEqualCardsInOneFileComeInOnce)
{
    kt_test::AddressTable table;
    const Address a = address({{Field::Name, "Kurz"}, {Field::Handy, "0171 1"}});
    Importer importer(*table.t);
    // The second card duplicates the first, which this same import has just taken in, so it is
    // skipped.
    importer.import({incoming(a), incoming(a, "Karte 2")});
    EXPECT_EQ(table.t->rowCount(), 1);
    EXPECT_EQ(importer.report().skipped.size(), 1);
}

// A store that fails at any point of the import leaves a table that is
// whole: every index agrees with it, it holds the addresses stored before
// the failure, and the report says so.
TEST(Import, FailureHalfWayLeavesTheTableWhole)
{
    // Names and phone numbers differ from card to card, so none of the 30 counts as a duplicate.
    QList<Incoming> cards;
    for (int i = 0; i < 30; ++i)
        cards << incoming(address({{Field::Name, QStringLiteral("Name%1").arg(i).toUtf8().constData()},
                                   {Field::Tel, QStringLiteral("030 %1").arg(1000 + i).toUtf8().constData()}}));
    // Each fault position and each mode gets a fresh table holding the address "Vorher".
    for (long at : {1L, 5L, 17L, 40L, 90L, 200L}) {
        for (auto mode : {kt_test::FaultLayer::Mode::FailOnce, kt_test::FaultLayer::Mode::DiskFull}) {
            kt_test::AddressTable table;
            kt_test::addRecord(*table.t, {{"NAME", "Vorher"}});
            ImportReport report;
            {
                kt_test::FaultLayer faults;
                faults.arm(mode, at);
                Importer importer(*table.t);
                importer.import(cards);
                report = importer.report();
                faults.disarm();
                // When the fault never fired, the import finished before that position and the
                // case proves nothing; the continue leaves the block, so the fault layer is
                // destroyed first.
                if (!faults.fired()) continue;
            }
            EXPECT_TRUE(report.failed()) << at;
            // A newly opened Table reads the files themselves, not what the first one still holds
            // in memory.
            table.t->close();
            table::Table again;
            again.setTableName(table.dir / "Kontaktei.dbf");
            table::catalogue::setIndexFiles(again, table::catalogue::kIndexFiles);
            again.setIndexName("NAME.NDX");
            again.open();
            EXPECT_TRUE(again.verify().empty()) << at;
            // An empty repairs() result means opening the table needed no repair.
            EXPECT_TRUE(again.repairs().empty()) << at;
            // The stored rows are "Vorher" plus exactly the addresses the report lists as added.
            EXPECT_EQ(again.rowCount(), 1 + report.added.size()) << at;
            for (long row = 0; row < again.rowCount(); ++row) EXPECT_FALSE(again.rowText(row, 0).empty());
        }
    }
}

namespace {

// Sample i gets its number on the name and the four phone fields; when i divided by 3 leaves 1,
// six fields are emptied and the first name is "Ömer €"; when it leaves 2, the first name is empty
// and Zusatz is 100 × "ß".
Address sample(int i)
{
    Address a = address({{Field::Name, "Müller-Lüdenscheidt"},
                         {Field::Vorname, "Anna Maria"},
                         {Field::Anred, "Frau"},
                         {Field::Strasse, "Straße des 17. Juni"},
                         {Field::Nr, "4a"},
                         {Field::Plz, "10115"},
                         {Field::Ort, "Berlin"},
                         {Field::Land, "Deutschland"},
                         {Field::Zusatz, "Hof; links, \\ oben"},
                         {Field::Tel, "030 1"},
                         {Field::Handy, "0171 2"},
                         {Field::Teldienst, "030 3"},
                         {Field::Fax, "030 4"},
                         {Field::EMail, "anna@example.org"},
                         {Field::Gebdat, "29.02.1980"}});
    a[Field::Name] += QString::number(i);
    for (Field f : {Field::Tel, Field::Handy, Field::Teldienst, Field::Fax})
        a[f] += QString::number(i); // no two of them duplicates
    if (i % 3 == 1) {
        for (Field f : {Field::Strasse, Field::Nr, Field::Land, Field::Teldienst, Field::Gebdat, Field::Anred})
            a[f].clear();
        a[Field::Vorname] = QStringLiteral("Ömer €");
    }
    if (i % 3 == 2) {
        a[Field::Vorname].clear();
        a[Field::Zusatz] = QString(100, QChar(0x00DF));
    }
    return a;
}

// RES2 gets a text in every row, and it must not come back after an export and import; addresses()
// clears it before comparing.
void fill(table::Table& t, int count)
{
    for (int i = 0; i < count; ++i) {
        t.append();
        setRecord(t, sample(i));
        t.setText(t.fieldIndex("RES2"), "privat");
        t.post();
    }
}

std::vector<Address> addresses(const table::Table& t)
{
    std::vector<Address> all;
    // Rows are collected in the table's row order with the reserve fields cleared, so two tables
    // compare by their exchanged fields only.
    for (long row = 0; row < t.rowCount(); ++row) all.push_back(exchanged(addressOfRow(t, row)));
    return all;
}

} // namespace

TEST(Import, RoundTripsThroughTheExports)
{
    kt_test::AddressTable source;
    fill(*source.t, 12);
    const std::string vcf = source.dir / "alle.vcf", vcf4 = source.dir / "alle4.vcf", csv = source.dir / "alle.csv";
    // Each export returns the number of addresses written, here all 12.
    EXPECT_EQ(exporting::writeVCardExport(*source.t, VCardVersion::V30, exporting::ExportTarget::file(vcf)), 12);
    EXPECT_EQ(exporting::writeVCardExport(*source.t, VCardVersion::V40, exporting::ExportTarget::file(vcf4)), 12);
    EXPECT_EQ(exporting::writeCsvExport(*source.t, exporting::ExportTarget::file(csv)), 12);
    for (const std::string& file : {vcf, vcf4, csv}) {
        kt_test::AddressTable target;
        Importer importer(*target.t);
        QFile f(QString::fromStdString(file));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        importer.import(readSource(f.readAll()));
        // An import that needs no fitting at all shows that every export wrote only what fits back
        // into the table.
        EXPECT_TRUE(importer.report().changed().isEmpty()) << file << importer.report().text().toStdString();
        EXPECT_EQ(addresses(*target.t), addresses(*source.t)) << file;
    }
}

// The exported cards as an independent reader sees them: every field as
// stored.
TEST(Import, ExportedCardsReadByVobject)
{
    int status = 0;
    // This only tests whether vobject can be imported, so the test is skipped on a machine without
    // the package.
    kt_test::run(kt_test::systemPython() + " -c 'import vobject' 2>/dev/null", &status);
    if (status != 0) GTEST_SKIP() << "python3-vobject is not installed";
    kt_test::AddressTable source;
    fill(*source.t, 3);
    const std::string vcf = source.dir / "alle.vcf";
    exporting::writeVCardExport(*source.t, VCardVersion::V30, exporting::ExportTarget::file(vcf));
    // The script prints one line per card with 15 fields joined by "|": name parts, FN, address
    // parts, phones chosen by their TYPE parameters, e-mail, birthday and note.
    const std::string script = R"(
import sys, vobject
for card in vobject.readComponents(open(sys.argv[1], encoding='utf-8').read()):
    n = card.n.value
    adr = card.adr.value if hasattr(card, 'adr') else None
    tels = {}
    for t in card.contents.get('tel', []):
        tels[','.join(t.params.get('TYPE', []))] = t.value
    print('|'.join([n.family, n.given, n.prefix, card.fn.value,
                    adr.street if adr else '', adr.code if adr else '', adr.city if adr else '', adr.country if adr else '',
                    tels.get('home,voice', ''), tels.get('cell', ''), tels.get('work,voice', ''), tels.get('fax', ''),
                    card.email.value if hasattr(card, 'email') else '',
                    card.bday.value if hasattr(card, 'bday') else '',
                    card.note.value if hasattr(card, 'note') else '']))
)";
    const std::string out =
        kt_test::run(kt_test::systemPython() + " -c " + kt_test::quote(script) + " " + kt_test::quote(vcf), &status);
    ASSERT_EQ(status, 0) << out;
    QStringList expected;
    for (long row = 0; row < source.t->rowCount(); ++row) {
        const Address a = addressOfRow(*source.t, row);
        // Street and number are joined into one street, e.g. "Straße des 17. Juni 4a", and give an
        // empty text when both are empty.
        const QString street = (a[Field::Strasse] + QLatin1Char(' ') + a[Field::Nr]).trimmed();
        // The expected FN is the first name and name with a blank between them; for samples with
        // no first name, only the name remains after trimming.
        const QString full = (a[Field::Vorname] + QLatin1Char(' ') + a[Field::Name]).trimmed();
        // DD.MM.YYYY is rearranged to YYYY-MM-DD: "29.02.1980" gives "1980" + "-02" + "-29".
        const QString bday = a[Field::Gebdat].isEmpty()
                                 ? QString()
                                 : a[Field::Gebdat].mid(6, 4) + QLatin1Char('-') + a[Field::Gebdat].mid(3, 2) +
                                       QLatin1Char('-') + a[Field::Gebdat].left(2);
        expected
            << QStringList{a[Field::Name],      a[Field::Vorname], a[Field::Anred], full,          street,
                           a[Field::Plz],       a[Field::Ort],     a[Field::Land],  a[Field::Tel], a[Field::Handy],
                           a[Field::Teldienst], a[Field::Fax],     a[Field::EMail], bday,          a[Field::Zusatz]}
                   .join(QLatin1Char('|'));
    }
    // Python's print ends the last line with a line break as well, so one is added after the
    // joined lines.
    EXPECT_EQ(QString::fromUtf8(out.c_str()), expected.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

namespace {

// A card list with every duplicate case of one import: a card equal to a
// table address (filled), one equal to an earlier card of the same import
// (skipped, then one that fills it), and plain new ones.
QList<Incoming> mixedCards()
{
    // The cards Neu0 to Neu11 have phones 040 500 to 040 511, and their labels Karte 1 to Karte 12
    // come from the list size before each append.
    QList<Incoming> cards;
    for (int i = 0; i < 12; ++i)
        cards << incoming(address({{Field::Name, QStringLiteral("Neu%1").arg(i).toUtf8().constData()},
                                   {Field::Tel, QStringLiteral("040 %1").arg(500 + i).toUtf8().constData()}}),
                          QStringLiteral("Karte %1").arg(cards.size() + 1).toUtf8().constData());
    // Karte 13 matches the table's Müller, Anna despite the case and the international phone
    // number, and brings the Ort that Fill adds.
    cards << incoming(
        address(
            {{Field::Name, "MÜLLER"}, {Field::Vorname, "anna"}, {Field::Tel, "+49 30 12345"}, {Field::Ort, "Berlin"}}),
        "Karte 13");
    // Karte 14 repeats Neu3's name and phone, so it duplicates Karte 4 of the same import and
    // fills that card's empty Ort.
    cards << incoming(address({{Field::Name, "Neu3"}, {Field::Tel, "040 503"}, {Field::Ort, "Hamburg"}}), "Karte 14");
    cards << incoming(address({{Field::Name, "Zeta"}, {Field::EMail, "zeta@example.org"}, {Field::Plz, "123456"}}),
                      "Karte 15");
    return cards;
}

struct Imported {
    std::vector<Address> rows; // in NAME order
    QString report;
    size_t undoSteps = 0;
};

// Each call gets a fresh table holding one Müller row with a reserve field, and the UndoList is
// attached before the import so that it counts each change.
Imported importMixed(Storing storing, DuplicatePolicy policy)
{
    kt_test::AddressTable table;
    kt_test::addRecord(*table.t, {{"NAME", "Müller"}, {"VORNAME", "Anna"}, {"TEL", "030 12345"}, {"RES1", "fremd"}});
    table::UndoList undo(*table.t);
    Importer importer(*table.t);
    importer.setStoring(storing);
    importer.setPolicy(policy);
    importer.import(mixedCards());
    EXPECT_FALSE(importer.report().failed()) << importer.report().failure.toStdString();
    EXPECT_TRUE(table.t->verify().empty());
    Imported out;
    for (long row = 0; row < table.t->rowCount(); ++row) out.rows.push_back(addressOfRow(*table.t, row));
    out.report = importer.report().text();
    out.undoSteps = undo.undoCount();
    return out;
}

} // namespace

// Appended in one pass or one by one, an import gives the same table, the
// same report and a step to take back for each address it changed, whatever
// becomes of its duplicates.
TEST(Import, InOnePassAsOneByOne)
{
    for (DuplicatePolicy policy : {DuplicatePolicy::Skip, DuplicatePolicy::Add, DuplicatePolicy::Fill}) {
        // Both ways of storing run on equal tables with the same cards, so their rows and reports
        // must match.
        const Imported one = importMixed(Storing::OneByOne, policy);
        const Imported all = importMixed(Storing::AtOnce, policy);
        EXPECT_EQ(all.rows, one.rows) << int(policy);
        EXPECT_EQ(all.report, one.report) << int(policy);
        // A card that fills one of the same import still waiting to be
        // stored changes it before it is stored: no step of its own.
        EXPECT_EQ(all.undoSteps + (policy == DuplicatePolicy::Fill ? 1 : 0), one.undoSteps) << int(policy);
    }
    const Imported filled = importMixed(Storing::AtOnce, DuplicatePolicy::Fill);
    // There are 14 rows: Müller, the twelve Neu cards and Zeta; Karte 13 and Karte 14 fill
    // existing addresses instead of adding.
    ASSERT_EQ(filled.rows.size(), 14u);
    // The lambda returns the first row with that name, or an empty address when there is none.
    auto named = [&filled](const char* name) {
        for (const Address& a : filled.rows)
            if (a[Field::Name] == QString::fromUtf8(name)) return a;
        return Address();
    };
    EXPECT_EQ(named("Müller")[Field::Ort], QStringLiteral("Berlin")); // a table address filled
    EXPECT_EQ(named("Müller")[Field::Res1], QStringLiteral("fremd"));
    EXPECT_EQ(named("Neu3")[Field::Ort], QStringLiteral("Hamburg")); // a card of the same import filled
}

// Another program has the table open: the new addresses go in one by one,
// and the other program sees them.
TEST(Import, BesideAnotherProgramOneByOne)
{
    kt_test::AddressTable table;
    table::Table other;
    other.setTableName(table.dir / "Kontaktei.dbf");
    table::catalogue::setIndexFiles(other, table::catalogue::kIndexFiles);
    // The second Table opens the same files before the import and stays open throughout.
    other.open();
    Importer importer(*table.t);
    importer.setStoring(Storing::AtOnce);
    importer.import(mixedCards());
    EXPECT_FALSE(importer.report().failed());
    EXPECT_EQ(table.t->rowCount(), 14);
    // refresh() rereads the files, so the other Table sees the rows the importer wrote.
    other.refresh();
    EXPECT_EQ(other.rowCount(), 14);
    EXPECT_TRUE(other.verify().empty());
}

// A failure anywhere in the pass stores none of the new addresses; the
// report says so and lists none of them as added.
TEST(Import, FailureOfThePassStoresNone)
{
    int failures = 0, inThePass = 0;
    // Fault positions 1, 4, 7, … are tried until a position is no longer reached, which ends the
    // loop at the break.
    for (long at = 1;; at += 3) {
        kt_test::AddressTable table;
        kt_test::addRecord(*table.t, {{"NAME", "Müller"}, {"VORNAME", "Anna"}, {"TEL", "030 12345"}});
        ImportReport report;
        bool fired = false;
        {
            kt_test::FaultLayer faults;
            faults.arm(kt_test::FaultLayer::Mode::DiskFull, at);
            Importer importer(*table.t);
            importer.setStoring(Storing::AtOnce);
            importer.setPolicy(DuplicatePolicy::Fill);
            importer.import(mixedCards());
            report = importer.report();
            // Whether the fault fired is read before disarm().
            fired = faults.fired();
            faults.disarm();
        }
        if (!fired) break;
        ASSERT_TRUE(report.failed()) << at;
        ++failures;
        EXPECT_TRUE(table.t->verify().empty()) << at;
        EXPECT_EQ(table.t->rowCount(), 1 + report.added.size()) << at;
        // With nothing added but both fills done (Karte 13 and Karte 14), the failure hit the pass
        // that stores the 13 new addresses (12 Neu cards and Zeta), and the failure text has to
        // say that none of them was stored.
        if (report.added.isEmpty() && report.filled.size() == 2) {
            ++inThePass;
            EXPECT_TRUE(report.failure.contains(QStringLiteral("keine der 13 neuen Adressen wurde übernommen")))
                << report.failure.toStdString();
        }
    }
    // The loop must have hit at least three failures, and at least three of them inside the pass.
    EXPECT_GE(failures, 3);
    EXPECT_GE(inThePass, 3);
}
