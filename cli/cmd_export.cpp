// export --format FORMAT DATEI: the table in one of the export formats.
#include "cli/command.h"
#include "cli/table_access.h"

#include "exchange/export.h"
#include "table/catalogue.h"
#include "table/copy.h"
#include "widgets/codec.h"

#include <exception>
#include <unistd.h>

namespace {

enum class Format { VCard, VCard4, Csv, Txt, Semikolon, Dbase, Paradox, Ascii };

// text marks the formats that may go to standard output and that are checked against overwriting
// the table's own files.
struct FormatName {
    const char* name;
    Format format;
    bool text;
};
constexpr FormatName kFormats[] = {
    {"vcard", Format::VCard, true},      {"vcard4", Format::VCard4, true},       {"csv", Format::Csv, true},
    {"txt", Format::Txt, true},          {"semikolon", Format::Semikolon, true}, {"dbase", Format::Dbase, false},
    {"paradox", Format::Paradox, false}, {"ascii", Format::Ascii, false},
};

int runExport(cli::Context& c)
{
    const cli::Command& self = *cli::findCommand(QStringLiteral("export"));
    const FormatName* format = nullptr;
    QStringList files;
    // Accepts both "--format VALUE" and "--format=VALUE"; a lone "-" counts as a file name meaning
    // standard output, and the last --format given wins.
    for (qsizetype i = 0; i < c.arguments.size(); ++i) {
        const QString& a = c.arguments[i];
        QString value;
        if (a == QLatin1String("--format")) {
            if (i + 1 >= c.arguments.size())
                return cli::usageError(c, self, QStringLiteral("Nach --format fehlt das Format."));
            value = c.arguments[++i];
        } else if (a.startsWith(QLatin1String("--format="))) {
            // Skips the nine characters of "--format=".
            value = a.mid(9);
        } else if (a.startsWith(QLatin1Char('-')) && a != QLatin1String("-")) {
            return cli::usageError(c, self, QStringLiteral("Unbekannte Option \"%1\".").arg(a));
        } else {
            files << a;
            continue;
        }
        format = nullptr;
        for (const FormatName& f : kFormats)
            if (value == QLatin1String(f.name)) format = &f;
        if (!format) return cli::usageError(c, self, QStringLiteral("Unbekanntes Format \"%1\".").arg(value));
    }
    if (!format) return cli::usageError(c, self, QStringLiteral("Das Format fehlt (--format)."));
    if (files.size() != 1)
        return cli::usageError(c, self, QStringLiteral("Es muss genau eine Zieldatei angegeben werden."));
    const bool toStdout = files.first() == QLatin1String("-");
    if (toStdout && !format->text)
        return cli::usageError(
            c, self,
            QStringLiteral("Das Format %1 ist keine Textdatei und kann nicht auf die Standardausgabe "
                           "geschrieben werden.")
                .arg(QLatin1String(format->name)));

    table::Table t;
    if (!cli::openTable(t, c.folder, c.err)) return cli::kFailure;
    const std::string path = cli::localPath(files.first());
    try {
        // Only text formats written to a file are checked, so such an export cannot overwrite a
        // file of the open table.
        if (!toStdout && format->text && exporting::isOwnFile(t, path))
            throw exporting::ExportError(exporting::ownFileMessage(path));
        // Flushes the command's own output first, because the export then writes straight to
        // descriptor STDOUT_FILENO.
        c.out.flush();
        const exporting::ExportTarget target = toStdout
                                                   ? exporting::ExportTarget::stream(STDOUT_FILENO, "Standardausgabe")
                                                   : exporting::ExportTarget::file(path);
        long written = 0;
        switch (format->format) {
        case Format::VCard: written = exporting::writeVCardExport(t, exchange::VCardVersion::V30, target); break;
        case Format::VCard4: written = exporting::writeVCardExport(t, exchange::VCardVersion::V40, target); break;
        case Format::Csv: written = exporting::writeCsvExport(t, target); break;
        case Format::Txt:
        case Format::Semikolon: {
            std::vector<int> fields;
            // Both text formats write the fields in catalogue order and differ only in the
            // separator: a tab for txt, a semicolon for semikolon.
            for (const auto& name : table::catalogue::kCatalogue) fields.push_back(t.fieldIndex(name));
            written = exporting::writeTextExport(t, fields, format->format == Format::Txt ? '\t' : ';', target);
            break;
        }
        // The dBase, Paradox and ASCII formats are written by table copies, which take the path
        // directly.
        case Format::Dbase: written = table::copyTable(t, table::CopyKind::Dbase, path); break;
        case Format::Paradox: written = table::copyTable(t, table::CopyKind::Paradox, path); break;
        case Format::Ascii: written = table::copyTable(t, table::CopyKind::Ascii, path); break;
        }
        t.close();
        // Prints the count on the error stream and only for files, so a stream export carries
        // nothing but the exported data.
        if (!toStdout) c.err << written << " Adressen exportiert.\n";
        return cli::kSuccess;
    } catch (const std::exception& e) {
        c.err << "kontaktei-cli: " << widgets::messageText(e.what()) << "\n";
        return cli::kFailure;
    }
}

} // namespace

KT_CLI_COMMAND(export, "export --format vcard|vcard4|csv|txt|semikolon|dbase|paradox|ascii DATEI",
               "die Tabelle exportieren (\"-\" als DATEI: auf die Standardausgabe)", runExport,
               "Formate:\n"
               "  vcard      vCard 3.0, UTF-8, eine Karte je Adresse\n"
               "  vcard4     vCard 4.0\n"
               "  csv        CSV nach RFC 4180, UTF-8, mit Kopfzeile\n"
               "  txt        Text mit Tabulator (Windows-1252)\n"
               "  semikolon  Text mit Semikolon (Windows-1252)\n"
               "  dbase      dBase-Tabelle (*.dbf)\n"
               "  paradox    Paradox-Tabelle (*.db)\n"
               "  ascii      ASCII gesamte Felder (*.asc mit *.sch)\n"
               "Die Adressen stehen in der Reihenfolge der Namen. \"-\" ist nur bei den Textformaten\n"
               "(vcard, vcard4, csv, txt, semikolon) möglich.\n")
