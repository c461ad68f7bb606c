// A data source over a table cursor: the data-aware controls follow it.
// It turns the engine's listener calls into Qt signals and is the place where
// the controls' pending texts are collected before a store.
#pragma once

#include "table/table.h"

#include <QObject>

namespace widgets {

class DataSource : public QObject, public table::TableListener {
    Q_OBJECT
public:
    explicit DataSource(table::Table& table, QObject* parent = nullptr);
    ~DataSource() override;

    table::Table& table() const { return table_; }

    // Typing into a bound edit box puts a browsing table into edit state.
    void setAutoEdit(bool on) { autoEdit_ = on; }
    bool autoEdit() const { return autoEdit_; }

    // Puts the table into edit state when it is browsing and auto-edit is on
    // and there is a current record. Returns whether the table now accepts
    // changes (edit or insert state).
    bool ensureEditing();

signals:
    void recordMoved();
    void stateChanged(table::State state);
    void fieldChanged(int field);
    void rowsChanged();
    // Controls that hold their own text hand it over now (before a store).
    void updateRecordRequested();

private:
    void recordMoved() override;
    void stateChanged(table::State state) override;
    void fieldChanged(int field) override;
    void rowsChanged() override;
    void updateRecord() override;

    table::Table& table_;
    bool autoEdit_ = true;
};

} // namespace widgets
