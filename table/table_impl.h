// The inside of Table, shared by its source files: table.cpp (cursor and
// record buffer), table_files.cpp (opening, locking, re-reading, repair,
// verify), table_pack.cpp and table_build.cpp (index files built from the
// table).
#pragma once

#include "check.h"
#include "dbf_file.h"
#include "flag_file.h"
#include "ndx.h"
#include "rows.h"
#include "table.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace table {

class KeySorter;

struct OpenIndex {
    std::string path;      // resolved file name
    std::string upperName; // upper-case file name without directory
    std::unique_ptr<NdxFile> ndx;
    int field = -1;        // position of the indexed field
    bool numeric = false;  // keys are doubles
    bool seekable = false; // character keys of the whole field
    bool writable = false; // opened for writing
};

struct Table::Impl {
    // ---- configuration
    std::string tableName;
    std::vector<std::string> indexFiles;
    std::vector<std::string> indexFields; // by index file, may be empty
    std::vector<std::string> repairs;     // told by the last open()
    Progress repairProgress;              // hears of repairs and rebuilds
    std::string indexName;
    std::string indexField;
    bool exclusive = false;

    // ---- open files
    std::unique_ptr<DbfFile> dbf;
    bool openedExclusive = false; // the mode the files were opened in
    std::vector<OpenIndex> indexes;
    int active = -1;          // active index, -1 for record order
    uint32_t seenCounter = 0; // change counter when the files were read
    uint32_t seenCount = 0;
    // The last change here, for settle(); whether this open's failed undo
    // left the table to repair.
    std::chrono::steady_clock::time_point lastChange;
    bool needsRepair = false;

    // ---- the cursor
    State state = State::Inactive;
    Rows rows; // live records in the active order
    // The orders of indexes that were active before, by index position,
    // kept for a switch back while the table has not changed since (any
    // store, delete or re-read forgets them).
    std::vector<std::optional<Rows>> keptRows;
    std::vector<unsigned char> live; // by record number: 1 when not deleted
    uint32_t deletedCount = 0;       // records marked deleted
    // The deletion flags kept beside the table (flag_file.h): `live` agrees
    // with the table file as stamped by flagsAt while flagsKnown; flagsSaved
    // when the side file holds them.
    bool flagsKnown = false;
    bool flagsSaved = false;
    flagfile::Stamp flagsAt;
    // Around every write of this process to the table file, under the write
    // lock: a stamp that differs before it means another program wrote the
    // file meanwhile, and the flags in hand are no longer known to agree;
    // after it, the stamp follows the file.
    // `st`: the file's status where the caller has just asked for it.
    void flagsBeforeWrite(const struct stat* st = nullptr);
    void flagsAfterWrite();
    // At close: the side file written when the flags in hand are known and
    // it does not hold them yet.
    void saveFlags();
    long cur = -1; // current row, -1 when none
    bool bof = true;
    bool eof = true;
    // While open, the cursor's lists agree: a live flag for every record of
    // the table, a row for every live record, the current row among them.
    void checkRows() const
    {
        KT_ASSERT(live.size() == static_cast<size_t>(dbf->count()) + 1);
        KT_ASSERT(rows.size() + deletedCount + 1 == live.size());
        KT_ASSERT(cur >= -1 && cur < static_cast<long>(rows.size()));
    }

    // The indexed field of records the row search has read (see lowerRow),
    // by record number, for the active index while the files stand at
    // change counter `counter`: the first steps of every search read the same
    // few hundred records.
    struct FieldCache {
        static constexpr size_t kSlots = 4096;
        int index = -2;
        uint32_t counter = 0;
        size_t width = 0;
        std::vector<uint32_t> recno; // by slot, 0 for none
        std::vector<char> bytes;     // kSlots * width
    };
    mutable FieldCache fieldCache;
    // After this process's own change from counter `before` to seenCounter:
    // the cache stays, without the changed record (0: none changed).
    void keepFieldCache(uint32_t before, uint32_t changed);

    // ---- the record buffer (edit and insert)
    std::string raw;                                 // record bytes, flag included
    std::vector<std::optional<std::string>> changed; // texts set since edit()/insert()
    bool modified = false;
    uint32_t editRecno = 0;
    long insertRow = -1;

    std::vector<TableListener*> listeners;
    bool updating = false; // inside updateRecord() callbacks

    // ---- cursor (table.cpp)
    // Ends a pending edit, the listeners asked once for their texts: Store
    // (post) stores it; IfChanged (rule 1) stores it when something changed,
    // else drops it.
    enum class Ending { IfChanged, Store };
    void endEdit(Table& t, Ending how = Ending::IfChanged);
    // Writes the record buffer (edit or insert) to the files; only through
    // endEdit().
    void store();
    void requireOpen() const;
    // Makes the index at `pos` (-1: record order) the active order, keeping
    // the current record current.
    void switchOrder(int pos);
    // Sets the active index by file name or field name (one of them empty:
    // both empty is record order); switches at once while open.
    void chooseOrder(Table& t, std::string name, std::string field);
    // The first row current, bof set.
    void toFirst();
    // The record to store over `now` (the record in the file) from `mine`
    // (the record as read at edit() with this user's texts put in).
    std::string mergeEdit(const std::string& now, const std::string& mine);

    // ---- keys (table.cpp)
    std::string keyOf(const OpenIndex& ix, const unsigned char* record) const;
    int compareKeys(const OpenIndex& ix, std::string_view a, std::string_view b) const;
    // Row where (key of recno, recno) belongs in the active order. `near`:
    // the records next to it in the active index, where it was just put in;
    // once the search has narrowed to a few thousand rows, one of them found
    // among those rows tells the place without reading further records.
    // `record`: the record's bytes where the caller has them (the mapping's
    // page at the end of the file may not be mapped yet).
    size_t lowerRow(uint32_t recno, NdxFile::Placed near = {}, const unsigned char* record = nullptr) const;
    // Row of a live record, npos when it is not in the order.
    size_t rowOf(uint32_t recno) const;
    // Whether the text of field f in a record begins with the upper-cased
    // `target`, letter case ignored.
    bool prefixMatches(const FieldDef& f, uint32_t recno, const std::string& target) const;
    // The first row, in the order of ix (the active index, on a character
    // field), whose text begins with the upper-cased `target`; -1 when none
    // does. Seeks by ix's key rule.
    long seekPrefix(const OpenIndex& ix, const std::string& target) const;

    // ---- files (table_files.cpp)
    // Temporary names of files being written beside the table's files.
    void openFiles(bool exclusiveMode);
    // Under the write lock, with dbf open and locked: reads the table file,
    // opens the index files, repairs, builds the order.
    void loadLocked();
    void closeFiles();
    OpenIndex openIndex(const std::string& name);
    int findIndex(const std::string& name, const std::string& field) const;
    // The order of the active index (or record order) from the live flags,
    // which are kept across index switches and read again only when the
    // files changed.
    // An index that does not list every record exactly once (fewer or more
    // entries, record numbers beyond the table) is rebuilt from the table;
    // callers hold the write lock. Where it cannot be rewritten (opened
    // read-only, the write failed) the rows come from the table instead.
    void buildRows();
    // Lists the live records in the order of ix; false when ix does not hold
    // one entry for each record of the table, or has a page out of shape.
    bool listRows(const OpenIndex& ix);
    // Work memory of listRows kept from one listing to the next: fresh
    // memory costs a fault per page on first use, a good part of a switch.
    WordBuffer listScratch;
    void readLiveFlags();
    // The table changed: the kept orders of other indexes no longer hold.
    void forgetKeptRows() { keptRows.clear(); }
    // Under the write lock: repairs a table left half-changed and re-reads
    // what another process changed. force: re-read in any case.
    void syncLocked(bool force);
    // Repairs a table left half-changed: the records counted from the file,
    // every index rebuilt, all synced.
    void repairLocked();
    // Syncs every file and the folder, then lets go of the change mark
    // (DbfFile::mark). Throws TableError(Io) when a sync fails.
    void settleLocked();
    // Syncs the folder of the table's files (names made or replaced).
    void syncFolder() const;
    // Position of a field by its upper-case name, -1 when there is none.
    int fieldIndexOf(const std::string& upperName) const;
    // An index file made anew, empty, for `field` (upper case) in place of
    // one that could not be used, and opened.
    OpenIndex freshIndex(const std::string& name, const std::string& field);
    // Rebuilds the indexes at these positions from the table in one change,
    // then settles.
    void rebuildIndexes(const std::vector<size_t>& which);
    // ---- building index files from the table (table_files.cpp)
    // The entries of ix for the table's records in index order: for every
    // record, or for the records in `kept` numbered from 1 as the pack does.
    std::vector<std::pair<std::string, uint32_t>> indexEntries(const OpenIndex& ix,
                                                               const std::vector<uint32_t>* kept) const;
    // Writes ix's file anew, with its key expression and key rule, from the
    // table's records: every record, or those in `kept` numbered from 1 as
    // the pack does (table_build.cpp). The file is left complete under its
    // temporary name, not yet synced: the caller's finish() syncs it and
    // renames it into place (or leaves it for the caller to rename).
    // `scratch` lends the key buffers of an earlier build, so that a run of
    // builds makes them once.
    // The keys come from `from` when given (a table file of the same
    // layout), else from the table's own file.
    std::unique_ptr<NdxBuilder> buildIndex(const OpenIndex& ix, const std::vector<uint32_t>* kept,
                                           KeySorter* scratch = nullptr, const DbfFile* from = nullptr) const;
    // ---- writing the table anew (table_pack.cpp)
    // Fills the new table file; returns the old record number of each
    // record written when all come from the old file (the pack), so that
    // the keys are read there, else nullptr.
    using Fill = std::function<const std::vector<uint32_t>*(DbfWriter& writer, const DbfFile& old, long total)>;
    // Under the write lock: the new table file from `fill`, every index
    // built from it, all synced, then renamed over the old files inside a
    // Change; afterwards the table is open on the new files when `reopen`
    // and they can be read again, else closed. `expected` records count for
    // the progress. Throws TableError before the files are replaced, which
    // then are as before, the table open on them.
    void rewrite(const Fill& fill, long expected, const Progress& progress, bool reopen);
    // Rebuilds one index file from the table file and opens it again: for an
    // index that has turned out not to match the table. Under the write lock,
    // inside a Change (change.h), which `replaced` tells once the new file has
    // taken the old one's place.
    void rebuildIndex(OpenIndex& ix, const std::function<void()>& replaced = {});
    // Lent to rebuildIndex while a run of rebuilds (the repair) goes on, so
    // that its key buffers are made and faulted in once.
    KeySorter* rebuildScratch = nullptr;
    // Removes temporary files that an interrupted pack, repair or copy left
    // beside the table's files; one still being written (locked by its
    // writer) stays.
    void removeLeftovers() const;
    // Throws TableError(Io) with a German message naming the file when the
    // table file or an index file cannot be written.
    void requireWritable() const;
    std::vector<std::string> verifyLocked() const;
    // verifyLocked() in its parts: the table file, and one index file.
    // Where `deletedWrong` and `rowsWrong` are given, they hear of the two
    // problems a change or a re-read mends (the header's count of deleted
    // records, rows that disagree with the table), which are then not listed.
    std::vector<std::string> tableProblems(bool* deletedWrong = nullptr, bool* rowsWrong = nullptr) const;
    std::vector<std::string> indexProblems(const OpenIndex& ix) const;
    // The file an index file name leads to (beside the table when bare).
    std::string indexPath(const std::string& name) const;
    // Whether the file an index file name leads to is a plain file or none.
    bool regularOrMissing(const std::string& name) const;

    // ---- listeners
    template <typename F> void notify(F f)
    {
        auto copy = listeners;
        for (TableListener* l : copy) f(l);
    }
    void moved()
    {
        notify([](TableListener* l) { l->recordMoved(); });
    }
    void rowsChanged()
    {
        notify([](TableListener* l) { l->rowsChanged(); });
    }
    void stateChanged()
    {
        State s = state;
        notify([s](TableListener* l) { l->stateChanged(s); });
    }
};

} // namespace table
