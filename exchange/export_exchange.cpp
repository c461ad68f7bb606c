// The vCard and CSV exports over the table.
#include "exchange/export.h"
#include "exchange/export_file.h"
#include "exchange/writers.h"

#include "table/table.h"

namespace exporting {

namespace {

// Opens the target for `rows` addresses and puts the prologue in the buffer ahead of the first
// record, so it is never counted as one. Each row is then read, formatted and ended in turn.
// Progress fires after rows 1024, 2048 and so on, and once more after finish().
template <typename AppendRow>
long writeRows(const table::Table& t, const ExportTarget& target, const Progress& progress, const std::string& prologue,
               AppendRow appendRow)
{
    const long rows = t.rowCount();
    const auto opened = openExportFile(target, rows);
    ExportFile& file = *opened;
    file.buffer() += prologue;
    const exchange::writers::RowReader reader(t);
    exchange::writers::Utf8Fields fields;
    for (long row = 0; row < rows; ++row) {
        reader.read(row, fields);
        appendRow(file.buffer(), fields);
        file.endRecord();
        if (progress && (row & 1023) == 1023)
            progress(row + 1, rows);
    }
    file.finish();
    if (progress)
        progress(rows, rows);
    return rows;
}

} // namespace

long writeVCardExport(const table::Table& t, exchange::VCardVersion version, const ExportTarget& target,
                      const Progress& progress)
{
    // vCards need no prologue; the version is captured by value for each card.
    return writeRows(t, target, progress, {}, [version](std::string& out, const exchange::writers::Utf8Fields& f) {
        exchange::writers::appendVCard(out, f, version);
    });
}

long writeCsvExport(const table::Table& t, const ExportTarget& target, const Progress& progress)
{
    // The CSV header line is built once and written as the prologue.
    std::string header;
    exchange::writers::appendCsvHeader(header);
    return writeRows(t, target, progress, header, [](std::string& out, const exchange::writers::Utf8Fields& f) {
        exchange::writers::appendCsv(out, f);
    });
}

} // namespace exporting
