/*
 * Runs the duplicate-merge dialog over a queue of groups of record numbers. The front group is
 * shown in a table with one column per address still present, a first row of join check boxes and
 * one row per catalogue field. showGroup drops groups with fewer than two remaining addresses,
 * copies their texts and preselects, for each field, the first non-empty text; clicks change the
 * choice and paintChoices redraws the marks. ZusammenfuehrenClick writes the chosen texts into the
 * first checked address and deletes the other checked ones in a single undo step. It then moves on
 * to the next group, as UeberspringenClick does without changing anything.
 */
#include "app/Doppelte.h"

#include "app/main_fields.h"

#include "table/catalogue.h"
#include "table/undo.h"
#include "widgets/codec.h"
#include "widgets/dialogs.h"
#include "widgets/guard.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The number of field rows; the table has one more row for the check boxes.
constexpr int kFields = int(table::catalogue::kCatalogue.size());

} // namespace

TDoppelte::TDoppelte(table::Table& table, table::UndoList* undo, std::vector<std::vector<long>> groups, QWidget* parent)
    : QDialog(parent), table_(table), undo_(undo), groups_(std::move(groups))
{
    setObjectName(QStringLiteral("Doppelte"));
    setWindowTitle(QStringLiteral("Doppelte Adressen"));
    auto* column = new QVBoxLayout(this);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    column->addWidget(Label1);
    auto* hint = new QLabel(QStringLiteral("Klicken Sie in jeder Zeile den Text an, der bleiben soll. Die erste "
                                           "gewählte Adresse nimmt die Texte auf, die anderen werden gelöscht."),
                            this);
    hint->setWordWrap(true);
    column->addWidget(hint);
    Vergleich = new QTableWidget(this);
    Vergleich->setObjectName(QStringLiteral("Vergleich"));
    Vergleich->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Vergleich->setSelectionMode(QAbstractItemView::NoSelection);
    Vergleich->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    column->addWidget(Vergleich, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    Zusammenfuehren = new QPushButton(QStringLiteral("&Zusammenführen"), this);
    Zusammenfuehren->setObjectName(QStringLiteral("Zusammenfuehren"));
    Ueberspringen = new QPushButton(QStringLiteral("Ü&berspringen"), this);
    Ueberspringen->setObjectName(QStringLiteral("Ueberspringen"));
    Schliessen = new QPushButton(QStringLiteral("&Schließen"), this);
    Schliessen->setObjectName(QStringLiteral("Schliessen"));
    for (QPushButton* b : {Zusammenfuehren, Ueberspringen, Schliessen}) buttons->addWidget(b);
    column->addLayout(buttons);
    Zusammenfuehren->setDefault(true);

    connect(Zusammenfuehren, &QPushButton::clicked, this,
            [this] { widgets::guarded(this, [this] { ZusammenfuehrenClick(); }); });
    connect(Ueberspringen, &QPushButton::clicked, this, [this] { UeberspringenClick(); });
    connect(Schliessen, &QPushButton::clicked, this, &QDialog::reject);
    // Row 0 is the check-box row, so only rows from 1 on pick a text; row r is catalogue field r -
    // 1.
    connect(Vergleich, &QTableWidget::cellClicked, this, [this](int row, int col) {
        if (row > 0) choose(row - 1, col);
    });
    // Toggling a check box in row 0 repaints, so the greyed columns follow the joins. filling_
    // blocks this while the table is being built or repainted, when items may still be missing and
    // the changes come from this code.
    connect(Vergleich, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (!filling_ && item->row() == 0) paintChoices();
    });
    resize(760, 560);
    showGroup();
}

// A linear search over the table's current order. Rows shift after deletions, so callers look a
// record up again instead of keeping its row.
long TDoppelte::rowOf(long recno) const
{
    const long rows = table_.rowCount();
    for (long r = 0; r < rows; ++r)
        if (table_.rowRecNo(r) == recno) return r;
    return -1;
}

void TDoppelte::showGroup()
{
    // Groups whose addresses are gone meanwhile (fewer than two left) are passed over.
    texts_.clear();
    recnos_.clear();
    while (!groups_.empty()) {
        // Only records still present become columns, so a group of three with one deleted shows
        // two columns.
        for (long recno : groups_.front()) {
            const long row = rowOf(recno);
            if (row < 0) continue;
            std::vector<std::string> t;
            for (int f = 0; f < kFields; ++f) {
                const int at = table_.fieldIndex(table::catalogue::kCatalogue[size_t(f)]);
                // A catalogue field missing from the table gives an empty text; the merge never
                // writes it, because its field index is negative.
                t.push_back(at < 0 ? std::string() : table_.rowText(row, at));
            }
            texts_.push_back(std::move(t));
            recnos_.push_back(recno);
        }
        // A group with two or more present addresses is shown. Otherwise it is dropped and the
        // next is tried, until the queue is empty.
        if (recnos_.size() >= 2) break;
        texts_.clear();
        recnos_.clear();
        groups_.erase(groups_.begin());
    }
    const bool any = !groups_.empty();
    Zusammenfuehren->setEnabled(any);
    Ueberspringen->setEnabled(any);
    // Set before clear, so the item changes made while rebuilding do not call paintChoices.
    filling_ = true;
    Vergleich->clear();
    if (!any) {
        Label1->setText(QStringLiteral("Keine (weiteren) doppelten Adressen."));
        Vergleich->setRowCount(0);
        Vergleich->setColumnCount(0);
        filling_ = false;
        return;
    }
    // The count includes the group being shown.
    Label1->setText(groups_.size() == 1 ? QStringLiteral("Noch eine Gruppe doppelter Adressen.")
                                        : QStringLiteral("Noch %1 Gruppen doppelter Adressen.").arg(groups_.size()));
    const int columns = int(recnos_.size());
    Vergleich->setColumnCount(columns);
    Vergleich->setRowCount(kFields + 1);
    QStringList rowTitles{QStringLiteral("Zusammenführen")};
    for (int f = 0; f < kFields; ++f) rowTitles << QString::fromUtf8(mainwindow::kColumns[size_t(f)].title);
    Vergleich->setVerticalHeaderLabels(rowTitles);
    QStringList heads;
    for (int c = 0; c < columns; ++c) heads << QStringLiteral("Adresse %1").arg(c + 1);
    Vergleich->setHorizontalHeaderLabels(heads);
    // If field f is empty in column 0 and holds text in column 1, chosen_[f] becomes 1. If it is
    // empty in every column it stays 0.
    chosen_.assign(kFields, 0);
    for (int f = 0; f < kFields; ++f) {
        for (int c = 0; c < columns; ++c) {
            if (!texts_[size_t(c)][size_t(f)].empty()) {
                chosen_[size_t(f)] = c;
                break;
            }
        }
    }
    for (int c = 0; c < columns; ++c) {
        auto* joins = new QTableWidgetItem;
        joins->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        // Every address starts checked, so by default all of them join and the leftmost one keeps
        // its record.
        joins->setCheckState(Qt::Checked);
        Vergleich->setItem(0, c, joins);
        for (int f = 0; f < kFields; ++f) {
            auto* item = new QTableWidgetItem(widgets::fromCp1252(texts_[size_t(c)][size_t(f)]));
            // Enabled but neither selectable nor editable; a click only reaches cellClicked.
            item->setFlags(Qt::ItemIsEnabled);
            Vergleich->setItem(f + 1, c, item);
        }
    }
    filling_ = false;
    paintChoices();
}

void TDoppelte::paintChoices()
{
    filling_ = true;
    for (int c = 0; c < Vergleich->columnCount(); ++c) {
        const bool joins = Vergleich->item(0, c)->checkState() == Qt::Checked;
        for (int f = 0; f < kFields; ++f) {
            QTableWidgetItem* item = Vergleich->item(f + 1, c);
            // An empty text kept shows no mark: there is nothing to choose.
            const bool kept = chosen_[size_t(f)] == c && !texts_[size_t(c)][size_t(f)].empty();
            QFont font = item->font();
            font.setBold(kept);
            item->setFont(font);
            item->setBackground(kept ? palette().highlight() : QBrush());
            // Kept cells use the highlight colours, and the other cells of a column that does not
            // join are greyed with the mid colour.
            item->setForeground(kept ? palette().highlightedText() : joins ? palette().text() : palette().mid());
        }
    }
    filling_ = false;
}

void TDoppelte::choose(int field, int column)
{
    // Out-of-range fields or columns are ignored, which also covers calls made while no group is
    // shown.
    if (field < 0 || field >= kFields || column < 0 || column >= int(recnos_.size())) return;
    chosen_[size_t(field)] = column;
    paintChoices();
}

void TDoppelte::setJoins(int column, bool joins)
{
    // Changing the check state fires itemChanged, which repaints through the connection made in
    // the constructor.
    if (column >= 0 && column < Vergleich->columnCount())
        Vergleich->item(0, column)->setCheckState(joins ? Qt::Checked : Qt::Unchecked);
}

void TDoppelte::UeberspringenClick()
{
    // Drops the shown group without changes; showGroup then finds the next group with at least two
    // present addresses.
    if (!groups_.empty()) groups_.erase(groups_.begin());
    showGroup();
}

void TDoppelte::ZusammenfuehrenClick()
{
    std::vector<int> joining;
    for (int c = 0; c < Vergleich->columnCount(); ++c)
        if (Vergleich->item(0, c)->checkState() == Qt::Checked) joining.push_back(c);
    // With fewer than two checked addresses there is nothing to merge, and the group stays shown.
    if (joining.size() < 2) {
        widgets::showInformation(this, QStringLiteral("Wählen Sie mindestens zwei Adressen zum Zusammenführen."));
        return;
    }
    // The leftmost checked column keeps its record, and the others are merged into it.
    const int keeper = joining.front();
    {
        // Every edit and deletion up to the closing brace is one undo step.
        table::UndoList::Step step(undo_);
        const long row = rowOf(recnos_[size_t(keeper)]);
        // Thrown before any edit. The exception leaves the function, so the group is not dropped.
        if (row < 0) throw std::runtime_error("Die Adresse ist nicht mehr in der Tabelle.");
        table_.moveToRow(row);
        table_.edit();
        for (int f = 0; f < kFields; ++f) {
            const std::string& text = texts_[size_t(chosen_[size_t(f)])][size_t(f)];
            const int at = table_.fieldIndex(table::catalogue::kCatalogue[size_t(f)]);
            // Only fields whose chosen text differs from the keeper's own text are written.
            if (at >= 0 && text != texts_[size_t(keeper)][size_t(f)]) table_.setText(at, text);
        }
        try {
            table_.post();
        } catch (...) {
            // A failed post leaves the record in edit mode, so it is cancelled before the error is
            // passed on, and the other addresses are not deleted.
            table_.cancel();
            throw;
        }
        for (int c : joining) {
            if (c == keeper) continue;
            // Looked up again after each deletion, because the rows behind a deleted one move up.
            const long other = rowOf(recnos_[size_t(c)]);
            if (other < 0) continue;
            table_.moveToRow(other);
            table_.remove();
        }
        // Leaves the table's current row on the merged record.
        const long kept = rowOf(recnos_[size_t(keeper)]);
        if (kept >= 0) table_.moveToRow(kept);
    }
    // Reached only when everything above succeeded.
    groups_.erase(groups_.begin());
    showGroup();
}
