/*
 * Reads dates of birth from a table and finds the birthdays that fall in a coming span of days.
 * peopleWithBirthdays looks up its columns once and keeps only rows whose GEBDAT parses to a real
 * day. upcomingBirthdays returns pointers into that vector, so the vector must outlive the result
 * and must not be resized. celebrated places a birth date in a given year, moving 29 February as
 * LeapDay says.
 */
#include "phone/birthdays.h"

#include "table/table.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace phone {

namespace c = std::chrono;

namespace {

bool parseGerman(const std::string& text, c::year_month_day& out)
{
    unsigned d = 0, m = 0;
    int y = 0;
    char tail = 0;
    // Exactly three conversions must succeed: a trailing character fills tail and makes four, so
    // 07.03.1980x is refused while 1.2.1980 passes. ok() then rejects days that do not exist, such
    // as 31.04.1990.
    if (std::sscanf(text.c_str(), "%u.%u.%d%c", &d, &m, &y, &tail) != 3) return false;
    out = c::year_month_day{c::year{y}, c::month{m}, c::day{d}};
    return out.ok();
}

// The day a birthday is celebrated in `year`.
c::year_month_day celebrated(c::year_month_day born, c::year year, LeapDay leap)
{
    c::year_month_day d{year, born.month(), born.day()};
    if (d.ok()) return d;
    // Only 29 February is missing in some years.
    return leap == LeapDay::Feb28 ? c::year_month_day{year, c::February, c::day{28}}
                                  : c::year_month_day{year, c::March, c::day{1}};
}

} // namespace

std::vector<Person> peopleWithBirthdays(const table::Table& t)
{
    std::vector<Person> people;
    const int fBorn = t.fieldIndex("GEBDAT"), fName = t.fieldIndex("NAME"), fFirst = t.fieldIndex("VORNAME");
    const int fTel = t.fieldIndex("TEL"), fMobile = t.fieldIndex("HANDY"), fWork = t.fieldIndex("TELDIENST");
    // Without a GEBDAT column no row can qualify.
    if (fBorn < 0) return people;
    const long rows = t.rowCount();
    for (long row = 0; row < rows; ++row) {
        Person p;
        if (!parseGerman(t.rowText(row, fBorn), p.born)) continue;
        p.recno = t.rowRecNo(row);
        if (fName >= 0) p.name = t.rowText(row, fName);
        if (fFirst >= 0) p.firstName = t.rowText(row, fFirst);
        if (fTel >= 0) p.phone = t.rowText(row, fTel);
        if (p.phone.empty() && fMobile >= 0) p.phone = t.rowText(row, fMobile);
        if (p.phone.empty() && fWork >= 0) p.phone = t.rowText(row, fWork);
        people.push_back(std::move(p));
    }
    return people;
}

std::string displayName(const Person& p)
{
    if (p.firstName.empty()) return p.name;
    if (p.name.empty()) return p.firstName;
    return p.firstName + " " + p.name;
}

std::vector<Upcoming> upcomingBirthdays(const std::vector<Person>& people, c::year_month_day today, int days,
                                        LeapDay leap)
{
    std::vector<Upcoming> out;
    if (days <= 0) return out;
    const c::sys_days from{today};
    for (const Person& p : people) {
        // This year's day, or next year's when this year's has passed; a
        // span longer than a year is cut to one.
        for (c::year y : {today.year(), today.year() + c::years{1}}) {
            const c::year_month_day when = celebrated(p.born, y, leap);
            const int in = static_cast<int>((c::sys_days{when} - from).count());
            if (in < 0 || in >= days) continue;
            const int age = static_cast<int>(y) - static_cast<int>(p.born.year());
            if (age < 1) // the day of birth itself is no birthday
                continue;
            out.push_back({&p, when, age, in});
            break;
        }
    }
    // The sort is stable, so people sharing a day keep their table order.
    std::stable_sort(out.begin(), out.end(), [](const Upcoming& a, const Upcoming& b) { return a.inDays < b.inDays; });
    return out;
}

c::year_month_day localToday()
{
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    // tm_year counts from 1900 and tm_mon from 0, hence the corrections below.
    localtime_r(&now, &tm);
    return c::year_month_day{c::year{tm.tm_year + 1900}, c::month{static_cast<unsigned>(tm.tm_mon + 1)},
                             c::day{static_cast<unsigned>(tm.tm_mday)}};
}

std::string germanDate(c::year_month_day d)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02u.%02u.%04d", static_cast<unsigned>(d.day()), static_cast<unsigned>(d.month()),
                  static_cast<int>(d.year()));
    return buf;
}

} // namespace phone
