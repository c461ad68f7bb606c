// backups: the backups, newest first: name, date, number of addresses.
#include "backup/backup.h"
#include "cli/backup_output.h"

namespace {

int runBackups(cli::Context& c)
{
    // Any argument is a usage error.
    if (!c.arguments.isEmpty())
        return cli::usageError(c, *cli::findCommand(QStringLiteral("backups")),
                               QStringLiteral("Keine Argumente erwartet."));
    // The listing and any error text go through withStreams(), and the exit code comes from
    // cliBackups().
    return cli::withStreams(
        c, [&](std::ostream& out, std::ostream& err) { return backup::cliBackups(c.folder.toStdString(), out, err); });
}

} // namespace

KT_CLI_COMMAND(backups, "backups", "die Sicherungen auflisten (Name, Datum, Anzahl der Adressen), die neueste zuerst",
               runBackups);
