// Appending a whole table to another in one pass: the converter's way to
// bring an old table into the shipped new one. (Records held in memory are
// appended the same way by Table::appendRecords, in append_bulk.cpp too.)
//
// The record-by-record append (appendTable in copy.h) stores every record
// through the cursor and updates every index each time. This one writes the
// target's table file once, beside the old one, and builds the indexes
// once, bottom-up.
#pragma once

#include "table/progress.h"

namespace table {

class Table;

struct BulkAppendResult {
    long added = 0;   // records taken over from the source
    long deleted = 0; // records marked deleted in the target afterwards
};

// What becomes of the records the target holds already.
enum class ExistingRecords { Keep, Drop };

// Appends the live records of `source`, in the order of its active index,
// to `target`: fields by position (the first fields of the target receive
// the source's fields; further target fields stay empty), texts cut to the
// target's widths. Both tables must be closed and configured (table name,
// index files, order); they are opened here and closed again, as a batch
// move does. With ExistingRecords::Drop the target holds the source's
// records alone afterwards, numbered from 1.
//
// Stops at the first record that cannot be stored, before anything of the
// target changed (TableError). The new table file and its index files are
// written under temporary names, synced, and renamed over the old ones as
// the pack does (Table::rewrite). A process killed at any point leaves the
// target either as it was or whole with all its records. `progress` hears
// of the records written and the indexes built.
BulkAppendResult bulkAppend(Table& target, Table& source, ExistingRecords existing = ExistingRecords::Keep,
                            const Progress& progress = {});

} // namespace table
