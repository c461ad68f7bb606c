// The main window's construction and life cycle: creation, first showing
// (opening the address table or handing over to the converter), activation
// and closing.
#include "app/main.h"
#include "app/About.h"
#include "app/Absend.h"
#include "app/optio_grossanzeige.h"
#include "app/environment.h"

#include "settings/inifile.h"
#include "table/catalogue.h"
#include "table/error.h"
#include "widgets/datasource.h"
#include "widgets/dbedit.h"
#include "widgets/dbgrid.h"
#include "widgets/guard.h"
#include "widgets/menukeys.h"
#include "widgets/outerbounds.h"

#include <QCloseEvent>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QTimer>
#include <QVBoxLayout>

TForm1* Form1 = nullptr;

TForm1::TForm1(QWidget* parent) : QMainWindow(parent)
{
    Form1 = this;
    setObjectName(QStringLiteral("Form1"));
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPixelSize(11);
    setFont(f);

    // The address table: found by its bare name in the working directory,
    // with its eleven index files; opened when the window is first shown.
    Table1.setTableName(std::string(table::catalogue::kTableFile));
    std::vector<std::string> indexes;
    for (const auto& ix : table::catalogue::kIndexFiles)
        indexes.emplace_back(ix.file);
    Table1.setIndexFiles(indexes);
    Table1.setIndexName("NAME.NDX");
    DataSource1 = new widgets::DataSource(Table1, this);
    DataSource1->setObjectName(QStringLiteral("DataSource1"));
    DataSource1->setAutoEdit(true);

    buildMenus();
    buildToolBar();
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("ClientArea"));
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildSearchLine(central);
    buildEditPanel(central);
    buildGrid(central);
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
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::run(void (TForm1::*handler)())
{
    widgets::guarded(this, [this, handler] { (this->*handler)(); });
}

// ---- opening ----------------------------------------------------------------------

void TForm1::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (shown_)
        return;
    shown_ = true;
    FormShow();
}

void TForm1::FormShow()
{
    try {
        openTable();
    } catch (...) {
        // No message: the converter brings an old or damaged table to the
        // current layout and tells the user to start again.
        handOverToConverter();
        return;
    }
    Timer1Timer();
}

void TForm1::openTable()
{
    Table1.open();
    // Every bound control needs its field; an old-layout table lacks GEBDAT.
    for (const auto& field : table::catalogue::kCatalogue) {
        if (Table1.fieldIndex(field) < 0) {
            Table1.close();
            throw table::TableError(table::TableError::Kind::Missing,
                                    "Feld '" + std::string(field) + "' nicht gefunden",
                                    Table1.tableName());
        }
    }
}

void TForm1::handOverToConverter()
{
    // Independent of this process, in the same working directory; whether it
    // starts is not looked at.
    QProcess::startDetached(app::converterPath(), {}, QDir::currentPath());
    QTimer::singleShot(0, this, [this] { close(); });
}

// ---- activation ---------------------------------------------------------------------

void TForm1::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        run(&TForm1::FormActivate);
}

void TForm1::FormActivate()
{
    focusSearchEntry();
    // The very first start asks for the user's address, until something has
    // been stored. A dialog already open stays where it is, so that the main
    // window can be used beside it.
    if (!settings::IniFile(app::settingsPath()).exists() && !(Form4 && Form4->isVisible()))
        Absenderadresse1Click();
}

void TForm1::focusSearchEntry()
{
    if (Edit1->isEnabled() && Edit1->isVisible())
        Edit1->setFocus(Qt::OtherFocusReason);
}

// ---- leaving --------------------------------------------------------------------------

void TForm1::Beenden1Click()
{
    close();
}

void TForm1::ToolButton1Click()
{
    Beenden1Click();
}

void TForm1::ber1Click()
{
    widgets::toFront(Form5);
}

void TForm1::Groanzeige1Click()
{
    widgets::toFront(Form7);
}

void TForm1::closeEvent(QCloseEvent* event)
{
    if (closing_) {
        event->accept();
        return;
    }
    // A write error stops the closing sequence with its message; the window
    // stays open.
    if (!widgets::guarded(this, [this] { FormClose(); })) {
        event->ignore();
        return;
    }
    closing_ = true;
    Timer1->stop();
    // A record still being edited or inserted is lost, as the user expects
    // from leaving without Enter.
    Table1.close();
    event->accept();
}

// ---- keys -------------------------------------------------------------------------------

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (watched == Edit1 || watched == DBGrid1)
        return Edit1KeyDown(key);
    if (qobject_cast<widgets::DBEdit*>(watched))
        return DBEdit1KeyPress(key);
    return false;
}
