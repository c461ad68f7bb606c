#include "converter/umwand.h"
#include "converter/umwand_schild.h"

#include "backup/backup.h"
#include "table/append_bulk.h"
#include "table/catalogue.h"
#include "table/error.h"
#include "table/install.h"
#include "table/pack.h"
#include "widgets/codec.h"
#include "widgets/datasource.h"
#include "widgets/dbgrid.h"
#include "widgets/dbgrid_editing.h"
#include "widgets/dialogs.h"
#include "widgets/guard.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

#include <exception>
#include <filesystem>
#include <memory>

namespace umwandlung {

namespace cat = table::catalogue;

namespace {

// The old table's files, as the address book names them.
constexpr const char* kOldTable = "Kontaktei.DBF";

// The first 15 fields are the old layout; the new table adds four.
QList<QString> gridFields(int count)
{
    QList<QString> fields;
    for (int i = 0; i < count; ++i) fields.append(QString::fromLatin1(cat::kLayout[size_t(i)].name));
    return fields;
}

// Columns titled with their field names, 34 pixels wide; PLZ keeps the
// width a column of its field gets by default: room for as many digits as
// the field holds, but at least for its title.
QList<widgets::GridColumn> gridColumns(const QFont& font, int count)
{
    const QFontMetrics fm(font);
    QList<widgets::GridColumn> columns;
    for (const QString& field : gridFields(count)) {
        widgets::GridColumn c;
        c.field = field;
        c.title = field;
        c.width = 34;
        if (field == QLatin1String("PLZ")) {
            int width = 0;
            for (const auto& f : cat::kLayout)
                if (f.name == "PLZ") width = f.width;
            c.width =
                std::max(fm.horizontalAdvance(QString(width, QLatin1Char('0'))), fm.horizontalAdvance(field)) + 10;
        }
        columns.append(c);
    }
    return columns;
}

// Step 14: each new file over the old one's name.
std::vector<table::FileCopy> newOverOld()
{
    return {
        {"Adr_neu.DBF", kOldTable},         {"E_MAIL_N.NDX", "E_MAIL.NDX"},   {"FAX_N.NDX", "FAX.NDX"},
        {"HANDY_N.NDX", "HANDY.NDX"},       {"LAND_N.NDX", "LAND.NDX"},       {"NAME_N.NDX", "NAME.NDX"},
        {"ORT_N.NDX", "ORT.NDX"},           {"STRASSE_N.NDX", "STRASSE.NDX"}, {"TEL_N.NDX", "TEL.NDX"},
        {"TELDIEN_N.NDX", "TELDIENST.NDX"}, {"VORNAME_N.NDX", "VORNAME.NDX"}, {"ZUSATZ_N.NDX", "ZUSATZ.NDX"},
    };
}

void processEvents() { QCoreApplication::processEvents(); }

// Keeps the status panel painted during a long step: paint and window
// events only, at most ten times a second; the user's input waits.
table::Progress keepPainted()
{
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    return [clock](long, long) {
        if (clock->elapsed() < 100) return;
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        clock->restart();
    };
}

} // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Umwandlung alte Adresstabelle in neue Adresstabelle"));
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPixelSize(11);
    setFont(f);

    // Both tables by their bare names in the working directory, ordered by
    // NAME, with all their index files.
    Table2.setTableName(kOldTable);
    cat::setIndexFiles(Table2, cat::kIndexFiles);
    Table2.setIndexFieldNames("NAME");
    Table1.setTableName(std::string(cat::kNewTableFile));
    cat::setIndexFiles(Table1, cat::kNewIndexFiles);
    Table1.setIndexFieldNames("NAME");
    DataSource1 = new widgets::DataSource(Table1, this);
    DataSource1->setObjectName(QStringLiteral("DataSource1"));
    DataSource2 = new widgets::DataSource(Table2, this);
    DataSource2->setObjectName(QStringLiteral("DataSource2"));

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label1->setText(QStringLiteral("In der alten Adressdatei gab es kein Feld für den Geburtstag. Dieses Feld und "
                                   "noch 3 Reservefelder für spätere Anwendungen werden mit diesem Programm der "
                                   "Tabelle zugefügt. Drücken Sie dazu bitte den Knopf \"Umwandeln\"."));
    Label1->setGeometry(8, 8, 595, 30);

    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setText(QStringLiteral("Ist alles beendet, schließen Sie bitte dieses Programm und starten Ihr "
                                   "Adressprogramm neu."));
    Label2->move(8, 40);
    Label2->adjustSize();

    Label3 = new QLabel(QStringLiteral("alte Tabelle:"), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->move(8, 72);
    Label3->adjustSize();

    DBGrid2 = new widgets::DBGrid(this);
    DBGrid2->setObjectName(QStringLiteral("DBGrid2"));
    DBGrid2->setGeometry(8, 88, 689, 113);
    DBGrid2->setDataSource(DataSource2, gridColumns(f, cat::kOldLayoutFields));
    widgets::enableInGridEditing(DBGrid2, DataSource2);

    Label4 = new QLabel(QStringLiteral("neue Tabelle"), this);
    Label4->setObjectName(QStringLiteral("Label4"));
    Label4->move(8, 208);
    Label4->adjustSize();

    DBGrid1 = new widgets::DBGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setGeometry(8, 224, 689, 113);
    DBGrid1->setDataSource(DataSource1, gridColumns(f, int(cat::kLayout.size())));
    widgets::enableInGridEditing(DBGrid1, DataSource1);

    Button2 = new QPushButton(QStringLiteral("Umwandeln"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(16, 344, 177, 25);
    Button2->setAutoDefault(true);
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });

    Button3 = new QPushButton(QStringLiteral("Schließen"), this);
    Button3->setObjectName(QStringLiteral("Button3"));
    Button3->setGeometry(616, 344, 75, 25);
    Button3->setAutoDefault(true);
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });

    setTabOrder(DBGrid2, DBGrid1);
    setTabOrder(DBGrid1, Button2);
    setTabOrder(Button2, Button3);

    move(209, 141);
    resize(712, 402);
    FormCreate();
}

TForm1::~TForm1()
{
    // The controls and the data sources follow the tables, which as members
    // end before the base class would delete them: they go first.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    delete DataSource1;
    delete DataSource2;
}

void TForm1::FormCreate()
{
    // Thrown on: the program shows the error and ends.
    Table2.open();
    Table1.open();
}

void TForm1::applyOuterBounds()
{
    // The design numbers are the outer frame; Qt sizes the client area.
    const QSize frameExtra = frameGeometry().size() - geometry().size();
    move(209, 141);
    resize(QSize(712, 402) - frameExtra);
}

void TForm1::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (shown_) return;
    shown_ = true;
    FormShow();
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // The status panel is repainted during the append; the window must not
    // close under the running conversion meanwhile.
    if (converting_)
        event->ignore();
    else
        QWidget::closeEvent(event);
}

bool TForm1::event(QEvent* event)
{
    // The frame is known only once the window manager has framed the window.
    const bool result = QWidget::event(event);
    if (!framed_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize) &&
        frameGeometry().size() != geometry().size()) {
        framed_ = true;
        applyOuterBounds();
    }
    return result;
}

void TForm1::FormShow()
{
    // What the opens put right by themselves is told once.
    QStringList repairs;
    for (const table::Table* t : {&Table2, &Table1})
        for (const std::string& r : t->repairs()) repairs << widgets::messageText(r);
    if (!repairs.isEmpty()) widgets::showInformation(this, repairs.join(QLatin1Char('\n')));

    if (!Table2.isOpen() || Table2.fieldIndex("GEBDAT") < 0) return;
    widgets::showMessage(this, QStringLiteral("Die Tabelle ist bereits umgewandelt !"));
    processEvents();
    // Closing the last window ends the program.
    QTimer::singleShot(0, this, [this] { close(); });
}

void TForm1::Button3Click() { close(); }

void TForm1::Button2Click()
{
    Button3->setEnabled(false);
    Button2->setEnabled(false);
    try {
        converting_ = true;
        convert();
        converting_ = false;
    } catch (const std::exception& e) {
        converting_ = false;
        // Stopped: both buttons stay disabled; the close box ends the program.
        if (Form2) Form2->hideStatus();
        widgets::showError(this, widgets::messageText(e.what()));
        return;
    }
    widgets::showMessage(this, QStringLiteral("Alles fertig! Starten Sie Ihr Adressprogramm neu !"));
    Button3->setEnabled(true);
}

void TForm1::convert()
{
    // The old table is kept as a backup beside the data before anything
    // changes; a backup that cannot be made stops the conversion.
    backup::beforeChange(std::filesystem::absolute(Table2.openedFiles().empty()
                                                       ? std::filesystem::path(Table2.tableName())
                                                       : std::filesystem::path(Table2.openedFiles().front()))
                             .parent_path()
                             .string(),
                         "Umwandlung");
    TForm2& status = *Form2;
    status.showStatus(QStringLiteral("Tabelle wird umgewandelt"));
    Table1.close();
    Table2.close();

    // The old records in NAME order, deleted ones left out. Records the new
    // table already holds (from a conversion run here before) are dropped:
    // appended to, they would give every address twice.
    const table::BulkAppendResult appended =
        table::bulkAppend(Table1, Table2, table::ExistingRecords::Drop, keepPainted());

    processEvents();
    Table1.open();
    Table2.open();
    status.hideStatus();

    status.showStatus(QStringLiteral("Tabelle wird gepackt"));
    // The append wrote the table without deleted records and built its
    // indexes once; a pack has something to do only when deleted records
    // were kept.
    if (appended.deleted > 0) {
        table::PackResult result;
        Table1.close();
        Table1.setExclusive(true);
        try {
            Table1.open();
            result = Table1.pack();
            Table1.close();
        } catch (...) {
            Table1.setExclusive(false);
            Table1.open();
            throw;
        }
        Table1.setExclusive(false);
        Table1.open();
        if (!result.ok()) widgets::showWarning(this, widgets::messageText(table::packMessage(result, "Table1")));
    }
    status.hideStatus();

    status.showStatus(QStringLiteral("alte Tabelle wird gelöscht"));
    Table2.close();
    Table2.setIndexFieldNames("");
    Table2.setIndexFiles({});
    Table2.setTableName("");
    processEvents();
    status.hideStatus();

    // The new files replace the old ones only once all of them are copied
    // and on the disk; a failure leaves the old table in place.
    status.showStatus(QStringLiteral("Dateien werden kopiert"));
    Table1.close();
    processEvents();
    table::installTableFiles(newOverOld());

    processEvents();
    Table1.open();
    status.hideStatus();
}

void showApplicationError(const QString& text)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Anwendungsfehler"), text, QMessageBox::Ok);
    box.exec();
}

} // namespace umwandlung
