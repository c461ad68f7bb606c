// One change of a table's files, made under the write lock: a store, a
// delete, the repair of a table left half-changed, an index rebuilt from the
// table file, the pack's renames. Every write of the engine to an open
// table's files goes through one.
//
// The change marks the table file as under change (its change flag, synced,
// see DbfFile::mark) before the first write and ends in one of two ways:
//   commit()   the new header is written; the flag stays until the table
//              settles (Table::settle) and is cleared after a sync;
//   no commit  (an exception on the way: disk full, file too large, an I/O
//              error, a damaged index page): the destructor undoes it. The
//              table file's records and header are written back, what was
//              appended is cut off, the index pages are put back, and an
//              index replaced during the change is rebuilt from the restored
//              table file. The files are as before the change and
//              nothing is left to repair.
// Only when the undo fails as well is the table left to repair: the next
// change or open repairs it under the lock, as after a killed process.
//
// A repair cannot be undone (there is nothing sound to go back to): a failed
// repair leaves the table to repair, and the repair runs again next time.
#pragma once

#include "table_impl.h"

#include <cstdint>
#include <vector>

namespace table {

class Change {
public:
    enum class Kind { Undoable, Repair };

    // Requires: the write lock held and the files re-read under it.
    explicit Change(Table::Impl& d, Kind kind = Kind::Undoable);
    ~Change();
    Change(const Change&) = delete;
    Change& operator=(const Change&) = delete;

    void writeRecord(uint32_t recno, const unsigned char* data);
    void writeFlag(uint32_t recno, char flag);
    // Appends a record after the last one; its number is count() + 1 until
    // commit() raises the count.
    void appendRecord(const unsigned char* data);

    // The keys of a record that was added, or changed from `before`, in
    // every open index. A key that has to go and cannot be found, or a page
    // out of shape on the way, means the index is damaged: it is rebuilt
    // from the table file (whose record is already written), which puts the
    // new key in as well.
    void addKeys(const unsigned char* record, uint32_t recno);
    void changeKeys(const unsigned char* before, const unsigned char* after, uint32_t recno);
    // The neighbours of the last key put into the active index (none when
    // it was rebuilt or no key went in): where the record's row is.
    NdxFile::Placed placed() const { return placed_; }

    // Builds the index anew from every record of the table file as it is
    // now (the deleted ones included, as they keep their keys until the pack)
    // and puts it in place of the old one.
    void rebuildIndex(size_t index);
    // Whether an index was rebuilt (its order must be read again).
    bool rebuiltAny() const;
    // The index file was replaced by another route (the pack's rename): on
    // undo it is rebuilt from the table file.
    void replacedIndex(size_t index);

    // Cuts the table file after `count` records (the repair).
    void truncateTo(uint32_t count);

    // Ends the change: header with count, deleted-records count, date and
    // change counter written, flag cleared.
    void commit(uint32_t count, uint32_t deleted);
    // Ends the change without writing the header: the table file itself was
    // replaced (the pack's last rename), the old one is gone.
    void committedByReplace();

private:
    void undo();

    Table::Impl& d_;
    Kind kind_;
    bool done_ = false;
    std::vector<unsigned char> rebuilt_; // by index position
    NdxFile::Placed placed_;
};

} // namespace table
