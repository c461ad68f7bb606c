// backup: a backup of the table now; prints its name.
#include "backup/backup.h"
#include "cli/backup_output.h"

namespace {

int runBackup(cli::Context& c)
{
    // The command takes no arguments, so anything given is a usage error.
    if (!c.arguments.isEmpty())
        return cli::usageError(c, *cli::findCommand(QStringLiteral("backup")),
                               QStringLiteral("Keine Argumente erwartet."));
    // The library writes to standard streams; withStreams() collects its text and then passes it
    // on to the command's streams, returning the library's code.
    return cli::withStreams(
        c, [&](std::ostream& out, std::ostream& err) { return backup::cliBackup(c.folder.toStdString(), out, err); });
}

} // namespace

KT_CLI_COMMAND(backup, "backup", "eine Sicherung der Tabelle anlegen und ihren Namen ausgeben", runBackup,
               "Die Sicherung kommt in den Ordner \"Sicherungen\" neben der Tabelle; die letzten zehn bleiben.\n");
