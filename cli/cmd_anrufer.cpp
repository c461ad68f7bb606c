// anrufer NUMMER: the addresses with that telephone number in TEL, HANDY,
// TELDIENST or FAX, however either side writes it, for a telephone
// system's caller display. Exit 1 when none has it.
#include "cli/command.h"
#include "cli/table_access.h"

#include "phone/birthdays.h"
#include "phone/caller_index.h"
#include "table/error.h"
#include "widgets/codec.h"

#include <algorithm>

namespace {

int runAnrufer(cli::Context& c)
{
    // The command's own entry is looked up only to print its usage on bad input.
    const cli::Command& self = *cli::findCommand(QStringLiteral("anrufer"));
    // Exactly one argument is accepted, and it must not be blank after trimming.
    if (c.arguments.size() != 1 || c.arguments.front().trimmed().isEmpty())
        return cli::usageError(
            c, self, QStringLiteral("Genau eine Rufnummer (in Anführungszeichen, wenn sie Leerzeichen enthält)."));
    const QString number = c.arguments.front().trimmed();
    table::Table t;
    if (!cli::openTable(t, c.folder, c.err)) return cli::kFailure;
    try {
        // Builds the caller index from the first file the table opened.
        phone::CallerIndex index(t.openedFiles().front());
        // The number is looked up in Windows-1252 bytes, the encoding of the table's texts.
        const std::vector<uint32_t> found = index.find(widgets::toCp1252(number));
        // A field the table lacks has index -1 and is printed as an empty column below.
        const int fields[] = {t.fieldIndex("ORT"), t.fieldIndex("TEL"), t.fieldIndex("HANDY"),
                              t.fieldIndex("TELDIENST"), t.fieldIndex("FAX")};
        // In the table's NAME order.
        for (long row = 0, rows = t.rowCount(); row < rows && !found.empty(); ++row) {
            // binary_search needs found in ascending order; rows whose record number is not in it
            // are skipped, and the loop does not run at all when nothing was found.
            if (!std::binary_search(found.begin(), found.end(), uint32_t(t.rowRecNo(row)))) continue;
            phone::Person p;
            p.name = t.rowText(row, t.fieldIndex("NAME"));
            p.firstName = t.rowText(row, t.fieldIndex("VORNAME"));
            QStringList line{widgets::fromCp1252(phone::displayName(p))};
            for (const int f : fields) line << (f >= 0 ? widgets::fromCp1252(t.rowText(row, f)) : QString());
            c.out << line.join(QLatin1Char('\t')) << '\n';
        }
        t.close();
        // The exit code is 1 only when no record had the number at all.
        return found.empty() ? cli::kFailure : cli::kSuccess;
    } catch (const table::TableError& e) {
        c.err << "kontaktei-cli: " << widgets::messageText(e.what()) << '\n';
        return cli::kFailure;
    }
}

} // namespace

KT_CLI_COMMAND(anrufer, "anrufer NUMMER", "Adressen mit dieser Rufnummer (für die Anruferanzeige)", runAnrufer,
               "Sucht NUMMER in Telefon, Handy, Telefon dienstlich und FAX, gleich wie\n"
               "geschrieben (\"030/1234567\" findet \"+49 30 123 45 67\"). Je Adresse eine Zeile,\n"
               "durch Tabulatoren getrennt: Vorname und Name, Ort, Telefon, Handy,\n"
               "Telefon dienstlich, FAX. Rückgabewert 1, wenn keine Adresse die Nummer hat.\n")
