// The changes of a session, taken back and made again one by one: every
// store, insert, delete and recall a table object makes, as its listener
// hears of them. Taking one back writes the record's earlier bytes as an
// ordinary change (Table::replaceRecord): every index follows, and a record
// another process changed since is refused, not overwritten. Record numbers
// hold until a pack, so the owner clears the list at a clean-up.
#pragma once

#include "table.h"

#include <functional>
#include <vector>

namespace table {

class UndoList : public TableListener {
public:
    explicit UndoList(Table& table);
    ~UndoList() override;
    UndoList(const UndoList&) = delete;
    UndoList& operator=(const UndoList&) = delete;

    bool canUndo() const { return !done_.empty(); }
    bool canRedo() const { return !undone_.empty(); }
    // Steps that can be taken back / made again.
    size_t undoCount() const { return done_.size(); }
    size_t redoCount() const { return undone_.size(); }

    // Takes back the last step (a pending edit is stored first, and is then
    // that step) / makes the last step taken back again. Throws TableError
    // when the table refuses (another process changed the record since):
    // then nothing was changed and the lists stay as they were. Returns the
    // record number of the step's last record.
    long undo();
    long redo();
    // Forgets every step (a clean-up renumbered the records).
    void clear();

    // Changes between beginStep() and endStep() are one step (a merge of
    // several addresses); nested pairs count as one.
    void beginStep();
    void endStep();
    // beginStep() for a scope; endStep() also when the scope ends with an
    // exception. A null list is allowed and does nothing.
    class Step {
    public:
        explicit Step(UndoList* list) : list_(list)
        {
            if (list_) list_->beginStep();
        }
        ~Step()
        {
            if (list_) list_->endStep();
        }
        Step(const Step&) = delete;
        Step& operator=(const Step&) = delete;

    private:
        UndoList* list_;
    };

    // Told whenever the lists change (a change heard, a step ended, taken
    // back, made again, the list cleared), for the owner's menu items.
    void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

    void recordChanged(const RecordChange& change) override;

private:
    // Writes each change of `step` from one side to the other, the last one
    // first when going back; puts back what it did when a later one fails.
    void replay(const std::vector<RecordChange>& step, bool back);
    // undo() and redo(): the last step of `from` replayed and moved to `to`.
    long move(std::vector<std::vector<RecordChange>>& from, std::vector<std::vector<RecordChange>>& to, bool back);

    Table& table_;
    std::vector<std::vector<RecordChange>> done_;
    std::vector<std::vector<RecordChange>> undone_;
    std::vector<RecordChange> open_; // the step between beginStep() and endStep()
    int depth_ = 0;
    bool replaying_ = false;
    std::function<void()> onChange_;
    void changed()
    {
        if (onChange_) onChange_();
    }
};

} // namespace table
