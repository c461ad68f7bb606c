// The table cursor: one open dBase table with its index files, a current
// record, and the states browse, edit and insert.
//
// Texts are Windows-1252 bytes throughout. A field's text is the stored text
// without its trailing fill blanks; a date field's text is dd.MM.yyyy, the
// empty date the empty text.
//
// Two rules every caller relies on:
//  1. Every move of the current record, every index switch and every walk
//     (the table copies and the append included) first ends a pending edit:
//     the listeners hand over the texts their controls still hold
//     (updateRecord()), then the record is stored when something changed and
//     dropped when nothing did. Only close(), remove() and pack() lose
//     changes; pack() drops a pending edit or insert, as close() does.
//  2. post() updates every open index file, whichever is active.
//
// Several processes may have the same table open shared. Each change takes a
// short write lock and first re-reads the files when another process changed
// them since they were read. A change that fails half way (disk full, an I/O
// error, a damaged index page) is undone before the error is thrown: the
// files are as before and nothing is left to repair. A process killed during
// a store, a delete or a pack leaves a table that opens again with all its
// indexes in agreement. Opening and reading change none of the table's
// files (the deletion flags are kept beside them, flag_file.h); a table that
// cannot be written opens, lists and searches; a change is TableError(Io).
//
// Power loss. Before the first change after a quiet spell the table file's
// change flag is set and synced; it stays set while changes follow each
// other, and once they pause (settle(), about a second after the last one,
// and close()) every file and the folder are synced and the flag cleared.
// After a power cut at any moment the table opens whole: a flag found set
// that no running program holds makes the open count the records from the
// file and rebuild every index from the table. What was stored before the
// last settle is kept; what was stored since (the changes of the last burst,
// at most about a second of pause after it) may be missing, in part or
// whole: a record appended since may be gone, an edit since may show the old
// or the new text. The pack and the rebuild of an index sync their new files
// before they take the old names, and the folder before the table file is
// replaced. Damage from outside: an index file found out of shape by a
// store, a listing or check() is rebuilt from the table.
#pragma once

#include "table/pack.h"
#include "table/progress.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace table {

enum class State { Inactive, Browse, Edit, Insert };

class Change;
class DbfFile;
class DbfWriter;

struct FieldDef {
    std::string name; // upper case, at most 10 characters
    char type = 'C';  // C, D, N, L, F (others are read as C)
    int width = 0;
    int decimals = 0;
    int offset = 0; // byte offset in the record, after the deletion flag
};

// Told of what happens to a table, so that windows can follow. Called on the
// thread that changed the table, after the change.
// One record as the change of a store, an insert, a delete or a recall
// left it: the record's bytes before and after, deletion flag included
// (`before` is empty for a record inserted).
struct RecordChange {
    long recno = 0;
    std::string before;
    std::string after;
};

// A deleted record as listed for bringing back: its number and the texts of
// the fields asked for.
struct DeletedRecord {
    long recno = 0;
    std::vector<std::string> texts;
};

class TableListener {
public:
    virtual ~TableListener() = default;
    // The current record changed, or the order changed (index switch).
    virtual void recordMoved() {}
    // Browse, edit, insert or inactive.
    virtual void stateChanged(State) {}
    // A field of the record buffer got a new value (setText).
    virtual void fieldChanged(int /*field*/) {}
    // The set or order of rows changed: open, close, post, delete, refresh.
    virtual void rowsChanged() {}
    // Called before the record buffer is stored (post(), and the implicit
    // post of rule 1), so that controls holding their own text hand it over
    // with setText() first.
    virtual void updateRecord() {}
    // A record was written by this table object: a post(), a remove(), a
    // recall() or a replaceRecord(), after the change.
    virtual void recordChanged(const RecordChange&) {}
};

class Table {
public:
    Table();
    ~Table();
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    // ---- configuration, like the properties of a table component ----------
    // Table file name, bare or with a path. File names of the table and its
    // index files are matched without regard to letter case.
    void setTableName(std::string name);
    const std::string& tableName() const;
    // Index files opened with the table, in this order. Bare names are looked
    // up in the table file's directory.
    void setIndexFiles(std::vector<std::string> files);
    const std::vector<std::string>& indexFiles() const;
    // The field each index file indexes, in the order of the files. Index
    // files are derived data: with their fields known, one that is missing,
    // unreadable, damaged or of another field is built anew from the table
    // at open (key UPPER(field)) instead of failing the open, and repairs()
    // tells of it. Without (the default) such a file fails the open.
    void setIndexFields(std::vector<std::string> fields);
    // Active index chosen by its file name, compared without regard to case
    // ("NAME.NDX"); empty: record-number order. While open this switches the
    // order (ending a pending edit first); the current record stays current.
    void setIndexName(std::string name);
    const std::string& indexName() const;
    // Active index chosen by its field name ("NAME"); the converter's way.
    void setIndexFieldNames(std::string field);
    // While true, the next open() takes the table for this process alone and
    // fails with TableError(Locked) while another process has it open, with
    // TableError(Io) when the table file cannot be written.
    void setExclusive(bool exclusive);
    bool exclusive() const;

    // ---- open and close -----------------------------------------------------
    // Opens the table file and every index file. Throws TableError naming the
    // file when one is missing, unreadable or damaged. Afterwards the first
    // record of the active order is current (none in an empty table).
    void open();
    // Closes all files; a pending edit or insert is dropped. Settles first.
    void close();
    bool isOpen() const;
    State state() const;

    // ---- fields -------------------------------------------------------------
    const std::vector<FieldDef>& fields() const;
    // Position of a field by name (case-insensitive), -1 when there is none.
    int fieldIndex(std::string_view name) const;

    // ---- moving ---------------------------------------------------------------
    // Requires: isOpen(). Each ends a pending edit first (rule 1).
    void first();
    void last();
    void next();  // sets eof() when already on the last record
    void prior(); // sets bof() when already on the first record
    // Moves by n rows in the active order; returns how far it moved.
    long moveBy(long n);
    bool bof() const;
    bool eof() const;
    // True when the table holds no live record.
    bool isEmpty() const;

    // Makes current the first record, in the active order, whose text in
    // `field` begins with `text`, letter case ignored (Windows-1252). Returns
    // whether one was found; the current record stays when none is. Seeks by
    // the active index's key rule when `field` is that index's character
    // field (one seek for files written here, a few for a file of the plain
    // field or of an a-z-only UPPER()); a walk in index order otherwise. Ends
    // a pending edit.
    bool locate(std::string_view field, std::string_view text);

    // Record number of the current record: its position in the file from 1,
    // -1 while inserting, 0 when there is none. Numbers only grow until pack.
    long recNo() const;
    // Records not marked deleted. Kept in memory; reads nothing.
    long recordCount() const;

    // ---- rows, for a grid -----------------------------------------------------
    // The live records in the active order, addressable by row number without
    // walking. While inserting, the new record is one more row at the place
    // where it was inserted.
    long rowCount() const;
    // Row of the current record, -1 when there is none.
    long currentRow() const;
    // Text of a field in a row, read without moving the cursor. The current
    // row gives the record buffer's text (pending changes included).
    std::string rowText(long row, int field) const;
    // Record number of a row (-1 for the row being inserted).
    long rowRecNo(long row) const;
    // Makes a row current (ends a pending edit first, rule 1).
    void moveToRow(long row);

    // ---- the record buffer ------------------------------------------------------
    // Text of a field of the current record (the empty text when there is none).
    std::string text(int field) const;
    std::string text(std::string_view fieldName) const;
    // Requires: state() is Edit or Insert. Stores the text in the buffer, a
    // character field's text cut to the field's width; the others are
    // validated by post() (a number too wide for its field is refused there).
    void setText(int field, std::string_view text);
    bool modified() const;

    // Rule 1 on its own, for a walk that reads rows without moving the
    // cursor: the listeners hand over their texts, then a pending edit is
    // stored when something changed and dropped when nothing did. Nothing
    // happens in browse state. A store that fails throws and leaves the state.
    void checkBrowseMode();

    // Enters insert state with an empty record at the current position. Ends a
    // pending edit first.
    void insert();
    // Enters insert state with an empty record after the last row, where a
    // grid shows it until it is stored into its place. Ends a pending edit first.
    void append();
    // Enters edit state on the current record. Throws TableError(Invalid) when
    // there is no current record.
    void edit();
    // Stores the record: written to the table file, every index file updated.
    // The record stays current at its place in the active order. A date text
    // that is no valid date (dd.MM.yyyy) is refused with TableError(Invalid);
    // the state stays Edit or Insert. So it does after any failure, with the
    // texts kept: nothing was stored, a retry stores the record once.
    // An edit writes only the fields changed since edit() over the record as
    // it is in the file now, so what another process stored meanwhile in the
    // other fields stays. A field that the other process changed as well, to
    // another text, is refused once with TableError(Invalid) naming it; the
    // buffer then holds the record as stored by the other with this user's
    // texts, and a second post() stores them. A record that another process
    // deleted meanwhile is refused (TableError(Invalid)).
    void post();
    // Drops pending changes. After an insert, the record that was current
    // before becomes current again.
    void cancel();
    // Marks the current record deleted (dropping the new record while
    // inserting); the following record becomes current, the preceding one
    // after the last. Throws TableError(Invalid) in an empty table, and when
    // another process has deleted the record meanwhile: then nothing is
    // deleted, and the rows show the table as it is now.
    void remove();
    // Re-reads the files (another process may have changed them); the current
    // record stays current when it still exists.
    void refresh();

    // ---- listeners ------------------------------------------------------------------
    void addListener(TableListener* listener);
    void removeListener(TableListener* listener);

    // ---- whole-table operations -------------------------------------------------------
    // Removes the records marked deleted, renumbers from 1 in file order and
    // rebuilds every index file. Requires: open with exclusive() true. The new
    // files are written beside the old ones and replace them by rename; the
    // table stays open for this process alone throughout, on the new files
    // afterwards, so no other process gets in between. A pending edit is
    // dropped. Returns the code, 0 for success, else an engine result code
    // with its cause (see pack.h); after a failure the files are as before
    // and the table open. `progress` hears of the records written and the
    // indexes built.
    PackResult pack(const Progress& progress = {});

    // Writes the table file anew with the records `fill` appends to the
    // writer (it may take them from `current`, the table file as it is),
    // builds every index file from them and puts the new files in place of
    // the old ones as the pack does, crash-safe and without letting go of
    // the table. Requires: open with exclusive() true. Afterwards the table
    // is closed (the one caller, the bulk append, closes it anyway, and
    // reading the new files again is a good part of the work). Throws
    // TableError; after a failure the files are as before and the table
    // open. `expected` records count for the progress.
    void rewrite(const std::function<void(DbfWriter& writer, const DbfFile& current)>& fill, long expected = 0,
                 const Progress& progress = {});

    // Appends records after the last one in one pass (append_bulk.cpp): the
    // table file written anew with them and every index built once, put in
    // place as the pack does, so that a process killed at any point leaves
    // the table as it was or with all of them. `records` holds texts per
    // field as text() gives them. Needs the table for this process alone
    // while it works: a table opened shared is taken alone when no other
    // process has it open, and shared again afterwards; when another one
    // has it open, nothing is done and false returned (the caller stores
    // record by record). Ends a pending edit first. Returns the record
    // number of the first new record (the others follow it), 0 when nothing
    // was done. Afterwards the current record is the same, and the
    // listeners have heard recordChanged() for each new record (as for an
    // insert) in record order. Throws TableError (a text a field cannot
    // take, a write that fails); the files are as before then and the table
    // open as it was.
    long appendRecords(const std::vector<std::vector<std::string>>& records, const Progress& progress = {});

    // The files the open table uses, as they were opened (directory, default
    // extension and letter case applied): the table file first, then the
    // index files. Empty while closed.
    std::vector<std::string> openedFiles() const;

    // Structural check of the table file and every index file against it.
    // Returns the problems found, empty when all agree.
    std::vector<std::string> verify() const;

    // verify(), and every index file found out of shape rebuilt from the
    // table (a table file left half-changed is repaired first). Ends a
    // pending edit first. Returns what was found and done, one German
    // sentence each, empty when all was in order. `progress` hears of the
    // files checked. Throws TableError when a repair cannot be written.
    std::vector<std::string> check(const Progress& progress = {});

    // Told how far an open is when it has to repair the table or rebuild
    // index files (seconds at a million records), so that a window can show
    // it; not called by an open that finds nothing to put right.
    void setRepairProgress(Progress progress);

    // What the last open() put right without being asked (an index file
    // rebuilt, a table repaired after a crash or a power cut), one German
    // sentence each naming the file; empty when nothing. For the caller to
    // tell the user once.
    const std::vector<std::string>& repairs() const;

    // Makes the changes of the last burst durable once changes have paused
    // (about a second after the last one), see the guarantee above; cheap
    // when there is nothing to do, so an owner calls it from a timer.
    // settle(true) does it at once. close() settles.
    void settle(bool now = false);

    // ---- deleted records and changes taken back (recall.cpp) -----------------
    // The records marked deleted as the files were last read, in record
    // order, each with the texts of `fields` (positions). Reads no file but
    // the table's mapping.
    std::vector<DeletedRecord> deletedRecords(const std::vector<int>& fields) const;
    // The bytes of record `recno` in the file as last read, deletion flag
    // included; empty when there is no such record.
    std::string recordBytes(long recno) const;
    // Brings a deleted record back: its flag cleared, its row in the order
    // again, as one change (the keys of a deleted record stay in every index
    // until the pack). The record becomes current. Throws
    // TableError(Invalid) when the record is not deleted (any more).
    void recall(long recno);
    // Writes record `recno` from `from` to `to` (whole records, deletion
    // flag included) as one ordinary change: every index updated, the rows
    // and the deleted count following a flag that changes. As in a store in
    // shared use, only the fields that differ between `from` and `to` are
    // written over the record as it is now, and one another process changed
    // to a third text is refused with TableError(Invalid) naming it; a
    // record whose flag another process changed meanwhile, or a flag change
    // on a record whose texts are no longer `from`, is refused as well.
    // Nothing is written then. Ends a pending edit first; the record (or,
    // once deleted, its neighbour) becomes current.
    void replaceRecord(long recno, const std::string& from, const std::string& to);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    friend class Change;
    friend class RecordScan;
    void beginInsert(bool atEnd);
};

} // namespace table
