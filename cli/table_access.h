// The address table of a folder, opened as the window program opens it: the
// table file with its eleven index files (a missing or damaged one is built
// anew), in NAME order, shared, so that Kontaktei may have it open too.
#pragma once

#include "table/table.h"

#include <QString>
#include <QTextStream>

namespace cli {

// Opens `t` for the table in `folder` (with a trailing "/"). With
// `repairIndexes` false a damaged index file fails the open instead of being
// rebuilt (the read-only check). On failure the German message goes to `err`
// and false is returned. What the open put right by itself is told on `err`.
bool openTable(table::Table& t, const QString& folder, QTextStream& err, bool repairIndexes = true);

// The path of a file in the folder as the engine wants it (local 8-bit).
std::string localPath(const QString& path);

} // namespace cli
