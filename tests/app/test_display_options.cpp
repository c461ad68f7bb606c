// The large display options dialog: its controls, the live apply on a mouse
// release and a radio change (not on the space bar), the font buttons, "&OK"
// with its nine keys per window, "&Abbrechen" restoring field, font and
// visibility, the close box, a window closed by the user (its tick follows,
// "&OK" with the tick brings it back), out-of-range "Item" values, the
// sections per resolution and a write error part-way.
#include "display_support.h"

#include "widgets/dblabel.h"
#include "widgets/outerbounds.h"
#include "widgets/radiogroup.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>

using namespace kt_test;

namespace {

const std::vector<Record> kAddresses = {
    {{"NAME", "Becker"}, {"VORNAME", "Anna"}, {"TEL", "030 1234567"}, {"GEBDAT", "01.02.1970"}},
};

const QStringList kNineKeys = {"Anzeigen",           "Item",           "Schriftgroesse",   "Schriftfarbe",
                               "Schriftname",        "Fontstyle_Bold", "Fontstyle_Italic", "Fontstyle_StrikeOut",
                               "Fontstyle_Underline"};
// What "&OK" stores per window: the nine, then whether numbers are grouped.
const QStringList kStoredKeys = kNineKeys + QStringList{"Gegliedert"};

// A mouse click in the middle of a check box's text.
void clickBox(QCheckBox* box, Qt::MouseButton button = Qt::LeftButton)
{
    QTest::mouseClick(box, button, {}, QPoint(30, box->height() / 2));
}

} // namespace

class TestDisplayOptions : public QObject {
    Q_OBJECT
private slots:
    void controls();
    void menuShowsTheDialogWithoutReloading();
    void radioChoiceAppliesAtOnce();
    void checkBoxAppliesOnMouseRelease();
    void spaceBarAppliesNothing();
    void fontButton();
    void fontButtonCancelled();
    void okStoresNineKeysPerWindow();
    void cancelRestoresFieldFontAndVisibility();
    void closeBoxKeepsTheLiveChanges();
    void okAfterAPopupSwitch();
    void tickFollowsAWindowClosedByTheUser();
    void itemOutOfRange_data();
    void itemOutOfRange();
    void sectionsPerResolution();
    void writeErrorKeepsTheDialogOpen();
};

void TestDisplayOptions::controls()
{
    Environment env;
    makeTable(env.work.path(), kAddresses);
    Run run(env);
    TForm7& d = *run.options;
    QCOMPARE(d.windowTitle(), QString::fromUtf8("Optionen Großanzeige"));
    QCOMPARE(d.size(), QSize(377, 407));
    QVERIFY(d.windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(!d.isVisible());
    QCOMPARE(d.findChild<QGroupBox*>("GroupBox1")->title(), QString::fromUtf8("Großanzeige 1"));
    QCOMPARE(d.findChild<QGroupBox*>("GroupBox2")->title(), QString::fromUtf8("Großanzeige 2"));
    QCOMPARE(d.findChild<QGroupBox*>("GroupBox2")->geometry(), QRect(8, 192, 361, 177));
    QCOMPARE(d.Button1->text(), QStringLiteral("&OK"));
    QCOMPARE(d.Button2->text(), QStringLiteral("&Abbrechen"));
    QVERIFY(!d.Button1->isDefault() && !d.Button1->autoDefault());
    QVERIFY(!d.Button2->isDefault() && !d.Button2->autoDefault());
    for (const char* name : {"Button3", "Button4"})
        QCOMPARE(d.findChild<QPushButton*>(name)->text(), QStringLiteral("&Schriftart ..."));
    for (QCheckBox* box : {d.CheckBox1, d.CheckBox2}) {
        QCOMPARE(box->text(), QStringLiteral("Anzeigen"));
        QVERIFY(box->isChecked());
    }
    for (widgets::RadioGroup* group : {d.RadioGroup1, d.RadioGroup2}) {
        QCOMPARE(group->title(), QStringLiteral("anzuzeigendes Feld"));
        QCOMPARE(group->geometry(), QRect(8, 48, 345, 121));
        QCOMPARE(group->itemIndex(), 8);
        QStringList items;
        for (int i = 0; i < group->count(); ++i) items << group->button(i)->text();
        QCOMPARE(items,
                 (QStringList{"Anrede", "Zusatz", "Name", "Vorname", QString::fromUtf8("Straße"), "Hausnummer", "PLZ",
                              "Ort", "Telefon", "Handy", "Telefon Dienst", "FAX", "E-Mail", "Land", "Geburtstag"}));
    }
    d.show();
    for (widgets::RadioGroup* group : {d.RadioGroup1, d.RadioGroup2}) {
        // Three columns, five to a column, filled top to bottom.
        for (int i = 0; i < 15; ++i) {
            const QRect at = group->button(i)->geometry();
            QCOMPARE(at.left(), group->button(i / 5 * 5)->geometry().left());
            QCOMPARE(at.top(), group->button(i % 5)->geometry().top());
            if (i % 5) QVERIFY(at.top() > group->button(i - 1)->geometry().top());
            if (i >= 5) QVERIFY(at.left() > group->button(i - 5)->geometry().right());
        }
    }
    // Tab order: OK, Abbrechen, then each group's check box, radio group
    // and font button.
    auto next = [](QWidget* w) {
        do w = w->nextInFocusChain();
        while (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisible());
        return w;
    };
    QCOMPARE(next(d.Button1), static_cast<QWidget*>(d.Button2));
    QCOMPARE(next(d.Button2), static_cast<QWidget*>(d.CheckBox1));
    QCOMPARE(next(d.CheckBox1), static_cast<QWidget*>(d.RadioGroup1->button(0)));
    QCOMPARE(next(d.RadioGroup1->button(14)), static_cast<QWidget*>(d.Button3));
    QCOMPARE(next(d.Button3), static_cast<QWidget*>(d.CheckBox2));
    QCOMPARE(next(d.RadioGroup2->button(14)), static_cast<QWidget*>(d.Button4));
}

void TestDisplayOptions::menuShowsTheDialogWithoutReloading()
{
    Environment env;
    makeTable(env.work.path(), kAddresses);
    Run run(env);
    QAction* item = action(*run.w, "Groanzeige1");
    QVERIFY(item);
    QCOMPARE(item->text(), QString::fromUtf8("&Großanzeige"));
    QCOMPARE(item->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F2));
    const QList<QAction*> options = run.w->Optionen1->actions();
    QCOMPARE(options.indexOf(item), options.indexOf(action(*run.w, "Listendruck1")) + 1);
    QTest::keyClick(run.w->Edit1, Qt::Key_F2, Qt::ControlModifier);
    QVERIFY(run.options->isVisible());
    QVERIFY(!run.options->isModal());
    // Settings written meanwhile are not read by a second showing.
    env.ini().writeInteger("Grossanzeige1024x768", "Item", 2);
    run.options->hide();
    item->trigger();
    QVERIFY(run.options->isVisible());
    QCOMPARE(run.options->RadioGroup1->itemIndex(), 8);
}

void TestDisplayOptions::radioChoiceAppliesAtOnce()
{
    Environment env;
    makeTable(env.work.path(), kAddresses);
    Run run(env);
    widgets::toFront(run.options.get());
    QTest::mouseClick(run.options->RadioGroup1->button(2), Qt::LeftButton);
    QCOMPARE(run.one->DBText1->dataField(), QStringLiteral("NAME"));
    QCOMPARE(run.one->windowTitle(), QStringLiteral("Name"));
    QCOMPARE(run.one->DBText1->text(), QStringLiteral("Becker"));
    QCOMPARE(run.two->DBText1->dataField(), QStringLiteral("TEL"));
    // By keyboard: the arrow keys move the selection, and apply.
    QVERIFY(QTest::qWaitForWindowActive(run.options.get()));
    run.options->RadioGroup2->button(8)->setFocus();
    QTest::keyClick(run.options->RadioGroup2->button(8), Qt::Key_Down);
    QCOMPARE(run.options->RadioGroup2->itemIndex(), 9);
    QCOMPARE(run.two->windowTitle(), QStringLiteral("Handy"));
    // The item selected already: nothing applied (the pop-up's switch stays).
    run.one->Vorname3Click();
    QTest::mouseClick(run.options->RadioGroup1->button(2), Qt::LeftButton);
    QCOMPARE(run.one->windowTitle(), QStringLiteral("Vorname"));
    // Nothing is stored.
    QCOMPARE(keysOf(iniText(), "Grossanzeige1024x768"), QStringList());
}

void TestDisplayOptions::checkBoxAppliesOnMouseRelease()
{
    Environment env;
    makeTable(env.work.path(), kAddresses);
    Run run(env);
    widgets::toFront(run.options.get());
    clickBox(run.options->CheckBox2);
    QVERIFY(!run.options->CheckBox2->isChecked());
    QVERIFY(!run.two->isVisible());
    QVERIFY(run.one->isVisible());
    // Any mouse release applies, also of the right button, which does not
    // toggle: a closed window (its tick gone with it) stays away, and comes
    // back when it is ticked again.
    run.one->close();
    QVERIFY(!run.one->isVisible());
    QVERIFY(!run.options->CheckBox1->isChecked());
    clickBox(run.options->CheckBox1, Qt::RightButton);
    QVERIFY(!run.options->CheckBox1->isChecked());
    QVERIFY(!run.one->isVisible());
    clickBox(run.options->CheckBox1);
    QVERIFY(run.options->CheckBox1->isChecked());
    QVERIFY(run.one->isVisible());
    QVERIFY(!run.two->isVisible());
    // "&Abbrechen" shows window 2 again.
    QTest::mouseClick(run.options->Button2, Qt::LeftButton);
    QVERIFY(run.two->isVisible());
    QVERIFY(run.options->CheckBox2->isChecked());
    QVERIFY(!run.options->isVisible());
}

void TestDisplayOptions::spaceBarAppliesNothing()
{
    Environment env;
    makeTable(env.work.path(), kAddresses);
    Run run(env);
    widgets::toFront(run.options.get());
    run.options->CheckBox1->setFocus();
    QTest::keyClick(run.options->CheckBox1, Qt::Key_Space);
    QVERIFY(!run.options->CheckBox1->isChecked());
    QVERIFY(run.one->isVisible());
    // The next apply takes it along.
    QTest::mouseClick(run.options->RadioGroup2->button(0), Qt::LeftButton);
    QVERIFY(!run.one->isVisible());
    // "&Abbrechen" discards it.
    QTest::keyClick(run.options->CheckBox1, Qt::Key_Space);
    QTest::keyClick(run.options->CheckBox1, Qt::Key_Space);
    QVERIFY(!run.options->CheckBox1->isChecked());
    run.options->Button2Click();
    QVERIFY(run.options->CheckBox1->isChecked());
    QVERIFY(run.one->isVisible());
}

void TestDisplayOptions::fontButton()
{
    Environment env;
    makeTable(env.work.path(), kAddresses);
    Run run(env);
    widgets::toFront(run.options.get());
    QFont chosen(QStringLiteral("DejaVu Serif"));
    chosen.setPointSize(12);
    chosen.setItalic(true);
    chosen.setStrikeOut(true);
    env.dialogs.answerFont(chosen, QColor(0, 128, 255));
    QTest::mouseClick(run.options->Button3, Qt::LeftButton);
    // The dialog started from the working font.
    const auto calls = env.dialogs.calls(widgets::ScriptedDialogs::Kind::Font);
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls[0].text, QStringLiteral("MS Sans Serif"));
    // 12 points at 96 pixels per inch are 16 pixels.
    const largedisplay::DisplayFont& f = run.options->workingFont(1);
    QCOMPARE(f.height, -16);
    QCOMPARE(f.name, QStringLiteral("DejaVu Serif"));
    QCOMPARE(f.colour, 0xFF8000);
    QVERIFY(!f.bold && f.italic && f.strikeOut && !f.underline);
    // Window 1 shows it at once; nothing else changes.
    QCOMPARE(run.one->labelFont(), f);
    QCOMPARE(run.one->DBText1->font().pointSizeF(), 12.0);
    QCOMPARE(run.one->DBText1->palette().color(QPalette::WindowText), QColor(0, 128, 255));
    QCOMPARE(run.two->labelFont(), largedisplay::DisplayFont{});
    QCOMPARE(keysOf(iniText(), "Grossanzeige1024x768"), QStringList());

    QTest::mouseClick(run.options->Button1, Qt::LeftButton);
    const auto ini = env.ini();
    QCOMPARE(ini.readInteger("Grossanzeige1024x768", "Schriftgroesse", 0), -16);
    QCOMPARE(ini.readInteger("Grossanzeige1024x768", "Schriftfarbe", 0), 0xFF8000);
    QCOMPARE(ini.readString("Grossanzeige1024x768", "Schriftname", ""), "DejaVu Serif");
    QCOMPARE(ini.readInteger("Grossanzeige1024x768", "Fontstyle_StrikeOut", 0), 1);
    QCOMPARE(ini.readInteger("Grossanzeige21024x768", "Schriftgroesse", 0), -24);
}

void TestDisplayOptions::fontButtonCancelled()
{
    Environment env;
    makeTable(env.work.path(), kAddresses);
    // A system colour is kept as its number while the colour stays.
    writeIni("[Grossanzeige21024x768]\nSchriftfarbe=-2147483640\nSchriftgroesse=30\n");
    Run run(env);
    const largedisplay::DisplayFont before = run.options->workingFont(2);
    env.dialogs.answer(false);
    run.options->Button4Click();
    QCOMPARE(run.options->workingFont(2), before);
    QCOMPARE(run.two->labelFont(), before);
    // Confirmed with the colour unchanged.
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPointSize(20);
    env.dialogs.answerFont(f);
    run.options->Button4Click();
    QCOMPARE(run.options->workingFont(2).colour, -2147483640);
    QCOMPARE(run.options->workingFont(2).height, -27);
}

void TestDisplayOptions::okStoresNineKeysPerWindow()
{
    Environment env;
    makeTable(env.work.path(), kAddresses);
    Run run(env);
    widgets::toFront(run.options.get());
    QTest::mouseClick(run.options->RadioGroup1->button(2), Qt::LeftButton);
    clickBox(run.options->CheckBox2);
    QTest::mouseClick(run.options->Button1, Qt::LeftButton);
    QVERIFY(!run.options->isVisible());
    const QByteArray text = iniText();
    QCOMPARE(keysOf(text, "Grossanzeige1024x768"), kStoredKeys);
    QCOMPARE(keysOf(text, "Grossanzeige21024x768"), kStoredKeys);
    QVERIFY(text.indexOf("[Grossanzeige1024x768]") < text.indexOf("[Grossanzeige21024x768]"));
    QVERIFY(text.contains("[Grossanzeige1024x768]\r\nAnzeigen=1\r\nItem=2\r\nSchriftgroesse=-24\r\n"
                          "Schriftfarbe=0\r\nSchriftname=MS Sans Serif\r\nFontstyle_Bold=0\r\n"
                          "Fontstyle_Italic=0\r\nFontstyle_StrikeOut=0\r\nFontstyle_Underline=0\r\n"));
    QVERIFY(text.contains("[Grossanzeige21024x768]\r\nAnzeigen=0\r\nItem=8\r\n"));
    // The next start takes them.
    run.close();
    Run again(env);
    QCOMPARE(again.one->windowTitle(), QStringLiteral("Name"));
    QVERIFY(!again.two->isVisible());
    QVERIFY(!again.options->CheckBox2->isChecked());
    QCOMPARE(again.options->RadioGroup1->itemIndex(), 2);
}

void TestDisplayOptions::cancelRestoresFieldFontAndVisibility()
{
    Environment env;
    makeTable(env.work.path(), kAddresses);
    writeIni("[Grossanzeige1024x768]\nItem=3\nSchriftgroesse=-40\nFontstyle_Bold=1\n");
    Run run(env);
    const largedisplay::DisplayFont stored = run.one->labelFont();
    QCOMPARE(stored.height, -40);
    widgets::toFront(run.options.get());
    QTest::mouseClick(run.options->RadioGroup1->button(12), Qt::LeftButton);
    QFont chosen(QStringLiteral("DejaVu Sans"));
    chosen.setPointSize(9);
    env.dialogs.answerFont(chosen, QColor(Qt::red));
    QTest::mouseClick(run.options->Button3, Qt::LeftButton);
    clickBox(run.options->CheckBox1);
    QVERIFY(!run.one->isVisible());
    QCOMPARE(run.one->windowTitle(), QStringLiteral("E-Mail"));
    QCOMPARE(run.one->labelFont().height, -12);

    QTest::mouseClick(run.options->Button2, Qt::LeftButton);
    QVERIFY(!run.options->isVisible());
    QVERIFY(run.one->isVisible());
    QCOMPARE(run.one->DBText1->dataField(), QStringLiteral("VORNAME"));
    QCOMPARE(run.one->windowTitle(), QStringLiteral("Vorname"));
    QCOMPARE(run.one->labelFont(), stored);
    QCOMPARE(run.one->DBText1->font().pointSizeF(), 30.0);
    QVERIFY(run.one->DBText1->font().bold());
    QCOMPARE(run.options->workingFont(1), stored);
    QCOMPARE(run.options->RadioGroup1->itemIndex(), 3);
    QVERIFY(run.options->CheckBox1->isChecked());
    // Nothing was written.
    QCOMPARE(keysOf(iniText(), "Grossanzeige1024x768"), (QStringList{"Item", "Schriftgroesse", "Fontstyle_Bold"}));
}

void TestDisplayOptions::closeBoxKeepsTheLiveChanges()
{
    Environment env;
    makeTable(env.work.path(), kAddresses);
    Run run(env);
    run.w->Groanzeige1Click();
    QTest::mouseClick(run.options->RadioGroup2->button(14), Qt::LeftButton);
    const QByteArray before = iniText();
    QVERIFY(run.options->close());
    QVERIFY(!run.options->isVisible());
    QCOMPARE(run.two->windowTitle(), QStringLiteral("Geburtstag"));
    QCOMPARE(run.two->DBText1->text(), QStringLiteral("01.02.1970"));
    QCOMPARE(iniText(), before);
    run.w->Groanzeige1Click();
    QCOMPARE(run.options->RadioGroup2->itemIndex(), 14);
}

void TestDisplayOptions::okAfterAPopupSwitch()
{
    Environment env;
    makeTable(env.work.path(), kAddresses);
    Run run(env);
    run.two->Name3Click();
    run.options->Button1Click();
    QCOMPARE(env.ini().readInteger("Grossanzeige21024x768", "Item", -5), 8);
    QCOMPARE(run.two->windowTitle(), QStringLiteral("Name"));
}

void TestDisplayOptions::tickFollowsAWindowClosedByTheUser()
{
    Environment env;
    makeTable(env.work.path(), kAddresses);
    Run run(env);
    run.w->Groanzeige1Click();
    QVERIFY(run.one->isVisible() && run.two->isVisible());
    // The close box: the window's tick goes with it, the other stays.
    QVERIFY(run.two->close());
    QVERIFY(!run.two->isVisible());
    QVERIFY(!run.options->CheckBox2->isChecked());
    QVERIFY(run.options->CheckBox1->isChecked());
    // Ticked again with the keyboard (which applies nothing), "&OK" stores
    // the tick and brings the window back.
    run.options->CheckBox2->setFocus();
    QTest::keyClick(run.options->CheckBox2, Qt::Key_Space);
    QVERIFY(!run.two->isVisible());
    QTest::mouseClick(run.options->Button1, Qt::LeftButton);
    QVERIFY(!run.options->isVisible());
    QVERIFY(run.two->isVisible());
    QCOMPARE(env.ini().readInteger("Grossanzeige21024x768", "Anzeigen", -1), 1);
    // Closed again and confirmed without a tick: it stays away, also at the
    // next start.
    QVERIFY(run.two->close());
    run.w->Groanzeige1Click();
    QVERIFY(!run.options->CheckBox2->isChecked());
    run.options->Button1Click();
    QVERIFY(!run.two->isVisible());
    QVERIFY(run.one->isVisible());
    QCOMPARE(env.ini().readInteger("Grossanzeige21024x768", "Anzeigen", -1), 0);
    // Closing the program is no user's close: the ticks stay.
    run.options->CheckBox1->setChecked(true);
    run.close();
    QVERIFY(run.options->CheckBox1->isChecked());
}

void TestDisplayOptions::itemOutOfRange_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<int>("radio1");
    QTest::addColumn<int>("radio2");
    QTest::addColumn<QString>("title1"); // window titles after start-up
    QTest::addColumn<QString>("title2");
    QTest::addColumn<QString>("field1");

    // Above 14: the last item, applied at start-up; the restore point stays.
    QTest::newRow("15") << QByteArray("[Grossanzeige1024x768]\nItem=15\n") << 14 << 8 << "Geburtstag"
                        << "Telefon"
                        << "GEBDAT";
    QTest::newRow("99 in window 2") << QByteArray("[Grossanzeige21024x768]\nItem=99\n") << 8 << 14 << "Telefon"
                                    << "Geburtstag"
                                    << "TEL";
    // Negative: no selection, and the window keeps "TEL" under no title.
    QTest::newRow("-1") << QByteArray("[Grossanzeige1024x768]\nItem=-1\n") << -1 << 8 << ""
                        << "Telefon"
                        << "TEL";
    // Window 2 without selection takes "Telefon" from the apply that
    // window 1's group makes while window 2's group holds its design 8.
    QTest::newRow("3 and -1") << QByteArray("[Grossanzeige1024x768]\nItem=3\n[Grossanzeige21024x768]\nItem=-1\n") << 3
                              << -1 << "Vorname"
                              << "Telefon"
                              << "VORNAME";
    QTest::newRow("8 and -1") << QByteArray("[Grossanzeige1024x768]\nItem=8\n[Grossanzeige21024x768]\nItem=-7\n") << 8
                              << -1 << "Telefon"
                              << ""
                              << "TEL";
}

void TestDisplayOptions::itemOutOfRange()
{
    QFETCH(QByteArray, ini);
    QFETCH(int, radio1);
    QFETCH(int, radio2);
    QFETCH(QString, title1);
    QFETCH(QString, title2);
    QFETCH(QString, field1);
    Environment env;
    makeTable(env.work.path(), kAddresses);
    writeIni(ini);
    Run run(env);
    QCOMPARE(run.options->RadioGroup1->itemIndex(), radio1);
    QCOMPARE(run.options->RadioGroup2->itemIndex(), radio2);
    QCOMPARE(run.one->windowTitle(), title1);
    QCOMPARE(run.two->windowTitle(), title2);
    QCOMPARE(run.one->DBText1->dataField(), field1);
    // The restore points are what the windows read themselves.
    for (LargeDisplay* d : {static_cast<LargeDisplay*>(run.one.get()), static_cast<LargeDisplay*>(run.two.get())}) {
        if (d->restoreTitle().isEmpty()) QCOMPARE(d->restoreField(), QStringLiteral("TEL"));
    }
    // An apply leaves a window without selection as it is.
    run.one->Ort3Click();
    run.two->Ort3Click();
    QTest::mouseClick(run.options->RadioGroup1->button(radio1 == 0 ? 1 : 0), Qt::LeftButton);
    if (radio2 < 0) QCOMPARE(run.two->windowTitle(), QStringLiteral("Ort"));
    // "&OK" writes -1 for a group without selection.
    run.options->Button1Click();
    QCOMPARE(env.ini().readInteger("Grossanzeige21024x768", "Item", 0), radio2);
}

void TestDisplayOptions::sectionsPerResolution()
{
    Environment env(QSize(800, 600));
    makeTable(env.work.path(), kAddresses);
    writeIni("[Grossanzeige800x600]\nItem=5\n[Grossanzeige1024x768]\nItem=6\n");
    Run run(env);
    QCOMPARE(run.options->RadioGroup1->itemIndex(), 5);
    run.options->Button1Click();
    QCOMPARE(keysOf(iniText(), "Grossanzeige800x600"),
             QStringList{"Item"} + kStoredKeys.mid(0, 1) + kStoredKeys.mid(2));
    QCOMPARE(keysOf(iniText(), "Grossanzeige1024x768"), QStringList{"Item"});
    QCOMPARE(keysOf(iniText(), "Grossanzeige2800x600"), kStoredKeys);
}

void TestDisplayOptions::writeErrorKeepsTheDialogOpen()
{
    Environment env;
    makeTable(env.work.path(), kAddresses);
    Run run(env);
    widgets::toFront(run.options.get());
    QTest::mouseClick(run.options->RadioGroup1->button(0), Qt::LeftButton);
    {
        // Room for "Anzeigen" and "Item", not for all of the keys: the
        // keys are stored in one write, so none of them is.
        FileSizeLimit limit(std::strlen("[Grossanzeige1024x768]\r\nAnzeigen=1\r\nItem=0\r\n") + 6);
        QTest::mouseClick(run.options->Button1, Qt::LeftButton);
    }
    const auto errors = env.dialogs.calls(widgets::ScriptedDialogs::Kind::Error);
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors[0].text,
             QStringLiteral("nach %1 kann nicht geschrieben werden: %2")
                 .arg(QString::fromStdString(app::settingsPath()), QStringLiteral("Die Datei würde zu groß")));
    QVERIFY(run.options->isVisible());
    QCOMPARE(iniText(), QByteArray());
    // The next try writes everything.
    QTest::mouseClick(run.options->Button1, Qt::LeftButton);
    QVERIFY(!run.options->isVisible());
    QCOMPARE(keysOf(iniText(), "Grossanzeige1024x768"), kStoredKeys);
}

QTEST_MAIN(TestDisplayOptions)
#include "test_display_options.moc"
