// The vCard reader and writer, and the mapping between cards and addresses:
// cards as other programs write them (fixtures in data/), the writer's
// folding and escaping, round trips, and the rewrite of a server's card.
#include "exchange/mapping.h"
#include "exchange/vcard.h"

#include "tests/exchange/exchange_support.h"

#include <gtest/gtest.h>

using namespace exchange;
using kt_test::address;
using kt_test::fixture;

namespace {

// Import as the tests use it, card to contact to Address, so a field lost in either step shows up
// in the diff.
Address importedAddress(const Card& card) { return addressOfContact(contactOfCard(card)); }

// One fixture card, picked by its index in the file, and the full Address that importing it must
// give.
struct FixtureCase {
    const char* file;
    int card;
    Address expected;
};

} // namespace

TEST(VCardFixtures, CardsAsOtherProgramsWriteThem)
{
    const FixtureCase cases[] = {
        {"phone_export.vcf", 0,
         address({{Field::Name, "Schröder"},
                  {Field::Vorname, "Jürgen"},
                  {Field::Anred, "Dr."},
                  {Field::Handy, "+49 171 2345678"},
                  {Field::Tel, "040 5556667"},
                  {Field::Teldienst, "+49 40 999888"},
                  {Field::EMail, "juergen@example.de"},
                  {Field::Strasse, "Elbchaussee"},
                  {Field::Nr, "7"},
                  {Field::Ort, "Hamburg"},
                  {Field::Plz, "22763"},
                  {Field::Land, "Deutschland"},
                  {Field::Gebdat, "04.11.1961"},
                  {Field::Zusatz, "Handy: 0160 111222; Oma: 0800 123; E-Mail: js@firma.example"}})},
        {"webmail_30.vcf", 0,
         address({{Field::Name, "von der Heide"},
                  {Field::Vorname, "Paula"},
                  {Field::EMail, "paula@mail.example"},
                  {Field::Handy, "0151-22334455"},
                  {Field::Teldienst, "069 / 12 34 56"},
                  {Field::Fax, "069 / 12 34 57"},
                  {Field::Strasse, "Gartenweg"},
                  {Field::Nr, "3 b"},
                  {Field::Ort, "Offenbach"},
                  {Field::Plz, "63065"},
                  {Field::Land, "Deutschland"},
                  {Field::Gebdat, "28.02.1990"},
                  {Field::Zusatz, "Zeile eins\nZeile zwei; mit Semikolon, Komma und \\ Backslash; Adresszusatz: "
                                  "Hinterhaus; Region: Hessen; Adresse: Bürostraße 1, 60311 Frankfurt am Main, DE; "
                                  "E-Mail: p.heide@work.example"}})},
        {"webmail_30.vcf", 1, address({{Field::Name, "Vollname"}, {Field::Vorname, "Nur"}})},
        {"old_21_qp.vcf", 0,
         address({{Field::Name, "Müller"},
                  {Field::Vorname, "Günter"},
                  {Field::Tel, "0221 123456"},
                  {Field::Handy, "0172 7654321"},
                  {Field::Fax, "0221 999"},
                  {Field::Strasse, "Straße des 17. Juni"},
                  {Field::Nr, "4"},
                  {Field::Ort, "Köln"},
                  {Field::Plz, "50667"},
                  {Field::Land, "Deutschland"},
                  {Field::EMail, "guenter@example.com"},
                  {Field::Zusatz, "Erste Zeile\nzweite Zeile mit äöü und €"}})},
        {"v40_params.vcf", 0,
         address({{Field::Name, "Nowak"},
                  {Field::Vorname, "Łukasz"},
                  {Field::Handy, "+48-601-234-567"},
                  {Field::Tel, "+49-30-1234567"},
                  {Field::EMail, "lukasz@example.pl"},
                  {Field::Strasse, "ul. Długa"},
                  {Field::Nr, "5"},
                  {Field::Ort, "Warszawa"},
                  {Field::Plz, "00-001"},
                  {Field::Land, "Polen"},
                  {Field::Zusatz, "Geburtstag: 15.03."}})},
    };
    for (const FixtureCase& c : cases) {
        const ReadResult r = readVCards(fixture(c.file));
        // Bounds the card index before it is used to pick the card.
        ASSERT_GT(r.cards.size(), c.card) << c.file;
        const Address a = importedAddress(r.cards[c.card]);
        // kt_test::diff lists the fields that differ, so a failure names them instead of printing
        // two whole addresses.
        EXPECT_EQ(a, c.expected) << c.file << " card " << c.card << "\n" << kt_test::diff(c.expected, a);
    }
}

// Besides the mapped fields, the reader keeps every property with its group and parameters, which
// updateCard needs in order to write a card back.
TEST(VCardReader, KeepsEveryPropertyWithGroupsAndParameters)
{
    const ReadResult phone = readVCards(fixture("phone_export.vcf"));
    ASSERT_EQ(phone.cards.size(), 1);
    const Card& c = phone.cards[0];
    // unknown properties stay, in order, with their groups
    ASSERT_NE(c.first(u"X-SOCIALPROFILE"), nullptr);
    ASSERT_NE(c.first(u"PHOTO"), nullptr);
    // Only the tail of the long PHOTO value is checked: unfolding must join its lines without
    // losing or adding characters.
    EXPECT_TRUE(c.first(u"PHOTO")->value.endsWith(
        QLatin1String("AAQSkZJRgABAQAAAQABAAD/2wBDAAgGBgcGBQgHBwcJCQgKDBQNDAsLDBkSEw8UHR"
                      "ofHh0aHBwgJC4nICIsIxwcKDcpLDAxNDQ0Hyc5PTgyPC4zNDL/wAALCAABAAEBAREA/8QAFAAB")));
    // Properties sharing the group item5 are found together, two of them.
    EXPECT_EQ(c.group(u"item5").size(), 2);
    // components() splits the value at unescaped semicolons; the first ORG component is the name.
    EXPECT_EQ(c.first(u"ORG")->components().value(0), QStringLiteral("Schröder & Söhne GmbH"));

    const ReadResult v4 = readVCards(fixture("v40_params.vcf"));
    ASSERT_EQ(v4.cards.size(), 1);
    EXPECT_EQ(v4.cards[0].version, VCardVersion::V40);
    const Property* tel = v4.cards[0].first(u"TEL");
    // types() lists the TYPE values in order, and other parameters stay readable by name.
    EXPECT_EQ(tel->types(), (QStringList{"voice", "cell", "pref"}));
    EXPECT_EQ(tel->parameter(u"value"), QStringLiteral("uri"));
    // Parameter values keep backslash escapes: the LABEL still holds a backslash followed by n,
    // not a line break.
    EXPECT_EQ(v4.cards[0].first(u"ADR")->parameter(u"LABEL"), QStringLiteral("ul. Długa 5\\n00-001 Warszawa"));
    EXPECT_EQ(v4.cards[0].uid(), QStringLiteral("urn:uuid:4fbe8971-0bc3-424c-9c26-36c3e1eff6b1"));

    const ReadResult old = readVCards(fixture("old_21_qp.vcf"));
    // The third TEL of the 2.1 card is the fax. Its types read as work and fax, its ENCODING
    // parameter is gone once the value is decoded, and the file gives no warnings.
    const Property* fax = old.cards[0].all(u"TEL").value(2);
    EXPECT_EQ(fax->types(), (QStringList{"work", "fax"}));
    EXPECT_TRUE(fax->parameter(u"ENCODING").isEmpty());
    EXPECT_TRUE(old.warnings.isEmpty()) << old.warnings.join(QLatin1Char('\n')).toStdString();
}

TEST(VCardReader, NeverRefusesAFile)
{
    // Each input gives a count of cards and warnings, never a failure. Text without BEGIN yields
    // only a warning. A card without END is kept, and a BEGIN inside an open card starts a second
    // card. The case with a colonless line, an empty name and an extra END expects three warnings.
    // Lowercase names behind a UTF-8 byte order mark read cleanly, and an unclosed quote in a
    // parameter still gives its card.
    struct Case {
        QByteArray data;
        int cards;
        int warnings;
    } cases[] = {
        {"", 0, 0},
        {"just text\n", 0, 1},
        {"BEGIN:VCARD\nVERSION:3.0\nFN:Ohne Ende\n", 1, 1},
        {"BEGIN:VCARD\nFN:A\nBEGIN:VCARD\nFN:B\nEND:VCARD\n", 2, 1},
        {"BEGIN:VCARD\nFN:A\nkein Doppelpunkt\n:leer\nEND:VCARD\nEND:VCARD\n", 1, 3},
        {"\xEF\xBB\xBF"
         "begin:vcard\r\nfn:Klein\r\nend:vcard\r\n",
         1, 0},
        {"BEGIN:VCARD\nN;ENCODING=QUOTED-PRINTABLE:M=FC=\nller=\n", 1, 1},
        {"BEGIN:VCARD\nTEL;TYPE=\"cell:0171\nEND:VCARD\n", 1, 0},
    };
    for (const Case& c : cases) {
        const ReadResult r = readVCards(c.data);
        EXPECT_EQ(r.cards.size(), c.cards) << c.data.toStdString();
        EXPECT_EQ(r.warnings.size(), c.warnings) << c.data.toStdString() << r.warnings.join('|').toStdString();
    }
    // UTF-16 with its byte order mark
    const QString text = QStringLiteral("BEGIN:VCARD\r\nFN:Jürgen\r\nEND:VCARD\r\n");
    // The QString's code units are copied as they lie in memory, two bytes each, behind the FF FE
    // byte order mark.
    QByteArray utf16("\xFF\xFE", 2);
    utf16.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    const ReadResult r = readVCards(utf16);
    ASSERT_EQ(r.cards.size(), 1);
    EXPECT_EQ(r.cards[0].first(u"FN")->text(), QStringLiteral("Jürgen"));
}

TEST(VCardWriter, FoldsAt75OctetsNeverInsideALetterAndEscapes)
{
    Card card;
    // A line break, escapes, 60 two-byte letters and a four-byte emoji force the 75-octet folding
    // to pick split points around multi-byte sequences.
    const QString note = QStringLiteral("Ärger über Öl; Straße, Weg \\ und\nZeile ") + QString(60, QChar(0x00FC)) +
                         QStringLiteral(" 😀 Ende");
    card.properties << Property::fromText(QStringLiteral("NOTE"), note);
    card.properties << Property::fromComponents(QStringLiteral("N"), {QStringLiteral("a;b"), QStringLiteral("c,d")});
    const QByteArray bytes = writeVCard(card);
    for (const QByteArray& line : bytes.split('\n')) {
        // Lines are split at LF, so the CR is cut before the length is measured.
        const QByteArray l = line.endsWith('\r') ? line.chopped(1) : line;
        EXPECT_LE(l.size(), 75) << l.toStdString();
        // A fold inside a UTF-8 sequence would leave bytes that decode to the replacement
        // character.
        EXPECT_FALSE(QString::fromUtf8(l).contains(QChar::ReplacementCharacter))
            << "split inside a letter: " << l.toStdString();
    }
    // Semicolons and commas inside an N component are escaped with a backslash, while the
    // semicolon between components stays bare.
    EXPECT_TRUE(bytes.contains("N:a\\;b;c\\,d\r\n"));
    // Reading the bytes back must restore the exact text and components, so unfolding and
    // unescaping undo the writer.
    const ReadResult back = readVCards(bytes);
    ASSERT_EQ(back.cards.size(), 1);
    EXPECT_EQ(back.cards[0].first(u"NOTE")->text(), note);
    EXPECT_EQ(back.cards[0].first(u"N")->components(), (QStringList{"a;b", "c,d"}));

    // 2.1: line breaks and letters beyond ASCII quoted-printable, read back alike
    const QByteArray old = writeVCard(card, VCardVersion::V21);
    // Version 2.1 writes the NOTE quoted-printable with a UTF-8 charset. Here the lines still
    // carry their CR, so 76 allows 75 octets plus it.
    EXPECT_TRUE(old.contains("NOTE;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:")) << old.toStdString();
    for (const QByteArray& line : old.split('\n')) EXPECT_LE(line.size(), 76);
    EXPECT_EQ(readVCards(old).cards.value(0).first(u"NOTE")->text(), note);
}

TEST(VCardMapping, ExportsAsTheMappingSays)
{
    const Address a = address({{Field::Name, "Müller"},
                               {Field::Vorname, "Anna"},
                               {Field::Anred, "Frau"},
                               {Field::Strasse, "Hauptstraße"},
                               {Field::Nr, "12a"},
                               {Field::Plz, "10115"},
                               {Field::Ort, "Berlin"},
                               {Field::Land, "Deutschland"},
                               {Field::Zusatz, "2. Hof, links"},
                               {Field::Tel, "030 123"},
                               {Field::Handy, "0171 1"},
                               {Field::Teldienst, "030 999"},
                               {Field::Fax, "030 998"},
                               {Field::EMail, "anna@example.org"},
                               {Field::Gebdat, "15.03.1980"},
                               {Field::R, "X"},
                               {Field::Res1, "fremd"},
                               {Field::Res2, "fremd2"},
                               {Field::Res3, "fremd3"}});
    // The exact 3.0 bytes show the mapping. FN is the given name then the family name, and N has
    // five components with Anred as the prefix. Street and number share one ADR component. Each
    // phone field gets its own TYPE, Zusatz becomes an escaped NOTE, and 15.03.1980 becomes BDAY
    // 1980-03-15.
    const QByteArray v3 = vcardBytes(a, VCardVersion::V30, QStringLiteral("abc-1"));
    EXPECT_EQ(v3, QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:abc-1\r\nFN:Anna Müller\r\nN:Müller;Anna;;Frau;\r\n"
                             "ADR;TYPE=home:;;Hauptstraße 12a;Berlin;;10115;Deutschland\r\n"
                             "TEL;TYPE=home,voice:030 123\r\nTEL;TYPE=cell:0171 1\r\nTEL;TYPE=work,voice:030 999\r\n"
                             "TEL;TYPE=fax:030 998\r\nEMAIL;TYPE=internet:anna@example.org\r\nBDAY:1980-03-15\r\n"
                             "NOTE:2. Hof\\, links\r\nEND:VCARD\r\n"));
    // R and the Res fields have no property and must not leak into the card.
    EXPECT_FALSE(v3.contains("fremd"));
    // For 4.0 the date is written without dashes and EMAIL has no TYPE. UID appears only when one
    // is passed.
    const QByteArray v4 = vcardBytes(a, VCardVersion::V40);
    EXPECT_TRUE(v4.contains("VERSION:4.0\r\n"));
    EXPECT_TRUE(v4.contains("BDAY:19800315\r\n"));
    EXPECT_TRUE(v4.contains("EMAIL:anna@example.org\r\n"));
    EXPECT_FALSE(v4.contains("UID"));
    // empty fields give no property
    const QByteArray bare = vcardBytes(address({{Field::Name, "Nur"}}));
    EXPECT_EQ(bare, QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Nur\r\nN:Nur;;;;\r\nEND:VCARD\r\n"));
}

TEST(VCardMapping, RoundTripGivesTheSameAddress)
{
    // The cases cover escapes in Zusatz, 29 February, an address without family name, and a Zusatz
    // of 100 copies of one non-ASCII letter. That Zusatz is 200 bytes in UTF-8, so it must be
    // folded.
    const Address cases[] = {
        address({{Field::Name, "Müller"},
                 {Field::Vorname, "Anna Maria"},
                 {Field::Anred, "Frau Dr."},
                 {Field::Strasse, "Straße des 17. Juni"},
                 {Field::Nr, "4-6"},
                 {Field::Plz, "10115"},
                 {Field::Ort, "Berlin"},
                 {Field::Land, "Deutschland"},
                 {Field::Zusatz, "a;b,c\\d"},
                 {Field::Tel, "+49 30 1"},
                 {Field::Handy, "0171"},
                 {Field::Teldienst, "030/2"},
                 {Field::Fax, "030 3"},
                 {Field::EMail, "a@b.de"},
                 {Field::Gebdat, "29.02.2000"}}),
        address({{Field::Name, "O'Neill"}}),
        address({{Field::Vorname, "Nur Vorname"}, {Field::Ort, "Köln"}}),
        address({{Field::Name, "Lang"}, {Field::Zusatz, QString(100, QChar(0xE4)).toUtf8().constData()}}),
    };
    // Each address is written and read back under 3.0, 4.0 and 2.1 and must come back equal in
    // every field.
    for (const Address& a : cases)
        for (VCardVersion v : {VCardVersion::V30, VCardVersion::V40, VCardVersion::V21}) {
            const ReadResult r = readVCards(vcardBytes(a, v));
            ASSERT_EQ(r.cards.size(), 1);
            const Address back = importedAddress(r.cards[0]);
            EXPECT_EQ(back, a) << kt_test::diff(a, back);
        }
}

TEST(VCardMapping, UpdateCardRewritesOnlyTheMappedProperties)
{
    // Starts from a card as another program wrote it, so updateCard meets groups and properties
    // that the mapping does not know.
    Card card = readVCards(fixture("phone_export.vcf")).cards.value(0);
    Address a = importedAddress(card);
    a[Field::Handy] = QStringLiteral("0179 000");
    // Clearing Tel must remove the home number's property instead of leaving the old value on the
    // card.
    a[Field::Tel].clear();
    a[Field::Ort] = QStringLiteral("Altona");
    updateCard(card, a);

    const Address back = importedAddress(card);
    EXPECT_EQ(back[Field::Handy], QStringLiteral("0179 000"));
    EXPECT_EQ(back[Field::Ort], QStringLiteral("Altona"));
    for (const Property* t : card.all(u"TEL")) // the home number was removed ...
        EXPECT_NE(t->text(), QStringLiteral("040 5556667"));
    // ... and the rest of the card is as it was
    for (const char* name : {"PRODID", "ORG", "PHOTO", "X-SOCIALPROFILE", "URL", "X-ABADR"})
        EXPECT_NE(card.first(QString::fromLatin1(name)), nullptr) << name;
    // Of the TELs, the second mobile, the work number and "Oma" are kept, and the preferred mobile
    // is rewritten, leaving four.
    EXPECT_EQ(card.all(u"TEL").size(), 4); // second cell, work, "Oma" kept; the pref cell rewritten
    const Property* work = nullptr;
    // The work number is found by its group, which shows the rewrite kept item1 on it.
    for (const Property* t : card.all(u"TEL"))
        if (t->group == QLatin1String("item1")) work = t;
    ASSERT_NE(work, nullptr);
    EXPECT_EQ(work->text(), QStringLiteral("+49 40 999888"));
    // The rewritten ADR keeps its group, so it stays paired with its X-ABADR.
    EXPECT_EQ(card.group(u"item4").size(), 2) << "the ADR keeps its group and its X-ABADR";
}
