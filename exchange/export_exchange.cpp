// The vCard and CSV exports over the table.
#include "exchange/export.h"
#include "exchange/export_file.h"
#include "exchange/writers.h"

#include "table/table.h"

namespace exporting {

namespace {

template <typename AppendRow>
long writeRows(const table::Table& t, const ExportTarget& target, const Progress& progress, const std::string& prologue,
               AppendRow appendRow)
{
    const exchange::writers::RowReader reader(t);
    exchange::writers::Utf8Fields fields;
    return writeRecords(t.rowCount(), target, progress, prologue, [&](std::string& out, long row) {
        reader.read(row, fields);
        appendRow(out, fields);
    });
}

} // namespace

long writeVCardExport(const table::Table& t, exchange::VCardVersion version, const ExportTarget& target,
                      const Progress& progress)
{
    return writeRows(t, target, progress, {}, [version](std::string& out, const exchange::writers::Utf8Fields& f) {
        exchange::writers::appendVCard(out, f, version);
    });
}

long writeCsvExport(const table::Table& t, const ExportTarget& target, const Progress& progress)
{
    std::string header;
    exchange::writers::appendCsvHeader(header);
    return writeRows(t, target, progress, header, [](std::string& out, const exchange::writers::Utf8Fields& f) {
        exchange::writers::appendCsv(out, f);
    });
}

} // namespace exporting
