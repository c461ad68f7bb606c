/*
 * Implements the data source's own methods: the constructor registers the listener with the table
 * and the destructor removes it again, the edit helpers read and switch the table's state, and
 * follow() ties four change signals to one callback.
 */
#include "widgets/datasource.h"

namespace widgets {

DataSource::DataSource(table::Table& table, QObject* parent) : QObject(parent), table_(table)
{
    table_.addListener(&listener_);
}

DataSource::~DataSource() { table_.removeListener(&listener_); }

bool DataSource::editing() const
{
    if (!table_.isOpen()) return false;
    auto s = table_.state();
    return s == table::State::Edit || s == table::State::Insert;
}

void DataSource::edit()
{
    if (!table_.isOpen() || editing()) return;
    // An empty table has no record to edit, so insert state is entered instead.
    if (table_.isEmpty())
        table_.insert();
    else
        table_.edit();
}

bool DataSource::ensureEditing()
{
    if (editing()) return true;
    // Only a browsing table is switched; a closed table, or one in any other state, returns false
    // without being touched.
    if (!autoEdit_ || !table_.isOpen() || table_.state() != table::State::Browse) return false;
    edit();
    return editing();
}

void DataSource::follow(QObject* receiver, const std::function<void()>& changed, const std::function<void()>& gone)
{
    connect(this, &DataSource::recordMoved, receiver, changed);
    connect(this, &DataSource::rowsChanged, receiver, changed);
    connect(this, &DataSource::stateChanged, receiver, changed);
    connect(this, &DataSource::fieldChanged, receiver, changed);
    connect(this, &QObject::destroyed, receiver, gone);
}

} // namespace widgets
