/*
 * Lets the user set the encoding, separator and title-row flag for CSV data and pick a target
 * field for each column. Each column's combo box sits in row 0 of the preview table. targets_[c]
 * lists the ColumnTarget behind each entry of box c in entry order, so options maps a box's
 * current index back to its target. refresh parses data_ again on every change and rebuilds the
 * boxes when the column count changes. A separator or title-row change also finds the assignment
 * and preset_ anew from the title row. The constructor first refreshes, then fills the boxes with
 * the assignment it was given.
 */
#include "app/csv_columns.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using exchange::ColumnTarget;
using exchange::CsvEncoding;

namespace {

// The entry of a ready assignment's target that the choices lack (a number
// whose kind another column names, a text kept in ZUSATZ under a label).
QString specialText(const ColumnTarget& t, const QList<exchange::ColumnChoice>& choices, const QStringList& titles)
{
    using K = ColumnTarget::Kind;
    // QList::value gives an empty title when typeColumn is out of range; typeColumn 2, for
    // example, names the title of the third column.
    if (t.kind == K::Phone) return QStringLiteral("Telefon (Art aus Spalte „%1“)").arg(titles.value(t.typeColumn));
    if (t.kind == K::Extra) return QStringLiteral("In Zusatz als „%1“").arg(t.label);
    // For any other kind, the label of a choice of the same kind is used, followed by the target's
    // own label in parentheses when it has one.
    for (const auto& c : choices)
        if (c.target.kind == t.kind)
            return t.label.isEmpty() ? c.label : QStringLiteral("%1 (%2)").arg(c.label, t.label);
    // The fallback when no choice shares the target's kind.
    return QStringLiteral("wie erkannt");
}

// The list order is the order of the box entries; refresh and options index it with the box's
// current index.
const QList<std::pair<QString, CsvEncoding>>& encodings()
{
    static const QList<std::pair<QString, CsvEncoding>> list{
        {QStringLiteral("UTF-8"), CsvEncoding::Utf8},
        {QStringLiteral("UTF-8 mit BOM"), CsvEncoding::Utf8Bom},
        {QStringLiteral("Windows-1252"), CsvEncoding::Windows1252},
    };
    return list;
}

const QList<std::pair<QString, char>>& separators()
{
    static const QList<std::pair<QString, char>> list{
        {QStringLiteral("Komma (,)"), ','},
        {QStringLiteral("Semikolon (;)"), ';'},
        {QStringLiteral("Tabulator"), '\t'},
    };
    return list;
}

} // namespace

TCsvColumns::TCsvColumns(QWidget* parent, const QString& fileName, QByteArray data, const exchange::CsvOptions& options)
    : QDialog(parent), data_(std::move(data)), preset_(options.preset)
{
    setObjectName(QStringLiteral("CsvColumns"));
    setWindowTitle(QStringLiteral("CSV-Spalten zuordnen – %1").arg(QFileInfo(fileName).fileName()));
    setModal(true);

    EncodingBox = new QComboBox(this);
    EncodingBox->setObjectName(QStringLiteral("EncodingBox"));
    for (const auto& [text, encoding] : encodings()) {
        EncodingBox->addItem(text);
        // With no matching encoding the first entry, UTF-8, stays current, since the first item
        // added to an empty box becomes current; the separator box below behaves the same.
        if (encoding == options.encoding) EncodingBox->setCurrentIndex(EncodingBox->count() - 1);
    }
    SeparatorBox = new QComboBox(this);
    SeparatorBox->setObjectName(QStringLiteral("SeparatorBox"));
    for (const auto& [text, separator] : separators()) {
        SeparatorBox->addItem(text);
        if (separator == options.separator) SeparatorBox->setCurrentIndex(SeparatorBox->count() - 1);
    }
    HeaderBox = new QCheckBox(QStringLiteral("&Erste Zeile enthält Spaltentitel"), this);
    HeaderBox->setObjectName(QStringLiteral("HeaderBox"));
    HeaderBox->setChecked(options.header);
    PresetLabel = new QLabel(this);
    PresetLabel->setObjectName(QStringLiteral("PresetLabel"));

    Preview = new QTableWidget(this);
    Preview->setObjectName(QStringLiteral("Preview"));
    Preview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Preview->setSelectionMode(QAbstractItemView::NoSelection);
    Preview->verticalHeader()->hide();

    auto* form = new QFormLayout;
    auto* encodingLabel = new QLabel(QStringLiteral("&Zeichensatz:"), this);
    encodingLabel->setBuddy(EncodingBox);
    auto* separatorLabel = new QLabel(QStringLiteral("&Trennzeichen:"), this);
    separatorLabel->setBuddy(SeparatorBox);
    form->addRow(encodingLabel, EncodingBox);
    form->addRow(separatorLabel, SeparatorBox);
    form->addRow(HeaderBox);

    auto* hint = new QLabel(QStringLiteral("Wählen Sie über jeder Spalte das Feld, in das sie übernommen wird:"), this);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("&Importieren"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("OkButton"));
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* column = new QVBoxLayout(this);
    column->addLayout(form);
    column->addWidget(PresetLabel);
    column->addWidget(hint);
    column->addWidget(Preview, 1);
    column->addWidget(buttons);
    resize(720, 420);

    // On this first call the preview has no columns yet, so the boxes are created set to none,
    // then overwritten from options.columns below.
    refresh(false);
    // The assignment found in the file, column by column.
    for (int i = 0; i < Preview->columnCount(); ++i)
        fillBox(i, i < options.columns.size() ? options.columns[i] : ColumnTarget::none());
    PresetLabel->setText(preset_.isEmpty() ? QStringLiteral("Keine bekannte Spaltenfolge erkannt.")
                                           : QStringLiteral("Erkannt: %1").arg(preset_));

    // An encoding change keeps the boxes as they are when the column count stays the same.
    connect(EncodingBox, &QComboBox::currentIndexChanged, this, [this] { refresh(false); });
    // Separator and title-row changes rebuild the assignment from the title row.
    connect(SeparatorBox, &QComboBox::currentIndexChanged, this, [this] { refresh(true); });
    connect(HeaderBox, &QCheckBox::toggled, this, [this] { refresh(true); });
}

QComboBox* TCsvColumns::columnBox(int column) const
{
    if (column < 0 || column >= Preview->columnCount()) return nullptr;
    // The box lives in cell (0, column); outside the preview's columns the result is nullptr.
    return qobject_cast<QComboBox*>(Preview->cellWidget(0, column));
}

void TCsvColumns::fillBox(int column, const ColumnTarget& preset)
{
    // The choices are built once and shared by every box.
    static const QList<exchange::ColumnChoice> choices = exchange::columnChoices();
    QComboBox* box = columnBox(column);
    // Needs targets_ sized to the column count and a box in the column; refresh provides both
    // before it calls here.
    QList<ColumnTarget>& targets = targets_[column];
    box->clear();
    targets.clear();
    int chosen = -1;
    for (const auto& c : choices) {
        // When several choices equal the preset, the last one becomes current.
        if (c.target == preset) chosen = int(targets.size());
        box->addItem(c.label);
        targets << c.target;
    }
    // A target of a ready assignment that the choices lack keeps an entry
    // of its own.
    if (chosen < 0) {
        // The extra entry goes last, at the index that targets gets for it.
        chosen = int(targets.size());
        box->addItem(specialText(preset, choices, titles_));
        targets << preset;
    }
    box->setCurrentIndex(chosen);
}

void TCsvColumns::refresh(bool assign)
{
    const auto encoding = encodings()[EncodingBox->currentIndex()].second;
    const char separator = separators()[SeparatorBox->currentIndex()].second;
    const bool header = HeaderBox->isChecked();
    // Asks for kPreviewRows data rows, plus one more when the first row holds titles.
    rows_ = exchange::parseCsv(data_, separator, encoding, kPreviewRows + (header ? 1 : 0));

    int columns = 0;
    // The widest row sets the column count; shorter rows show empty cells.
    for (const QStringList& r : rows_) columns = std::max(columns, int(r.size()));
    QStringList& titles = titles_;
    titles.clear();
    for (int i = 0; i < columns; ++i) {
        // A missing or empty title becomes "Spalte n"; an empty third title, for example, shows as
        // "Spalte 3".
        const QString title = header && !rows_.isEmpty() && i < rows_[0].size() ? rows_[0][i] : QString();
        titles << (title.isEmpty() ? QStringLiteral("Spalte %1").arg(i + 1) : title);
    }

    // The boxes stay where the columns stay, unless the columns were read anew.
    QList<ColumnTarget> keep;
    // The boxes are kept only when this is no reassignment and the width did not change.
    const bool same = !assign && columns == Preview->columnCount();
    if (same) keep = options().columns;
    if (assign) {
        preset_.clear();
        // Without a title row, keep stays empty, preset_ stays cleared and every column is set to
        // none.
        if (header && !rows_.isEmpty()) keep = exchange::columnsForHeader(rows_[0], &preset_);
        PresetLabel->setText(preset_.isEmpty() ? QStringLiteral("Keine bekannte Spaltenfolge erkannt.")
                                               : QStringLiteral("Erkannt: %1").arg(preset_));
    }

    const int first = header ? 1 : 0;
    // The title row is not shown as data; 5 parsed rows with titles show 4, and 0 rows show 0.
    const int shown = std::max<int>(0, int(rows_.size()) - first);
    if (!same) {
        // The old boxes go (later, by the view): nameless from now on.
        for (int c = 0; c < Preview->columnCount(); ++c) {
            if (QComboBox* old = columnBox(c)) {
                // removeCellWidget deletes the box later, so the cleared name keeps a search for
                // "ColumnN" from finding the old box beside the new one.
                old->setObjectName(QString());
                Preview->removeCellWidget(0, c);
            }
        }
        Preview->clear();
        Preview->setColumnCount(columns);
        // One empty target list per column, filled by fillBox.
        targets_.assign(size_t(columns), {});
    }
    // Row 0 holds the boxes; rows 1 to shown hold the data.
    Preview->setRowCount(1 + shown);
    Preview->setHorizontalHeaderLabels(titles);
    for (int c = 0; c < columns; ++c) {
        if (!same) {
            auto* box = new QComboBox(Preview);
            box->setObjectName(QStringLiteral("Column%1").arg(c + 1));
            box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
            Preview->setCellWidget(0, c, box);
            fillBox(c, c < keep.size() ? keep[c] : ColumnTarget::none());
        } else if (assign) {
            fillBox(c, c < keep.size() ? keep[c] : ColumnTarget::none());
        }
        for (int r = 0; r < shown; ++r) {
            const QStringList& row = rows_[first + r];
            QString text = c < row.size() ? row[c] : QString();
            // A field with line breaks shows on one line, each break marked with ⏎.
            text.replace(QLatin1Char('\n'), QStringLiteral(" ⏎ "));
            Preview->setItem(r + 1, c, new QTableWidgetItem(text));
        }
    }
    Preview->resizeColumnsToContents();
    // Each column is made at least as wide as its box wants, so the box is not clipped.
    for (int c = 0; c < columns; ++c)
        Preview->setColumnWidth(c, std::max(Preview->columnWidth(c), columnBox(c)->sizeHint().width()));
}

// Reads everything from the widgets as they stand; the caller takes this after the dialog is
// accepted.
exchange::CsvOptions TCsvColumns::options() const
{
    exchange::CsvOptions o;
    o.encoding = encodings()[EncodingBox->currentIndex()].second;
    o.separator = separators()[SeparatorBox->currentIndex()].second;
    o.header = HeaderBox->isChecked();
    o.preset = preset_;
    for (int c = 0; c < Preview->columnCount(); ++c)
        o.columns << targets_[size_t(c)].value(columnBox(c)->currentIndex());
    return o;
}
