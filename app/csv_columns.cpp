#include "app/csv_columns.h"

#include "table/catalogue.h"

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

// The 15 fields of the catalogue, in its order.
QList<exchange::Field> catalogueFields()
{
    QList<exchange::Field> fields;
    for (std::string_view name : table::catalogue::kCatalogue) {
        exchange::Field f;
        if (exchange::fieldOf(name, &f))
            fields << f;
    }
    return fields;
}

// What a target of a ready assignment does, for the box; "" for a plain field.
QString targetText(const ColumnTarget& t)
{
    using K = ColumnTarget::Kind;
    switch (t.kind) {
    case K::FullName: return QStringLiteral("ganzer Name (Vorname Name)");
    case K::Organisation: return QStringLiteral("Firma (als Name, wenn keiner da ist)");
    case K::Street2: return QStringLiteral("zweite Straßenzeile (in Zusatz)");
    case K::Region: return QStringLiteral("Bundesland (in Zusatz)");
    case K::Phone: return QStringLiteral("Telefon (Art aus eigener Spalte)");
    case K::OtherPhone: return QStringLiteral("weitere Nummer (in Zusatz)");
    case K::Email: return QStringLiteral("weitere E-Mail (in Zusatz)");
    case K::BirthYear: return QStringLiteral("Geburtsjahr");
    case K::BirthMonth: return QStringLiteral("Geburtsmonat");
    case K::BirthDay: return QStringLiteral("Geburtstag (Tag)");
    case K::Note: return QStringLiteral("Notiz (in Zusatz)");
    case K::Extra: return QStringLiteral("sonstiger Text (in Zusatz)");
    case K::None:
    case K::Field: break;
    }
    return {};
}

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

TCsvColumns::TCsvColumns(QWidget* parent, const QString& fileName, QByteArray data,
                         const exchange::CsvOptions& options)
    : QDialog(parent), data_(std::move(data)), preset_(options.preset)
{
    setObjectName(QStringLiteral("CsvColumns"));
    setWindowTitle(QStringLiteral("CSV-Spalten zuordnen – %1").arg(QFileInfo(fileName).fileName()));
    setModal(true);

    EncodingBox = new QComboBox(this);
    EncodingBox->setObjectName(QStringLiteral("EncodingBox"));
    for (const auto& [text, encoding] : encodings()) {
        EncodingBox->addItem(text);
        if (encoding == options.encoding)
            EncodingBox->setCurrentIndex(EncodingBox->count() - 1);
    }
    SeparatorBox = new QComboBox(this);
    SeparatorBox->setObjectName(QStringLiteral("SeparatorBox"));
    for (const auto& [text, separator] : separators()) {
        SeparatorBox->addItem(text);
        if (separator == options.separator)
            SeparatorBox->setCurrentIndex(SeparatorBox->count() - 1);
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

    refresh(false);
    // The assignment found in the file, column by column.
    for (int i = 0; i < Preview->columnCount(); ++i)
        fillBox(columnBox(i), i < options.columns.size() ? options.columns[i] : ColumnTarget::none());
    PresetLabel->setText(preset_.isEmpty() ? QStringLiteral("Keine bekannte Spaltenfolge erkannt.")
                                           : QStringLiteral("Erkannt: %1").arg(preset_));

    connect(EncodingBox, &QComboBox::currentIndexChanged, this, [this] { refresh(false); });
    connect(SeparatorBox, &QComboBox::currentIndexChanged, this, [this] { refresh(true); });
    connect(HeaderBox, &QCheckBox::toggled, this, [this] { refresh(true); });
}

QComboBox* TCsvColumns::columnBox(int column) const
{
    if (column < 0 || column >= Preview->columnCount())
        return nullptr;
    return qobject_cast<QComboBox*>(Preview->cellWidget(0, column));
}

void TCsvColumns::fillBox(QComboBox* box, const ColumnTarget& preset)
{
    box->clear();
    box->addItem(QStringLiteral("(nicht übernehmen)"), -1);
    const QList<exchange::Field> fields = catalogueFields();
    for (exchange::Field f : fields)
        box->addItem(exchange::fieldTitle(f), int(f));
    // A target of the ready assignment that is more than one field keeps
    // its own entry (the data says which: -2).
    const QString special = targetText(preset);
    if (!special.isEmpty()) {
        box->addItem(special, -2);
        box->setProperty("special", int(preset.kind));
        box->setProperty("typeColumn", preset.typeColumn);
        box->setProperty("label", preset.label);
        box->setCurrentIndex(box->count() - 1);
    } else if (preset.kind == ColumnTarget::Kind::Field) {
        box->setCurrentIndex(box->findData(int(preset.field)));
    } else {
        box->setCurrentIndex(0);
    }
}

void TCsvColumns::refresh(bool assign)
{
    const auto encoding = encodings()[EncodingBox->currentIndex()].second;
    const char separator = separators()[SeparatorBox->currentIndex()].second;
    const bool header = HeaderBox->isChecked();
    rows_ = exchange::parseCsv(data_, separator, encoding, kPreviewRows + (header ? 1 : 0));

    int columns = 0;
    for (const QStringList& r : rows_)
        columns = std::max(columns, int(r.size()));
    QStringList titles;
    for (int i = 0; i < columns; ++i) {
        const QString title = header && !rows_.isEmpty() && i < rows_[0].size() ? rows_[0][i] : QString();
        titles << (title.isEmpty() ? QStringLiteral("Spalte %1").arg(i + 1) : title);
    }

    // The boxes stay where the columns stay, unless the columns were read anew.
    QList<ColumnTarget> keep;
    const bool same = !assign && columns == Preview->columnCount();
    if (same)
        keep = options().columns;
    if (assign) {
        preset_.clear();
        if (header && !rows_.isEmpty())
            keep = exchange::columnsForHeader(rows_[0], &preset_);
        PresetLabel->setText(preset_.isEmpty() ? QStringLiteral("Keine bekannte Spaltenfolge erkannt.")
                                               : QStringLiteral("Erkannt: %1").arg(preset_));
    }

    const int first = header ? 1 : 0;
    const int shown = std::max<int>(0, int(rows_.size()) - first);
    if (!same) {
        // The old boxes go (later, by the view): nameless from now on.
        for (int c = 0; c < Preview->columnCount(); ++c) {
            if (QComboBox* old = columnBox(c)) {
                old->setObjectName(QString());
                Preview->removeCellWidget(0, c);
            }
        }
        Preview->clear();
        Preview->setColumnCount(columns);
    }
    Preview->setRowCount(1 + shown);
    Preview->setHorizontalHeaderLabels(titles);
    for (int c = 0; c < columns; ++c) {
        if (!same) {
            auto* box = new QComboBox(Preview);
            box->setObjectName(QStringLiteral("Column%1").arg(c + 1));
            box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
            Preview->setCellWidget(0, c, box);
            fillBox(box, c < keep.size() ? keep[c] : ColumnTarget::none());
        } else if (assign) {
            fillBox(columnBox(c), c < keep.size() ? keep[c] : ColumnTarget::none());
        }
        for (int r = 0; r < shown; ++r) {
            const QStringList& row = rows_[first + r];
            QString text = c < row.size() ? row[c] : QString();
            text.replace(QLatin1Char('\n'), QStringLiteral(" ⏎ "));
            Preview->setItem(r + 1, c, new QTableWidgetItem(text));
        }
    }
    Preview->resizeColumnsToContents();
    for (int c = 0; c < columns; ++c)
        Preview->setColumnWidth(c, std::max(Preview->columnWidth(c), columnBox(c)->sizeHint().width()));
}

exchange::CsvOptions TCsvColumns::options() const
{
    exchange::CsvOptions o;
    o.encoding = encodings()[EncodingBox->currentIndex()].second;
    o.separator = separators()[SeparatorBox->currentIndex()].second;
    o.header = HeaderBox->isChecked();
    o.preset = preset_;
    for (int c = 0; c < Preview->columnCount(); ++c) {
        const QComboBox* box = columnBox(c);
        const int data = box->currentData().toInt();
        ColumnTarget t;
        if (data >= 0) {
            t = ColumnTarget::of(exchange::Field(data));
        } else if (data == -2) {
            t.kind = ColumnTarget::Kind(box->property("special").toInt());
            t.typeColumn = box->property("typeColumn").toInt();
            t.label = box->property("label").toString();
        }
        o.columns << t;
    }
    return o;
}
