#include "undo.h"

#include <exception>

namespace table {

UndoList::UndoList(Table& table) : table_(table) { table_.addListener(this); }

UndoList::~UndoList() { table_.removeListener(this); }

void UndoList::recordChanged(const RecordChange& change) {
    if (replaying_) return;
    RecordChange c = change;
    // An insert taken back is a delete of the record it made.
    if (c.before.empty()) {
        c.before = c.after;
        c.before[0] = '*';
    }
    undone_.clear();
    if (depth_ > 0) {
        open_.push_back(std::move(c));
    } else {
        done_.push_back({std::move(c)});
        changed();
    }
}

void UndoList::beginStep() { ++depth_; }

void UndoList::endStep() {
    if (depth_ == 0 || --depth_ > 0) return;
    if (!open_.empty()) done_.push_back(std::move(open_));
    open_.clear();
    changed();
}

void UndoList::replay(const Step& step, bool back) {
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

long UndoList::undo() {
    table_.checkBrowseMode();
    if (done_.empty()) return 0;
    replay(done_.back(), true);
    long recno = done_.back().front().recno;
    undone_.push_back(std::move(done_.back()));
    done_.pop_back();
    changed();
    return recno;
}

long UndoList::redo() {
    table_.checkBrowseMode();
    if (undone_.empty()) return 0;
    replay(undone_.back(), false);
    long recno = undone_.back().back().recno;
    done_.push_back(std::move(undone_.back()));
    undone_.pop_back();
    changed();
    return recno;
}

void UndoList::clear() {
    done_.clear();
    undone_.clear();
    open_.clear();
    depth_ = 0;
    changed();
}

} // namespace table
