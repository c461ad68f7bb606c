// The main window's construction and life cycle: creation, first showing
// (opening the address table or handing over to the converter), activation
// and closing.
#include "app/main.h"
#include "app/About.h"
#include "app/Absend.h"
#include "app/birthday.h"
#include "app/environment.h"
#include "app/moment.h"
#include "app/optio_grossanzeige.h"
#include "phone/caller_index.h"

#include "settings/inifile.h"
#include "table/catalogue.h"
#include "table/error.h"
#include "table/message.h"
#include "widgets/codec.h"
#include "widgets/datasource.h"
#include "widgets/dbedit.h"
#include "widgets/dbgrid.h"
#include "widgets/dialogs.h"
#include "widgets/guard.h"
#include "widgets/menukeys.h"
#include "widgets/outerbounds.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTimer>
#include <QVBoxLayout>

#include <optional>

TForm1* Form1 = nullptr;

namespace {

// A table that opens but lacks a field the window shows.
class LackingField : public table::TableError {
public:
    LackingField(std::string_view field, const std::string& path)
        : TableError(Kind::Missing,
                     "In der Tabelle " + table::quotedPath(path) + " fehlt das Feld " + std::string(field) + ".", path),
          field_(field)
    {}
    const std::string& field() const { return field_; }

private:
    std::string field_;
};

// Whether the error says that the table file itself is not there (and not
// one of its index files).
bool tableFileMissing(const table::TableError& e)
{
    const QString name = QFileInfo(QFile::decodeName(QByteArray::fromStdString(e.path()))).fileName();
    return e.kind() == table::TableError::Kind::Missing &&
           name.compare(QLatin1String(table::catalogue::kTableFile), Qt::CaseInsensitive) == 0;
}

} // namespace

TForm1::TForm1(QWidget* parent) : QMainWindow(parent)
{
    Form1 = this;
    setObjectName(QStringLiteral("Form1"));
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPixelSize(11);
    setFont(f);

    // The address table: found by its bare name in the working directory,
    // with its eleven index files; opened when the window is first shown.
    // With their fields known, an index file that is missing or damaged is
    // built anew from the table instead of locking the user out.
    Table1.setTableName(std::string(table::catalogue::kTableFile));
    table::catalogue::setIndexFiles(Table1, table::catalogue::kIndexFiles);
    Table1.setIndexName("NAME.NDX");
    DataSource1 = new widgets::DataSource(Table1, this);
    DataSource1->setObjectName(QStringLiteral("DataSource1"));
    DataSource1->setAutoEdit(true);
    birthdayCheck = std::make_unique<birthday::Check>(Table1);
    connect(DataSource1, &widgets::DataSource::stateChanged, this, [this](table::State state) {
        if (state != table::State::Edit && state != table::State::Insert) storeRefused_ = false;
    });

    buildMenus();
    buildToolBar();
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("ClientArea"));
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildSearchLine(central);
    buildEditPanel(central);
    buildLinks();
    buildGrid(central);
    buildRowDrag();
    setAcceptDrops(true);
    column->addWidget(Panel2);
    column->addWidget(Panel1);
    column->addWidget(DBGrid1, 1);
    setCentralWidget(central);
    buildStatusBar();
    buildSaveDialog();

    // Menu shortcuts win over the search entry and the grid (the edit boxes
    // see to it themselves).
    widgets::MenuKeys::install(Edit1);
    widgets::MenuKeys::install(DBGrid1);
    Edit1->installEventFilter(this);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(50);
    connect(Timer1, &QTimer::timeout, this, [this] { run(&TForm1::Timer1Timer); });
    Timer1->start();

    noteTimer_ = new QTimer(this);
    noteTimer_->setSingleShot(true);
    noteTimer_->setInterval(6000);
    connect(noteTimer_, &QTimer::timeout, StatusPanel3, &QLabel::clear);
    for (widgets::DBEdit* edit : fieldEdits)
        connect(edit, &widgets::DBEdit::charactersReplaced, this, &TForm1::showNote);

    outerBounds_ = new widgets::OuterBounds(this);
    outerBounds_->apply(QRect(2, 2, 608, 428));
    widgets::guarded(this, [this] { FormCreate(); });
}

TForm1::~TForm1()
{
    Timer1->stop();
    // The controls and the data source follow Table1, which as a member ends
    // before the base class would delete them: they go first.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    delete DataSource1;
    if (Form1 == this) Form1 = nullptr;
}

void TForm1::run(void (TForm1::*handler)())
{
    widgets::guarded(this, [this, handler] { (this->*handler)(); });
}

// ---- opening ----------------------------------------------------------------------

void TForm1::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (shown_) return;
    shown_ = true;
    FormShow();
}

void TForm1::FormShow()
{
    try {
        openTable();
    } catch (const LackingField& e) {
        // The old layout has no birthday: the converter brings the table to
        // the current one and tells the user to start again.
        if (e.field() == "GEBDAT")
            handOverToConverter();
        else
            refuseTable(widgets::messageText(e.what()));
        return;
    } catch (const table::TableError& e) {
        // No table file at all: the converter makes one of an old table.
        if (tableFileMissing(e))
            handOverToConverter();
        else
            refuseTable(widgets::messageText(e.what()));
        return;
    } catch (const std::exception& e) {
        refuseTable(widgets::messageText(e.what()));
        return;
    }
    // What the open put right by itself (an index file built anew, the
    // table after a power cut) is told once.
    if (const std::vector<std::string>& repairs = Table1.repairs(); !repairs.empty()) {
        QStringList lines;
        for (const std::string& r : repairs) lines << widgets::messageText(r);
        QTimer::singleShot(0, this,
                           [this, text = lines.join(QLatin1Char('\n'))] { widgets::showInformation(this, text); });
    }
    Timer1Timer();
    QTimer::singleShot(0, this, [this] { run(&TForm1::birthdayNote); });
}

void TForm1::openTable()
{
    // A table left half-changed by a power cut has its indexes rebuilt at
    // the open, which takes seconds at a large table: the wait panel shows it.
    std::optional<TForm2::Scope> wait;
    Table1.setRepairProgress([this, &wait](long done, long total) {
        if (!wait && Form2 && !TForm2::busy()) // the clean-up's panel is up already
            wait.emplace(Form2);
        if (wait) wait->progress(done, total);
    });
    try {
        Table1.open();
    } catch (...) {
        Table1.setRepairProgress({});
        throw;
    }
    Table1.setRepairProgress({});
    // Every bound control needs its field; an old-layout table lacks GEBDAT,
    // the last of them.
    for (const auto& field : table::catalogue::kCatalogue) {
        if (Table1.fieldIndex(field) < 0) {
            const std::string path = Table1.openedFiles().front();
            Table1.close();
            throw LackingField(field, path);
        }
    }
}

void TForm1::handOverToConverter()
{
    // Independent of this process, in the same working directory; whether it
    // starts is not looked at.
    QProcess::startDetached(app::converterPath(), app::converterArguments(), QDir::currentPath());
    QTimer::singleShot(0, this, [this] { close(); });
}

void TForm1::refuseTable(const QString& message)
{
    // A table that is there but cannot be read is never handed to the
    // converter, which would put another in its place. Without its table the
    // window has nothing to show and no command that works, so the program
    // names the file and why, and ends; the user can put the file right (or
    // back from a copy) and start again.
    QTimer::singleShot(0, this, [this, message] {
        widgets::showError(this, message);
        close();
    });
}

// ---- activation ---------------------------------------------------------------------

void TForm1::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) run(&TForm1::FormActivate);
}

void TForm1::FormActivate()
{
    focusSearchEntry();
    // The very first start asks for the user's address on every activation
    // until something has been stored. The dialog is modeless: shown again,
    // it comes to the front without taking the focus, so the main window
    // stays usable beside it.
    // Not again after the dialog could not store the address: the settings
    // file cannot be written, and the question would come back at every
    // activation.
    if (settings::IniFile(app::settingsPath()).exists() || !Form4 || Form4->storeFailed()) return;
    if (Form4->isVisible()) {
        Form4->setWindowState(Form4->windowState() & ~Qt::WindowMinimized);
        Form4->raise();
    } else {
        Absenderadresse1Click();
    }
}

void TForm1::focusSearchEntry()
{
    if (Edit1->isEnabled() && Edit1->isVisible()) Edit1->setFocus(Qt::OtherFocusReason);
}

// ---- leaving --------------------------------------------------------------------------

void TForm1::Beenden1Click() { close(); }

void TForm1::ToolButton1Click() { Beenden1Click(); }

void TForm1::ber1Click() { widgets::toFront(Form5); }

void TForm1::Groanzeige1Click() { widgets::toFront(Form7); }

void TForm1::closeEvent(QCloseEvent* event)
{
    if (closing_) {
        event->accept();
        return;
    }
    if (!storeBeforeClosing()) {
        event->ignore();
        return;
    }
    // A settings file that cannot be written is reported once; the program
    // ends all the same, the table is not at risk.
    widgets::guarded(this, [this] { FormClose(); });
    closing_ = true;
    Timer1->stop();
    // Settles the last changes on the disk.
    Table1.close();
    event->accept();
}

bool TForm1::storeBeforeClosing()
{
    const table::State state = Table1.state();
    if (state != table::State::Edit && state != table::State::Insert) return true;
    QString failure;
    try {
        // As every move of the record does: stored when changed, dropped
        // when not.
        Table1.checkBrowseMode();
        return true;
    } catch (const std::exception& e) {
        failure = widgets::messageText(e.what());
    }
    if (!storeRefused_) {
        // Shown as any refused store; the record stays in edit, for the user
        // to put right or drop with Esc.
        storeRefused_ = true;
        widgets::showError(this, failure);
        return false;
    }
    if (!widgets::askYesNo(this, QStringLiteral("Die Änderungen am Datensatz konnten nicht gespeichert werden. "
                                                "Ohne Speichern beenden?")))
        return false;
    Table1.cancel();
    return true;
}

void TForm1::showNote(const QString& note)
{
    StatusPanel3->setText(note);
    noteTimer_->start();
}

// ---- keys -------------------------------------------------------------------------------

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (undoKey(watched, event)) return true;
    if (event->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (watched == Edit1 || watched == DBGrid1) return Edit1KeyDown(key);
    if (qobject_cast<widgets::DBEdit*>(watched)) return DBEdit1KeyPress(key);
    return false;
}
