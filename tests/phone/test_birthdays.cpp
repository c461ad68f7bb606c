// Coming birthdays across the turn of the year and on 29 February, and the
// calendar file of all of them read back by python3-icalendar.
#include "phone/birthdays.h"
#include "phone/calendar.h"
#include "tests/table/table_support.h"

#include <gtest/gtest.h>

namespace {

using namespace kt_test;
namespace c = std::chrono;

// Builds a chrono date from plain numbers, so the tables below stay short.
c::year_month_day ymd(int y, unsigned m, unsigned d) { return c::year_month_day{c::year{y}, c::month{m}, c::day{d}}; }

// Only name, birthday and phone are set; the other fields keep their defaults.
phone::Person person(const char* name, c::year_month_day born, const char* tel = "")
{
    phone::Person p;
    p.name = name;
    p.born = born;
    p.phone = tel;
    return p;
}

// A comparable view of one result, with the date as German text, so a failed comparison prints
// readable values through PrintTo.
struct Seen {
    std::string name;
    std::string date;
    int age;
    bool operator==(const Seen&) const = default;
};

// Keeps the order of the list, so the expectations below check the order as well as the content.
std::vector<Seen> seen(const std::vector<phone::Upcoming>& list)
{
    std::vector<Seen> out;
    for (const auto& u : list) out.push_back({u.person->name, phone::germanDate(u.date), u.age});
    return out;
}

void PrintTo(const Seen& s, std::ostream* os) { *os << s.name << " " << s.date << " " << s.age; }

TEST(Birthdays, NextDaysAcrossTheTurnOfTheYear)
{
    // Today is 20.12.2026 with a 30-day window. Gestern was yesterday and is left out. Zuspaet
    // falls on 19.01, exactly 30 days on, and is outside. Januar on 18.01 is day 29 and is inside.
    // Ungeboren is born after today and never appears.
    const std::vector<phone::Person> people{
        person("Gestern", ymd(1980, 12, 19)),   person("Heute", ymd(1990, 12, 20)),
        person("Silvester", ymd(1970, 12, 31)), person("Neujahr", ymd(2000, 1, 1)),
        person("Januar", ymd(1985, 1, 18)),     person("Zuspaet", ymd(1985, 1, 19)),
        person("Ungeboren", ymd(2027, 1, 5)),
    };
    const auto list = phone::upcomingBirthdays(people, ymd(2026, 12, 20), 30, phone::LeapDay::Feb28);
    // Ages count the coming birthday. Neujahr, born in 2000, turns 27 on 01.01.2027. Silvester
    // turns 2026 - 1970 = 56.
    const std::vector<Seen> expected{
        {"Heute", "20.12.2026", 36},
        {"Silvester", "31.12.2026", 56},
        {"Neujahr", "01.01.2027", 27},
        {"Januar", "18.01.2027", 42},
    };
    EXPECT_EQ(seen(list), expected);
    // A birthday that falls today is counted as 0 days away.
    EXPECT_EQ(list.front().inDays, 0);
    // A window of zero days yields nothing, even for a birthday that falls today.
    EXPECT_TRUE(phone::upcomingBirthdays(people, ymd(2026, 12, 20), 0, phone::LeapDay::Feb28).empty());
}

TEST(Birthdays, TwentyNinthOfFebruary)
{
    const std::vector<phone::Person> people{person("Schalttag", ymd(2000, 2, 29))};
    struct Case {
        c::year_month_day today;
        phone::LeapDay leap;
        std::vector<Seen> expected;
    };
    // In 2027, which has no 29 February, the LeapDay choice moves the birthday to 28.02 or to
    // 01.03. In 2028 both choices give 29.02. From 1 March 2027 under Feb28, the day has already
    // passed and the next one, in 2028, is beyond 10 days. From 10 February under Mar1, 01.03 is
    // 19 days away, also beyond 10 days.
    const Case cases[] = {
        {ymd(2027, 2, 20), phone::LeapDay::Feb28, {{"Schalttag", "28.02.2027", 27}}},
        {ymd(2027, 2, 20), phone::LeapDay::Mar1, {{"Schalttag", "01.03.2027", 27}}},
        {ymd(2028, 2, 20), phone::LeapDay::Feb28, {{"Schalttag", "29.02.2028", 28}}},
        {ymd(2028, 2, 20), phone::LeapDay::Mar1, {{"Schalttag", "29.02.2028", 28}}},
        {ymd(2027, 3, 1), phone::LeapDay::Feb28, {}},
        {ymd(2027, 2, 10), phone::LeapDay::Mar1, {}},
        {ymd(2027, 3, 1), phone::LeapDay::Mar1, {{"Schalttag", "01.03.2027", 27}}},
    };
    // Today's date is printed with a failure, so the failing case can be told apart.
    for (const Case& k : cases)
        EXPECT_EQ(seen(phone::upcomingBirthdays(people, k.today, 10, k.leap)), k.expected)
            << phone::germanDate(k.today);
}

// The record without GEBDAT is left out. Abel is expected first although it was added last.
TEST(Birthdays, ReadFromTheTable)
{
    TempDir dir;
    auto t = makeTable(dir / "Kontaktei.dbf", addressLayout());
    addRecord(*t, {{"NAME", "Müller"}, {"VORNAME", "Jürgen"}, {"GEBDAT", "05.03.1961"}, {"HANDY", "0170 1"}});
    addRecord(*t, {{"NAME", "Ohne"}});
    addRecord(*t, {{"NAME", "Abel"}, {"GEBDAT", "01.01.1950"}, {"TEL", "030 2"}, {"HANDY", "0170 3"}});
    const auto people = phone::peopleWithBirthdays(*t);
    ASSERT_EQ(people.size(), 2u);
    EXPECT_EQ(phone::displayName(people[0]), "Abel");
    // Abel has both TEL and HANDY, and TEL is the one expected. Müller has only HANDY, so that
    // number is used.
    EXPECT_EQ(people[0].phone, "030 2");
    EXPECT_EQ(phone::displayName(people[1]), cp("Jürgen Müller"));
    EXPECT_EQ(people[1].phone, "0170 1");
    // The stored text 05.03.1961 is read day first.
    EXPECT_EQ(people[1].born, ymd(1961, 3, 5));
}

TEST(Calendar, FoldingAndEscaping)
{
    // Comma, semicolon and backslash get a backslash in front, and a newline becomes backslash-n.
    EXPECT_EQ(phone::escapeText("a,b;c\\d\ne"), "a\\,b\\;c\\\\d\\ne");
    std::string line = "SUMMARY:";
    // 8 bytes of SUMMARY: plus 80 bytes of umlauts gives 88 bytes, more than the 75 allowed per
    // line, so the line must be folded.
    for (int i = 0; i < 40; ++i) line += "\xC3\xBC"; // ü, two bytes
    const std::string folded = phone::foldLine(line);
    size_t start = 0, total = 0;
    // Walks the pieces between CRLFs. Every piece, the last included, must end in CRLF. Each piece
    // after the first begins with one folding character, which is skipped.
    while (start < folded.size()) {
        const size_t end = folded.find("\r\n", start);
        ASSERT_NE(end, std::string::npos);
        EXPECT_LE(end - start, 75u);
        // No line starts inside a character.
        EXPECT_NE(static_cast<unsigned char>(folded[start == 0 ? 0 : start + 1]) & 0xC0, 0x80u);
        total += end - start - (start == 0 ? 0 : 1);
        start = end + 2;
    }
    // The content bytes add up to the original length, so folding neither lost nor added any.
    EXPECT_EQ(total, line.size());
}

// The file read back by python3-icalendar: one yearly event per address,
// names with umlauts and commas intact, and 29 February on the chosen day
// in a year without it (expanded by dateutil, as calendar programs do).
TEST(Calendar, ReadBackByPythonIcalendar)
{
    const std::string py = "/usr/bin/python3";
    int status = 0;
    run(py + " -c 'import icalendar, dateutil' 2>/dev/null", &status);
    // Skipped rather than failed when the Python modules are not installed.
    if (status != 0) GTEST_SKIP() << "python3-icalendar missing";
    phone::Person long_name =
        person("Müller-Lüdenscheidt, genannt \"der Große\"; aus Köln und mit einem sehr langen Namen", ymd(1961, 3, 5),
               "030 1");
    long_name.name = cp(long_name.name);
    long_name.firstName = cp("Jürgen");
    const std::vector<phone::Person> people{long_name, person("Schalttag", ymd(2000, 2, 29))};
    // For each event, prints the summary, the start date, the rule, and the next date the rule
    // gives after 1 January 2027.
    const std::string script = R"(
import sys, datetime, icalendar
from dateutil.rrule import rrulestr
cal = icalendar.Calendar.from_ical(open(sys.argv[1], 'rb').read())
for ev in cal.walk('VEVENT'):
    start = ev.decoded('DTSTART')
    rule = ev['RRULE'].to_ical().decode()
    r = rrulestr(rule, dtstart=datetime.datetime.combine(start, datetime.time()))
    nxt = r.after(datetime.datetime(2027, 1, 1))
    print(str(ev['SUMMARY']) + '|' + start.isoformat() + '|' + rule + '|' + nxt.date().isoformat())
)";
    TempDir dir;
    writeFile(dir / "read.py", script);
    // BYMONTHDAY=-1 with BYMONTH=2 means the last day of February: 28.02 in 2027, 29.02 in leap
    // years. BYYEARDAY=60 means day 60 of the year: 31 + 28 = 59, so it is 01.03 in 2027 and 29.02
    // in leap years.
    const std::pair<phone::LeapDay, const char*> rules[] = {
        {phone::LeapDay::Feb28, "Geburtstag Schalttag|2000-02-29|FREQ=YEARLY;BYMONTHDAY=-1;BYMONTH=2|2027-02-28"},
        {phone::LeapDay::Mar1, "Geburtstag Schalttag|2000-02-29|FREQ=YEARLY;BYYEARDAY=60|2027-03-01"},
    };
    for (const auto& [leap, schalttag] : rules) {
        // A fixed timestamp makes DTSTAMP the same on every run, as the next checks expect.
        const std::string ics = phone::birthdayCalendar(people, leap, 1800000000);
        // The first newline must come right after a CR, so lines end in CRLF.
        EXPECT_EQ(ics.find('\n'), ics.find("\r\n") + 1);
        EXPECT_NE(ics.find("DTSTAMP:20270115T080000Z\r\n"), std::string::npos);
        writeFile(dir / "b.ics", ics);
        const std::string out = run(py + " " + quote(dir / "read.py") + " " + quote(dir / "b.ics"), &status);
        ASSERT_EQ(status, 0) << out;
        // The name with comma, semicolon and quotes comes back whole after escaping and folding,
        // with the first name in front and "Geburtstag " before it.
        EXPECT_EQ(out, "Geburtstag Jürgen Müller-Lüdenscheidt, genannt \"der Große\"; aus Köln und mit einem sehr "
                       "langen Namen|1961-03-05|FREQ=YEARLY|2027-03-05\n" +
                           std::string(schalttag) + "\n");
    }
}

} // namespace
