// restore NAME: puts a backup back in place of the table.
#include "backup/backup.h"
#include "cli/backup_output.h"

namespace {

// Exactly one argument, the backup's name, is allowed; anything else is a usage error.
int runRestore(cli::Context& c)
{
    if (c.arguments.size() != 1)
        return cli::usageError(c, *cli::findCommand(QStringLiteral("restore")),
                               QStringLiteral("Genau ein Name einer Sicherung (siehe \"kontaktei-cli backups\")."));
    // The table is not opened here. The backup code gets the folder and the name as std::string
    // and writes its messages to the std::ostream pair that withStreams supplies.
    return cli::withStreams(c, [&](std::ostream& out, std::ostream& err) {
        return backup::cliRestore(c.folder.toStdString(), c.arguments.front().toStdString(), out, err);
    });
}

} // namespace

KT_CLI_COMMAND(restore, "restore NAME", "eine Sicherung an die Stelle der Tabelle setzen", runRestore,
               "Die jetzige Tabelle wird vorher selbst gesichert. Die Tabelle darf dabei in keinem\n"
               "Programm geöffnet sein.\n");
