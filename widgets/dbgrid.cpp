#include "widgets/dbgrid.h"

#include "widgets/codec.h"
#include "widgets/datasource.h"
#include "widgets/guard.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QPalette>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <algorithm>
#include <limits>

namespace widgets {

namespace {

// The record indicator in the vertical header: the current row, and what is
// being done to it.
QString indicator(table::State state)
{
    switch (state) {
    case table::State::Edit: return QStringLiteral("I");
    case table::State::Insert: return QStringLiteral("*");
    default: return QStringLiteral("\u25B6"); // ▶
    }
}

// The record indicator column. Its width is fixed, so its size hint is too:
// the stock hint measures the first and last hundred rows' titles, and the
// view asks for it again after every move of the current record.
class IndicatorHeader : public QHeaderView {
public:
    explicit IndicatorHeader(QWidget* parent) : QHeaderView(Qt::Vertical, parent) {}
    QSize sizeHint() const override { return {width(), defaultSectionSize()}; }
};

// Cells drawn as the style draws them, but the text in one plain single-line
// drawText, cut at the cell's right edge: the style lays out every cell's
// text as a paragraph and measures it for eliding, which made up most of the
// time a move of the current record took at the grid's repaint, and an
// ellipsis left two letters of a name in a narrow column.
class CellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString text = opt.text;
        opt.text.clear();
        const QWidget* view = opt.widget;
        QStyle* style = view ? view->style() : QApplication::style();
        // Background, selection and focus frame.
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, view);
        if (text.isEmpty()) return;
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
        const QRect r = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, view).adjusted(margin, 0, -margin, 0);
        const QPalette::ColorGroup group = !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
                                           : (opt.state & QStyle::State_Active) ? QPalette::Normal
                                                                                : QPalette::Inactive;
        const QPalette::ColorRole role =
            (opt.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text;
        painter->save();
        painter->setFont(opt.font);
        painter->setPen(opt.palette.color(group, role));
        painter->setClipRect(r);
        painter->drawText(r, int(Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine), text);
        painter->restore();
    }
};

} // namespace

// ---- TableModel ---------------------------------------------------------------

TableModel::TableModel(DataSource* source, QList<GridColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), source_(source), columns_(std::move(columns))
{
    fieldIndex_.fill(-1, columns_.size());
    connect(source_, &DataSource::rowsChanged, this, &TableModel::refresh);
    connect(source_, &DataSource::recordMoved, this, &TableModel::refresh);
    connect(source_, &DataSource::stateChanged, this, &TableModel::refresh);
    connect(source_, &DataSource::fieldChanged, this, [this](int) {
        const table::Table* t = openTable();
        long row = t ? t->currentRow() : -1;
        if (row >= 0 && row < rows_) emit dataChanged(index(int(row), 0), index(int(row), int(columns_.size()) - 1));
    });
    connect(source_, &QObject::destroyed, this, [this] {
        source_ = nullptr;
        refresh();
    });
    refresh();
}

const table::Table* TableModel::openTable() const
{
    return source_ && source_->table().isOpen() ? &source_->table() : nullptr;
}

int TableModel::field(int column) const
{
    return column >= 0 && column < fieldIndex_.size() ? fieldIndex_[column] : -1;
}

void TableModel::refresh()
{
    const table::Table* t = openTable();
    long rows = t ? t->rowCount() : 0;
    // A grid shows at most what a view can address.
    rows = std::min<long>(rows, std::numeric_limits<int>::max());
    QList<int> fields;
    for (const GridColumn& c : columns_) fields.append(t ? t->fieldIndex(toCp1252(c.field)) : -1);

    if (rows != rows_ || fields != fieldIndex_) {
        beginResetModel();
        rows_ = rows;
        fieldIndex_ = fields;
        indicatorRow_ = t ? t->currentRow() : -1;
        endResetModel();
        return;
    }
    if (rows_ > 0) {
        // Only the visible rows are asked for again.
        emit dataChanged(index(0, 0), index(int(rows_) - 1, int(columns_.size()) - 1));
    }
    long current = t ? t->currentRow() : -1;
    long old = indicatorRow_;
    indicatorRow_ = current;
    if (old >= 0 && old < rows_) emit headerDataChanged(Qt::Vertical, int(old), int(old));
    if (current >= 0 && current < rows_) emit headerDataChanged(Qt::Vertical, int(current), int(current));
}

int TableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_); }

int TableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(columns_.size()); }

QVariant TableModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    const table::Table* t = openTable();
    int f = field(index.column());
    if (f < 0 || !t || index.row() >= t->rowCount()) return QString();
    return fromCp1252(t->rowText(index.row(), f));
}

QVariant TableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        if (role == Qt::DisplayRole && section >= 0 && section < columns_.size()) return columns_[section].title;
        return {};
    }
    if (role == Qt::DisplayRole) {
        const table::Table* t = openTable();
        if (t && section == t->currentRow()) return indicator(t->state());
        return QString();
    }
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
    return {};
}

Qt::ItemFlags TableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable; // never editable
}

// ---- DBGrid -------------------------------------------------------------------

DBGrid::DBGrid(QWidget* parent) : QTableView(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    setWordWrap(false);
    setTextElideMode(Qt::ElideNone);
    setItemDelegate(new CellDelegate(this));
    setCornerButtonEnabled(false);
    setShowGrid(true);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    // Rows are brought into view by syncCurrent, vertically only.
    setAutoScroll(false);

    // The selection looks the same with and without the focus.
    QPalette pal = palette();
    for (auto role : {QPalette::Highlight, QPalette::HighlightedText})
        pal.setColor(QPalette::Inactive, role, pal.color(QPalette::Active, role));
    setPalette(pal);

    QHeaderView* h = horizontalHeader();
    h->setSectionsMovable(true);
    h->setSectionResizeMode(QHeaderView::Interactive);
    h->setHighlightSections(false);
    h->setStretchLastSection(false);
    h->setMinimumSectionSize(0);
    h->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    h->setTextElideMode(Qt::ElideNone);

    // Fixed row heights: nothing is measured per row, so a million rows
    // scroll as smoothly as ten.
    QHeaderView* v = new IndicatorHeader(this);
    setVerticalHeader(v);
    v->setSectionResizeMode(QHeaderView::Fixed);
    v->setDefaultSectionSize(fontMetrics().height() + 4);
    v->setMinimumSectionSize(1);
    v->setSectionsClickable(false);
    v->setHighlightSections(false);
    v->setFixedWidth(12);
}

void DBGrid::setDataSource(DataSource* source, QList<GridColumn> columns)
{
    if (source_) disconnect(source_, nullptr, this, nullptr);
    source_ = source;
    QItemSelectionModel* oldSelection = selectionModel();
    TableModel* oldModel = model_;
    model_ = new TableModel(source, columns, this);
    setModel(model_);
    delete oldSelection;
    delete oldModel;
    for (int i = 0; i < columns.size(); ++i) setColumnWidth(i, columns[i].width);

    // The model refreshes first (it connected first), then the selection.
    connect(source_, &DataSource::rowsChanged, this, &DBGrid::syncCurrent);
    connect(source_, &DataSource::recordMoved, this, &DBGrid::syncCurrent);
    connect(source_, &DataSource::stateChanged, this, &DBGrid::syncCurrent);
    connect(source_, &QObject::destroyed, this, [this] { source_ = nullptr; });
    connect(model_, &QAbstractItemModel::modelReset, this, &DBGrid::syncCurrent);
    syncCurrent();
}

int DBGrid::columnWidthOf(int column) const { return columnWidth(column); }

void DBGrid::setColumnWidthOf(int column, int width) { setColumnWidth(column, width); }

void DBGrid::syncCurrent()
{
    if (!model_) return;
    const table::Table* t = model_->openTable();
    long row = t ? t->currentRow() : -1;
    syncing_ = true;
    if (row < 0 || row >= model_->rowCount()) {
        selectionModel()->clearSelection();
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    } else {
        QModelIndex idx = model_->index(int(row), currentColumn());
        if (currentIndex() != idx || !selectionModel()->isRowSelected(idx.row(), {}))
            selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollToRow(int(row));
    }
    syncing_ = false;
}

// The column of the grid's current cell: kept while it is shown, else the
// first shown column.
int DBGrid::currentColumn() const
{
    QHeaderView* h = horizontalHeader();
    int col = currentIndex().column();
    if (col >= 0 && !h->isSectionHidden(col)) return col;
    for (int visual = 0; visual < h->count(); ++visual) {
        int logical = h->logicalIndex(visual);
        if (!h->isSectionHidden(logical)) return logical;
    }
    return 0;
}

// Brings a row into view vertically; the horizontal position stays where
// the user left it.
void DBGrid::scrollToRow(int row)
{
    const int height = rowHeight(row);
    const int fully = height > 0 ? std::max(1, viewport()->height() / height) : 1;
    QScrollBar* bar = verticalScrollBar();
    if (row < bar->value())
        bar->setValue(row);
    else if (row >= bar->value() + fully)
        bar->setValue(row - fully + 1);
}

void DBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    if (syncing_ || !source_ || !current.isValid() || current.row() == previous.row()) return;
    follow();
}

// The user moved the grid's current row (mouse or keys): make that record
// current. When the table refuses (a pending edit that cannot be stored),
// the selection goes back to the table's current record.
void DBGrid::follow()
{
    table::Table& t = source_->table();
    const long row = currentIndex().row();
    if (t.isOpen() && row != t.currentRow()) guarded(this, [&] { t.moveToRow(row); });
    syncCurrent();
}

void DBGrid::keyboardSearch(const QString&) {}

QModelIndex DBGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    // Home and End move between records, not between columns.
    if ((action == MoveHome || action == MoveEnd) && model_ && model_->rowCount() > 0) {
        const int row = action == MoveHome ? 0 : model_->rowCount() - 1;
        return model_->index(row, currentColumn());
    }
    return QTableView::moveCursor(action, modifiers);
}

void DBGrid::keyPressEvent(QKeyEvent* event)
{
    bool handled = false;
    emit keyPressed(event, handled);
    if (handled) {
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

} // namespace widgets
