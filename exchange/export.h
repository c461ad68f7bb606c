// The exports of the exchange formats over the address table: vCard (3.0 or
// 4.0) and CSV, one address per card or line in the table's active order,
// and the text exports once more for standard output.
//
// Like the text exports (export_text.h) they write through the engine's file
// layer, sync the finished file and its folder, refuse a folder, a device
// or a pipe under the name (ExportError), and on a failure leave the
// addresses already written in the file and say how many. The table's
// cursor does not move and nothing is written to the table.
#pragma once

#include "exchange/export_text.h"
#include "exchange/vcard.h"

#include <string>
#include <vector>

namespace table {
class Table;
}

namespace exporting {

// Where an export goes: a file by its name, or an open descriptor such as
// standard output (written, neither synced nor closed).
struct ExportTarget {
    std::string path; // a file, or the name of the stream in messages
    int fd = -1;      // >= 0: the stream
    static ExportTarget file(std::string path) { return {std::move(path), -1}; }
    static ExportTarget stream(int fd, std::string name) { return {std::move(name), fd}; }
};

long writeVCardExport(const table::Table& t, exchange::VCardVersion version, const ExportTarget& target,
                      const Progress& progress = {});
long writeCsvExport(const table::Table& t, const ExportTarget& target, const Progress& progress = {});
// The text export (see writeTextExport) to a target.
long writeTextExport(const table::Table& t, const std::vector<int>& fields, char separator, const ExportTarget& target,
                     const Progress& progress = {});

} // namespace exporting
