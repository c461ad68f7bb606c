// A grid over a data source: a Qt model/view over the table's rows (no
// widget per row), with a record indicator column (the vertical header),
// whole-row selection that stays visible without focus, no in-grid editing,
// resizable and movable columns, and the current record always the selected
// row. Clicking a row makes it current; page and home keys move the current
// record (Home and End, with or without Ctrl, to the first and last row).
// Typing letters does not jump to a row: the search entry is the way to find
// one. Titles and cell texts stand at the left and are cut at the right edge,
// so that their first letters stay readable in narrow columns.
#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <QTableView>

namespace table {
class Table;
}

namespace widgets {

class DataSource;

struct GridColumn {
    QString field; // field name in the table
    QString title; // column title
    int width = 37;
};

class TableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    TableModel(DataSource* source, QList<GridColumn> columns, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    const QList<GridColumn>& columns() const { return columns_; }

    // Follows the table: a reset when the number of rows changed, else a
    // repaint of the rows and of the record indicator.
    void refresh();
    // The source's table while it is open, else nullptr.
    const table::Table* openTable() const;

private:
    int field(int column) const;
    long rows_ = 0;
    long indicatorRow_ = -1;
    DataSource* source_;
    QList<GridColumn> columns_;
    QList<int> fieldIndex_;
};

class DBGrid : public QTableView {
    Q_OBJECT
public:
    explicit DBGrid(QWidget* parent = nullptr);
    void setDataSource(DataSource* source, QList<GridColumn> columns);
    TableModel* tableModel() const { return model_; }
    // Width of a column by its design (logical) number, wherever it stands.
    int columnWidthOf(int column) const;
    void setColumnWidthOf(int column, int width);
    // Type-to-find is off: it would scan every row for each letter.
    void keyboardSearch(const QString& search) override;

signals:
    // A key press the window may consume first (return true in the handler
    // by calling event->accept() and setting handled).
    void keyPressed(QKeyEvent* event, bool& handled);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    // Selects the table's current row (the record indicator follows).
    void syncCurrent();
    void follow();
    int currentColumn() const;
    void scrollToRow(int row);
    DataSource* source_ = nullptr;
    TableModel* model_ = nullptr;
    bool syncing_ = false;
};

} // namespace widgets
