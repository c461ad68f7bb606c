// The cursor and the record buffer of Table. Keys and the search in the
// active order are in table_keys.cpp; opening, locking, re-reading and
// repair in table_files.cpp, the pack in table_pack.cpp.
#include "table.h"

#include "change.h"
#include "cp1252.h"
#include "error.h"
#include "lock.h"
#include "merge.h"
#include "message.h"
#include "table_impl.h"

#include <algorithm>

namespace table {

using Kind = TableError::Kind;

namespace {

// Every refusal of a call in the wrong state, or of a record another process changed, goes through
// here as Kind::Invalid; being noreturn, it ends a path with no return value needed after it.
[[noreturn]] void invalid(const std::string& message) { throw TableError(Kind::Invalid, message); }

} // namespace

// ---- configuration ---------------------------------------------------------------

Table::Table() : d(std::make_unique<Impl>()) {}
Table::~Table()
{
    // Listeners may be gone already; they hear nothing of the last close.
    d->listeners.clear();
    // close() still settles and saves the flags, so destroying an open table makes the last burst
    // of changes durable just as an explicit close() does.
    close();
}

void Table::setTableName(std::string name) { d->tableName = std::move(name); }
const std::string& Table::tableName() const { return d->tableName; }
void Table::setIndexFiles(std::vector<std::string> files) { d->indexFiles = std::move(files); }
const std::vector<std::string>& Table::indexFiles() const { return d->indexFiles; }
void Table::setIndexFields(std::vector<std::string> fields) { d->indexFields = std::move(fields); }
const std::vector<std::string>& Table::repairs() const { return d->repairs; }
void Table::setRepairProgress(Progress progress) { d->repairProgress = std::move(progress); }
void Table::setExclusive(bool exclusive) { d->exclusive = exclusive; }
bool Table::exclusive() const { return d->exclusive; }
const std::string& Table::indexName() const { return d->indexName; }

// The one way a pending edit ends, for post() and for rule 1 alike: the
// listeners hand over what their controls hold, once, then the record is
// stored (by post() always, by rule 1 when something changed) or dropped.
void Table::Impl::endEdit(Table& t, Ending how)
{
    Impl& d = *this;
    // Browse or closed: there is nothing to end, so every move in browse state costs only this
    // test.
    if (d.state != State::Edit && d.state != State::Insert) return;
    // `updating` stops re-entry: a listener that moves or posts from inside updateRecord() calls
    // endEdit again, and that inner call skips the listeners and goes straight to store or cancel.
    if (!d.updating) {
        d.updating = true;
        try {
            d.notify([](TableListener* l) { l->updateRecord(); });
        } catch (...) {
            // The flag is reset before rethrowing, so the next endEdit asks the listeners again
            // instead of skipping them.
            d.updating = false;
            throw;
        }
        d.updating = false;
        // A listener may have ended the edit itself.
        if (d.state != State::Edit && d.state != State::Insert) return;
    }
    // post() passes Ending::Store and stores even an unchanged record; rule 1 stores only when
    // setText changed something, and otherwise cancels, which drops an untouched insert.
    if (how == Ending::Store || d.modified)
        d.store();
    else
        t.cancel();
}

void Table::Impl::requireOpen() const
{
    const Impl& d = *this;
    // `dbf` is null exactly while the table is closed: open() sets it and close() leaves it unset
    // through closeFiles().
    if (!d.dbf) invalid("Die Tabelle ist nicht geöffnet.");
}

// Makes the active order the index at `pos` (-1: record order), keeping the
// current record current.
void Table::Impl::switchOrder(int pos)
{
    Impl& d = *this;
    // Record numbers start at 1, so 0 stands for "no current record" and skips the lookup at the
    // end.
    uint32_t recno = d.cur >= 0 ? d.rows.at(static_cast<size_t>(d.cur)) : 0;
    {
        // The rows are taken or built under the write lock, after the re-read, so they match the
        // files of that moment.
        lock::WriteGuard guard(d.dbf->fd(), d.dbf->path(), d.dbf->writable());
        d.syncLocked(false);
        const int before = d.active;
        // The order left is kept for a switch back; one kept from before is
        // taken as it is (it was checked against the table when built, and
        // nothing has changed since).
        d.keptRows.resize(d.indexes.size());
        // Only an index order is kept; record order (-1) is always built anew when it becomes
        // active again.
        if (before >= 0) d.keptRows[static_cast<size_t>(before)] = std::move(d.rows);
        d.rows.clear();
        auto take = [&d](int at) {
            // Gives false for record order or for an index with nothing kept, and the caller
            // builds the rows instead.
            if (at < 0 || !d.keptRows[static_cast<size_t>(at)]) return false;
            auto& kept = d.keptRows[static_cast<size_t>(at)];
            d.rows = std::move(*kept);
            kept.reset();
            return true;
        };
        d.active = pos;
        try {
            if (!take(pos)) d.buildRows();
        } catch (...) {
            // A damaged index: the order stays as it was.
            d.active = before;
            if (!take(before)) d.buildRows();
            throw;
        }
    }
    // When the record is not in the new order, the first row becomes current, or none (-1) in an
    // empty table.
    size_t row = recno ? d.rowOf(recno) : Rows::npos;
    d.cur = row != Rows::npos ? static_cast<long>(row) : (d.rows.empty() ? -1 : 0);
    // bof and eof are both set only when there are no rows; a found record leaves neither set.
    d.bof = d.eof = d.rows.empty();
    d.checkRows();
    d.rowsChanged();
    d.moved();
}

void Table::Impl::chooseOrder(Table& t, std::string name, std::string field)
{
    if (dbf) {
        // The position is looked up before the edit ends and before the names change.
        int pos = findIndex(name, field);
        endEdit(t);
        indexName = std::move(name);
        indexField = std::move(field);
        switchOrder(pos);
        return;
    }
    // While closed, only the names are kept.
    indexName = std::move(name);
    indexField = std::move(field);
}

// The field name is cleared, so of setIndexName and setIndexFieldNames the one called last
// decides.
void Table::setIndexName(std::string name) { d->chooseOrder(*this, std::move(name), {}); }

// The file name is cleared, the mirror of setIndexName.
void Table::setIndexFieldNames(std::string field) { d->chooseOrder(*this, {}, std::move(field)); }

void Table::Impl::toFirst()
{
    // bof is set even when rows exist; eof only in an empty table, where the current row is -1.
    cur = rows.empty() ? -1 : 0;
    bof = true;
    eof = rows.empty();
}

// ---- open and close ---------------------------------------------------------------

void Table::open()
{
    // A second open() while open does nothing and keeps the cursor where it is.
    if (d->dbf) return;
    // Cleared first, so repairs() tells only of what this open put right.
    d->repairs.clear();
    d->openFiles(d->exclusive);
    d->state = State::Browse;
    d->toFirst();
    d->checkRows();
    d->stateChanged();
    d->rowsChanged();
    d->moved();
}

void Table::close()
{
    if (!d->dbf) return;
    // The last burst is made durable before the files are closed.
    settle(true);
    d->saveFlags();
    d->closeFiles();
    d->state = State::Inactive;
    d->rows.clear();
    d->cur = -1;
    d->bof = d->eof = true;
    // A pending edit or insert is dropped here without calling cancel(); its listeners hear
    // stateChanged once, as Inactive.
    d->raw.clear();
    d->changed.clear();
    d->modified = false;
    d->stateChanged();
    d->rowsChanged();
    d->moved();
}

bool Table::isOpen() const { return d->dbf != nullptr; }
State Table::state() const { return d->state; }

// ---- fields ------------------------------------------------------------------------

const std::vector<FieldDef>& Table::fields() const
{
    // A static empty list lets a reference be returned while closed.
    static const std::vector<FieldDef> none;
    return d->dbf ? d->dbf->fields() : none;
}

int Table::fieldIndex(std::string_view name) const
{
    // Stored names are upper case, so the name asked for is upper-cased by Windows-1252 rules:
    // "name" finds NAME. The first match wins.
    std::string upper = cp1252::upper(name);
    const auto& fs = fields();
    for (size_t i = 0; i < fs.size(); ++i)
        if (fs[i].name == upper) return static_cast<int>(i);
    return -1;
}

// ---- moving ------------------------------------------------------------------------

void Table::first()
{
    d->requireOpen();
    d->endEdit(*this);
    d->toFirst();
    d->moved();
}

void Table::last()
{
    d->requireOpen();
    d->endEdit(*this);
    // cur becomes -1 in an empty table; eof is set even when rows exist, bof only when there are
    // none.
    d->cur = static_cast<long>(d->rows.size()) - 1;
    d->eof = true;
    d->bof = d->rows.empty();
    d->moved();
}

void Table::next() { moveBy(1); }
void Table::prior() { moveBy(-1); }

long Table::moveBy(long n)
{
    d->requireOpen();
    // The edit ends even for n == 0, so moveBy(0) is a way to apply rule 1.
    d->endEdit(*this);
    if (n == 0) return 0;
    long size = static_cast<long>(d->rows.size());
    if (size == 0) {
        d->bof = d->eof = true;
        return 0;
    }
    // Clamped to the rows: with cur 3 of 5 rows, n = +10 gives target 4, eof set and 1 returned; n
    // = -10 gives target 0, bof set and -3 returned.
    long target = d->cur + n;
    d->bof = d->eof = false;
    if (target >= size) {
        target = size - 1;
        d->eof = true;
    } else if (target < 0) {
        target = 0;
        d->bof = true;
    }
    long moved = target - d->cur;
    d->cur = target;
    // Listeners hear only of a real move; bof and eof are updated either way.
    if (moved != 0) d->moved();
    return moved;
}

bool Table::bof() const { return d->bof; }
bool Table::eof() const { return d->eof; }
bool Table::isEmpty() const { return d->rows.empty(); }

bool Table::locate(std::string_view field, std::string_view text)
{
    d->requireOpen();
    d->endEdit(*this);
    int fi = fieldIndex(field);
    // An unknown field is Kind::Missing, not Invalid, and names the table file.
    if (fi < 0)
        throw TableError(Kind::Missing,
                         "Das Feld " + messageText(field) + " gibt es in der Tabelle " + quotedPath(d->dbf->path()) +
                             " nicht.",
                         d->dbf->path());
    const FieldDef& f = d->dbf->fields()[static_cast<size_t>(fi)];
    const std::string target = cp1252::upper(text);
    long found = -1;
    size_t size = d->rows.size();
    const OpenIndex* ix = d->active >= 0 ? &d->indexes[static_cast<size_t>(d->active)] : nullptr;
    if (ix && ix->field == fi && ix->seekable) {
        // A text longer than the field cannot begin any stored text, so the search ends without
        // moving.
        if (target.size() > static_cast<size_t>(f.width)) return false;
        // The seek is used only when the active index is on this very field and marked seekable;
        // every other case walks.
        found = d->seekPrefix(*ix, target);
    } else {
        for (size_t r = 0; r < size; ++r) {
            // The walk follows the active order through the rows, so the first match is the first
            // in that order.
            if (d->prefixMatches(f, d->rows.at(r), target)) {
                found = static_cast<long>(r);
                break;
            }
        }
    }
    if (found < 0) return false;
    // A found row clears both bof and eof, as a row reached by moveToRow does.
    d->cur = found;
    d->bof = d->eof = false;
    d->moved();
    return true;
}

long Table::recNo() const
{
    // The record being inserted has no number yet.
    if (d->state == State::Insert) return -1;
    if (d->cur < 0) return 0;
    return static_cast<long>(d->rows.at(static_cast<size_t>(d->cur)));
}

long Table::recordCount() const { return static_cast<long>(d->rows.size()); }

// ---- rows --------------------------------------------------------------------------

long Table::rowCount() const { return static_cast<long>(d->rows.size()) + (d->state == State::Insert ? 1 : 0); }

long Table::currentRow() const
{
    // While inserting, the current row is the new record's row, not the cursor's.
    if (d->state == State::Insert) return d->insertRow;
    return d->cur;
}

long Table::rowRecNo(long row) const
{
    // Example: inserting at row 2 with 5 stored rows gives rowCount 6; row 2 is the new record
    // (-1), row 4 maps to stored row 3, and row 1 stays row 1.
    if (row < 0 || row >= rowCount()) return 0;
    if (d->state == State::Insert) {
        if (row == d->insertRow) return -1;
        if (row > d->insertRow) --row;
    }
    return static_cast<long>(d->rows.at(static_cast<size_t>(row)));
}

std::string Table::rowText(long row, int field) const
{
    if (!d->dbf || row < 0 || row >= rowCount() || field < 0 || field >= static_cast<int>(d->dbf->fields().size()))
        return {};
    // The current row goes through text() so that pending edits show in a grid.
    if (row == currentRow()) return text(field);
    long recno = rowRecNo(row);
    // Covers the insert row (-1) and a row beyond the stored ones.
    if (recno <= 0) return {};
    const FieldDef& f = d->dbf->fields()[static_cast<size_t>(field)];
    // Other rows are decoded straight from the file's record, not from the record buffer.
    return decodeField(f, d->dbf->record(static_cast<uint32_t>(recno)) + f.offset);
}

void Table::moveToRow(long row)
{
    d->requireOpen();
    d->endEdit(*this);
    long size = static_cast<long>(d->rows.size());
    if (size == 0) return;
    // Example: row 99 in a table of 10 rows becomes row 9, and -5 becomes row 0.
    row = std::clamp(row, 0L, size - 1);
    d->bof = d->eof = false;
    // bof and eof are cleared even when the row does not change, but listeners hear nothing then.
    if (row == d->cur) return;
    d->cur = row;
    d->moved();
}

// ---- the record buffer --------------------------------------------------------------

std::string Table::text(int field) const
{
    if (!d->dbf || field < 0 || field >= static_cast<int>(d->dbf->fields().size())) return {};
    const FieldDef& f = d->dbf->fields()[static_cast<size_t>(field)];
    // While editing, a field set with setText gives its new text; the others come from the buffer,
    // which for an insert is all blanks.
    if (d->state == State::Edit || d->state == State::Insert) {
        const auto& c = d->changed[static_cast<size_t>(field)];
        if (c) return *c;
        return decodeField(f, reinterpret_cast<const unsigned char*>(d->raw.data()) + f.offset);
    }
    // In browse state the text is read from the file's current record.
    if (d->cur < 0) return {};
    return decodeField(f, d->dbf->record(d->rows.at(static_cast<size_t>(d->cur))) + f.offset);
}

std::string Table::text(std::string_view fieldName) const { return text(fieldIndex(fieldName)); }

void Table::setText(int field, std::string_view value)
{
    if (d->state != State::Edit && d->state != State::Insert)
        invalid("Der Datensatz wird nicht bearbeitet; erst „Bearbeiten“ oder „Einfügen“ wählen.");
    if (field < 0 || field >= static_cast<int>(d->dbf->fields().size()))
        invalid("Die Tabelle hat kein Feld Nummer " + std::to_string(field) + ".");
    const FieldDef& f = d->dbf->fields()[static_cast<size_t>(field)];
    // A text is cut to the field; a number is checked whole by post(), so that
    // a number too wide is refused and not stored with digits missing.
    std::string_view cut = value;
    // Example: a value of 14 characters in a C field of width 10 keeps its first 10; the other
    // types are kept whole.
    if (f.type == 'C') cut = value.substr(0, std::min(value.size(), static_cast<size_t>(f.width)));
    // An unchanged text leaves `modified` false and is not stored, so rule 1 can drop an edit that
    // changed nothing.
    if (text(field) == cut) return;
    d->changed[static_cast<size_t>(field)] = std::string(cut);
    d->modified = true;
    d->notify([field](TableListener* l) { l->fieldChanged(field); });
}

bool Table::modified() const { return d->modified; }

// Rule 1 on its own.
void Table::checkBrowseMode() { d->endEdit(*this); }

void Table::insert() { beginInsert(false); }

void Table::append() { beginInsert(true); }

void Table::beginInsert(bool atEnd)
{
    d->requireOpen();
    d->endEdit(*this);
    // The new record starts as blanks over its whole length, deletion flag byte included.
    d->raw.assign(d->dbf->recordLength(), ' ');
    d->changed.assign(d->dbf->fields().size(), std::nullopt);
    d->modified = false;
    // append() places the row after the last one; insert() places it at the current row, or row 0
    // in an empty table.
    d->insertRow = atEnd ? static_cast<long>(d->rows.size()) : (d->cur < 0 ? 0 : d->cur);
    d->state = State::Insert;
    d->stateChanged();
    d->rowsChanged();
    d->moved();
}

void Table::edit()
{
    d->requireOpen();
    // A second edit() keeps the changes already made.
    if (d->state == State::Edit || d->state == State::Insert) return;
    if (d->cur < 0) invalid("Es gibt keinen Datensatz, der bearbeitet werden kann.");
    // The record number is kept, so store() and remove() address this record even when a re-read
    // moves the rows.
    d->editRecno = d->rows.at(static_cast<size_t>(d->cur));
    const unsigned char* rec = d->dbf->record(d->editRecno);
    // The record as it was at edit(); mergeEdit() compares the file against it to see what another
    // process changed.
    d->raw.assign(reinterpret_cast<const char*>(rec), d->dbf->recordLength());
    d->changed.assign(d->dbf->fields().size(), std::nullopt);
    d->modified = false;
    d->state = State::Edit;
    d->stateChanged();
}

void Table::post() { d->endEdit(*this, Impl::Ending::Store); }

void Table::Impl::store()
{
    Impl* const d = this;
    KT_ASSERT(d->state == State::Edit || d->state == State::Insert);
    DbfFile& dbf = *d->dbf;
    // Encode first: a text the table cannot take changes nothing.
    std::string rec = d->raw;
    auto* bytes = reinterpret_cast<unsigned char*>(rec.data());
    for (size_t i = 0; i < d->changed.size(); ++i)
        if (d->changed[i]) encodeField(dbf.fields()[i], *d->changed[i], bytes + dbf.fields()[i].offset);
    d->requireWritable();

    const bool inserting = d->state == State::Insert;
    uint32_t recno = 0;
    bool rebuilt = false;   // an index file was built anew from the table
    NdxFile::Placed placed; // the record's neighbours in the active index
    RecordChange written;   // told to the listeners afterwards
    {
        lock::WriteGuard guard(dbf.fd(), dbf.path(), dbf.writable());
        d->syncLocked(false);
        // The counter before any re-read, which tells keepFieldCache what this change alone
        // altered.
        const uint32_t counterBefore = d->seenCounter;
        size_t oldRow = Rows::npos;
        bool stays = false; // an edit that left the active index's key as it was
        if (inserting) {
            // A new record takes the number after the last one, with a blank (live) deletion flag.
            recno = dbf.count() + 1;
            rec[0] = ' ';
            Change change(*d);
            change.appendRecord(bytes);
            change.addKeys(bytes, recno);
            placed = change.placed();
            change.commit(recno, d->deletedCount);
            written.after = rec;
        } else {
            recno = d->editRecno;
            // Checked after the re-read, so a delete by another process since edit() is seen.
            if (recno > dbf.count() || dbf.deleted(recno))
                invalid("Der Datensatz wurde inzwischen von einem anderen Programm gelöscht; die Änderungen "
                        "können nicht gespeichert werden.");
            // The cursor's row is used when it still holds the record; otherwise the row is looked
            // up.
            oldRow = (d->cur >= 0 && d->rows.at(static_cast<size_t>(d->cur)) == recno) ? static_cast<size_t>(d->cur)
                                                                                       : d->rowOf(recno);
            std::string old(reinterpret_cast<const char*>(dbf.record(recno)), dbf.recordLength());
            // A conflict throws here, before anything is written.
            rec = d->mergeEdit(old, rec);
            bytes = reinterpret_cast<unsigned char*>(rec.data());
            Change change(*d);
            change.writeRecord(recno, bytes);
            change.changeKeys(reinterpret_cast<const unsigned char*>(old.data()), bytes, recno);
            rebuilt = change.rebuiltAny();
            placed = change.placed();
            change.commit(dbf.count(), d->deletedCount);
            written.before = old;
            written.after = rec;
            if (d->active < 0) {
                // In record order a record's row never depends on its texts, so it stays wherever
                // it was found.
                stays = oldRow != Rows::npos;
            } else {
                const OpenIndex& ix = d->indexes[static_cast<size_t>(d->active)];
                // In an index order it stays only when its key in the active index is unchanged.
                stays = oldRow != Rows::npos &&
                        d->keyOf(ix, reinterpret_cast<const unsigned char*>(old.data())) == d->keyOf(ix, bytes);
            }
        }
        d->seenCounter = dbf.layout().counter;
        d->seenCount = dbf.count();
        // Every kept order is outdated once a record is written.
        d->forgetKeptRows();
        d->keepFieldCache(counterBefore, inserting ? 0 : recno);
        // The live flags get one entry for the new record number.
        if (inserting) d->live.push_back(1);
        if (rebuilt) {
            // An index rebuilt from the table invalidates the rows, so they are built whole.
            d->buildRows();
            d->cur = static_cast<long>(d->rowOf(recno));
        } else if (stays) {
            d->cur = static_cast<long>(oldRow);
        } else {
            // The record leaves its row and takes its place in the order.
            if (oldRow != Rows::npos) d->rows.erase(oldRow);
            // The neighbours reported by the index change locate the new row without a full
            // search.
            size_t pos = d->lowerRow(recno, placed, bytes);
            d->rows.insert(pos, recno);
            d->cur = static_cast<long>(pos);
        }
        d->checkRows();
    }
    // Listeners are told only after the lock is released and the state is Browse again.
    d->state = State::Browse;
    d->raw.clear();
    d->changed.clear();
    d->modified = false;
    d->bof = d->eof = false;
    d->stateChanged();
    d->rowsChanged();
    d->moved();
    written.recno = recno;
    d->notify([&](TableListener* l) { l->recordChanged(written); });
}

// Another process may have stored the record since edit(): only the fields
// this user changed are written, over the record as it is now. A field that
// both changed to different texts is refused once, naming it; the record
// buffer then holds the record as it is now, so storing again writes the
// user's texts over the other's.
std::string Table::Impl::mergeEdit(const std::string& now, const std::string& mine)
{
    // Nobody changed the record since edit(), so the user's record is written as it is.
    if (now == raw) return mine;
    std::vector<bool> writes(changed.size());
    // Only the fields this user set are taken from `mine`.
    for (size_t i = 0; i < changed.size(); ++i) writes[i] = changed[i].has_value();
    FieldMerge m = mergeFields(dbf->fields(), now, raw, mine, writes);
    if (m.conflict >= 0) {
        const FieldDef& f = dbf->fields()[static_cast<size_t>(m.conflict)];
        // With `raw` set to the record as it is now, a second post() finds now == raw at 720 and
        // writes the user's texts over the other process's.
        raw = now;
        invalid("Das Feld " + f.name + " wurde inzwischen von einem anderen Programm geändert (jetzt „" +
                messageText(decodeField(f, reinterpret_cast<const unsigned char*>(now.data()) + f.offset)) +
                "“). Ihre Eingaben sind noch da: erneut speichern überschreibt die Änderung des anderen "
                "Programms, „Abbrechen“ verwirft Ihre Eingaben.");
    }
    return m.record;
}

void Table::cancel()
{
    if (d->state != State::Edit && d->state != State::Insert) return;
    bool inserting = d->state == State::Insert;
    d->state = State::Browse;
    d->raw.clear();
    d->changed.clear();
    d->modified = false;
    d->stateChanged();
    // Only a cancelled insert removes a row; the cursor was never moved, so the record current
    // before stays current.
    if (inserting) d->rowsChanged();
    d->moved();
}

void Table::remove()
{
    d->requireOpen();
    if (d->state == State::Insert) {
        // Deleting the record being inserted only drops it.
        cancel();
        return;
    }
    if (d->cur < 0) invalid("Die Tabelle enthält keinen Datensatz, der gelöscht werden kann.");
    bool wasEditing = d->state == State::Edit;
    DbfFile& dbf = *d->dbf;
    d->requireWritable();
    // The record meant is the one the user sees: after re-reading, the
    // cursor stands on a neighbour when another process deleted it.
    const uint32_t recno = wasEditing ? d->editRecno : d->rows.at(static_cast<size_t>(d->cur));
    RecordChange written{static_cast<long>(recno), {}, {}};
    {
        lock::WriteGuard guard(dbf.fd(), dbf.path(), dbf.writable());
        // Kept so that, when the re-read changed the rows, listeners hear of it before the refusal
        // is thrown.
        const uint32_t counter = d->seenCounter;
        d->syncLocked(false);
        if (recno > dbf.count() || dbf.deleted(recno)) {
            if (d->seenCounter != counter) {
                d->rowsChanged();
                d->moved();
            }
            invalid("Der Datensatz wurde inzwischen von einem anderen Programm gelöscht; es wurde nichts "
                    "gelöscht. Die Liste zeigt jetzt den aktuellen Stand.");
        }
        // The row the cursor holds is the record's, unless a re-read just
        // now moved things; only then is it looked up.
        const long at = d->cur;
        size_t row =
            at >= 0 && d->rows.at(static_cast<size_t>(at)) == recno ? static_cast<size_t>(at) : d->rowOf(recno);
        const uint32_t counterBefore = d->seenCounter;
        written.before.assign(reinterpret_cast<const char*>(dbf.record(recno)), dbf.recordLength());
        written.after = written.before;
        written.after[0] = '*';
        {
            Change change(*d);
            change.writeFlag(recno, '*');
            // The deleted count stored with the change is one higher; memory follows only once the
            // change has committed.
            change.commit(dbf.count(), d->deletedCount + 1);
        }
        ++d->deletedCount;
        // The record's live flag is cleared in memory too, matching the file.
        d->live[recno] = 0;
        d->forgetKeptRows();
        d->seenCounter = dbf.layout().counter;
        d->seenCount = dbf.count();
        // Only the flag changed: the fields read for the row search stay.
        d->keepFieldCache(counterBefore, 0);
        if (row == Rows::npos) row = static_cast<size_t>(d->cur); // a damaged order: the current row
        d->rows.erase(row);
        long size = static_cast<long>(d->rows.size());
        // The following record takes the deleted one's row; after the last, min gives the
        // preceding one: 5 rows, row 4 deleted, gives 4 rows and cur 3. An empty table gives -1.
        d->cur = std::min(static_cast<long>(row), size - 1);
        d->checkRows();
    }
    d->state = State::Browse;
    d->raw.clear();
    d->changed.clear();
    d->modified = false;
    d->bof = d->eof = d->rows.empty();
    // stateChanged only when an edit was ended; a delete in browse state keeps its state.
    if (wasEditing) d->stateChanged();
    d->rowsChanged();
    d->moved();
    d->notify([&](TableListener* l) { l->recordChanged(written); });
}

void Table::refresh()
{
    d->requireOpen();
    d->endEdit(*this);
    uint32_t recno = d->cur >= 0 ? d->rows.at(static_cast<size_t>(d->cur)) : 0;
    long oldRow = d->cur;
    {
        lock::WriteGuard guard(d->dbf->fd(), d->dbf->path(), d->dbf->writable());
        d->syncLocked(true);
    }
    size_t row = recno ? d->rowOf(recno) : Rows::npos;
    long size = static_cast<long>(d->rows.size());
    // When the record is gone, the old row number clamped to the new rows keeps the cursor near
    // where it was: old row 7 with 5 rows left gives row 4.
    if (row != Rows::npos)
        d->cur = static_cast<long>(row);
    else
        d->cur = size == 0 ? -1 : std::clamp(oldRow, 0L, size - 1);
    d->bof = d->eof = d->rows.empty();
    d->checkRows();
    d->rowsChanged();
    d->moved();
}

// ---- listeners -----------------------------------------------------------------------

void Table::addListener(TableListener* listener)
{
    // A listener added twice is kept once, so it hears each event once.
    if (std::find(d->listeners.begin(), d->listeners.end(), listener) == d->listeners.end())
        d->listeners.push_back(listener);
}

void Table::removeListener(TableListener* listener)
{
    // Removing a listener that was never added does nothing.
    d->listeners.erase(std::remove(d->listeners.begin(), d->listeners.end(), listener), d->listeners.end());
}

} // namespace table
