// Whole-table copies: the export's table types and the converter's append.
#pragma once

#include "table/progress.h"

#include <string>

namespace table {

class Table;

enum class CopyKind { Dbase, Paradox, Ascii };

// Copies every field of `source` and every record from the first in its
// active order to a new table at `target` (replaced when it exists): a dBase
// III table without index, a Paradox table, or a fixed-width text table with
// its .sch schema file beside it. Stops at the first record that cannot be
// stored (throwing TableError); the source cursor ends on the record it
// started on and a pending edit is stored first. A target that is the
// source's own table file or one of its index files is refused with
// TableError(Invalid) before anything is written. Returns the records copied.
// `progress` hears of the records copied.
long copyTable(Table& source, CopyKind kind, const std::string& target, const Progress& progress = {});

// Appends the records of `source` (open) to `target` (open): fields by
// position, records marked deleted skipped, in the source's active order.
// Stops at the first record that cannot be stored. Returns the records added.
long appendTable(Table& target, Table& source);

} // namespace table
