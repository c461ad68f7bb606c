// A data source over a table cursor: the data-aware controls follow it.
// It turns the engine's listener calls into Qt signals and is the place where
// the controls' pending texts are collected before a store.
#pragma once

#include "table/table.h"

#include <QObject>

#include <functional>

namespace widgets {

class DataSource : public QObject {
    Q_OBJECT
public:
    // Registers with the table; the table must outlive the data source.
    explicit DataSource(table::Table& table, QObject* parent = nullptr);
    ~DataSource() override;

    table::Table& table() const { return table_; }

    // Typing into a bound edit box puts a browsing table into edit state.
    void setAutoEdit(bool on) { autoEdit_ = on; }
    bool autoEdit() const { return autoEdit_; }

    // Puts the table into edit state when it is browsing and auto-edit is on
    // (into insert state when the table has no record, as edit() does).
    // Returns whether the table now accepts changes (edit or insert state).
    bool ensureEditing();

    // The edit action of the navigator: edit state on the current record, or
    // insert state when the table has none; nothing while already editing.
    void edit();

    // Whether the table is open and in edit or insert state.
    bool editing() const;

    // Calls changed() in receiver after every move, state change, field
    // change and change of the rows, and gone() when the source is
    // destroyed. Disconnect with disconnect(source, nullptr, receiver, nullptr).
    void follow(QObject* receiver, const std::function<void()>& changed, const std::function<void()>& gone);

signals:
    void recordMoved();
    void stateChanged(table::State state);
    void fieldChanged(int field);
    void rowsChanged();
    // Controls that hold their own text hand it over now (before a store).
    void updateRecordRequested();
    // This table object wrote record recno (a store, an insert, a delete,
    // a recall), after the change.
    void recordWritten(long recno);

private:
    // The engine's listener; forwards to the signals above.
    class Listener : public table::TableListener {
    public:
        explicit Listener(DataSource& source) : s_(source) {}
        void recordMoved() override { emit s_.recordMoved(); }
        void stateChanged(table::State state) override { emit s_.stateChanged(state); }
        void fieldChanged(int field) override { emit s_.fieldChanged(field); }
        void rowsChanged() override { emit s_.rowsChanged(); }
        void updateRecord() override { emit s_.updateRecordRequested(); }
        void recordChanged(const table::RecordChange& change) override { emit s_.recordWritten(change.recno); }

    private:
        DataSource& s_;
    };

    table::Table& table_;
    Listener listener_{*this};
    bool autoEdit_ = true;
};

} // namespace widgets
