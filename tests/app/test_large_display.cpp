// The large display windows: first start, the stored settings per screen
// resolution, following the current record, the pop-up menu and its restore
// point, closing (also at program end and while hidden), write errors and the
// double click that copies the shown text.
#include "display_support.h"

#include "widgets/dblabel.h"
#include "widgets/radiogroup.h"

#include <QCheckBox>
#include <QClipboard>
#include <QMenu>
#include <QRadioButton>

#include <cstring>

using namespace kt_test;

namespace {

// Becker sorts first by NAME, so the start shows his values. Schmidt has no HANDY, and the "&"
// tests plain display.
const std::vector<Record> kAddresses = {
    {{"NAME", "Becker"}, {"VORNAME", "Anna"}, {"TEL", "030 1234567"}, {"HANDY", "0171 2223334"}},
    {{"NAME", "Schmidt & Co"}, {"VORNAME", "Karl"}, {"TEL", "089 7654321"}, {"ORT", "München"}},
};

// Missing keys read as -1, so a section without one shows -1 in that place.
QRect stored(const Environment& env, const char* section)
{
    const auto ini = env.ini();
    return QRect(ini.readInteger(section, "Left", -1), ini.readInteger(section, "Top", -1),
                 ini.readInteger(section, "Width", -1), ini.readInteger(section, "Height", -1));
}

QString shown(const LargeDisplay& d) { return d.DBText1->text(); }

} // namespace

// Unlike the import tests, every slot builds its own Environment and table, so no state carries
// over between slots.
class TestLargeDisplay : public QObject {
    Q_OBJECT
private slots:
    void firstStart();
    void storedSettings_data();
    void storedSettings();
    void followsTheCurrentRecord();
    void emptyTable();
    void sectionsPerResolution();
    void popupMenu();
    void popupSwitchIsNotStored();
    void originalSettingAfterTheDialog();
    void currentDisplayMessage();
    void popupWhileEditingKeepsTheFocus();
    void closeBoxStoresBoundsOnly();
    void programEndStoresHiddenWindowsToo();
    void writeErrorKeepsTheWindow();
    void doubleClickCopiesTheText();
};

void TestLargeDisplay::firstStart()
{
    Environment env;
    makeTable(env.work.path(), kAddresses);
    Run run(env);
    // With no ini file both windows get the default size 250x60 at x 365. The second sits 67
    // pixels below the first (y 3 and 70).
    const std::pair<LargeDisplay*, QRect> windows[] = {{run.one.get(), QRect(365, 3, 250, 60)},
                                                       {run.two.get(), QRect(365, 70, 250, 60)}};
    for (const auto& [d, bounds] : windows) {
        QVERIFY(d->isVisible());
        QCOMPARE(d->frameGeometry(), bounds);
        QCOMPARE(d->windowTitle(), QStringLiteral("Telefon"));
        QCOMPARE(d->DBText1->dataField(), QStringLiteral("TEL"));
        QCOMPARE(shown(*d), QStringLiteral("030 1234567"));
        QVERIFY(d->windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(d->windowType(), Qt::Tool);
        // Tool windows kept on top with neither minimize nor maximize button.
        QVERIFY(!(d->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        // Black 18-point "MS Sans Serif" without style, 24 pixels at 96 dpi.
        const QFont f = d->DBText1->font();
        QCOMPARE(f.family(), QStringLiteral("MS Sans Serif"));
        QCOMPARE(f.pointSizeF(), 18.0);
        QVERIFY(!f.bold() && !f.italic() && !f.underline() && !f.strikeOut());
        QCOMPARE(d->DBText1->palette().color(QPalette::WindowText), QColor(Qt::black));
        QCOMPARE(d->restoreField(), QStringLiteral("TEL"));
        QCOMPARE(d->restoreTitle(), QStringLiteral("Telefon"));
        QCOMPARE(d->DBText1->alignment(), Qt::AlignHCenter | Qt::AlignTop);
        // The label covers the whole client area of the window.
        QCOMPARE(d->DBText1->geometry(), d->rect());
    }
    // The label is all the window holds, at 96 dpi 24 pixels high.
    if (run.one->logicalDpiY() == 96) QCOMPARE(QFontInfo(run.one->DBText1->font()).pixelSize(), 24);
}

void TestLargeDisplay::storedSettings_data()
{
    // The row's text is appended to a section that already holds the bounds Left=10, Top=500,
    // Width=400, Height=90.
    QTest::addColumn<QByteArray>("section"); // the keys of Grossanzeige1024x768
    QTest::addColumn<bool>("visible");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QFont>("font");
    QTest::addColumn<QColor>("colour");

    QFont plain(QStringLiteral("MS Sans Serif"));
    plain.setPointSizeF(18);
    // Item 2 selects NAME with the title "Name", and Item 14 selects GEBDAT with "Geburtstag", as
    // the expected values show.
    QTest::newRow("Item 2") << QByteArray("Item=2\n") << true << "NAME"
                            << "Name" << plain << QColor(Qt::black);
    QTest::newRow("Item 14") << QByteArray("Item=14\n") << true << "GEBDAT"
                             << "Geburtstag" << plain << QColor(Qt::black);
    // Outside 0 to 14 nothing changes: "TEL" under an empty title.
    QTest::newRow("Item 15") << QByteArray("Item=15\n") << true << "TEL"
                             << "" << plain << QColor(Qt::black);
    QTest::newRow("Item -1") << QByteArray("Item=-1\n") << true << "TEL"
                             << "" << plain << QColor(Qt::black);
    QTest::newRow("Item no number") << QByteArray("Item=x\n") << true << "TEL"
                                    << "Telefon" << plain << QColor(Qt::black);
    // Anzeigen=0 hides the window. Any other number, such as 2, shows it.
    QTest::newRow("hidden") << QByteArray("Anzeigen=0\n") << false << "TEL"
                            << "Telefon" << plain << QColor(Qt::black);
    QTest::newRow("any number shows") << QByteArray("Anzeigen=2\n") << true << "TEL"
                                      << "Telefon" << plain << QColor(Qt::black);

    QFont styled(QStringLiteral("DejaVu Serif"));
    styled.setPointSizeF(24);
    styled.setBold(true);
    styled.setItalic(true);
    styled.setStrikeOut(true);
    styled.setUnderline(true);
    // A height of -32 is expected to give 24 points, since 32 pixels at 96 dpi are 24 points.
    // Colour 16711680 is 0xFF0000 and comes out blue, so the low byte holds red, as 255 giving red
    // below also shows.
    QTest::newRow("font") << QByteArray("Schriftgroesse=-32\nSchriftfarbe=16711680\nSchriftname=DejaVu Serif\n"
                                        "Fontstyle_Bold=1\nFontstyle_Italic=1\nFontstyle_StrikeOut=1\n"
                                        "Fontstyle_Underline=1\n")
                          << true << "TEL"
                          << "Telefon" << styled << QColor(0, 0, 255);
    QFont small(QStringLiteral("MS Sans Serif"));
    small.setPointSizeF(0.75);
    // A height of 0 gives 0.75 points, which is one pixel at 96 dpi.
    QTest::newRow("height 0") << QByteArray("Schriftgroesse=0\nSchriftfarbe=255\n") << true << "TEL"
                              << "Telefon" << small << QColor(255, 0, 0);
}

void TestLargeDisplay::storedSettings()
{
    QFETCH(QByteArray, section);
    QFETCH(bool, visible);
    QFETCH(QString, field);
    QFETCH(QString, title);
    QFETCH(QFont, font);
    QFETCH(QColor, colour);
    Environment env;
    makeTable(env.work.path(), kAddresses);
    // The test uses the section for 1024x768, so this is the screen size the run starts with.
    writeIni("[Grossanzeige1024x768]\nLeft=10\nTop=500\nWidth=400\nHeight=90\n" + section);
    auto w = env.start();
    // The window is created on its own after the main window has started, so creation alone must
    // apply the section.
    TForm8 d;
    QCOMPARE(d.isVisible(), visible);
    QCOMPARE(d.frameGeometry(), QRect(10, 500, 400, 90));
    QCOMPARE(d.DBText1->dataField(), field);
    QCOMPARE(d.windowTitle(), title);
    // The restore point is what creation left.
    QCOMPARE(d.restoreField(), field);
    QCOMPARE(d.restoreTitle(), title);
    const QFont f = d.DBText1->font();
    QCOMPARE(f.family(), font.family());
    QCOMPARE(f.pointSizeF(), font.pointSizeF());
    QCOMPARE(f.bold(), font.bold());
    QCOMPARE(f.italic(), font.italic());
    QCOMPARE(f.strikeOut(), font.strikeOut());
    QCOMPARE(f.underline(), font.underline());
    QCOMPARE(d.DBText1->palette().color(QPalette::WindowText), colour);
}

void TestLargeDisplay::followsTheCurrentRecord()
{
    Environment env;
    makeTable(env.work.path(), kAddresses);
    Run run(env);
    // Window two switches to HANDY, while window one stays on TEL.
    run.two->Handy3Click();
    // Typing "sch" in the search box moves to Schmidt. His TEL appears in window one and his empty
    // HANDY leaves window two blank.
    QTest::keyClicks(run.w->Edit1, QStringLiteral("sch"));
    QCOMPARE(shown(*run.one), QStringLiteral("089 7654321"));
    QCOMPARE(shown(*run.two), QString());
    // Three backspaces empty the search, and "b" goes back to Becker, whose mobile number shows
    // again.
    QTest::keyClick(run.w->Edit1, Qt::Key_Backspace);
    QTest::keyClick(run.w->Edit1, Qt::Key_Backspace);
    QTest::keyClick(run.w->Edit1, Qt::Key_Backspace);
    QTest::keyClicks(run.w->Edit1, QStringLiteral("b"));
    QCOMPARE(shown(*run.two), QStringLiteral("0171 2223334"));
    // A stored change of the shown field.
    widgets::DBEdit* tel = run.w->fieldEdits[8];
    tel->setFocus();
    tel->selectAll();
    QTest::keyClicks(tel, QStringLiteral("030 999"));
    // Return stores the edit, and the display shows the stored value straight away.
    QTest::keyClick(tel, Qt::Key_Return);
    QCOMPARE(current(*run.w, "TEL"), QStringLiteral("030 999"));
    QCOMPARE(shown(*run.one), QStringLiteral("030 999"));
    // An ampersand shows as itself.
    run.one->Name3Click();
    run.w->Edit1->clear();
    QTest::keyClicks(run.w->Edit1, QStringLiteral("s"));
    // The "&" is shown as written, not taken as a mnemonic marker.
    QCOMPARE(shown(*run.one), QStringLiteral("Schmidt & Co"));
}

void TestLargeDisplay::emptyTable()
{
    Environment env;
    makeTable(env.work.path(), {});
    Run run(env);
    // An empty table leaves the text empty but the title unchanged.
    QCOMPARE(shown(*run.one), QString());
    QCOMPARE(run.one->windowTitle(), QStringLiteral("Telefon"));
}

void TestLargeDisplay::sectionsPerResolution()
{
    Environment env;
    makeTable(env.work.path(), kAddresses);
    // Window two reads the section named "Grossanzeige2" plus the screen size. Window one has no
    // section of its own and keeps its defaults. The bare "Grossanzeige2" section is not used, so
    // its Left=1 has no effect.
    writeIni("[Grossanzeige21024x768]\nLeft=100\nTop=200\nWidth=300\nHeight=80\nItem=2\n"
             "[Grossanzeige21280x1024]\nLeft=700\nTop=600\nWidth=320\nHeight=90\nItem=3\n"
             "[Grossanzeige2]\nLeft=1\nItem=4\n");
    {
        Run run(env);
        QCOMPARE(run.two->frameGeometry(), QRect(100, 200, 300, 80));
        QCOMPARE(run.two->windowTitle(), QStringLiteral("Name"));
        QCOMPARE(run.one->frameGeometry(), QRect(365, 3, 250, 60));
        run.close();
    }
    // The screen size is changed between runs, so the second run reads the 1280x1024 section
    // (Item=3, "Vorname").
    app::setScreenSize(QSize(1280, 1024));
    {
        Run run(env);
        QCOMPARE(run.two->frameGeometry(), QRect(700, 600, 320, 90));
        QCOMPARE(run.two->windowTitle(), QStringLiteral("Vorname"));
        // Window two is closed while the screen is still 1280x1024, so its new position goes to
        // that section, with the size unchanged at 320x90.
        run.two->move(650, 500);
        run.two->close();
        // The screen changed during the run: closing writes the new one's.
        app::setScreenSize(QSize(800, 600));
        run.one->move(20, 30);
        run.close();
    }
    QCOMPARE(stored(env, "Grossanzeige21024x768"), QRect(100, 200, 300, 80));
    QCOMPARE(stored(env, "Grossanzeige21280x1024"), QRect(650, 500, 320, 90));
    QCOMPARE(stored(env, "Grossanzeige800x600"), QRect(20, 30, 250, 60));
    // The bare section is never rewritten: only its Left=1 is there, and the other keys read as
    // -1.
    QCOMPARE(stored(env, "Grossanzeige2"), QRect(1, -1, -1, -1));
}

void TestLargeDisplay::popupMenu()
{
    Environment env;
    makeTable(env.work.path(), kAddresses);
    Run run(env);
    // Both windows must offer the same menu in the same order.
    for (LargeDisplay* d : {static_cast<LargeDisplay*>(run.one.get()), static_cast<LargeDisplay*>(run.two.get())}) {
        QStringList captions;
        for (QAction* a : d->PopupMenu1->actions()) captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
        QCOMPARE(captions, (QStringList{"Momentane Anzeige",
                                        "-",
                                        "Anrede",
                                        "Zusatz",
                                        "Name",
                                        "Vorname",
                                        QString::fromUtf8("Straße"),
                                        "Hausnummer",
                                        "PLZ",
                                        "Ort",
                                        "Telefon",
                                        "Handy",
                                        "Telefon Dienst",
                                        "FAX",
                                        "E-Mail",
                                        "Land",
                                        "Geburtstag",
                                        "-",
                                        "originale Einstellung",
                                        "-",
                                        "Anrufen"}));
        for (QAction* a : d->PopupMenu1->actions()) {
            QVERIFY(!a->isCheckable());
            QVERIFY(a->shortcut().isEmpty());
        }
        // The label asks for a custom context menu instead of a built-in one.
        QCOMPARE(d->DBText1->contextMenuPolicy(), Qt::CustomContextMenu);
        QVERIFY(d->findChild<QAction*>("Strae2"));
        QVERIFY(d->findChild<QAction*>("originaleEinstellung1"));
    }
    // Every field command by its item.
    const std::pair<const char*, const char*> rows[] = {
        {"Anrede3", "ANRED"},
        {"Zusatz4", "ZUSATZ"},
        {"Name3", "NAME"},
        {"Vorname3", "VORNAME"},
        {"Strae2", "STRASSE"},
        {"Hausnummer1", "NR"},
        {"PLZ2", "PLZ"},
        {"Ort3", "ORT"},
        {"Telefon3", "TEL"},
        {"Handy3", "HANDY"},
        {"FAX3", "FAX"},
        {"EMail3", "E_MAIL"},
        {"TelefonDienst1", "TELDIENST"},
        {"Land3", "LAND"},
        {"Geburtstag1", "GEBDAT"},
    };
    for (const auto& [item, field] : rows) {
        // Each field item is looked up by object name on window two and triggered. The window must
        // then show that field under the item's text as title and give focus back to the search
        // box.
        QAction* a = run.two->findChild<QAction*>(item);
        QVERIFY2(a, item);
        a->trigger();
        QCOMPARE(run.two->DBText1->dataField(), QString::fromLatin1(field));
        QCOMPARE(run.two->windowTitle(), a->text());
        QTRY_COMPARE(QApplication::focusWidget(), run.w->Edit1);
    }
    // Switching window two leaves window one on TEL.
    QCOMPARE(run.one->DBText1->dataField(), QStringLiteral("TEL"));
    // The restore point never moves.
    QCOMPARE(run.two->restoreField(), QStringLiteral("TEL"));
    run.two->originaleEinstellung1->trigger();
    QCOMPARE(run.two->DBText1->dataField(), QStringLiteral("TEL"));
    QCOMPARE(run.two->windowTitle(), QStringLiteral("Telefon"));
}

void TestLargeDisplay::popupSwitchIsNotStored()
{
    Environment env;
    makeTable(env.work.path(), kAddresses);
    {
        Run run(env);
        // The switch takes effect at once, but closing writes only the four bounds keys, so the
        // next run starts on TEL again.
        run.one->Vorname3Click();
        QCOMPARE(shown(*run.one), QStringLiteral("Anna"));
        run.close();
    }
    QCOMPARE(keysOf(iniText(), "Grossanzeige1024x768"), (QStringList{"Left", "Top", "Width", "Height"}));
    Run again(env);
    QCOMPARE(again.one->DBText1->dataField(), QStringLiteral("TEL"));
    QCOMPARE(again.one->windowTitle(), QStringLiteral("Telefon"));
}

void TestLargeDisplay::originalSettingAfterTheDialog()
{
    Environment env;
    makeTable(env.work.path(), kAddresses);
    // Item=9 is the field the restore point takes at creation, HANDY, as the checks after the
    // restore show.
    writeIni("[Grossanzeige1024x768]\nItem=9\n");
    Run run(env);
    // The options dialog changes window one to Name, but the restore item still returns to the
    // field set at creation.
    QTest::mouseClick(run.options->RadioGroup1->button(2), Qt::LeftButton);
    QCOMPARE(run.one->windowTitle(), QStringLiteral("Name"));
    run.one->originaleEinstellung1Click();
    QCOMPARE(run.one->DBText1->dataField(), QStringLiteral("HANDY"));
    QCOMPARE(run.one->windowTitle(), QStringLiteral("Handy"));
    QCOMPARE(shown(*run.one), QStringLiteral("0171 2223334"));
}

void TestLargeDisplay::currentDisplayMessage()
{
    Environment env;
    makeTable(env.work.path(), kAddresses);
    Run run(env);
    run.one->Ort3Click();
    // The item named Anrede2 only shows the information text and changes neither field nor title.
    // Focus still goes back to the search box.
    run.one->Anrede2->trigger();
    const auto calls = env.dialogs.calls(widgets::ScriptedDialogs::Kind::Information);
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls[0].text, QString::fromUtf8("Die Anzeige bleibt nur so lange verändert, wie das Programm "
                                              "läuft. Nach dem Neustart wird wieder die ursprüngliche "
                                              "Eistellung verwendet."));
    QCOMPARE(run.one->DBText1->dataField(), QStringLiteral("ORT"));
    QCOMPARE(run.one->windowTitle(), QStringLiteral("Ort"));
    QTRY_COMPARE(QApplication::focusWidget(), run.w->Edit1);
}

void TestLargeDisplay::popupWhileEditingKeepsTheFocus()
{
    Environment env;
    makeTable(env.work.path(), kAddresses);
    Run run(env);
    widgets::DBEdit* vorname = run.w->fieldEdits[3];
    QVERIFY(run.w->isActiveWindow());
    vorname->setFocus();
    QCOMPARE(QApplication::focusWidget(), vorname);
    // Typing into the first-name edit starts editing, which disables the search box.
    QTest::keyClicks(vorname, QStringLiteral("x"));
    QTRY_VERIFY(!run.w->Edit1->isEnabled());
    QCOMPARE(QApplication::focusWidget(), vorname);
    // While editing, switching the display and restoring it leave the focus in the edit being
    // typed in and show no error.
    run.one->Handy3Click();
    QCOMPARE(run.one->DBText1->dataField(), QStringLiteral("HANDY"));
    tick(*run.w);
    QCOMPARE(QApplication::focusWidget(), vorname);
    run.one->originaleEinstellung1Click();
    QCOMPARE(QApplication::focusWidget(), vorname);
    QCOMPARE(env.dialogs.calls(widgets::ScriptedDialogs::Kind::Error).size(), 0);
}

void TestLargeDisplay::closeBoxStoresBoundsOnly()
{
    Environment env;
    makeTable(env.work.path(), kAddresses);
    QRect frame; // the outer bounds, frame included
    {
        Run run(env);
        // The geometry is set for the client area, but the stored values are the outer frame,
        // taken from frameGeometry.
        run.two->setGeometry(400, 300, 280, 70);
        frame = run.two->frameGeometry();
        QVERIFY(run.two->close());
        QVERIFY(!run.two->isVisible());
        QCOMPARE(stored(env, "Grossanzeige21024x768"), frame);
        // Closing by the close box writes exactly the four bounds keys.
        QCOMPARE(keysOf(iniText(), "Grossanzeige21024x768"), (QStringList{"Left", "Top", "Width", "Height"}));
        // Only the options dialog shows it again: its tick went with the
        // window, and ticking it again applies.
        QTest::mouseClick(run.options->RadioGroup2->button(0), Qt::LeftButton);
        QVERIFY(!run.two->isVisible());
        QTest::mouseClick(run.options->CheckBox2, Qt::LeftButton, {}, QPoint(30, run.options->CheckBox2->height() / 2));
        QVERIFY(run.two->isVisible());
        run.two->close();
        run.close();
    }
    // Shown again at the next start while "Anzeigen" is 1, where it was.
    Run again(env);
    QVERIFY(again.two->isVisible());
    QCOMPARE(again.two->frameGeometry(), frame);
}

void TestLargeDisplay::programEndStoresHiddenWindowsToo()
{
    Environment env;
    makeTable(env.work.path(), kAddresses);
    // Window two starts hidden with only Left given. It is still written at program end, with Left
    // from the ini and the defaults for the rest (Top 70, 250x60).
    writeIni("[Grossanzeige21024x768]\nAnzeigen=0\nLeft=50\n");
    Run run(env);
    QVERIFY(!run.two->isVisible());
    run.one->move(30, 40);
    run.close();
    QVERIFY(!run.w->isVisible());
    QCOMPARE(stored(env, "Grossanzeige1024x768"), QRect(30, 40, 250, 60));
    QCOMPARE(stored(env, "Grossanzeige21024x768"), QRect(50, 70, 250, 60));
    // Window 1 after the main window's keys, window 2 after window 1.
    const QByteArray ini = iniText();
    // The main window's section comes before window one's in the written ini.
    QVERIFY(ini.indexOf("[Tabelle1024x768]") < ini.indexOf("[Grossanzeige1024x768]"));
    QVERIFY(!run.one->isVisible());
}

void TestLargeDisplay::writeErrorKeepsTheWindow()
{
    Environment env;
    makeTable(env.work.path(), kAddresses);
    Run run(env);
    run.one->move(111, 222);
    run.one->resize(333, 44);
    const QRect frame = run.one->frameGeometry();
    // No settings file exists yet, so after the failed write below its absence shows that nothing
    // was written.
    QVERIFY(!QFile::exists(QString::fromStdString(app::settingsPath())));
    {
        // Room for the section and "Left" and "Top", not for all four: the
        // bounds are stored in one write, so none of them is.
        FileSizeLimit limit(std::strlen("[Grossanzeige1024x768]\r\nLeft=111\r\nTop=222\r\n") + 6);
        QVERIFY(!run.one->close());
    }
    QVERIFY(run.one->isVisible());
    const auto errors = env.dialogs.calls(widgets::ScriptedDialogs::Kind::Error);
    QCOMPARE(errors.size(), 1);
    // The error names the settings path and the reason, here the size limit being reached.
    QCOMPARE(errors[0].text,
             QStringLiteral("nach %1 kann nicht geschrieben werden: %2")
                 .arg(QString::fromStdString(app::settingsPath()), QStringLiteral("Die Datei würde zu groß")));
    QVERIFY(!QFile::exists(QString::fromStdString(app::settingsPath())));
    // Without the limit the next closing writes all four.
    QVERIFY(run.one->close());
    QCOMPARE(stored(env, "Grossanzeige1024x768"), frame);
}

void TestLargeDisplay::doubleClickCopiesTheText()
{
    Environment env;
    makeTable(env.work.path(), kAddresses);
    Run run(env);
    QGuiApplication::clipboard()->clear();
    // Window two still shows TEL after the start, so a left double click copies Becker's number.
    QTest::mouseDClick(run.two->DBText1, Qt::LeftButton);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("030 1234567"));
    // The right button opens the pop-up menu instead.
    QGuiApplication::clipboard()->clear();
    // A right double click must leave the cleared clipboard empty.
    QTest::mouseDClick(run.two->DBText1, Qt::RightButton);
    QCOMPARE(QGuiApplication::clipboard()->text(), QString());
}

QTEST_MAIN(TestLargeDisplay)
#include "test_large_display.moc"
