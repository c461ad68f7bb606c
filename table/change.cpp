#include "change.h"

#include "check.h"
#include "error.h"
#include "lock.h"

#include <algorithm>

namespace table {

Change::Change(Table::Impl& d, Kind kind) : d_(d), kind_(kind), rebuilt_(d.indexes.size(), 0)
{
    DbfFile& dbf = *d_.dbf;
    KT_ASSERT(lock::writeHeld(dbf.fd()));
    if (kind_ == Kind::Undoable) {
        dbf.beginUndo();
        d_.flagsBeforeWrite(&dbf.statAtUndo());
        for (auto& ix : d_.indexes) ix.ndx->beginUndo();
    } else {
        d_.flagsBeforeWrite();
    }
    try {
        dbf.mark();
    } catch (...) {
        // Nothing was written: nothing to undo.
        done_ = true;
        dbf.endUndo();
        for (auto& ix : d_.indexes) ix.ndx->endUndo();
        throw;
    }
}

Change::~Change()
{
    // Written, undone or cut short: the stamp of the deletion flags follows
    // the file as it is now.
    if (done_ || kind_ == Kind::Repair) { // a repair's flag stays: it runs again
        d_.flagsAfterWrite();
        return;
    }
    try {
        undo();
    } catch (...) {
        // The files could not be put back: the flag stays set, and the next
        // change here (or, once this open has let go, any open) repairs the
        // table under the lock.
        d_.needsRepair = true;
    }
    d_.flagsAfterWrite();
}

void Change::undo()
{
    DbfFile& dbf = *d_.dbf;
    dbf.undoData();
    for (size_t i = 0; i < d_.indexes.size(); ++i) {
        if (rebuilt_[i]) continue;
        d_.indexes[i].ndx->undo();
    }
    for (size_t i = 0; i < d_.indexes.size(); ++i)
        if (rebuilt_[i]) d_.rebuildIndex(d_.indexes[i]);
    dbf.undoHead();
}

void Change::writeRecord(uint32_t recno, const unsigned char* data)
{
    KT_ASSERT(!done_);
    d_.dbf->writeRecord(recno, data);
}

void Change::writeFlag(uint32_t recno, char flag)
{
    KT_ASSERT(!done_);
    d_.dbf->writeFlag(recno, flag);
}

void Change::appendRecord(const unsigned char* data)
{
    KT_ASSERT(!done_);
    d_.dbf->appendRecord(data);
}

namespace {

// A page out of shape met on the way (a damaged file) is no reason to
// refuse the change: the index is derived data and is rebuilt.
template <typename Step> bool intact(Step step)
{
    try {
        return step();
    } catch (const TableError& e) {
        if (e.kind() != TableError::Kind::Corrupt) throw;
        return false;
    }
}

} // namespace

void Change::addKeys(const unsigned char* record, uint32_t recno)
{
    KT_ASSERT(!done_);
    for (size_t i = 0; i < d_.indexes.size(); ++i) {
        OpenIndex& ix = d_.indexes[i];
        NdxFile::Placed placed;
        if (!intact([&] {
                placed = ix.ndx->insert(d_.keyOf(ix, record), recno);
                return true;
            })) {
            // The rebuild takes the records the header counts; one being
            // appended is not yet among them.
            rebuildIndex(i);
            if (recno > d_.dbf->count()) ix.ndx->insert(d_.keyOf(ix, record), recno);
            continue;
        }
        if (static_cast<int>(i) == d_.active) placed_ = placed;
    }
}

void Change::changeKeys(const unsigned char* before, const unsigned char* after, uint32_t recno)
{
    KT_ASSERT(!done_);
    for (size_t i = 0; i < d_.indexes.size(); ++i) {
        OpenIndex& ix = d_.indexes[i];
        std::string oldKey = d_.keyOf(ix, before), newKey = d_.keyOf(ix, after);
        if (oldKey == newKey) continue;
        NdxFile::Placed placed;
        if (!intact([&] { return ix.ndx->move(oldKey, newKey, recno, placed); })) {
            rebuildIndex(i);
            continue;
        }
        if (static_cast<int>(i) == d_.active) placed_ = placed;
    }
}

void Change::rebuildIndex(size_t index)
{
    // A rebuild that fails before its rename leaves the old file, which the
    // undo puts back like any other; one that got that far is rebuilt again.
    d_.rebuildIndex(d_.indexes[index], [&] { rebuilt_[index] = 1; });
}

bool Change::rebuiltAny() const
{
    for (unsigned char r : rebuilt_)
        if (r) return true;
    return false;
}

void Change::replacedIndex(size_t index) { rebuilt_[index] = 1; }

void Change::truncateTo(uint32_t count)
{
    d_.dbf->truncateTo(count);
    d_.dbf->writeCount(count);
}

void Change::commit(uint32_t count, uint32_t deleted)
{
    KT_ASSERT(!done_ && deleted <= count);
    d_.dbf->commit(count, deleted);
    committedByReplace();
}

void Change::committedByReplace()
{
    KT_ASSERT(!done_);
    // The table settles a second after its last change.
    d_.lastChange = std::chrono::steady_clock::now();
    done_ = true;
    d_.dbf->endUndo();
    for (auto& ix : d_.indexes) ix.ndx->endUndo();
}

} // namespace table
