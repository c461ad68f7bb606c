// A data-aware label: shows one field's text of the current record.
#pragma once

#include <QLabel>

#include <functional>

namespace widgets {

class DataSource;

class DBLabel : public QLabel {
    Q_OBJECT
public:
    explicit DBLabel(QWidget* parent = nullptr);
    void setDataSource(DataSource* source);
    void setDataField(const QString& field);
    const QString& dataField() const { return field_; }
    // Shows the field's text as `filter` gives it (none: as stored).
    void setTextFilter(std::function<QString(const QString&)> filter);
    // The field's text as stored, whatever is shown.
    QString fieldText() const;
    // Shows the field's text anew (after the filter's choice changed).
    void refresh();

private:
    DataSource* source_ = nullptr;
    QString field_;
    std::function<QString(const QString&)> filter_;
};

} // namespace widgets
