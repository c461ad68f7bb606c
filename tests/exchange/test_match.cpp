// Name folding and the duplicate matcher: the rules as a table of cases, and
// the grouping of a whole table checked against comparing every pair.
#include "exchange/match.h"

#include "tests/exchange/exchange_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <random>
#include <set>

using namespace exchange;
using kt_test::address;

// Each pair must fold to one key: umlauts and ß become two letters, case, spaces and accents go,
// and ligatures split. The failing pair is printed so a change to foldName shows which rule it
// broke.
TEST(Match, FoldsNames)
{
    const std::pair<const char*, const char*> same[] = {
        {"Müller", "Mueller"},
        {"MÜLLER", "mueller"},
        {"Strauß", "Strauss"},
        {"von der Heide", "Von der Heide"},
        {"von der Heide", "vonderheide"},
        {"José", "Jose"},
        {"Ærø", "aeroe"},
        {"Œuvre", "oeuvre"},
    };
    for (const auto& [a, b] : same)
        EXPECT_EQ(foldName(QString::fromUtf8(a)), foldName(QString::fromUtf8(b))) << a << " / " << b;
    // Folding spells the umlaut out instead of dropping it, so the two names must stay apart.
    EXPECT_NE(foldName(QStringLiteral("Müller")), foldName(QStringLiteral("Muller")));
    // The std::string_view overload takes the bytes as the table file stores them, not UTF-8, and
    // must reach the same lowercase key as the QString overload.
    EXPECT_EQ(foldName(std::string_view("M\xDCLLER")), "mueller"); // the table's own bytes
}

TEST(Match, PhoneAndEmailKeys)
{
    // Phone keys keep only digits and drop the trunk zero. A German country code, as +49 or 0049,
    // is removed so the number meets its national form ("+49 (0)30 123-45" gives "3012345"). Other
    // codes keep a 00 prefix ("+43 1 234" gives "00431234"). Too short text such as "12", and
    // empty text, give an empty key.
    const std::pair<const char*, const char*> phones[] = {
        {"+49 (0)30 123-45", "3012345"},   {"0049 30 12345", "3012345"},
        {"030/12345", "3012345"},          {"+43 1 234", "00431234"},
        {"0043 1 234", "00431234"},        {"12", ""},
        {"Tel.: 0171 / 22 33", "1712233"}, {"", ""},
    };
    for (const auto& [text, key] : phones) EXPECT_EQ(phoneKey(text), key) << text;
    // emailKey trims surrounding spaces and lowercases the address; text that is no address gives
    // an empty key.
    EXPECT_EQ(emailKey("  Anna@Example.ORG "), "anna@example.org");
    EXPECT_EQ(emailKey("keine Adresse"), "");
}

// anna has a name, a given name, one phone and one e-mail. Each case states the MatchKind that
// compare must give against her, and a DuplicateIndex holding only anna must give the same
// verdict.
TEST(Match, Rules)
{
    const Address anna = address({{Field::Name, "Müller"},
                                  {Field::Vorname, "Anna"},
                                  {Field::Tel, "030 12345"},
                                  {Field::EMail, "anna@example.org"}});
    // The rows show that a number matches across fields (Handy or Fax against Tel). A name one
    // edit away after folding ("Müler") still links when a number agrees, but a near given name
    // with only the e-mail agreeing does not. A shared number alone, a name alone or a different
    // given name links nothing.
    struct Case {
        Address other;
        MatchKind kind;
    } cases[] = {
        {address({{Field::Name, "MUELLER"}, {Field::Vorname, "anna"}, {Field::Handy, "+49 30 12345"}}),
         MatchKind::NameAndPhone},
        {address({{Field::Name, "Müller"}, {Field::Vorname, "Anna"}, {Field::EMail, "ANNA@example.org"}}),
         MatchKind::NameAndEmail},
        {address({{Field::Name, "Möller"}, {Field::Vorname, "Anna"}, {Field::Fax, "03012345"}}),
         MatchKind::SimilarName},
        {address({{Field::Name, "Meier"}, {Field::Vorname, "Anna"}, {Field::Fax, "03012345"}}), MatchKind::None},
        {address({{Field::Name, "Müler"}, {Field::Vorname, "Anna"}, {Field::Fax, "03012345"}}), MatchKind::SimilarName},
        {address({{Field::Name, "Müller"}, {Field::Vorname, "Anne"}, {Field::Tel, "030 12345"}}),
         MatchKind::SimilarName},
        {address({{Field::Name, "Müller"}, {Field::Vorname, "Anne"}, {Field::EMail, "anna@example.org"}}),
         MatchKind::None},
        {address({{Field::Name, "Müller"}, {Field::Vorname, "Anna"}}), MatchKind::None},
        {address({{Field::Name, "Müller"}, {Field::Vorname, "Hans"}, {Field::Tel, "030 12345"}}), MatchKind::None},
        {address({{Field::Tel, "030 12345"}}), MatchKind::None},
    };
    // Checking compare and the index side by side means the index may neither miss a pair that
    // compare links nor report one it rejects.
    for (const Case& c : cases) {
        EXPECT_EQ(compare(matchKeys(anna), matchKeys(c.other)), c.kind) << c.other[Field::Name].toStdString();
        // A fresh index for each case, so every hit can only be anna under id 7.
        DuplicateIndex index;
        index.add(7, matchKeys(anna));
        const auto hits = index.find(matchKeys(c.other));
        if (c.kind == MatchKind::None) {
            EXPECT_TRUE(hits.empty());
        } else {
            ASSERT_EQ(hits.size(), 1u);
            EXPECT_EQ(hits[0].id, 7);
            EXPECT_EQ(hits[0].kind, c.kind);
        }
    }
    // without number or e-mail only the same card matches: all fields equal
    const Address bare = address({{Field::Name, "Nur"}, {Field::Vorname, "Name"}, {Field::Ort, "Ulm"}});
    Address shouted = bare;
    shouted[Field::Ort] = QStringLiteral("ULM");
    Address moved = bare;
    moved[Field::Ort] = QStringLiteral("Bonn");
    // shouted differs only in case, which folding ignores, so all fields count as equal; moved has
    // another city, so nothing links them.
    EXPECT_EQ(compare(matchKeys(bare), matchKeys(shouted)), MatchKind::SameFields);
    EXPECT_EQ(compare(matchKeys(bare), matchKeys(moved)), MatchKind::None);
    // One substitution, deletion or insertion is within one edit; swapping two letters costs two
    // edits, and dropping two letters is too far.
    EXPECT_TRUE(withinOneEdit("abc", "abd"));
    EXPECT_TRUE(withinOneEdit("abc", "ac"));
    EXPECT_TRUE(withinOneEdit("abc", "abcd"));
    EXPECT_FALSE(withinOneEdit("abc", "acb"));
    EXPECT_FALSE(withinOneEdit("abc", "a"));
}

// Two ids share identical keys, so removing id 1 must drop only its entries: id 2 still matches
// and size counts one address.
TEST(Match, IndexForgetsARemovedAddress)
{
    DuplicateIndex index;
    const MatchKeys k = matchKeys(address({{Field::Name, "A"}, {Field::Tel, "0301234"}}));
    index.add(1, k);
    index.add(2, k);
    EXPECT_EQ(index.find(k).size(), 2u);
    index.remove(1);
    ASSERT_EQ(index.find(k).size(), 1u);
    EXPECT_EQ(index.find(k)[0].id, 2);
    EXPECT_EQ(index.size(), 1u);
}

// The grouping of a table of random addresses with many near names and
// shared numbers (one number shared by hundreds, as a company's switchboard)
// gives exactly the pairs a comparison of every pair finds.
TEST(Match, GroupsATableAsEveryPairWould)
{
    // A fixed seed gives the same table on every run, so a failing pair can be reproduced.
    std::mt19937 random(20261216);
    const char* names[] = {"Müller", "Mueller", "Möller",  "Müler",  "Meier",
                           "Maier",  "Mayer",   "Schmidt", "Schmid", "Schmitt"};
    const char* given[] = {"Anna", "Anne", "Hans", "Hanns", "Eva", ""};
    std::vector<MatchKeys> keys;
    // 1500 addresses from ten mostly near names and six given names, one of them empty. Every
    // third address carries the shared number "0800 1000", the others one of 400 numbers (100 to
    // 499), and about one in four an e-mail out of 50, so large buckets and long chains both
    // occur.
    for (int i = 0; i < 1500; ++i) {
        Address a;
        a[Field::Name] = QString::fromUtf8(names[random() % 10]);
        a[Field::Vorname] = QString::fromUtf8(given[random() % 6]);
        a[Field::Tel] = i % 3 == 0 ? QStringLiteral("0800 1000") : QStringLiteral("030 %1").arg(random() % 400 + 100);
        if (random() % 4 == 0) a[Field::EMail] = QStringLiteral("x%1@example.org").arg(random() % 50);
        keys.push_back(matchKeys(a));
    }
    // Comparing every pair i < j (1500 × 1499 / 2 = 1,124,250 calls) is the reference that
    // findDuplicates must agree with.
    std::set<std::pair<long, long>> expected;
    for (size_t i = 0; i < keys.size(); ++i)
        for (size_t j = i + 1; j < keys.size(); ++j)
            if (compare(keys[i], keys[j]) != MatchKind::None) expected.emplace(long(i), long(j));

    // The result is checked for shape first: two or more members per group, members sorted, groups
    // ordered by their first member, and no address in two groups.
    const std::vector<DuplicateGroup> groups = findDuplicates(keys);
    std::set<std::pair<long, long>> found;
    std::set<long> seen;
    long lastFirst = -1;
    for (const DuplicateGroup& g : groups) {
        ASSERT_GE(g.members.size(), 2u);
        EXPECT_TRUE(std::is_sorted(g.members.begin(), g.members.end()));
        EXPECT_GT(g.members.front(), lastFirst);
        lastFirst = g.members.front();
        for (long m : g.members) EXPECT_TRUE(seen.insert(m).second) << "address " << m << " in two groups";
        // Each link must carry the kind that compare gives for its pair. expected holds pairs with
        // the smaller index first, so a link stored the other way round would not be found in it.
        for (const auto& l : g.links) {
            EXPECT_EQ(compare(keys[size_t(l.a)], keys[size_t(l.b)]), l.kind);
            found.emplace(l.a, l.b);
        }
    }
    // the links are pairs the rules link, and the groups are what every
    // pair links (a chain A~B, B~C making one group)
    for (const auto& pair : found) EXPECT_TRUE(expected.count(pair)) << pair.first << "-" << pair.second;
    // A union-find over the expected pairs builds the reference groups. Each root starts as
    // itself, and find walks up the parents.
    std::vector<long> root(keys.size());
    for (size_t i = 0; i < root.size(); ++i) root[i] = long(i);
    auto find = [&](long x) {
        while (root[size_t(x)] != x) x = root[size_t(x)];
        return x;
    };
    // The larger root goes under the smaller, so each component's root is its smallest index. For
    // example, pairs (2,5) then (5,9) set root[5]=2, then root[9]=2.
    for (const auto& [a, b] : expected) root[size_t(std::max(find(a), find(b)))] = std::min(find(a), find(b));
    std::map<long, std::vector<long>> components;
    // Indexes are pushed in increasing order, so each component's list is sorted like the members
    // of a group, and the two sets compare like with like.
    for (size_t i = 0; i < keys.size(); ++i) components[find(long(i))].push_back(long(i));
    std::set<std::vector<long>> expectedGroups, foundGroups;
    for (const auto& [r, members] : components)
        if (members.size() > 1) expectedGroups.insert(members);
    for (const DuplicateGroup& g : groups) foundGroups.insert(g.members);
    // Comparing the counts first gives a readable message before the full set comparison.
    EXPECT_EQ(foundGroups.size(), expectedGroups.size());
    EXPECT_TRUE(foundGroups == expectedGroups);
}

// The keys of a whole table, made in one pass over the table file, are
// those read row by row: on a table with deleted records, texts in odd
// bytes (NULs, a no-break space, letters beyond Latin-1, fill inside a
// field), a date, and a current record with pending changes or being
// inserted.
TEST(Match, TableKeysInOnePassAreThoseOfEachRow)
{
    kt_test::AddressTable table;
    table::Table& t = *table.t;
    // Values are raw field bytes, not UTF-8. Each '~' becomes a NUL once the file is rewritten
    // below, and a fill of 100 identical bytes tests a full-width field.
    const std::vector<std::vector<std::pair<std::string, std::string>>> records = {
        {{"NAME", "M\xFCller"}, {"VORNAME", "Anna"}, {"TEL", "030 12345"}, {"GEBDAT", "29.02.1980"}},
        {{"NAME", "MUELLER"}, {"VORNAME", "anna"}, {"HANDY", "+49 30 12345"}, {"E_MAIL", " Anna@Example.org "}},
        {{"NAME", "Gel\xF6scht"}, {"TEL", "030 12345"}},
        {{"NAME", "Null~Byte~~"}, {"VORNAME", "\xA0Jos\xE9\x8A"}, {"ORT", "  "}, {"FAX", "~~~"}},
        {{"NAME", "von der  Heide"}, {"ZUSATZ", std::string(100, '\xDF')}, {"E_MAIL", "x@y"}},
        {{"VORNAME", ""}, {"TEL", "12"}},
        {{"NAME", "Gel\xF6scht 2"}, {"E_MAIL", "weg@example.org"}},
        {{"NAME", "\x8C"
                  "uvre"},
         {"R", "X"},
         {"RES1", "fremd"},
         {"TELDIENST", "0800 1000"}},
    };
    // Each record is inserted, filled and posted on its own.
    for (const auto& r : records) {
        t.insert();
        for (const auto& [field, bytes] : r) t.setText(t.fieldIndex(field), bytes);
        t.post();
    }
    // Removing two of the eight records leaves six rows; the append at the end makes seven, as the
    // last check expects.
    for (const char* gone : {"Gel\xF6scht", "Gel\xF6scht 2"}) {
        ASSERT_TRUE(t.locate("NAME", gone));
        t.remove();
    }
    // NULs inside and at the end of fields, as other programs write them
    t.close();
    std::string bytes = kt_test::readFile(table.dir / "Kontaktei.dbf");
    // Turns "Null~Byte~~" and the FAX "~~~" into fields with NULs inside and at their end.
    std::replace(bytes.begin(), bytes.end(), '~', '\0');
    kt_test::writeFile(table.dir / "Kontaktei.dbf", bytes);
    t.open();
    // The reference: matchKeys read for each row number through the table.
    auto rowByRow = [&t] {
        std::vector<MatchKeys> keys;
        for (long row = 0; row < t.rowCount(); ++row) keys.push_back(matchKeys(t, row));
        return keys;
    };
    // tableKeys must equal the row-by-row keys under each index setting, including none ("").
    for (const char* order : {"NAME.NDX", "ORT.NDX", ""}) {
        t.setIndexName(order);
        EXPECT_EQ(tableKeys(t), rowByRow()) << order;
    }
    // pending changes of the current record are part of its keys
    t.setIndexName("NAME.NDX");
    // Row 2 is edited without posting. tableKeys must see the pending TEL, whose key "171555"
    // follows the phone rules above.
    t.moveToRow(2);
    t.edit();
    t.setText(t.fieldIndex("TEL"), "0171 555");
    const std::vector<MatchKeys> editing = tableKeys(t);
    EXPECT_EQ(editing, rowByRow());
    EXPECT_EQ(editing[2].phones, std::vector<std::string>{"171555"});
    t.cancel();
    // After cancel, an unposted appended record counts as a row and gives the seventh key.
    t.append();
    t.setText(t.fieldIndex("NAME"), "Neu");
    EXPECT_EQ(tableKeys(t), rowByRow());
    EXPECT_EQ(tableKeys(t).size(), 7u);
    t.cancel();
}
