// The export's file types and the text exports, as plain functions over the
// address table, so that they can be tested without the main window.
//
// A text export writes one line per address in the order of the table's
// active index: the texts of the export columns joined by one separator byte
// (TAB or ';'), then CR LF. No header, no quoting, no escaping; the bytes are
// the table's own Windows-1252 texts. An empty table gives an empty file.
#pragma once

#include "table/copy.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace table {
class Table;
}

namespace exporting {

// How an entry of the export dialog's list is written.
enum class ExportFormat {
    Text,  // a text export the program writes itself
    Table, // a table through the engine's copy
    VCard, // vCard 3.0 (exchange/export.h)
    Csv,   // CSV with a header line (exchange/export.h)
};

// One entry of the export dialog's file-type list, in list order (type 1..7;
// new types are appended so that the numbers of the old ones stay).
struct ExportType {
    const char* label;     // as the dialog shows it, pattern included
    const char* extension; // default extension, without the dot
    bool text;             // written by the program itself
    char separator;        // text exports: the byte between two fields
    table::CopyKind kind;  // table exports: what the engine creates
    ExportFormat format;
};
inline constexpr std::array<ExportType, 7> kTypes{{
    {"Text mit Tabulator (*.txt)", "txt", true, '\t', table::CopyKind::Dbase, ExportFormat::Text},
    {"Text mit Semikolon (*.txt)", "txt", true, ';', table::CopyKind::Dbase, ExportFormat::Text},
    {"Dbase (*.dbf)", "dbf", false, 0, table::CopyKind::Dbase, ExportFormat::Table},
    {"Paradox (*.db)", "db", false, 0, table::CopyKind::Paradox, ExportFormat::Table},
    {"ASCII gesamte Felder (*.asc)", "asc", false, 0, table::CopyKind::Ascii, ExportFormat::Table},
    {"vCard (*.vcf)", "vcf", true, 0, table::CopyKind::Dbase, ExportFormat::VCard},
    {"CSV (*.csv)", "csv", true, 0, table::CopyKind::Dbase, ExportFormat::Csv},
}};

// The labels of kTypes, for the dialog's file-type list.
QStringList filterList();
// The type of a 1-based filter index; type 1 for anything out of range.
const ExportType& typeOf(int filterIndex);

// The directory part of a chosen file name with its trailing separator
// ("/home/anna/Export/" for "/home/anna/Export/adressen.txt"); empty for a
// bare name.
QString directoryPart(const QString& fileName);

// A text export that could not be written. The message is German, UTF-8.
class ExportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Whether `path` names the table's own file or one of its index files, as
// the engine would find them (letter case of the name aside, links
// followed): such a target would destroy the address table.
bool isOwnFile(const table::Table& t, const std::string& path);
// The message for such a target.
std::string ownFileMessage(const std::string& path);

// Told of the work done: rows written of all rows.
using Progress = std::function<void(long done, long total)>;

// Writes the text export of every row of the open table `t`, in its active
// order, to `path` (created, or emptied when it exists): per row the texts of
// `fields` (field numbers of the table, in export column order). The table's
// cursor does not move. The finished file is synced, and so is its folder:
// after the call it survives a power cut. On a failure the lines already
// written stay in the file, the file is closed and ExportError says what
// failed and how many addresses the file holds. A folder, a device or a pipe
// under the name is refused (ExportError) without writing. File calls go
// through the table engine's file layer (table/fileio.h). Returns the lines
// written.
long writeTextExport(const table::Table& t, const std::vector<int>& fields, char separator, const std::string& path,
                     const Progress& progress = {});

} // namespace exporting
