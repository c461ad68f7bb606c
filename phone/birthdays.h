// Birthdays from GEBDAT: the coming ones in a span of days, and all of them
// as a calendar file (calendar.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace table {
class Table;
}

namespace phone {

// Where a birthday on 29 February falls in a year without that day.
enum class LeapDay { Feb28, Mar1 };

// One address with a date of birth; texts are Windows-1252.
struct Person {
    long recno = 0;
    std::string firstName, name, phone;
    std::chrono::year_month_day born;
};

// The addresses of the table with a valid GEBDAT, in the table's active
// order; phone is TEL, else HANDY, else TELDIENST.
std::vector<Person> peopleWithBirthdays(const table::Table& t);

// "Vorname Name", either part left out when empty.
std::string displayName(const Person& p);

struct Upcoming {
    const Person* person = nullptr;
    std::chrono::year_month_day date; // the day it is celebrated
    int age = 0;                      // the age they turn that day
    int inDays = 0;                   // 0: today
};

// The birthdays from `today` on within `days` days (today counts as the
// first), soonest first, across the turn of the year; 29 February in a
// year without it on the day `leap` says. `days` <= 0 gives none.
std::vector<Upcoming> upcomingBirthdays(const std::vector<Person>& people, std::chrono::year_month_day today, int days,
                                        LeapDay leap);

// Today's date on this machine's clock and time zone.
std::chrono::year_month_day localToday();

// dd.MM.yyyy
std::string germanDate(std::chrono::year_month_day d);

} // namespace phone
