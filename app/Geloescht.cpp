/*
 * Lists the table's deleted records in a read-only view and recalls the selected ones. reload asks
 * table_ for the fields NAME, VORNAME, ORT and TEL of every deleted record and hands them to
 * DeletedModel, which the view draws from. The Zurückholen button is enabled only while rows are
 * selected. A click on it or a double click runs ZurueckholenClick through widgets::guarded; it
 * recalls the chosen record numbers inside one undo step and then reloads the list, also when a
 * recall throws.
 */
#include "app/Geloescht.h"

#include "table/undo.h"
#include "widgets/codec.h"
#include "widgets/guard.h"

#include <QAbstractTableModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace {

// The fields asked of the table, in column order; their count sets the model's column count.
constexpr std::array<const char*, 4> kFields{"NAME", "VORNAME", "ORT", "TEL"};
constexpr std::array<const char*, 4> kHeads{"Name", "Vorname", "Ort", "Telefon"};

} // namespace

// The deleted records as read from the table; texts decoded when shown, so
// that a hundred thousand of them list at once.
class DeletedModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;
    std::vector<table::DeletedRecord> records;

    void set(std::vector<table::DeletedRecord> r)
    {
        // The reset makes attached views drop their indexes and selection of the old rows, so
        // after each reload nothing is selected.
        beginResetModel();
        records = std::move(r);
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(records.size()); }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : int(kFields.size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid()) return {};
        // The texts come in the order of the fields that were asked for; a record with fewer texts
        // than columns shows empty cells.
        const auto& texts = records[size_t(index.row())].texts;
        const size_t column = size_t(index.column());
        return column < texts.size() ? widgets::fromCp1252(texts[column]) : QString();
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role != Qt::DisplayRole) return {};
        if (orientation == Qt::Horizontal) return QString::fromUtf8(kHeads[size_t(section)]);
        // The vertical header would number rows from 1; row 0 shows as 1.
        return section + 1;
    }
};

TGeloescht::TGeloescht(table::Table& table, table::UndoList* undo, QWidget* parent)
    : QDialog(parent), table_(table), undo_(undo)
{
    setObjectName(QStringLiteral("Geloescht"));
    setWindowTitle(QStringLiteral("Gelöschte Adressen"));
    auto* column = new QVBoxLayout(this);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    column->addWidget(Label1);

    model_ = new DeletedModel(this);
    ListeGeloescht = new QTableView(this);
    ListeGeloescht->setObjectName(QStringLiteral("ListeGeloescht"));
    ListeGeloescht->setModel(model_);
    ListeGeloescht->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListeGeloescht->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListeGeloescht->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListeGeloescht->verticalHeader()->setVisible(false);
    // Fixed row heights and column widths: measuring a hundred thousand rows
    // would cost more than listing them.
    ListeGeloescht->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    ListeGeloescht->horizontalHeader()->setStretchLastSection(true);
    for (int c = 0; c < 3; ++c) ListeGeloescht->setColumnWidth(c, 150);
    column->addWidget(ListeGeloescht, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    Zurueckholen = new QPushButton(QStringLiteral("&Zurückholen"), this);
    Zurueckholen->setObjectName(QStringLiteral("Zurueckholen"));
    Schliessen = new QPushButton(QStringLiteral("&Schließen"), this);
    Schliessen->setObjectName(QStringLiteral("Schliessen"));
    buttons->addWidget(Zurueckholen);
    buttons->addWidget(Schliessen);
    column->addLayout(buttons);
    Zurueckholen->setDefault(true);

    connect(Zurueckholen, &QPushButton::clicked, this,
            [this] { widgets::guarded(this, [this] { ZurueckholenClick(); }); });
    connect(Schliessen, &QPushButton::clicked, this, &QDialog::reject);
    connect(ListeGeloescht, &QAbstractItemView::doubleClicked, this,
            [this] { widgets::guarded(this, [this] { ZurueckholenClick(); }); });
    // Connected only after setModel, because setModel gives the view a new selection model and a
    // connection to the old one would never fire.
    connect(ListeGeloescht->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { updateButtons(); });
    resize(640, 420);
    // Runs last: it needs model_, Label1 and Zurueckholen to exist.
    reload();
}

TGeloescht::~TGeloescht() = default;

void TGeloescht::reload()
{
    std::vector<int> fields;
    for (const char* f : kFields) fields.push_back(table_.fieldIndex(f));
    // A field the table lacks (an old layout) shows empty.
    fields.erase(std::remove(fields.begin(), fields.end(), -1), fields.end());
    // A closed table lists nothing, and the label then says there are no deleted addresses.
    model_->set(table_.isOpen() ? table_.deletedRecords(fields) : std::vector<table::DeletedRecord>{});
    const int n = count();
    // For example, n = 3 reads "3 gelöschte Adressen; sie bleiben …", and n = 1 takes the singular
    // form.
    Label1->setText(
        n == 0   ? QStringLiteral("Es gibt keine gelöschten Adressen.")
        : n == 1 ? QStringLiteral("1 gelöschte Adresse; sie bleibt bis zum Aufräumen in der Tabelle.")
                 : QStringLiteral("%1 gelöschte Adressen; sie bleiben bis zum Aufräumen in der Tabelle.").arg(n));
    updateButtons();
}

int TGeloescht::count() const { return model_->rowCount(); }

void TGeloescht::updateButtons() { Zurueckholen->setEnabled(ListeGeloescht->selectionModel()->hasSelection()); }

void TGeloescht::ZurueckholenClick()
{
    std::vector<long> chosen;
    // The record numbers are read before any recall, since reload replaces both the records and
    // the rows.
    for (const QModelIndex& i : ListeGeloescht->selectionModel()->selectedRows())
        chosen.push_back(model_->records[size_t(i.row())].recno);
    // Sorting makes the recalls run in ascending record order, so the highest number is recalled
    // last.
    std::sort(chosen.begin(), chosen.end());
    // An empty selection returns before the undo step is opened.
    if (chosen.empty()) return;
    table::UndoList::Step step(undo_);
    try {
        for (long recno : chosen) table_.recall(recno);
    } catch (...) {
        // After a failed recall, the list is read again so that records already brought back drop
        // out; the exception then goes on to guarded.
        reload();
        throw;
    }
    reload();
}
