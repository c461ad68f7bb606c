// list [SUCHE]: the addresses, one a line, in NAME order.
#include "cli/command.h"
#include "cli/table_access.h"

#include "table/cp1252.h"
#include "widgets/codec.h"

#include <array>

namespace {

// The printed columns, in output order.
constexpr std::array<const char*, 9> kColumns{"NAME", "VORNAME", "STRASSE", "NR",    "PLZ",
                                              "ORT",  "TEL",     "HANDY",   "E_MAIL"};
// The fields the search looks in, a wider set than the printed ones.
constexpr std::array<const char*, 15> kSearched{"ANRED",     "ZUSATZ", "NAME",   "VORNAME", "STRASSE",
                                                "NR",        "PLZ",    "ORT",    "TEL",     "HANDY",
                                                "TELDIENST", "FAX",    "E_MAIL", "LAND",    "GEBDAT"};

// upperNeedle must already be upper-cased with the same CP1252 mapping. An empty needle matches
// any text.
bool containsUpper(const std::string& text, const std::string& upperNeedle)
{
    if (upperNeedle.empty()) return true;
    return table::cp1252::upper(text).find(upperNeedle) != std::string::npos;
}

int runList(cli::Context& c)
{
    // A search term with spaces has to be quoted so that it arrives as one argument.
    if (c.arguments.size() > 1)
        return cli::usageError(
            c, *cli::findCommand(QStringLiteral("list")),
            QStringLiteral("Höchstens ein Suchbegriff (in Anführungszeichen, wenn er Leerzeichen enthält)."));
    const QString search = c.arguments.value(0);
    table::Table t;
    if (!cli::openTable(t, c.folder, c.err)) return cli::kFailure;
    // The table is still opened first, so a missing or old-format table fails as usual. A term
    // that cannot be encoded in CP1252 matches nothing, and the command succeeds with no lines.
    if (!widgets::canEncode(search)) return cli::kSuccess; // no stored text holds such a letter
    // Both sides are upper-cased in CP1252, which makes the match case-blind; for example, "mai"
    // finds "Maier".
    const std::string needle = table::cp1252::upper(widgets::toCp1252(search));
    std::vector<int> columns, searched;
    for (const char* f : kColumns) columns.push_back(t.fieldIndex(f));
    // A searched field the table lacks gets a negative index, and the search skips it below.
    for (const char* f : kSearched) searched.push_back(t.fieldIndex(f));
    const long rows = t.rowCount();
    std::string line;
    for (long row = 0; row < rows; ++row) {
        // With no needle every row matches. Otherwise the first field that contains the needle
        // ends the inner loop.
        bool match = needle.empty();
        for (size_t i = 0; i < searched.size() && !match; ++i)
            match = searched[i] >= 0 && containsUpper(t.rowText(row, searched[i]), needle);
        if (!match) continue;
        line.clear();
        for (size_t i = 0; i < columns.size(); ++i) {
            // The fields are joined as stored and converted from CP1252 as one line.
            if (i > 0) line += '\t';
            line += t.rowText(row, columns[i]);
        }
        c.out << widgets::fromCp1252(line) << '\n';
    }
    t.close();
    return cli::kSuccess;
}

} // namespace

KT_CLI_COMMAND(list, "list [SUCHE]", "Adressen auflisten, eine je Zeile, nach Namen geordnet", runList,
               "Ohne SUCHE alle Adressen, sonst die, in deren Feldern SUCHE vorkommt\n"
               "(Groß- und Kleinschreibung gleich). Je Zeile, durch Tabulatoren getrennt:\n"
               "Name, Vorname, Straße, Nr., PLZ, Ort, Telefon, Handy, E-Mail.\n")
