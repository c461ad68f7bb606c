// geburtstage [TAGE]: the birthdays of the coming days, soonest first, as
// the window "Geburtstage" lists them.
#include "cli/command.h"
#include "cli/table_access.h"

#include "phone/birthdays.h"
#include "widgets/codec.h"

namespace {

// Checks the arguments before the table is opened, so a wrong call returns kUsage without touching
// any file.
int runGeburtstage(cli::Context& c)
{
    const cli::Command& self = *cli::findCommand(QStringLiteral("geburtstage"));
    // With no argument the window is 30 days. A single argument must parse as an integer from 1 to
    // 366, so "0", "400" and "abc" all end in a usage error.
    int days = 30;
    if (c.arguments.size() > 1) return cli::usageError(c, self, QStringLiteral("Höchstens eine Zahl von Tagen."));
    if (c.arguments.size() == 1) {
        bool ok = false;
        days = c.arguments.front().toInt(&ok);
        if (!ok || days < 1 || days > 366)
            return cli::usageError(c, self, QStringLiteral("TAGE ist eine Zahl von 1 bis 366."));
    }
    table::Table t;
    // On failure openTable has already written the German message to standard error, so only the
    // exit code is left to return here.
    if (!cli::openTable(t, c.folder, c.err)) return cli::kFailure;
    const std::vector<phone::Person> people = phone::peopleWithBirthdays(t);
    // LeapDay::Feb28 gives a 29 February birthday a date in years without that day. Each line has
    // four tab-separated fields: date, name, age and phone. The name and phone are stored in
    // CP1252 and are converted for the UTF-8 output.
    for (const phone::Upcoming& u : phone::upcomingBirthdays(people, phone::localToday(), days, phone::LeapDay::Feb28))
        c.out << QString::fromStdString(phone::germanDate(u.date)) << '\t'
              << widgets::fromCp1252(phone::displayName(*u.person)) << '\t' << u.age << '\t'
              << widgets::fromCp1252(u.person->phone) << '\n';
    // The table is closed on the only path that opened it, before success is returned.
    t.close();
    return cli::kSuccess;
}

} // namespace

KT_CLI_COMMAND(geburtstage, "geburtstage [TAGE]", "Geburtstage der nächsten Tage (ohne TAGE: 30)", runGeburtstage,
               "Je Geburtstag eine Zeile, durch Tabulatoren getrennt: Datum, Vorname und Name,\n"
               "das Alter an diesem Tag, Telefon (sonst Handy, sonst Telefon dienstlich).\n"
               "Heute zählt als erster Tag; ein Geburtstag am 29. Februar fällt in anderen\n"
               "Jahren auf den 28. Februar.\n")
