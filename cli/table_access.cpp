/*
 * Opens a folder's address table for the commands and turns failures into messages on standard
 * error. openTable sets the table file, the index files and NAME.NDX as the index, opens the
 * table, reports what the open repaired, then refuses a table lacking any catalogue field.
 */
#include "cli/table_access.h"

#include "table/catalogue.h"
#include "widgets/codec.h"

#include <QFile>

#include <exception>

namespace cli {

// QFile::encodeName gives the local 8-bit form of the path.
std::string localPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

bool openTable(table::Table& t, const QString& folder, QTextStream& err, bool repairIndexes)
{
    t.setTableName(localPath(
        folder + QLatin1String(table::catalogue::kTableFile.data(), qsizetype(table::catalogue::kTableFile.size()))));
    // With repair the catalogue's own setter installs the index files; otherwise only their file
    // names are passed on.
    if (repairIndexes) {
        table::catalogue::setIndexFiles(t, table::catalogue::kIndexFiles);
    } else {
        std::vector<std::string> names;
        for (const auto& f : table::catalogue::kIndexFiles) names.emplace_back(f.file);
        t.setIndexFiles(std::move(names));
    }
    t.setIndexName("NAME.NDX");
    try {
        t.open();
    } catch (const std::exception& e) {
        err << "kontaktei-cli: " << widgets::messageText(e.what()) << "\n";
        return false;
    }
    for (const std::string& r : t.repairs()) err << "kontaktei-cli: " << widgets::messageText(r) << "\n";
    for (const auto& field : table::catalogue::kCatalogue) {
        // A missing field means the old layout. The table is closed again, so a false return after
        // a successful open never leaves it open.
        if (t.fieldIndex(field) < 0) {
            err << "kontaktei-cli: Die Tabelle " << widgets::messageText(t.openedFiles().front())
                << " hat noch das alte Format ohne das Feld "
                << QString::fromLatin1(field.data(), qsizetype(field.size()))
                << ". Bitte wandeln Sie sie zuerst mit Umwandlung um.\n";
            t.close();
            return false;
        }
    }
    return true;
}

} // namespace cli
