// Putting copies of one table's files in place of another table's files, so
// that at every moment one of the two tables is whole under the target names.
#pragma once

#include <string>
#include <vector>

namespace table {

struct FileCopy {
    std::string source;
    std::string target;
};

// Puts a copy of each source file in place of its target; the first pair
// is the table file, the others its index files. Names are matched without
// regard to letter case (an existing "Name.ndx" is the target "NAME.NDX").
// The sources stay as they were, and every target is a file of its own (a
// copy-on-write clone where the file system offers one, else a copy): a
// later change of the installed table never shows in the sources.
//
// Nothing of the targets changes until every copy is whole and synced:
//   1. each source copied to a temporary name beside its target and synced
//      (a failure here removes what was made and leaves the targets as they
//      were);
//   2. the incomplete-change flag set in the target table file, when there
//      is one, synced;
//   3. the index copies renamed over their targets, then the table copy
//      (written unflagged) over the table file; the folder synced.
// Killed or cut off from power during 3, the old table file is still in
// place and flagged, so the next open rebuilds its index files from its
// records; leftover temporary files are removed by that open. Throws
// TableError with a German message naming the file that could not be read,
// written or replaced, and why.
void installTableFiles(const std::vector<FileCopy>& copies);

// Sets the incomplete-change flag in a table file that no table has open,
// synced: its next open rebuilds every index file from its records.
void markIncomplete(const std::string& path);

} // namespace table
