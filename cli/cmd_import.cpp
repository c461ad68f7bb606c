// import [--duplicates skip|add|fill] [--bericht DATEI] DATEI...: vCard and
// CSV files into the table, with the report.
#include "cli/command.h"
#include "cli/table_access.h"

#include "backup/backup.h"
#include "exchange/import.h"
#include "widgets/codec.h"

#include <QFile>

#include <exception>

namespace {

// Parses the options, reads every file, then opens the table, backs it up and imports. The report
// goes to standard output and, with --bericht, also to a file.
int runImport(cli::Context& c)
{
    const cli::Command& self = *cli::findCommand(QStringLiteral("import"));
    // Skip holds whenever no --duplicates is given.
    exchange::DuplicatePolicy policy = exchange::DuplicatePolicy::Skip;
    QString reportPath;
    QStringList files;
    for (qsizetype i = 0; i < c.arguments.size(); ++i) {
        const QString& a = c.arguments[i];
        // Both "--duplicates add" and "--duplicates=add" are accepted. The separate form consumes
        // the next argument, and a trailing "--duplicates" hands parsePolicy an empty string.
        if (a == QLatin1String("--duplicates") || a.startsWith(QLatin1String("--duplicates="))) {
            const QString value = a.contains(QLatin1Char('=')) ? a.section(QLatin1Char('='), 1)
                                  : i + 1 < c.arguments.size() ? c.arguments[++i]
                                                               : QString();
            if (!exchange::parsePolicy(value, &policy))
                return cli::usageError(c, self, QStringLiteral("--duplicates verlangt skip, add oder fill."));
        } else if (a == QLatin1String("--bericht") || a.startsWith(QLatin1String("--bericht="))) {
            // Takes the same two forms as --duplicates. A trailing "--bericht" and "--bericht="
            // with nothing after the sign both leave the path empty and are rejected below.
            reportPath = a.contains(QLatin1Char('=')) ? a.section(QLatin1Char('='), 1)
                         : i + 1 < c.arguments.size() ? c.arguments[++i]
                                                      : QString();
            if (reportPath.isEmpty())
                return cli::usageError(c, self, QStringLiteral("Nach --bericht fehlt die Datei."));
        } else if (a.startsWith(QLatin1Char('-')) && a.size() > 1) {
            return cli::usageError(c, self, QStringLiteral("Unbekannte Option \"%1\".").arg(a));
        } else {
            // Options and files may be mixed in any order; every argument that is not an option is
            // a file.
            files << a;
        }
    }
    if (files.isEmpty())
        return cli::usageError(c, self, QStringLiteral("Es fehlt die Datei, die importiert werden soll."));

    // Every file is read before the table changes.
    QList<exchange::Source> sources;
    for (const QString& name : files) {
        QFile file(name);
        // "-" wraps the already open stdin in a QFile, and every other name opens that file. The
        // first unreadable file ends the command before the table has been opened.
        if (name == QLatin1String("-") ? !file.open(stdin, QIODevice::ReadOnly) : !file.open(QIODevice::ReadOnly)) {
            c.err << "kontaktei-cli: Die Datei \"" << name << "\" kann nicht gelesen werden: " << file.errorString()
                  << "\n";
            return cli::kFailure;
        }
        // readSource gets only the raw bytes, so the format is judged from the content, not from
        // the file name.
        exchange::Source s = exchange::readSource(file.readAll());
        // With several files each address's source is prefixed by its file name and ", ", so the
        // report can tell the files apart. With one file the source stays as read.
        if (files.size() > 1)
            for (exchange::Incoming& in : s.addresses) in.source = name + QStringLiteral(", ") + in.source;
        sources << s;
    }

    table::Table t;
    if (!cli::openTable(t, c.folder, c.err)) return cli::kFailure;
    // The table as it was goes into a backup first; without one nothing is
    // imported. Files without addresses change nothing and need none.
    bool any = false;
    // any becomes true as soon as one source holds at least one address.
    for (const exchange::Source& s : sources) any = any || !s.addresses.isEmpty();
    if (any) {
        try {
            // localPath turns the folder into the local 8-bit form the backup code takes. A failed
            // backup returns before the importer touches the table.
            backup::beforeChange(cli::localPath(c.folder), "Import");
        } catch (const std::exception& e) {
            c.err << "kontaktei-cli: Vor dem Import kann keine Sicherung der Tabelle angelegt werden: "
                  << widgets::messageText(e.what()) << " Es wurde nichts importiert.\n";
            return cli::kFailure;
        }
    }
    // The policy is set before the first import call, so it applies to every source. Sources are
    // imported in the order their files were named.
    exchange::Importer importer(t);
    importer.setPolicy(policy);
    for (const exchange::Source& s : sources) importer.import(s);
    // The table is closed before the report is printed or saved, so every later return leaves it
    // closed.
    t.close();
    const exchange::ImportReport& report = importer.report();
    c.out << report.text();
    if (!reportPath.isEmpty()) {
        // save returns an error text, which is empty on success.
        if (const QString error = report.save(reportPath); !error.isEmpty()) {
            c.err << "kontaktei-cli: " << error << "\n";
            return cli::kFailure;
        }
    }
    // A failed import has still had its report printed above. The failure message and exit code 1
    // are what tell a script.
    if (report.failed()) {
        c.err << "kontaktei-cli: " << report.failure << "\n";
        return cli::kFailure;
    }
    return cli::kSuccess;
}

} // namespace

KT_CLI_COMMAND(import, "import [--duplicates skip|add|fill] [--bericht DATEI] DATEI...",
               "Adressen aus vCard- oder CSV-Dateien übernehmen", runImport,
               "Ob eine Datei vCard oder CSV ist, wird am Inhalt erkannt; bei CSV auch\n"
               "Zeichensatz, Trennzeichen und die Spalten (Kopfzeile von Kontaktei, Google\n"
               "Contacts, Outlook, Thunderbird). \"-\" liest von der Standardeingabe.\n\n"
               "  --duplicates skip  eine Adresse, die es schon gibt, wird übergangen (Vorgabe)\n"
               "  --duplicates add   sie wird trotzdem als weitere Adresse übernommen\n"
               "  --duplicates fill  die leeren Felder der vorhandenen Adresse werden ergänzt\n"
               "  --bericht DATEI    den Bericht außerdem in DATEI speichern\n\n"
               "Als dieselbe gilt eine Adresse mit gleichem Namen und Vornamen (Groß- und\n"
               "Kleinschreibung und die Schreibung der Umlaute gleich) und gleicher Telefonnummer\n"
               "oder E-Mail-Adresse. Der Bericht nennt jede gekürzte oder geänderte Angabe.\n")
