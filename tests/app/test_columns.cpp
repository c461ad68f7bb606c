// Visible columns and window state: the column switches, and the window's
// bounds and column widths stored per screen resolution across a restart.
#include "app_support.h"

#include <QHeaderView>

using namespace kt_test;

namespace {
// One record whose NR is "7", so the grid's column at index 5 can be checked for that value.
const std::vector<Record> kOne{{{"NAME", "Adam"}, {"NR", "7"}}};

// These are the design defaults: each of the 15 columns 37 pixels wide, with its switch ticked.
void expectAllShown(TForm1& w)
{
    for (int i = 0; i < 15; ++i) {
        QCOMPARE(w.DBGrid1->columnWidthOf(i), 37);
        QVERIFY(w.columnSwitches[i]->isChecked());
    }
}
} // namespace

// Window bounds and column widths are stored in sections named after the screen size, "Fenster"
// and "Tabelle" followed by for instance 1024x768. Each field index N has one key colNw.
class TestColumns : public QObject {
    Q_OBJECT
private slots:
    void gridAndSwitchesAtDesign();
    void stateAcrossRestartAtTwoResolutions();
    void storedZeroHidesFromStart();
    void storedValuesAtTheLimitsOfInt();
    void switchesFollowTheFieldWhenColumnsMove();
};

void TestColumns::gridAndSwitchesAtDesign()
{
    Environment env;
    makeTable(env.work.path(), kOne);
    auto w = env.start();
    const QStringList titles{"Anrede",  "Zusatz", "Name",        "Vorname", "Straße", "Nr",   "PLZ",     "Ort",
                             "Telefon", "Handy",  "Tel. Dienst", "FAX",     "E-Mail", "Land", "Geb.-Tag"};
    const QStringList items{"&Anrede",      "&Zusatz", "&Name",   "&Vorname", "&Straße",
                            "N&ummer",      "&PLZ",    "&Ort",    "&Telefon", "&Handy",
                            "Tel. &Dienst", "&FAX",    "&E-Mail", "&Land",    "&Geburtstag"};
    const QStringList names{"Anrede1",  "Zusatz1", "Name1",      "Vorname1", "Strae1", "Nummer1", "PLZ1",       "Ort1",
                            "Telefon1", "Handy1",  "TelDienst1", "FAX1",     "EMail1", "Land1",   "Geburtstag1"};
    // There are fifteen columns, one per field, each with a menu switch whose text and object name
    // follow the same index.
    QCOMPARE(w->DBGrid1->tableModel()->columnCount(), 15);
    for (int i = 0; i < 15; ++i) {
        QCOMPARE(w->DBGrid1->tableModel()->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString(), titles[i]);
        QCOMPARE(w->columnSwitches[i]->text(), items[i]);
        QCOMPARE(w->columnSwitches[i]->objectName(), names[i]);
    }
    QCOMPARE(w->DBGrid1->tableModel()->index(0, 5).data().toString(), QStringLiteral("7"));
    expectAllShown(*w);
    // These are the default bounds used when the resolution has no section.
    QCOMPARE(w->frameGeometry(), QRect(2, 2, 608, 428));
}

void TestColumns::stateAcrossRestartAtTwoResolutions()
{
    Environment env;
    makeTable(env.work.path(), kOne);
    {
        auto w = env.start();
        action(*w, "Nummer1")->trigger();
        // Hiding a column stores width 0; any other width, even 5, counts as shown.
        QCOMPARE(w->DBGrid1->columnWidthOf(5), 0);
        QVERIFY(!w->columnSwitches[5]->isChecked());
        // Dragged wider by the user; a column dragged narrow keeps its tick.
        w->DBGrid1->horizontalHeader()->resizeSection(2, 150);
        w->DBGrid1->horizontalHeader()->resizeSection(3, 5);
        w->move(30, 40);
        w->resize(700, 500);
        QVERIFY(w->close());
    }
    auto ini = env.ini();
    QCOMPARE(ini.readInteger("Fenster1024x768", "Left", -1), 30);
    QCOMPARE(ini.readInteger("Fenster1024x768", "Top", -1), 40);
    const int width = ini.readInteger("Fenster1024x768", "Width", -1);
    const int height = ini.readInteger("Fenster1024x768", "Height", -1);
    // The stored size is the frame's, so it is at least the 700 by 500 given to resize. The
    // restart must give back exactly that frame.
    QVERIFY(width >= 700 && height >= 500);
    QCOMPARE(ini.readInteger("Tabelle1024x768", "col5w", -1), 0);
    QCOMPARE(ini.readInteger("Tabelle1024x768", "col2w", -1), 150);
    QCOMPARE(ini.readInteger("Tabelle1024x768", "col3w", -1), 5);
    QCOMPARE(ini.readInteger("Tabelle1024x768", "col0w", -1), 37);

    {
        auto w = env.start();
        QCOMPARE(w->frameGeometry(), QRect(30, 40, width, height));
        QCOMPARE(w->DBGrid1->columnWidthOf(5), 0);
        QVERIFY(!w->columnSwitches[5]->isChecked());
        QCOMPARE(w->DBGrid1->columnWidthOf(2), 150);
        QCOMPARE(w->DBGrid1->columnWidthOf(3), 5);
        QVERIFY(w->columnSwitches[3]->isChecked());
        // Shown again: 37 pixels, whatever it had before.
        action(*w, "Nummer1")->trigger();
        QCOMPARE(w->DBGrid1->columnWidthOf(5), 37);
        QVERIFY(w->columnSwitches[5]->isChecked());
        // The column is hidden again before closing, so the 1024x768 section still holds 0 for
        // col5w at the end.
        action(*w, "Nummer1")->trigger();
        QVERIFY(w->close());
    }

    // Another resolution: the defaults, and the first resolution's sections
    // stay as they were.
    app::setScreenSize(QSize(800, 600));
    {
        auto w = env.start();
        QCOMPARE(w->frameGeometry(), QRect(2, 2, 608, 428));
        expectAllShown(*w);
        w->resize(500, 400);
        QVERIFY(w->close());
    }
    QCOMPARE(ini.readInteger("Tabelle800x600", "col5w", -1), 37);
    QCOMPARE(ini.readInteger("Fenster800x600", "Left", -1), 2);
    QCOMPARE(ini.readInteger("Tabelle1024x768", "col5w", -1), 0);
    QCOMPARE(ini.readInteger("Fenster1024x768", "Left", -1), 30);
}

// Only a stored 0 hides a column; -1, the text "breit" and -20 all fall back to 37 and a ticked
// switch. Left "$10" is read as hexadecimal, so the window starts at x 16.
void TestColumns::storedZeroHidesFromStart()
{
    Environment env;
    makeTable(env.work.path(), kOne);
    auto ini = env.ini();
    ini.writeInteger("Tabelle1024x768", "col14w", 0);
    ini.writeInteger("Tabelle1024x768", "col0w", -1);
    ini.writeString("Tabelle1024x768", "col1w", "breit");
    ini.writeInteger("Tabelle1024x768", "col2w", -20);
    ini.writeString("Fenster1024x768", "Left", "$10");
    auto w = env.start();
    QCOMPARE(w->DBGrid1->columnWidthOf(14), 0);
    QVERIFY(!action(*w, "Geburtstag1")->isChecked());
    for (int i : {0, 1, 2}) {
        QCOMPARE(w->DBGrid1->columnWidthOf(i), 37);
        QVERIFY(w->columnSwitches[i]->isChecked());
    }
    QCOMPARE(w->frameGeometry().left(), 16);
    // Switching the hidden column on gives it the default width.
    action(*w, "Geburtstag1")->trigger();
    QCOMPARE(w->DBGrid1->columnWidthOf(14), 37);
}

// Values at the ends of the 32-bit range start the window as any other: no
// sum with them overflows. The active sender 2147483647 names no sender
// section (the sum wrapped to "Benutzer-2147483648" before).
void TestColumns::storedValuesAtTheLimitsOfInt()
{
    Environment env;
    makeTable(env.work.path(), kOne);
    auto ini = env.ini();
    ini.writeInteger("Fenster1024x768", "Left", 2147483647);
    ini.writeInteger("Fenster1024x768", "Top", -2147483647 - 1);
    ini.writeInteger("Fenster1024x768", "Width", -2147483647 - 1);
    ini.writeInteger("Tabelle1024x768", "col2w", 2147483647);
    ini.writeInteger("Absender", "Absender", 2147483647);
    // This section has the wrapped name, so a wrapped sum would show "falsch" in the title.
    ini.writeString("Benutzer-2147483648", "Name", "falsch");
    auto w = env.start();
    QVERIFY(w->Table1.isOpen());
    // Sender 2147483647 has no section, so the title names no one.
    QCOMPARE(w->windowTitle(), QStringLiteral("Kontaktei von unbekannt"));
    QVERIFY(w->DBGrid1->columnWidthOf(2) > 0);
    QVERIFY(w->close());
}

// Hiding acts on the field, not the visual position: with NR moved to the front, the ANRED switch
// still hides logical column 0. Widths are stored by logical index.
void TestColumns::switchesFollowTheFieldWhenColumnsMove()
{
    Environment env;
    makeTable(env.work.path(), kOne);
    {
        auto w = env.start();
        QHeaderView* header = w->DBGrid1->horizontalHeader();
        QVERIFY(header->sectionsMovable());
        // moveSection takes visual indices; visualIndex(5) finds where logical column 5 stands
        // now.
        header->moveSection(header->visualIndex(5), 0); // NR now stands first
        action(*w, "Anrede1")->trigger();
        QCOMPARE(w->DBGrid1->columnWidthOf(0), 0);  // ANRED hidden
        QCOMPARE(w->DBGrid1->columnWidthOf(5), 37); // NR still shown
        header->resizeSection(5, 60);
        QVERIFY(w->close());
    }
    auto ini = env.ini();
    QCOMPARE(ini.readInteger("Tabelle1024x768", "col0w", -1), 0);
    QCOMPARE(ini.readInteger("Tabelle1024x768", "col5w", -1), 60);
    auto w = env.start();
    // The order is not stored: the design order again, widths by field.
    QCOMPARE(w->DBGrid1->horizontalHeader()->visualIndex(5), 5);
    // After the restart NR is back at visual position 5 and still keeps its stored 60 pixels.
    QCOMPARE(w->DBGrid1->columnWidthOf(5), 60);
    QVERIFY(!w->columnSwitches[0]->isChecked());
}

QTEST_MAIN(TestColumns)
#include "test_columns.moc"
