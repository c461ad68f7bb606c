// The birthday box's own check before an address is stored: a birthday the
// user typed must be a date, and not one in the future. The table refuses a
// text that is no date by itself, but names its stored field; here the user
// reads the box's label.
#pragma once

#include "table/table.h"

#include <QDate>
#include <QString>

#include <functional>
#include <string>

namespace birthday {

// What is wrong with a birthday's text (dd.MM.yyyy, day and month also with
// one digit), in German; empty for an empty text or a date up to today.
QString problem(const std::string& text, QDate today);

// Listens to the address table and refuses, before each store, a birthday
// changed since the edit began that has a problem: the store throws
// table::TableError(Invalid) with it, and the record stays in edit state.
// Register it after the controls' data source, so that the boxes have
// handed over their texts when it looks.
class Check : public table::TableListener {
public:
    explicit Check(table::Table& table);
    ~Check() override;
    Check(const Check&) = delete;
    Check& operator=(const Check&) = delete;

    // Today's date; tests set a day of their own.
    std::function<QDate()> today = [] { return QDate::currentDate(); };

    void stateChanged(table::State state) override;
    void updateRecord() override;

private:
    table::Table& table_;
    std::string before_; // the birthday when the edit began
};

} // namespace birthday
