// The converter as a user meets it: its window, the refusal of a converted
// table, the conversion with its status captions and buttons, and what it
// leaves in the working directory, also when a copy fails.
#include "converter_support.h"

#include "table/error.h"
#include "table/files.h"
#include "widgets/dbgrid.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

using namespace kt_test;
using Kind = widgets::ScriptedDialogs::Kind;

namespace {

// Ten addresses in an order that is not NAME order; three of them deleted.
std::vector<Address> tenAddresses()
{
    // Three addresses are marked deleted (Ähler, Meier, Fuchs); the lower-case "becker" and the
    // umlaut test the sort order.
    return {
        {"Schmidt", "Anna", "Berlin"}, {"Ähler", "Jörg", "Köln", true}, {"becker", "Paul", "Bonn"},
        {"Zander", "Eva", "Essen"},    {"Meier", "Otto", "Ulm", true},  {"Adler", "Ute", "Aachen"},
        {"Wagner", "Max", "Hamburg"},  {"Fuchs", "Lea", "Kiel", true},  {"Neumann", "Tom", "Trier"},
        {"Krause", "Ida", "Mainz"},
    };
}

// The seven addresses that are not deleted, in NAME order regardless of case, which puts "becker"
// between "Adler" and "Krause".
const std::vector<std::string> kLiveInNameOrder{"Adler", "becker", "Krause", "Neumann", "Schmidt", "Wagner", "Zander"};

// The captions the status panel must show during one conversion, in this order.
const QStringList kCaptions{"Tabelle wird umgewandelt", "Tabelle wird gepackt", "alte Tabelle wird gelöscht",
                            "Dateien werden kopiert"};

// Records what the status panel shows, and the buttons' states at each
// showing.
class StatusWatch : public QObject {
public:
    // Watches the panel through an event filter, so each Show event during a conversion is
    // recorded.
    StatusWatch(TForm1* form, TForm2* panel) : form_(form), panel_(panel) { panel->installEventFilter(this); }
    QStringList captions;
    bool buttonsEverEnabled = false;

protected:
    // Returns false so that every event still reaches the panel unchanged.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            captions << panel_->Panel1->text();
            // Once either button is found enabled at a showing, the flag stays true for the rest
            // of the run.
            buttonsEverEnabled |= form_->Button2->isEnabled() || form_->Button3->isEnabled();
        }
        return false;
    }

private:
    TForm1* form_;
    TForm2* panel_;
};

} // namespace

class TestConvert : public QObject {
    Q_OBJECT

private slots:
    void windowAsDesigned();
    void convertsInNameOrderWithoutDeleted();
    void convertsAnEmptyTable();
    void refusesAConvertedTable();
    void newTableHoldingRecordsGetsEachAddressOnce();
    void failingCopyLosesNothing();
    void tableThatCannotBeOpenedEndsTheStart();
    void missingIndexFilesAreBuiltAnewAndTold();
    void applicationErrorBox();
};

void TestConvert::windowAsDesigned()
{
    WorkDir dir;
    makeOldTable(tenAddresses());
    makeNewTable();
    Program p;
    TForm1& f = *p.form1;
    QCOMPARE(f.windowTitle(), QStringLiteral("Umwandlung alte Adresstabelle in neue Adresstabelle"));
    QCOMPARE(f.findChild<QLabel*>("Label1")->text(),
             QStringLiteral("In der alten Adressdatei gab es kein Feld für den Geburtstag. Dieses Feld und noch 3 "
                            "Reservefelder für spätere Anwendungen werden mit diesem Programm der Tabelle zugefügt. "
                            "Drücken Sie dazu bitte den Knopf \"Umwandeln\"."));
    QCOMPARE(f.findChild<QLabel*>("Label1")->geometry(), QRect(8, 8, 595, 30));
    QCOMPARE(
        f.findChild<QLabel*>("Label2")->text(),
        QStringLiteral("Ist alles beendet, schließen Sie bitte dieses Programm und starten Ihr Adressprogramm neu."));
    QCOMPARE(f.findChild<QLabel*>("Label3")->text(), QStringLiteral("alte Tabelle:"));
    QCOMPARE(f.findChild<QLabel*>("Label4")->text(), QStringLiteral("neue Tabelle"));
    QCOMPARE(f.findChild<QLabel*>("Label4")->pos(), QPoint(8, 208));
    auto* b2 = f.findChild<QPushButton*>("Button2");
    auto* b3 = f.findChild<QPushButton*>("Button3");
    QCOMPARE(b2->text(), QStringLiteral("Umwandeln"));
    QCOMPARE(b2->geometry(), QRect(16, 344, 177, 25));
    QCOMPARE(b3->text(), QStringLiteral("Schließen"));
    QCOMPARE(b3->geometry(), QRect(616, 344, 75, 25));
    QVERIFY(b2->isEnabled() && b3->isEnabled());

    auto* old = f.findChild<widgets::DBGrid*>("DBGrid2");
    auto* neu = f.findChild<widgets::DBGrid*>("DBGrid1");
    QCOMPARE(old->geometry(), QRect(8, 88, 689, 113));
    QCOMPARE(neu->geometry(), QRect(8, 224, 689, 113));
    // The old layout has 15 fields and the new one 19; the first 15 titles are the same in both.
    QCOMPARE(old->model()->columnCount(), 15);
    QCOMPARE(neu->model()->columnCount(), 19);
    const QStringList titles{"NAME",      "VORNAME", "STRASSE", "NR",     "PLZ", "ORT",   "ANRED",
                             "R",         "TEL",     "LAND",    "ZUSATZ", "FAX", "HANDY", "E_MAIL",
                             "TELDIENST", "GEBDAT",  "RES1",    "RES2",   "RES3"};
    // Every column of the new grid except PLZ is 34 wide; PLZ is only required to be visible.
    for (int c = 0; c < 19; ++c) {
        QCOMPARE(neu->model()->headerData(c, Qt::Horizontal).toString(), titles[c]);
        if (c < 15) QCOMPARE(old->model()->headerData(c, Qt::Horizontal).toString(), titles[c]);
        if (titles[c] != "PLZ") QCOMPARE(neu->columnWidth(c), 34);
    }
    QVERIFY(neu->columnWidth(4) > 0);
    // Both tables shown in NAME order.
    QCOMPARE(old->model()->rowCount(), 7);
    QCOMPARE(old->model()->index(0, 0).data().toString(), QStringLiteral("Adler"));
    QCOMPARE(neu->model()->rowCount(), 0);

    // The status panel: borderless, on top, its design caption in purple.
    TForm2& s = *p.form2;
    QVERIFY(s.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(s.windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(s.size(), QSize(305, 93));
    QCOMPARE(s.Panel1->text(), QStringLiteral("Tabelle wird umgewandelt"));
    // A purple caption, red 0x80 and blue 0x80.
    QCOMPARE(s.Panel1->palette().color(QPalette::WindowText), QColor(0x80, 0x00, 0x80));
    QCOMPARE(s.Panel1->font().pixelSize(), 19);
}

void TestConvert::convertsInNameOrderWithoutDeleted()
{
    WorkDir dir;
    makeOldTable(tenAddresses());
    makeNewTable();
    widgets::ScriptedDialogs dialogs;
    Program p;
    TForm1& f = *p.form1;
    f.show();
    // Attached before the click, so each showing of the panel during the conversion is recorded.
    StatusWatch watch(&f, p.form2.get());
    // The checks right after the click do not wait, so the whole conversion must have run by the
    // time the click returns.
    QTest::mouseClick(f.Button2, Qt::LeftButton);

    QCOMPARE(watch.captions, kCaptions);
    QVERIFY(!watch.buttonsEverEnabled);
    QVERIFY(!p.form2->isVisible());
    QVERIFY(!f.Button2->isEnabled());
    QVERIFY(f.Button3->isEnabled());
    // The old grid is empty once the conversion has finished.
    QCOMPARE(f.DBGrid2->model()->rowCount(), 0);
    QCOMPARE(f.DBGrid1->model()->rowCount(), 7);
    // The main program opens the converted table: every old address, no
    // birthday, record numbers in the old NAME order.
    expectConverted(dialogs, kLiveInNameOrder);
    // The records were written anew in NAME order, so their numbers run 1 to 7 in that order, not
    // in the order the old table was filled.
    QCOMPARE(openAsMainProgram().recnos, (std::vector<long>{1, 2, 3, 4, 5, 6, 7}));
    // The filled new table stays beside it; no temporary file is left.
    Opened neu = openAsMainProgram(std::string(cat::kNewTableFile), fileNames(cat::kNewIndexFiles));
    QCOMPARE(neu.names, kLiveInNameOrder);
    for (const QString& name : QDir(dir.path()).entryList(QDir::Files))
        QVERIFY2(!name.endsWith(table::files::kIndexTempSuffix) && !name.endsWith(table::files::kTableTempSuffix),
                 qPrintable(name));

    // "Umwandeln" cannot be pressed a second time.
    QTest::mouseClick(f.Button2, Qt::LeftButton);
    QCOMPARE(dialogs.calls().size(), 1);
    QCOMPARE(openAsMainProgram().names.size(), size_t(7));
}

void TestConvert::convertsAnEmptyTable()
{
    WorkDir dir;
    makeOldTable({});
    makeNewTable();
    widgets::ScriptedDialogs dialogs;
    Program p;
    p.form1->show();
    // The click handler is called directly; the result must be the same as with a mouse click.
    p.form1->Button2Click();
    expectConverted(dialogs, {});
}

void TestConvert::refusesAConvertedTable()
{
    WorkDir dir;
    // The address table already has the current layout.
    makeTable("Kontaktei.DBF", cat::kIndexFiles, int(cat::kLayout.size()), tenAddresses());
    makeNewTable();
    // The snapshot leaves out the .del files, which merely opening a table may write.
    const auto before = dir.snapshot();
    widgets::ScriptedDialogs dialogs;
    {
        Program p;
        p.form1->show();
        QCOMPARE(dialogs.calls().size(), 1);
        QCOMPARE(dialogs.calls().front().kind, Kind::Message);
        QCOMPARE(dialogs.calls().front().text, QStringLiteral("Die Tabelle ist bereits umgewandelt !"));
        // The window closes itself after the message; QTRY_VERIFY waits for it to go.
        QTRY_VERIFY(!p.form1->isVisible());
    }
    // Refusing the table changed no file in the folder.
    QVERIFY(dir.snapshot() == before);
}

void TestConvert::newTableHoldingRecordsGetsEachAddressOnce()
{
    WorkDir dir;
    makeOldTable(tenAddresses());
    // Left from a conversion run here before, with a record deleted since.
    makeNewTable({{"Schmidt", "Anna", "Berlin"}, {"Adler", "Ute", "Aachen"}, {"Alt", "Al", "Alt", true}});
    widgets::ScriptedDialogs dialogs;
    Program p;
    p.form1->show();
    p.form1->Button2Click();
    expectConverted(dialogs, kLiveInNameOrder);
    QCOMPARE(openAsMainProgram().recnos, (std::vector<long>{1, 2, 3, 4, 5, 6, 7}));
}

void TestConvert::failingCopyLosesNothing()
{
    WorkDir dir;
    makeOldTable(tenAddresses());
    makeNewTable();
    // The copy of one index file cannot be written: its temporary name is
    // taken by a folder.
    const QString taken = QString::fromStdString(table::files::indexTempPath("Ort.ndx"));
    QVERIFY(QDir(dir.path()).mkdir(taken));
    widgets::ScriptedDialogs dialogs;
    Program p;
    p.form1->show();
    StatusWatch watch(p.form1.get(), p.form2.get());
    p.form1->Button2Click();

    // The failure comes during copying, after the panel has shown all four captions.
    QCOMPARE(watch.captions, kCaptions);
    QVERIFY(!p.form2->isVisible());
    QCOMPARE(dialogs.calls().size(), 1);
    // A single error dialog that names the blocked path and the copying step.
    QCOMPARE(dialogs.calls().front().kind, Kind::Error);
    QVERIFY2(dialogs.calls().front().text.contains(taken), qPrintable(dialogs.calls().front().text));
    QVERIFY(dialogs.calls().front().text.contains("kopiert"));
    // Stopped: both buttons stay disabled.
    QVERIFY(!p.form1->Button2->isEnabled());
    QVERIFY(!p.form1->Button3->isEnabled());

    // The old table is whole where it was, and no copy is left behind.
    Opened old = openAsMainProgram("Kontaktei.DBF");
    QVERIFY2(old.ok, old.error.c_str());
    QCOMPARE(old.fieldCount, size_t(15));
    QCOMPARE(old.names, kLiveInNameOrder);
    QVERIFY(old.problems.empty());
    for (const QString& name : QDir(dir.path()).entryList(QDir::Files))
        QVERIFY2(!name.endsWith(table::files::kIndexTempSuffix) && !name.endsWith(table::files::kTableTempSuffix),
                 qPrintable(name));
    // The converted records are in the new table.
    QCOMPARE(openAsMainProgram(std::string(cat::kNewTableFile), fileNames(cat::kNewIndexFiles)).names,
             kLiveInNameOrder);

    // Once the cause is gone, the next run converts.
    QVERIFY(QDir(dir.path()).rmdir(taken));
    // The first window is destroyed before a new Program is built, whose constructor points Form2
    // at the new panel.
    p.form1.reset();
    Program again;
    again.form1->show();
    // Cleared so that the check below sees only the dialogs of this run.
    dialogs.clear();
    again.form1->Button2Click();
    expectConverted(dialogs, kLiveInNameOrder);
}

void TestConvert::tableThatCannotBeOpenedEndsTheStart()
{
    struct Case {
        const char* what;
        const char* remove;
    };
    // A missing index file is no reason to stop: it is built anew.
    for (const Case& c : {Case{"old table", "Kontaktei.DBF"}, Case{"new table", "Adr_neu.DBF"}}) {
        WorkDir dir;
        makeOldTable(tenAddresses());
        makeNewTable();
        QVERIFY(QFile::remove(c.remove));
        try {
            TForm1 f;
            // Reached only if construction did not throw.
            QFAIL(c.what);
        } catch (const table::TableError& e) {
            // The file name is compared without regard to case.
            QVERIFY2(QString::fromUtf8(e.what()).contains(c.remove, Qt::CaseInsensitive), e.what());
        }
    }
}

void TestConvert::missingIndexFilesAreBuiltAnewAndTold()
{
    WorkDir dir;
    makeOldTable(tenAddresses());
    makeNewTable();
    // Two index files removed: the window still opens and rebuilds them.
    QVERIFY(QFile::remove("Tel.ndx"));
    QVERIFY(QFile::remove("TELDIEN_N.NDX"));
    widgets::ScriptedDialogs dialogs;
    Program p;
    p.form1->show();
    QCOMPARE(dialogs.calls().size(), 1);
    QCOMPARE(dialogs.calls().front().kind, Kind::Information);
    const QString told = dialogs.calls().front().text;
    // One information dialog names both rebuilt files; the second name is compared without regard
    // to case.
    QVERIFY2(told.contains("Tel.ndx") && told.contains("TELDIEN_N.NDX", Qt::CaseInsensitive), qPrintable(told));
    QVERIFY(QFile::exists("Tel.ndx"));
    QVERIFY(p.form1->isVisible());
}

void TestConvert::applicationErrorBox()
{
    QString caption, text;
    // Runs once the modal box's event loop is running; it records the box's title and text and
    // accepts it, so the call below can return.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        caption = box->windowTitle();
        text = box->text();
        box->accept();
    });
    showApplicationError(QStringLiteral("Die Tabellendatei Kontaktei.DBF ist nicht vorhanden."));
    QCOMPARE(caption, QStringLiteral("Anwendungsfehler"));
    QCOMPARE(text, QStringLiteral("Die Tabellendatei Kontaktei.DBF ist nicht vorhanden."));
}

// QTEST_MAIN supplies the main function: it creates the QApplication the windows need and runs
// each private slot as a test.
QTEST_MAIN(TestConvert)
#include "test_convert.moc"
