// Building the main window's controls, at the places and sizes the window
// was designed with (pixel positions inside their panels).
#include "app/main.h"
#include "app/main_fields.h"
#include "app/main_icons.h"

#include "table/catalogue.h"
#include "widgets/datasource.h"
#include "widgets/dbedit.h"
#include "widgets/dbgrid.h"
#include "widgets/dbnavigator.h"
#include "widgets/guard.h"

#include <QAction>
#include <QActionGroup>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

using namespace mainwindow;

namespace {

// Turns a UTF-8 literal into a QString. Many texts here hold umlauts or ß, so they must not be
// read as Latin-1.
QString u(const char* utf8) { return QString::fromUtf8(utf8); }

// Makes one tool bar button of fixed 49 x 36 pixels with the text under a 16-pixel icon, adds it
// to the bar and returns it so that the caller can connect its click.
QToolButton* toolButton(QToolBar* bar, const QString& name, const QString& text, const QString& hint, const QIcon& icon)
{
    auto* b = new QToolButton(bar);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(hint);
    b->setIcon(icon);
    b->setIconSize(QSize(16, 16));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setAutoRaise(true);
    b->setFixedSize(49, 36);
    // A button without focus does not take the keyboard focus away from the edit boxes when it is
    // clicked.
    b->setFocusPolicy(Qt::NoFocus);
    bar->addWidget(b);
    return b;
}

} // namespace

// Builds the menu bar from left to right, because each addMenu appends: Datei, then the sender
// menu, Sichtbare Felder, Datensatz, the edit menu, Suchen nach, Optionen, the phone menus and
// last the Über command. Commands without arguments go through run with a member pointer. Items
// that pass an index (column switches, search fields) wrap their call in widgets::guarded instead.
// The font and shortcut-context loops run only after the helper builders, so they also reach the
// menus and actions those helpers create.
void TForm1::buildMenus()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));

    Datei1 = bar->addMenu(u("&Datei"));
    Datei1->setObjectName(QStringLiteral("Datei1"));
    Aufrumen1 = Datei1->addAction(u("&Aufräumen"));
    Aufrumen1->setObjectName(QStringLiteral("Aufrumen1"));
    Aufrumen1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    connect(Aufrumen1, &QAction::triggered, this, [this] { run(&TForm1::Aufrumen1Click); });
    Tabelleprfen1 = Datei1->addAction(u("Tabelle &prüfen..."));
    Tabelleprfen1->setObjectName(QStringLiteral("Tabelleprfen1"));
    connect(Tabelleprfen1, &QAction::triggered, this, [this] { run(&TForm1::Tabelleprfen1Click); });
    Synchronisieren1 = Datei1->addAction(u("&Synchronisieren"));
    Synchronisieren1->setObjectName(QStringLiteral("Synchronisieren1"));
    connect(Synchronisieren1, &QAction::triggered, this, [this] { run(&TForm1::Synchronisieren1Click); });
    Datei1->addSeparator();
    Export1 = Datei1->addAction(u("&Export..."));
    Export1->setObjectName(QStringLiteral("Export1"));
    Export1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    connect(Export1, &QAction::triggered, this, [this] { run(&TForm1::Export1Click); });
    Import1 = Datei1->addAction(u("&Import..."));
    Import1->setObjectName(QStringLiteral("Import1"));
    connect(Import1, &QAction::triggered, this, [this] { run(&TForm1::Import1Click); });
    Briefumschlagdrucken1 = Datei1->addMenu(u("Briefumschlag &drucken"));
    Briefumschlagdrucken1->setObjectName(QStringLiteral("Briefumschlagdrucken1"));
    using Handler = void (TForm1::*)();
    // One row for each envelope size: the member that receives the action, its object name, its
    // text and its handler. The loop below fills all four members from this table.
    const struct {
        QAction** item;
        const char *name, *text;
        Handler handler;
    } envelopes[] = {
        {&A6Umschlag1, "A6Umschlag1", "A&6 Umschlag", &TForm1::A6Umschlag1Click},
        {&A6breiterUmschlag1, "A6breiterUmschlag1", "A6 &breiter Umschlag", &TForm1::A6breiterUmschlag1Click},
        {&A5Umschlag1, "A5Umschlag1", "A&5 Umschlag", &TForm1::A5Umschlag1Click},
        {&A4Umschlag1, "A4Umschlag1", "A&4 Umschlag", &TForm1::A4Umschlag1Click},
    };
    for (const auto& e : envelopes) {
        QAction* a = Briefumschlagdrucken1->addAction(u(e.text));
        a->setObjectName(QString::fromLatin1(e.name));
        // The handler is copied out of the row because the table is local to this function, and
        // the lambda outlives it.
        const Handler h = e.handler;
        connect(a, &QAction::triggered, this, [this, h] { run(h); });
        *e.item = a;
    }
    Listedrucken1 = Datei1->addAction(u("&Liste drucken"));
    Listedrucken1->setObjectName(QStringLiteral("Listedrucken1"));
    Listedrucken1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    connect(Listedrucken1, &QAction::triggered, this, [this] { run(&TForm1::Listedrucken1Click); });
    Datei1->addSeparator();
    Absenderadresse1 = Datei1->addAction(u("Absenderad&resse..."));
    Absenderadresse1->setObjectName(QStringLiteral("Absenderadresse1"));
    connect(Absenderadresse1, &QAction::triggered, this, [this] { run(&TForm1::Absenderadresse1Click); });
    Datei1->addSeparator();
    Beenden1 = Datei1->addAction(u("&Beenden"));
    Beenden1->setObjectName(QStringLiteral("Beenden1"));
    Beenden1->setShortcut(QKeySequence(Qt::Key_F12));
    connect(Beenden1, &QAction::triggered, this, [this] { run(&TForm1::Beenden1Click); });

    // Called here so that the sender menu sits directly after Datei in the bar.
    buildSenderMenu();

    SichtbareFelder1 = bar->addMenu(u("&Sichtbare Felder"));
    SichtbareFelder1->setObjectName(QStringLiteral("SichtbareFelder1"));
    // All 15 columns start visible. The action at index i switches grid column i, with the same
    // index into kColumns and the catalogue.
    for (int i = 0; i < 15; ++i) {
        QAction* a = SichtbareFelder1->addAction(u(kColumns[i].item));
        a->setObjectName(QString::fromLatin1(kColumns[i].name));
        a->setCheckable(true);
        a->setChecked(true);
        // The switch itself decides the tick; undo Qt's own toggle first.
        connect(a, &QAction::triggered, this, [this, a, i](bool checked) {
            // For example, a click on a ticked item arrives with checked false. This sets it back
            // to ticked, and switchColumn(i) then sets the final state itself.
            a->setChecked(!checked);
            widgets::guarded(this, [this, i] { switchColumn(i); });
        });
        columnSwitches[i] = a;
    }

    Datensatz1 = bar->addMenu(u("Datensat&z"));
    Datensatz1->setObjectName(QStringLiteral("Datensatz1"));
    Datensatzeinfgen1 = Datensatz1->addAction(u("Datensatz &einfügen"));
    Datensatzeinfgen1->setObjectName(QStringLiteral("Datensatzeinfgen1"));
    connect(Datensatzeinfgen1, &QAction::triggered, this, [this] { run(&TForm1::Datensatzeinfgen1Click); });
    Datensatzlschen1 = Datensatz1->addAction(u("Datensatz &löschen"));
    Datensatzlschen1->setObjectName(QStringLiteral("Datensatzlschen1"));
    connect(Datensatzlschen1, &QAction::triggered, this, [this] { run(&TForm1::Datensatzlschen1Click); });
    inZwischenablagekopieren1 = Datensatz1->addAction(u("in &Zwischenablage kopieren"));
    inZwischenablagekopieren1->setObjectName(QStringLiteral("inZwischenablagekopieren1"));
    inZwischenablagekopieren1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    connect(inZwischenablagekopieren1, &QAction::triggered, this,
            [this] { run(&TForm1::inZwischenablagekopieren1Click); });

    buildEditMenu();

    Suchennach1 = bar->addMenu(u("S&uchen nach"));
    Suchennach1->setObjectName(QStringLiteral("Suchennach1"));
    // An exclusive group keeps exactly one search field ticked. Item 0 starts ticked, matching
    // Label2, which buildSearchLine fills from kSearchFields[0].
    searchGroup = new QActionGroup(this);
    searchGroup->setExclusive(true);
    for (int i = 0; i < 10; ++i) {
        QAction* a = Suchennach1->addAction(u(kSearchFields[i].item));
        a->setObjectName(QString::fromLatin1(kSearchFields[i].itemName));
        a->setShortcut(QKeySequence(kSearchFields[i].key));
        a->setCheckable(true);
        a->setChecked(i == 0);
        searchGroup->addAction(a);
        connect(a, &QAction::triggered, this,
                [this, i] { widgets::guarded(this, [this, i] { chooseSearchField(i); }); });
        // searchItems[i] and searchButtons[i] (from buildToolBar) share the index i, so menu item
        // and tool button stand for the same search field.
        searchItems[i] = a;
    }

    Optionen1 = bar->addMenu(u("&Optionen"));
    Optionen1->setObjectName(QStringLiteral("Optionen1"));
    Listendruck1 = Optionen1->addAction(u("&Listendruck"));
    Listendruck1->setObjectName(QStringLiteral("Listendruck1"));
    Listendruck1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F1));
    connect(Listendruck1, &QAction::triggered, this, [this] { run(&TForm1::Listendruck1Click); });
    Groanzeige1 = Optionen1->addAction(u("&Großanzeige"));
    Groanzeige1->setObjectName(QStringLiteral("Groanzeige1"));
    Groanzeige1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F2));
    connect(Groanzeige1, &QAction::triggered, this, [this] { run(&TForm1::Groanzeige1Click); });
    Briefumschlagdruck1 = Optionen1->addAction(u("&Briefumschlagdruck"));
    Briefumschlagdruck1->setObjectName(QStringLiteral("Briefumschlagdruck1"));
    Briefumschlagdruck1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F3));
    connect(Briefumschlagdruck1, &QAction::triggered, this, [this] { run(&TForm1::Briefumschlagdruck1Click); });
    Synchronisation1 = Optionen1->addAction(u("S&ynchronisation..."));
    Synchronisation1->setObjectName(QStringLiteral("Synchronisation1"));
    connect(Synchronisation1, &QAction::triggered, this, [this] { run(&TForm1::OptionenSynchronisation1Click); });

    buildPhoneMenus();

    // Pop-up menus are windows of their own and do not inherit the font.
    for (QMenu* menu : bar->findChildren<QMenu*>()) menu->setFont(font());

    // Every shortcut works wherever the focus is in this window.
    for (QAction* a : findChildren<QAction*>()) a->setShortcutContext(Qt::WindowShortcut);

    // Last in the menu bar, a command of its own without a menu.
    ber1 = bar->addAction(u("&Über"));
    ber1->setObjectName(QStringLiteral("ber1"));
    connect(ber1, &QAction::triggered, this, [this] { run(&TForm1::ber1Click); });
}

// Four exclusive, checkable items titled 1 to 4, with the first ticked. Each has its own handler,
// and the N11 to N41 members are set to the same actions as senderItems.
void TForm1::buildSenderMenu()
{
    // Four radio items, named after the senders once the settings are read.
    aktiverAbsender1 = menuBar()->addMenu(u("aktiver Absender"));
    aktiverAbsender1->setObjectName(QStringLiteral("aktiverAbsender1"));
    senderGroup = new QActionGroup(this);
    senderGroup->setExclusive(true);
    using Handler = void (TForm1::*)();
    static constexpr std::array<Handler, 4> handlers{&TForm1::N11Click, &TForm1::N21Click, &TForm1::N31Click,
                                                     &TForm1::N41Click};
    for (int k = 0; k < 4; ++k) {
        QAction* a = aktiverAbsender1->addAction(QString::number(k + 1));
        // The object name is "N", the item's number, then "1": k = 0 gives "N11" and k = 3 gives
        // "N41".
        a->setObjectName(QStringLiteral("N%1").arg(k + 1) + QLatin1Char('1'));
        a->setCheckable(true);
        a->setChecked(k == 0);
        senderGroup->addAction(a);
        const Handler h = handlers[size_t(k)];
        connect(a, &QAction::triggered, this, [this, h] { run(h); });
        senderItems[size_t(k)] = a;
    }
    // These members and senderItems[0..3] point to the same four actions. Neither set owns them;
    // the menu does.
    N11 = senderItems[0];
    N21 = senderItems[1];
    N31 = senderItems[2];
    N41 = senderItems[3];
}

// Builds a fixed tool bar: the Ende button, an 8-pixel gap, then one button per search field.
// Index i uses kSearchFields[i] for name, text and hint, searchFieldIcon(i) for the picture and
// handlers[i] for the click.
void TForm1::buildToolBar()
{
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    // With its view action hidden and its context menu blocked, the tool bar cannot be switched
    // off by the user. Together with setMovable(false) and setFloatable(false), it always stays at
    // the top.
    ToolBar1->toggleViewAction()->setVisible(false);
    ToolBar1->setContextMenuPolicy(Qt::PreventContextMenu);
    ToolBar1->setIconSize(QSize(16, 16));
    ToolBar1->setContentsMargins(0, 0, 0, 0);
    addToolBar(Qt::TopToolBarArea, ToolBar1);

    ToolButton1 = toolButton(ToolBar1, QStringLiteral("ToolButton1"), QStringLiteral(" Ende "), u("Programm beenden"),
                             exitIcon());
    connect(ToolButton1, &QToolButton::clicked, this, [this] { run(&TForm1::ToolButton1Click); });

    // A plain widget, not a button, keeps the 8-pixel space after Ende. It carries the name
    // ToolButton2.
    auto* gap = new QWidget(ToolBar1);
    gap->setObjectName(QStringLiteral("ToolButton2"));
    gap->setFixedWidth(8);
    ToolBar1->addWidget(gap);

    using Handler = void (TForm1::*)();
    // The handler at index i belongs to the search button at index i, in the order of
    // kSearchFields.
    static constexpr std::array<Handler, 10> handlers{
        &TForm1::ToolButton13Click, &TForm1::ToolButton14Click, &TForm1::ToolButton16Click, &TForm1::ToolButton17Click,
        &TForm1::ToolButton18Click, &TForm1::ToolButton19Click, &TForm1::ToolButton20Click, &TForm1::ToolButton21Click,
        &TForm1::ToolButton22Click, &TForm1::ToolButton23Click,
    };
    for (int i = 0; i < 10; ++i) {
        const SearchSpec& s = kSearchFields[i];
        searchButtons[i] =
            toolButton(ToolBar1, QString::fromLatin1(s.buttonName), u(s.button), u(s.hint), searchFieldIcon(i));
        const Handler h = handlers[i];
        connect(searchButtons[i], &QToolButton::clicked, this, [this, h] { run(h); });
    }
}

// Builds the 35-pixel search line with absolute pixel positions: the "Suchen nach:" label, Label2
// showing the current field's label, the search box and the navigator.
void TForm1::buildSearchLine(QWidget* parent)
{
    Panel2 = new QWidget(parent);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFixedHeight(35);

    Label1 = new QLabel(u("Suchen nach:"), Panel2);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(8, 10);
    Label1->adjustSize();

    Label2 = new QLabel(u(kSearchFields[0].label), Panel2);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Label2->setGeometry(80, 10, 81, 13);

    Edit1 = new QLineEdit(Panel2);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(168, 8, 129, 21);
    Edit1->setFocusPolicy(Qt::ClickFocus); // not in the Tab order
    // Edit1Change runs on each change of the text, key by key, not only when editing ends.
    connect(Edit1, &QLineEdit::textChanged, this, [this] { run(&TForm1::Edit1Change); });

    DBNavigator1 = new widgets::DBNavigator(Panel2);
    DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
    DBNavigator1->setGeometry(320, 8, 230, 25);
    DBNavigator1->setDataSource(DataSource1);
    DBNavigator1->setConfirmDelete(true);
    DBNavigator1->setHints({u("Erster Datensatz"), u("Vorheriger Datensatz"), u("Nächster Datensatz"),
                            u("Letzter Datensatz"), u("Datensatz einfügen"), u("Datensatz löschen"),
                            u("Datensatz bearbeiten"), u("Übernehmen"), u("Bearbeiten abbrechen"),
                            u("Daten aktualisieren")});
    // No navigator button takes focus, so a click on them leaves the cursor in the current edit
    // box.
    for (int b = 0; b < widgets::DBNavigator::kButtons; ++b)
        if (QToolButton* button = DBNavigator1->button(widgets::DBNavigator::Button(b)))
            button->setFocusPolicy(Qt::NoFocus);
    DBNavigator1->setFocusPolicy(Qt::NoFocus);
    // The clicked signal carries the button, so the call goes through widgets::guarded with a
    // lambda rather than through run.
    connect(DBNavigator1, &widgets::DBNavigator::clicked, this,
            [this](widgets::DBNavigator::Button b) { widgets::guarded(this, [this, b] { DBNavigator1Click(b); }); });
}

// Builds the 15 labelled edit boxes at their designed positions. Box i is bound to catalogue field
// i and is stored both in fieldEdits[i] and in the DBEdit member whose number is kEdits[i].number.
void TForm1::buildEditPanel(QWidget* parent)
{
    Panel1 = new QWidget(parent);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(160);

    // Maps a box number to its member. Slot 0 stays empty because the numbers run from 1 to 15,
    // and s.number indexes the array directly.
    std::array<widgets::DBEdit**, 16> byNumber{
        nullptr,  &DBEdit1, &DBEdit2,  &DBEdit3,  &DBEdit4,  &DBEdit5,  &DBEdit6,  &DBEdit7,
        &DBEdit8, &DBEdit9, &DBEdit10, &DBEdit11, &DBEdit12, &DBEdit13, &DBEdit14, &DBEdit15,
    };
    for (int i = 0; i < 15; ++i) {
        const EditSpec& s = kEdits[i];
        auto* label = new QLabel(u(s.label), Panel1);
        // Labels are named from Label3 on, because Label1 and Label2 belong to the search line: i
        // = 0 gives "Label3" and i = 14 gives "Label17".
        label->setObjectName(QStringLiteral("Label%1").arg(3 + i));
        if (i == kGebdat) {
            // Two lines, right-aligned, in a 41 x 25 box.
            label->setWordWrap(true);
            label->setAlignment(Qt::AlignRight | Qt::AlignTop);
            label->setGeometry(s.labelLeft, s.labelTop, 41, 25);
        } else {
            label->move(s.labelLeft, s.labelTop);
            label->adjustSize();
        }

        auto* edit = new widgets::DBEdit(Panel1);
        edit->setObjectName(QStringLiteral("DBEdit%1").arg(s.number));
        edit->setGeometry(s.left, s.top, s.width, 21);
        edit->setDataSource(DataSource1);
        edit->setDataField(
            QString::fromLatin1(table::catalogue::kCatalogue[i].data(), int(table::catalogue::kCatalogue[i].size())));
        // A limit of 0 or less leaves the box's maximum length as it is.
        if (s.limit > 0) edit->setMaxLength(s.limit);
        edit->setFocusPolicy(Qt::StrongFocus);
        // This window's event filter sees every box's events, as it does for the grid.
        edit->installEventFilter(this);
        // With the box as buddy, the label's "&" key moves the focus into that box.
        label->setBuddy(edit);
        *byNumber[s.number] = edit;
        fieldEdits[i] = edit;
    }
    // Tab runs through the boxes in catalogue order and wraps around: every
    // other control of the window stays out of the Tab chain.
    for (int i = 0; i + 1 < 15; ++i) setTabOrder(fieldEdits[i], fieldEdits[i + 1]);
    // Of all the boxes, only DBEdit5 has a handler for changes of its text.
    connect(DBEdit5, &QLineEdit::textChanged, this, [this] { run(&TForm1::DBEdit5Change); });

    Memo1 = new QPlainTextEdit(Panel1);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setFocusPolicy(Qt::NoFocus);
    Memo1->setPlainText(QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n"));
    Memo1->hide();
}

// Builds the grid with one column per catalogue field, in catalogue order, each titled from
// kColumns and starting at kDefaultColumnWidth. Column i here is the one switched by the menu item
// at index i.
void TForm1::buildGrid(QWidget* parent)
{
    DBGrid1 = new widgets::DBGrid(parent);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    QList<widgets::GridColumn> columns;
    for (int i = 0; i < 15; ++i) {
        const auto& f = table::catalogue::kCatalogue[i];
        // The field name is built from data() and size(), so its length comes from the catalogue
        // entry and not from a terminating zero.
        columns.append({QString::fromLatin1(f.data(), int(f.size())), u(kColumns[i].title), kDefaultColumnWidth});
    }
    DBGrid1->setDataSource(DataSource1, columns);
    DBGrid1->setFrameShape(QFrame::NoFrame);
    DBGrid1->setFocusPolicy(Qt::ClickFocus); // not in the Tab order
    // Movable header sections let the user drag columns into another order.
    DBGrid1->horizontalHeader()->setSectionsMovable(true);
    DBGrid1->installEventFilter(this);
}

// Builds a 19-pixel status bar: two sunken panels of 100 and 50 pixels, the first centred and the
// second left-aligned, then StatusPanel3.
void TForm1::buildStatusBar()
{
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setFixedHeight(19);
    StatusBar1->setSizeGripEnabled(true);
    const int widths[2] = {100, 50};
    for (int i = 0; i < 2; ++i) {
        auto* panel = new QLabel(StatusBar1);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i + 1));
        panel->setFixedWidth(widths[i]);
        panel->setAlignment(i == 0 ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignVCenter));
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        StatusBar1->addWidget(panel);
        statusPanels[i] = panel;
    }
    StatusPanel3 = new QLabel(StatusBar1);
    StatusPanel3->setObjectName(QStringLiteral("StatusPanel3"));
    StatusPanel3->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Stretch 1 gives StatusPanel3 all the width the two fixed panels leave over.
    StatusBar1->addWidget(StatusPanel3, 1);
    setStatusBar(StatusBar1);
}
