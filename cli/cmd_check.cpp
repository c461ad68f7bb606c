// check [--repair]: the table and its index files checked, as "Tabelle
// prüfen" in the window program does, and with --repair put right.
#include "cli/command.h"
#include "cli/table_access.h"

#include "widgets/codec.h"

#include <exception>

namespace {

int runCheck(cli::Context& c)
{
    bool repair = false;
    // Only --repair is accepted, and giving it twice changes nothing; any other argument is a
    // usage error.
    for (const QString& a : c.arguments) {
        if (a == QLatin1String("--repair"))
            repair = true;
        else
            return cli::usageError(c, *cli::findCommand(QStringLiteral("check")),
                                   QStringLiteral("Unbekanntes Argument \"%1\".").arg(a));
    }
    table::Table t;
    // With --repair, opening may already mend damaged index files; without it, a failed open ends
    // with a hint to use --repair.
    if (!cli::openTable(t, c.folder, c.err, repair)) {
        if (!repair)
            c.err << "kontaktei-cli: Mit \"kontaktei-cli check --repair\" werden die Indexdateien neu aufgebaut.\n";
        return cli::kFailure;
    }
    try {
        // Without --repair nothing is written: verify() only reads.
        const std::vector<std::string> found = repair ? t.check() : t.verify();
        t.close();
        if (found.empty()) {
            c.out << "Die Tabelle und alle Indexdateien sind in Ordnung.\n";
            return cli::kSuccess;
        }
        c.out << (repair ? "Die Prüfung hat Folgendes gefunden und behoben:\n"
                         : "Die Prüfung hat Folgendes gefunden:\n");
        for (const std::string& s : found) c.out << "  " << widgets::messageText(s) << "\n";
        // With --repair the exit code is 0 even when something was found, since it has been put
        // right; without it the code is 1.
        if (repair) return cli::kSuccess;
        c.out << "Mit \"kontaktei-cli check --repair\" wird es behoben.\n";
        return cli::kFailure;
    } catch (const std::exception& e) {
        c.err << "kontaktei-cli: " << widgets::messageText(e.what()) << "\n";
        return cli::kFailure;
    }
}

} // namespace

KT_CLI_COMMAND(check, "check [--repair]", "Tabelle und Indexdateien prüfen (mit --repair auch beheben)", runCheck,
               "Ohne --repair wird nur geprüft und nichts geschrieben; Rückgabewert 1, wenn etwas\n"
               "nicht in Ordnung ist. Mit --repair werden beschädigte oder fehlende Indexdateien\n"
               "aus der Tabelle neu aufgebaut, wie \"Tabelle prüfen\" im Programm es tut.\n")
