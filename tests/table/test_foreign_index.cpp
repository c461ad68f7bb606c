// Index files that other engines wrote, with their own key rule, and index
// files that do not match the table: kept in their rule, searched
// case-insensitively, and rebuilt from the table where they have gone wrong.
#include "table/cp1252.h"
#include "table/ndx.h"

#include "ndx_support.h"
#include "open_support.h"

#include <functional>
#include <map>
#include <random>

using namespace kt_test;
using table::NdxFile;
using table::Table;

namespace {

struct Records {
    std::map<uint32_t, std::string> name; // by record number, Windows-1252
    std::map<uint32_t, std::string> ort;
};

// The address table of a test folder with the given names (and towns),
// every index file written here; the caller then puts foreign files in.
Records makeAddresses(const TempDir& dir, const std::vector<std::string>& names,
                      const std::vector<std::string>& towns = {})
{
    auto t = makeTable(dir / "Kontaktei.dbf", addressLayout());
    Records recs;
    for (size_t i = 0; i < names.size(); ++i) {
        std::string ort = towns.empty() ? "Ort" : towns[i % towns.size()];
        addRecord(*t, {{"NAME", names[i]}, {"ORT", ort}});
        recs.name[static_cast<uint32_t>(i + 1)] = cp(names[i]);
        recs.ort[static_cast<uint32_t>(i + 1)] = cp(ort);
    }
    return recs;
}

size_t widthOf(const std::string& field)
{
    for (const auto& f : table::catalogue::kLayout)
        if (f.name == field) return static_cast<size_t>(f.width);
    return 0;
}

NdxEntries entriesOf(const std::map<uint32_t, std::string>& texts, size_t width, KeyRule rule)
{
    NdxEntries e;
    for (const auto& [recno, text] : texts) e.emplace_back(ruleKey(text, width, rule), recno);
    std::sort(e.begin(), e.end());
    return e;
}

std::vector<std::string> namesInRowOrder(const Table& t)
{
    std::vector<std::string> out;
    for (long r = 0; r < t.rowCount(); ++r) out.push_back(t.rowText(r, t.fieldIndex("NAME")));
    return out;
}

std::vector<std::string> namesInKeyOrder(const Records& recs, KeyRule rule)
{
    std::vector<std::string> out;
    for (const auto& e : entriesOf(recs.name, widthOf("NAME"), rule)) out.push_back(recs.name.at(e.second));
    return out;
}

NdxEntries fileEntries(const std::string& path)
{
    NdxEntries out;
    NdxFile::open(path, false)->forEach([&](std::string_view k, uint32_t r) {
        out.emplace_back(std::string(k), r);
        return true;
    });
    return out;
}

void moveToRecord(Table& t, long recno)
{
    for (long r = 0; r < t.rowCount(); ++r)
        if (t.rowRecNo(r) == recno) return t.moveToRow(r);
    FAIL() << "record " << recno << " is not listed";
}

void expectSound(const Table& t)
{
    auto problems = t.verify();
    for (const auto& p : problems) ADD_FAILURE() << p;
}

const std::vector<std::string> kUmlautNames = {"Müller", "Meier", "Jäger",  "Zander", "MÜLLER", "mütze",
                                               "Mahler", "Jung",  "Möller", "Mz",     "Nagel",  "Adler"};

struct RuleCase {
    const char* what;
    const char* expression;
    KeyRule rule;
};
const RuleCase kRuleCases[] = {
    {"UPPER() folding a-z only", "UPPER(NAME)", KeyRule::UpperAscii},
    {"UPPER() folding Windows-1252", "UPPER(NAME)", KeyRule::Upper1252},
    {"the plain field", "NAME", KeyRule::Plain},
};

} // namespace

// Stores, inserts and the case-insensitive search keep to the rule of an
// index file that another engine wrote, and its order stays that engine's.
TEST(ForeignIndex, KeyRuleOfTheFileIsKept)
{
    for (const RuleCase& c : kRuleCases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        Records recs = makeAddresses(dir, kUmlautNames);
        const size_t width = widthOf("NAME");
        writeForeignNdx(dir / "Name.ndx", c.expression, uint16_t(width), entriesOf(recs.name, width, c.rule));
        auto t = openAddressTable(dir);
        EXPECT_EQ(namesInRowOrder(*t), namesInKeyOrder(recs, c.rule));

        // "mü", "Mü", "MÜ": the first of the Müller rows in this file's order.
        auto firstMatch = [&](const std::string& prefix) {
            const std::string upper = table::cp1252::upper(cp(prefix));
            for (const std::string& n : namesInKeyOrder(recs, c.rule))
                if (table::cp1252::upper(n).rfind(upper, 0) == 0) return n;
            return std::string("(none)");
        };
        for (const char* prefix : {"mü", "Mü", "MÜ", "müll", "MÖ", "j", "JÄ", "m", "Mz"}) {
            SCOPED_TRACE(prefix);
            t->first();
            ASSERT_TRUE(t->locate("NAME", cp(prefix)));
            EXPECT_EQ(t->text("NAME"), firstMatch(prefix));
        }

        // One edit of "Müller", one insert of "Jörgensen".
        moveToRecord(*t, 1);
        t->edit();
        t->setText(t->fieldIndex("NAME"), cp("Mühlberg"));
        t->post();
        recs.name[1] = cp("Mühlberg");
        addRecord(*t, {{"NAME", "Jörgensen"}});
        recs.name[13] = cp("Jörgensen");
        EXPECT_EQ(namesInRowOrder(*t), namesInKeyOrder(recs, c.rule));
        ASSERT_TRUE(t->locate("NAME", cp("jä")));
        EXPECT_EQ(t->text("NAME"), cp("Jäger"));
        ASSERT_TRUE(t->locate("NAME", cp("MÜH")));
        EXPECT_EQ(t->text("NAME"), cp("Mühlberg"));
        expectSound(*t);
        t->close();

        // The file holds its own keys, in its own order.
        EXPECT_EQ(fileEntries(dir / "Name.ndx"), entriesOf(recs.name, width, c.rule));
        auto f = NdxFile::open(dir / "Name.ndx", false);
        EXPECT_EQ(f->header().expression, c.expression);
        EXPECT_EQ(f->keyRule(), c.rule);
    }
}

// Locate against a walk over the rows, under every key rule, on names made
// of few letters in both cases (many rows share long prefixes that differ
// only in case): the first row in the file's order whose text begins with
// the search text, letter case ignored, also for texts longer than six
// characters and texts that end in a blank.
TEST(ForeignIndex, LocateFindsTheFirstMatchOfAWalk)
{
    const std::vector<std::string> letters = {"m", "M", "ü", "Ü", "l", "L", "e", "-", " "};
    std::mt19937 rng(5);
    std::vector<std::string> names;
    for (int i = 0; i < 300; ++i) {
        std::string n;
        for (size_t len = 1 + rng() % 10; len > 0; --len) n += letters[rng() % letters.size()];
        n += letters[rng() % 4]; // no blank at the end: the text keeps every character
        names.push_back(n);
    }
    std::vector<std::string> texts = {"ü", "MÜ", "mül", "x", "M ", "mÜlLeM-", "ÜÜÜÜÜÜÜ"};
    for (int i = 0; i < 200; ++i) {
        const std::string n = cp(names[rng() % names.size()]);
        std::string t = n.substr(0, 1 + rng() % n.size());
        for (char& c : t)
            if (rng() % 2) c = char(table::cp1252::lower(static_cast<unsigned char>(c)));
        texts.push_back(t);
    }
    for (const RuleCase& c : kRuleCases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        Records recs = makeAddresses(dir, names);
        const size_t width = widthOf("NAME");
        writeForeignNdx(dir / "Name.ndx", c.expression, uint16_t(width), entriesOf(recs.name, width, c.rule));
        auto t = openAddressTable(dir);
        const auto order = namesInRowOrder(*t);
        for (size_t i = 0; i < texts.size(); ++i) {
            const std::string target = i < 7 ? cp(texts[i]) : texts[i];
            SCOPED_TRACE(target);
            const std::string upper = table::cp1252::upper(target);
            long expected = -1;
            for (size_t r = 0; r < order.size() && expected < 0; ++r)
                if (table::cp1252::upper(order[r]).rfind(upper, 0) == 0) expected = long(r);
            t->moveToRow(3);
            EXPECT_EQ(t->locate("NAME", target), expected >= 0);
            EXPECT_EQ(t->currentRow(), expected >= 0 ? expected : 3);
        }
    }
}

// A store whose old key is not in an index file (another engine left it
// wrong) rebuilds that file from the table, with its expression and rule.
TEST(ForeignIndex, KeyNotFoundOnStoreRebuildsTheIndex)
{
    struct Case {
        const char* file;
        const char* field;
    };
    for (const Case& c : {Case{"Name.ndx", "NAME"}, Case{"Ort.ndx", "ORT"}}) {
        SCOPED_TRACE(c.file);
        TempDir dir;
        Records recs = makeAddresses(dir, kUmlautNames, {"Köln", "Münster", "Aachen"});
        const auto& texts = std::string(c.field) == "NAME" ? recs.name : recs.ort;
        const size_t width = widthOf(c.field);
        // Record 2's entry carries a key that is not its text.
        NdxEntries entries = entriesOf(texts, width, KeyRule::UpperAscii);
        for (auto& e : entries)
            if (e.second == 2) e.first = ruleKey("VERKEHRT", width, KeyRule::UpperAscii);
        const std::string expression = "UPPER(" + std::string(c.field) + ")";
        writeForeignNdx(dir / c.file, expression, uint16_t(width), entries);

        auto t = openAddressTable(dir);
        moveToRecord(*t, 2);
        t->edit();
        t->setText(t->fieldIndex(c.field), cp("Überlingen"));
        t->post();
        EXPECT_EQ(t->recNo(), 2);
        EXPECT_EQ(t->rowCount(), long(kUmlautNames.size()));
        expectSound(*t);
        t->close();

        auto changed = texts;
        changed[2] = cp("Überlingen");
        EXPECT_EQ(fileEntries(dir / c.file), entriesOf(changed, width, KeyRule::UpperAscii));
        auto f = NdxFile::open(dir / c.file, false);
        EXPECT_EQ(f->header().expression, expression);
        EXPECT_EQ(f->keyRule(), KeyRule::UpperAscii);
    }
}

// An index that lists fewer or more entries than the table has records is
// found where the rows are built and rebuilt from the table: all 37
// addresses show.
TEST(ForeignIndex, IndexNotMatchingTheTableIsRebuilt)
{
    std::vector<std::string> names;
    for (int i = 0; i < 37; ++i) names.push_back("Name" + std::to_string(100 + (i * 17) % 37) + (i % 3 ? "ä" : ""));
    struct Case {
        const char* what;
        std::function<void(NdxEntries&)> damage;
        KeyRule rebuiltRule; // an empty file does not tell its a-z-only fold
    };
    const Case cases[] = {
        {"22 of 37 entries",
         [](NdxEntries& e) {
             e.erase(std::remove_if(e.begin(), e.end(), [](const auto& x) { return x.second > 22; }), e.end());
         },
         KeyRule::UpperAscii},
        {"no entries", [](NdxEntries& e) { e.clear(); }, KeyRule::Upper1252},
        {"record numbers beyond the table",
         [](NdxEntries& e) {
             e.push_back({e[0].first, 38});
             e.push_back({e[5].first, 40});
         },
         KeyRule::UpperAscii},
        {"a record twice, another missing",
         [](NdxEntries& e) {
             for (auto& x : e)
                 if (x.second == 6) x.second = 5;
         },
         KeyRule::UpperAscii},
    };
    for (const Case& c : cases) {
        for (bool active : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (active ? ", active index" : ", index switched to"));
            TempDir dir;
            Records recs = makeAddresses(dir, names);
            const size_t width = widthOf("NAME");
            NdxEntries entries = entriesOf(recs.name, width, KeyRule::UpperAscii);
            c.damage(entries);
            writeForeignNdx(dir / "Name.ndx", "UPPER(NAME)", uint16_t(width), entries);
            std::unique_ptr<Table> t;
            if (active) {
                t = openAddressTable(dir);
            } else {
                t = std::make_unique<Table>();
                t->setTableName(dir / "Kontaktei.dbf");
                t->setIndexFiles(indexNames(table::catalogue::kIndexFiles));
                t->setIndexName("ORT.NDX");
                t->open();
                t->setIndexName("NAME.NDX");
            }
            EXPECT_EQ(t->rowCount(), 37);
            EXPECT_EQ(namesInRowOrder(*t), namesInKeyOrder(recs, c.rebuiltRule));
            expectSound(*t);
            t->close();
            EXPECT_EQ(fileEntries(dir / "Name.ndx"), entriesOf(recs.name, width, c.rebuiltRule));
        }
    }
}
