/*
 * Keeps every record change the table reports, grouped into steps, and writes those steps back or
 * forward through the table. recordChanged either adds a change to the open step while a
 * beginStep/endStep pair is pending, or makes it a step of its own. undo and redo replay the last
 * step of one list and move it to the other only once the replay succeeded. While a replay runs,
 * replaying_ keeps its own writes, which come back through the listener, out of the lists.
 */
#include "undo.h"

#include <exception>

namespace table {

UndoList::UndoList(Table& table) : table_(table) { table_.addListener(this); }

UndoList::~UndoList() { table_.removeListener(this); }

void UndoList::recordChanged(const RecordChange& change)
{
    if (replaying_) return;
    RecordChange c = change;
    // An insert taken back is a delete of the record it made.
    if (c.before.empty()) {
        c.before = c.after;
        // The first byte of a record is its deletion flag, so this before-image is the inserted
        // record marked deleted.
        c.before[0] = '*';
    }
    // A new change makes the steps taken back no longer reachable.
    undone_.clear();
    if (depth_ > 0) {
        open_.push_back(std::move(c));
    } else {
        done_.push_back({std::move(c)});
        changed();
    }
}

void UndoList::beginStep() { ++depth_; }

void UndoList::endStep()
{
    // An endStep at depth 0 is ignored; inner pairs only lower the depth, so the step closes with
    // the outermost one.
    if (depth_ == 0 || --depth_ > 0) return;
    if (!open_.empty()) done_.push_back(std::move(open_));
    open_.clear();
    changed();
}

void UndoList::replay(const std::vector<RecordChange>& step, bool back)
{
    struct Flag {
        bool& f;
        explicit Flag(bool& b) : f(b) { f = true; }
        ~Flag() { f = false; }
    } flag(replaying_);
    const size_t n = step.size();
    size_t made = 0;
    try {
        for (; made < n; ++made) {
            const RecordChange& c = step[back ? n - 1 - made : made];
            table_.replaceRecord(c.recno, back ? c.after : c.before, back ? c.before : c.after);
        }
    } catch (...) {
        // A step is taken back whole or not at all.
        for (size_t i = made; i-- > 0;) {
            const RecordChange& c = step[back ? n - 1 - i : i];
            try {
                table_.replaceRecord(c.recno, back ? c.before : c.after, back ? c.after : c.before);
            } catch (...) {
            }
        }
        throw;
    }
}

long UndoList::move(std::vector<std::vector<RecordChange>>& from, std::vector<std::vector<RecordChange>>& to, bool back)
{
    table_.checkBrowseMode();
    if (from.empty()) return 0;
    replay(from.back(), back);
    // Going back, the first change is written last, so the result is the record the replay touched
    // last.
    const long recno = back ? from.back().front().recno : from.back().back().recno;
    // Moved only after the replay succeeded: a throw leaves both lists as they were.
    to.push_back(std::move(from.back()));
    from.pop_back();
    changed();
    return recno;
}

long UndoList::undo() { return move(done_, undone_, true); }

long UndoList::redo() { return move(undone_, done_, false); }

void UndoList::clear()
{
    done_.clear();
    undone_.clear();
    open_.clear();
    depth_ = 0;
    changed();
}

} // namespace table
