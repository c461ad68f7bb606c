/*
 * Builds an iCalendar text of yearly all-day birthday events from Person records. birthdayCalendar
 * emits every content line through foldLine and every free text through escapeText, after
 * converting Windows-1252 names and phones to UTF-8. Each UID comes from the birth date and a hash
 * of the display name, so repeated exports give unchanged addresses the same UIDs.
 */
#include "phone/calendar.h"

#include "phone/text.h"

#include <cstdio>

namespace phone {

namespace c = std::chrono;

namespace {

std::string dateValue(c::year_month_day d)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d%02u%02u", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                  static_cast<unsigned>(d.day()));
    return buf;
}

// A short stable hash, so that the same address gets the same UID in every
// export and a calendar program updates the event instead of adding one.
std::string hashOf(std::string_view s)
{
    // Each byte is xored into the 64-bit value, which is then multiplied, wrapping modulo 2^64.
    // The result prints as 16 lowercase hex digits, which fit buf with the terminator.
    uint64_t h = 1469598103934665603ull;
    for (const char ch : s) h = (h ^ static_cast<unsigned char>(ch)) * 1099511628211ull;
    char buf[20];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
}

} // namespace

std::string foldLine(std::string_view line)
{
    std::string out;
    size_t width = 0; // bytes on the current output line
    size_t i = 0;
    while (i < line.size()) {
        // The whole UTF-8 character starting at i.
        size_t n = 1;
        while (i + n < line.size() && (static_cast<unsigned char>(line[i + n]) & 0xC0) == 0x80) ++n;
        // A character that would push the line past 75 bytes starts a new line, and the leading
        // space counts as its first byte; e.g. 80 ASCII bytes give 75, then a space plus 5.
        if (width + n > 75) {
            out += "\r\n ";
            width = 1;
        }
        out.append(line.substr(i, n));
        width += n;
        i += n;
    }
    out += "\r\n";
    return out;
}

std::string escapeText(std::string_view utf8)
{
    std::string out;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const char ch = utf8[i];
        switch (ch) {
        case '\\': out += "\\\\"; break;
        case ';': out += "\\;"; break;
        case ',': out += "\\,"; break;
        case '\r':
            if (i + 1 < utf8.size() && utf8[i + 1] == '\n') ++i;
            out += "\\n";
            break;
        case '\n': out += "\\n"; break;
        default: out += ch;
        }
    }
    return out;
}

std::string birthdayCalendar(const std::vector<Person>& people, LeapDay leap, std::time_t stamp)
{
    std::tm utc{};
    // DTSTAMP is given in UTC, as the trailing Z says.
    gmtime_r(&stamp, &utc);
    char dtstamp[64];
    std::snprintf(dtstamp, sizeof dtstamp, "%04d%02d%02dT%02d%02d%02dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);

    std::string out;
    auto line = [&](std::string_view l) { out += foldLine(l); };
    line("BEGIN:VCALENDAR");
    line("VERSION:2.0");
    line("PRODID:-//Kontaktei//Geburtstage//DE");
    line("CALSCALE:GREGORIAN");
    for (const Person& p : people) {
        const std::string name = utf8FromCp1252(displayName(p));
        // DTEND of an all-day event is exclusive, so it is the day after birth, e.g. 19800307 ends
        // at 19800308.
        const c::year_month_day end{c::sys_days{p.born} + c::days{1}};
        std::string rule = "RRULE:FREQ=YEARLY";
        // BYMONTHDAY=-1 is the last day of February in every year; day 60 of the year is 29
        // February in leap years and 1 March otherwise.
        if (p.born.month() == c::February && p.born.day() == c::day{29})
            rule += leap == LeapDay::Feb28 ? ";BYMONTH=2;BYMONTHDAY=-1" : ";BYYEARDAY=60";
        line("BEGIN:VEVENT");
        line("UID:geburtstag-" + dateValue(p.born) + "-" + hashOf(name) + "@kontaktei");
        line(std::string("DTSTAMP:") + dtstamp);
        line("DTSTART;VALUE=DATE:" + dateValue(p.born));
        line("DTEND;VALUE=DATE:" + dateValue(end));
        line(rule);
        line("SUMMARY:" + escapeText("Geburtstag " + name));
        if (!p.phone.empty()) line("DESCRIPTION:" + escapeText("Telefon: " + utf8FromCp1252(p.phone)));
        // TRANSPARENT keeps the events from marking the day as busy.
        line("TRANSP:TRANSPARENT");
        line("END:VEVENT");
    }
    line("END:VCALENDAR");
    return out;
}

} // namespace phone
