// A data-aware label: shows one field's text of the current record.
#pragma once

#include <QLabel>

namespace widgets {

class DataSource;

class DBLabel : public QLabel {
    Q_OBJECT
public:
    explicit DBLabel(QWidget* parent = nullptr);
    void setDataSource(DataSource* source);
    void setDataField(const QString& field);
    const QString& dataField() const { return field_; }

private:
    void refresh();
    DataSource* source_ = nullptr;
    QString field_;
};

} // namespace widgets
