// Numbers in every spelling against the addresses they must find, through
// the side list of the caller lookup, and each key checked against the
// Python port of the same library.
#include "phone/caller_index.h"
#include "phone/number.h"
#include "tests/table/table_support.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace kt_test;

// One phone field of one address and the LAND stored with it.
struct Stored {
    const char* field;
    const char* number; // UTF-8
    const char* land;   // UTF-8
};

// Record n (from 1) is stored[n - 1].
const Stored kStored[] = {
    {"TEL", "+49 30 1234567", ""},               // 1
    {"TEL", "(030) 12 34 56-7", "Deutschland"},  // 2
    {"HANDY", "0151/12345678", "D"},             // 3
    {"TELDIENST", "01 234 56 78", "Österreich"}, // 4  Vienna
    {"FAX", "01 234 56 78", "DE"},               // 5  a German 01... number
    {"TEL", "044 668 18 00", "Schweiz"},         // 6
    {"HANDY", "0664 1234567", "A"},              // 7  Austrian mobile
    {"TEL", "110", ""},                          // 8
    {"TEL", "040 1234567", ""},                  // 9  same last digits as 1
    {"FAX", "unbekannt", ""},                    // 10
    {"TEL", "0800 FLOWERS", ""},                 // 11
    {"TEL", "12-34", "Atlantis"},                // 12 no country known: Germany
};

// A number as typed and the record numbers, counted from 1, it must find.
struct Query {
    const char* number;
    std::set<uint32_t> expected;
};

// The first four spellings of one Berlin number all find records 1 and 2. One digit off finds
// nothing. The 040 number finds only 9, although 9 shares its last digits with 1. The 01 and 044
// queries are read as German, so they miss the Austrian record 4 and the Swiss record 6. "1234"
// finds record 12, whose unknown land counts as Germany. Record 10 holds "unbekannt", yet that
// query finds nothing.
const Query kQueries[] = {
    {"030/1234567", {1, 2}},
    {"+49 (30) 1234567", {1, 2}},
    {"0049 30 12 34 567", {1, 2}},
    {"+49 (0)30 1234567", {1, 2}},
    {"030 1234568", {}},
    {"040/1234567", {9}},
    {"+4915112345678", {3}},
    {"0151 123 456 78", {3}},
    {"+43 1 2345678", {4}},
    {"0043 1 234 56 78", {4}},
    {"01 2345678", {5}}, // read as German
    {"+41 44 668 18 00", {6}},
    {"0041-44-6681800", {6}},
    {"044 668 18 00", {}}, // German 044, not Zurich
    {"+43 664 1234567", {7}},
    {"110", {8}},
    {"0800 3569377", {11}},
    {"1234", {12}},
    {"unbekannt", {}},
    {"", {}},
};

class NumberLookup : public ::testing::Test {
protected:
    TempDir dir;
    std::unique_ptr<table::Table> t;
    // Records are added in kStored order and named N1, N2 and so on, so record n holds kStored[n -
    // 1].
    void SetUp() override
    {
        t = makeTable(dir / "Kontaktei.dbf", addressLayout());
        int n = 0;
        for (const Stored& s : kStored)
            addRecord(*t, {{"NAME", "N" + std::to_string(++n)}, {s.field, s.number}, {"LAND", s.land}});
        t->settle(true);
    }
};

TEST_F(NumberLookup, EverySpellingFindsItsAddresses)
{
    // The lookup is opened on the file path, not on the open table.
    phone::CallerIndex index(dir / "Kontaktei.dbf");
    for (const Query& q : kQueries) {
        const auto found = index.find(cp(q.number));
        // Compared as sets, so the order of the hits does not matter.
        EXPECT_EQ(std::set<uint32_t>(found.begin(), found.end()), q.expected) << q.number;
    }
}

TEST_F(NumberLookup, DeletedAddressIsNotFound)
{
    ASSERT_TRUE(t->locate("NAME", "N3"));
    t->remove();
    t->settle(true);
    phone::CallerIndex index(dir / "Kontaktei.dbf");
    // Record 3 is removed, so its mobile number, in another spelling, finds nothing.
    EXPECT_TRUE(index.find("0151 12345678").empty());
}

TEST(Number, CountryFromLand)
{
    // The empty value, unknown names and unknown codes all fall back to DE. Case and surrounding
    // blanks do not matter, as " d " and "pl" show.
    const std::pair<const char*, const char*> cases[] = {
        {"", "DE"},   {"Deutschland", "DE"}, {" d ", "DE"},      {"DE", "DE"}, {"Österreich", "AT"},
        {"a", "AT"},  {"AT", "AT"},          {"Schweiz", "CH"},  {"CH", "CH"}, {"Frankreich", "FR"},
        {"NL", "NL"}, {"pl", "PL"},          {"Atlantis", "DE"}, {"XX", "DE"},
    };
    for (const auto& [land, region] : cases) EXPECT_EQ(phone::regionForLand(cp(land)), region) << land;
}

TEST(Number, ReadableAndDialTarget)
{
    // readable groups a number by its parts and leaves text that is not a number unchanged.
    // dialTarget gives the + form, or an empty string when the text is not a number.
    EXPECT_EQ(phone::readable("030/1234567", "DE"), "030 1234567");
    EXPECT_EQ(phone::readable("+43 1 2345678", "DE"), "+43 1 2345678");
    EXPECT_EQ(phone::readable("0664 1234567", "AT"), "0664 1234567");
    EXPECT_EQ(phone::readable("unbekannt", "DE"), "unbekannt");
    EXPECT_EQ(phone::dialTarget("(030) 12 34 56-7", "DE"), "+49301234567");
    // With region AT, the leading 0 of "01 234 56 78" becomes +43.
    EXPECT_EQ(phone::dialTarget("01 234 56 78", "AT"), "+4312345678");
    EXPECT_EQ(phone::dialTarget("zwei", "DE"), "");
}

// Every key this library makes agrees with python3-phonenumbers, the same
// library's other port: E.164 where it reads the number, digits otherwise.
TEST(Number, KeysAgreeWithPythonPort)
{
    const std::string py = "/usr/bin/python3";
    int status = 0;
    run(py + " -c 'import phonenumbers' 2>/dev/null", &status);
    // Skipped rather than failed when the Python module is not installed.
    if (status != 0) GTEST_SKIP() << "python3-phonenumbers missing";
    std::vector<std::pair<std::string, std::string>> inputs; // UTF-8 text, region
    // Stored numbers are keyed in the region of their LAND, and queries in DE, the same regions
    // the lookup tests expect.
    for (const Stored& s : kStored) inputs.emplace_back(s.number, phone::regionForLand(cp(s.land)));
    for (const Query& q : kQueries) inputs.emplace_back(q.number, "DE");
    TempDir dir;
    std::string list;
    // One line per input: region, a tab, then the text. The script splits at the first tab only.
    for (const auto& [text, region] : inputs) list += region + "\t" + text + "\n";
    writeFile(dir / "in.txt", list);
    // Prints the E.164 form when the number parses, and otherwise just the digits of the text, one
    // output line per input line.
    const std::string script = R"(
import sys, phonenumbers
for line in open(sys.argv[1], encoding='utf-8'):
    region, text = line.rstrip('\n').split('\t', 1)
    try:
        n = phonenumbers.parse(text, region)
        print(phonenumbers.format_number(n, phonenumbers.PhoneNumberFormat.E164))
    except phonenumbers.NumberParseException:
        print(''.join(c for c in text if c.isdigit()))
)";
    writeFile(dir / "keys.py", script);
    const std::string out = run(py + " " + quote(dir / "keys.py") + " " + quote(dir / "in.txt"), &status);
    ASSERT_EQ(status, 0);
    std::istringstream lines(out);
    // The outputs are read back in input order, so the nth line is the key for the nth input.
    for (const auto& [text, region] : inputs) {
        std::string expected;
        std::getline(lines, expected);
        EXPECT_EQ(phone::numberKey(cp(text), region), expected) << text << " in " << region;
    }
}

} // namespace
