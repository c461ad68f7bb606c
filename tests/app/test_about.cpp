// The about box: its four tabs, the memo texts as shipped, the user's address
// read once at creation, and how "&Über" shows it.
#include "app_support.h"

#include "app/About.h"

#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>

using namespace kt_test;

namespace {

// The memos' texts as the users have always read them, lines joined by LF.
const char kTips[] = "Tips und Hinweise\n"
                     "_________________________________\n"
                     "\n"
                     "1. Es sollte immer mindestens ein Datensatz im Programm \n"
                     "    enthalten sein, da es sonst Probleme mit den \n"
                     "    Indexdateien geben kann.\n"
                     "\n"
                     "2. Wenn ein oder mehrere Datens\xC3\xA4tze gel\xC3\xB6scht worden sind, \n"
                     "    sollte der Men\xC3\xBCpunkt \"Aufr\xC3\xA4umen\" gew\xC3\xA4hlt werden, damit \n"
                     "    der Datensatz von alten Daten restlos bereinigt wird.\n"
                     "\n"
                     "3. Sobald man in einem Eingabefeld etwas ver\xC3\xA4ndert, geht \n"
                     "die \n"
                     "    Datenbank automatisch in den Editiermodus. Dieser wird \n"
                     "    mit dem d\xC3\xBC"
                     "cken der ENTER-Taste wieder beendet.\n"
                     "\n"
                     "4. Befindet sich der Cursor im Such-Eingabefeld kann mit den \n"
                     "    Cursortasten hoch und runter in der Datenbank gescrollt\n"
                     "    werden.\n"
                     "\n"
                     "5. Mit der Rechten Maustaste k\xC3\xB6nnen Sie auf der Gross-\n"
                     "    anzeige ein Men\xC3\xBC aufrufen, in dem Sie kurzzeitig die \n"
                     "    Anzeige auf eine andere Spalte umschalten k\xC3\xB6nnen. \n"
                     "    Nach erneutem Programmstart oder durch anklicken \n"
                     "    des Men\xC3\xBCpunktes \"originale Einstellung\" ist wieder der \n"
                     "    alte Zustand hergestellt.";

// Like kTips, this is compared byte for byte with the memo's text as UTF-8. A literal is split
// after an escape whose next letter is a hex digit, because a hex escape would otherwise swallow
// that letter.
const char kNews[] = "1. Fehler bei 2x ENTER dr\xC3\xBC"
                     "cken im Einf\xC3\xBCge- und \n"
                     "Editiermodus beseitigt.\n"
                     "\n"
                     "2. Sperrung der Suchzeile bei Eingabe um Fehler zu \n"
                     "vermeiden.\n"
                     "\n"
                     "3. AboutBox eingebaut.\n"
                     "\n"
                     "4. Beim editieren oder einf\xC3\xBCgen springt Cursor sofort zum \n"
                     "Fenster \"Anrede\".\n"
                     "\n"
                     "5. Bearbeiten des Datensatzes \xC3\xBC"
                     "ber Einfg, Entf und Esc \n"
                     "m\xC3\xB6glich.\n"
                     "\n"
                     "6. Entfernen des schon l\xC3\xA4ngst nicht mehr benutzten \n"
                     "r-Eintrages\n"
                     "\n"
                     "7. Exportfunktion eingebunden f\xC3\xBCr Textfiles mit Tab und \n"
                     "Semikolon.\n"
                     "\n"
                     "8. Kopieren des Datensatzes in Zwischenablage eingebaut.\n"
                     "\n"
                     "9. Export in DBase, Paradox und ASCII mit ganzen Feldern \n"
                     "eingebaut.\n"
                     "\n"
                     "10. Listendruck eingebaut. Speicherung der Einstellungen in \n"
                     "der INI\n"
                     "\n"
                     "11. Gro\xC3\x9F"
                     "anzeige eingebaut. Speicherung aller Parameter in \n"
                     "der INI\n"
                     "\n"
                     "12. Behebung des Fehlers beim Listendruck (bei wenigen \n"
                     "Datens\xC3\xA4tzen)\n"
                     "\n"
                     "13. Speicherung der FontStyles in der INI\n"
                     "\n"
                     "14. Richtiges Abbrechen in Optionen Gro\xC3\x9F"
                     "anzeige.\n"
                     "\n"
                     "15. Briefumschlagdruck kann nun f\xC3\xBCr mehrere Briefformate\n"
                     "eingestellt werden. Die Paramter werden f\xC3\xBCr jedes Format\n"
                     "getrennt gespeichert.\n"
                     "\n"
                     "16. Alle Einstellungen zur Darstellung werden f\xC3\xBCr jede\n"
                     "Bildschirmaufl\xC3\xB6sung einzeln gespeichert.\n"
                     "\n"
                     "17. Feld f\xC3\xBCr Geburtstag zugef\xC3\xBCgt.";

// Gives the title of the tab the page control shows now, so tests name a tab by what the user
// reads rather than by its index.
QString tabTitle(const TForm5& box) { return box.PageControl1->tabText(box.PageControl1->currentIndex()); }

} // namespace

// Each slot creates its own Environment first and its own TForm5 on the stack, so no box outlives
// the test that built it.
class TestAbout : public QObject {
    Q_OBJECT
private slots:
    void memoTextsAsShipped();
    void tabsAndTitle();
    void userAddressReadOnceAtCreation_data();
    void userAddressReadOnceAtCreation();
    void opensOnVersionEachTime();
    void menuBringsOpenBoxToFrontKeepingItsTab();
};

// Each block count is one more than the LFs in its text: 25 in kTips and 45 in kNews, with none
// after the last line. Both memos must also refuse typing.
void TestAbout::memoTextsAsShipped()
{
    Environment env;
    TForm5 box;
    // The memo's plain text is encoded to UTF-8 so it can be compared with the byte literals as
    // they stand.
    QCOMPARE(box.Memo1->toPlainText().toUtf8(), QByteArray(kTips));
    QCOMPARE(box.Memo2->toPlainText().toUtf8(), QByteArray(kNews));
    QCOMPARE(box.Memo1->document()->blockCount(), 26);
    QCOMPARE(box.Memo2->document()->blockCount(), 46);
    QVERIFY(box.Memo1->isReadOnly());
    QVERIFY(box.Memo2->isReadOnly());
}

// The box must stay on top and offer no minimize or maximize button. It opens at 366 by 305
// pixels, with the four tabs in this order.
void TestAbout::tabsAndTitle()
{
    Environment env;
    TForm5 box;
    QCOMPARE(box.windowTitle(), QStringLiteral("Über Kontaktei - Tips und Hinweise"));
    const QStringList expected{QStringLiteral("Version"), QStringLiteral("Tips"), QStringLiteral("Neues"),
                               QStringLiteral("Benutzer")};
    QStringList titles;
    for (int i = 0; i < box.PageControl1->count(); ++i) titles << box.PageControl1->tabText(i);
    QCOMPARE(titles, expected);
    QCOMPARE(box.findChild<QLabel*>(QStringLiteral("Label3"))->text(), QStringLiteral("Version 3.1"));
    QCOMPARE(box.findChild<QPushButton*>(QStringLiteral("Button1"))->text(), QStringLiteral("Schließen"));
    QVERIFY(box.windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(!(box.windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(box.windowFlags() & Qt::WindowMaximizeButtonHint));
    QCOMPARE(box.size(), QSize(366, 305));
}

// The stored row uses letters outside ASCII, so the Cp1252 bytes written to the INI must come back
// as the same Unicode text. With nothing stored, all three labels are empty.
void TestAbout::userAddressReadOnceAtCreation_data()
{
    QTest::addColumn<bool>("stored");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("first start") << false << QStringList{QString(), QString(), QString()};
    QTest::newRow("sender 1 stored") << true
                                     << QStringList{QStringLiteral("Jürgen Weiß"), QStringLiteral("Große Straße 5"),
                                                    QStringLiteral("12345 Köln")};
}

void TestAbout::userAddressReadOnceAtCreation()
{
    QFETCH(bool, stored);
    QFETCH(QStringList, shown);
    Environment env;
    auto ini = env.ini();
    if (stored) {
        // The INI holds Cp1252 bytes, so each value is converted before it is written, and the box
        // has to decode it when reading.
        ini.writeString("Benutzer1", "Name", widgets::toCp1252(shown[0]));
        ini.writeString("Benutzer1", "Strasse", widgets::toCp1252(shown[1]));
        ini.writeString("Benutzer1", "Ort", widgets::toCp1252(shown[2]));
    }
    TForm5 box;
    QCOMPARE((QStringList{box.Label7->text(), box.Label8->text(), box.Label9->text()}), shown);
    // A change during the run shows at the next start only.
    ini.writeString("Benutzer1", "Name", "Neu");
    // Showing the box does not read the INI again: Label7 keeps the name read when the box was
    // built, not "Neu".
    box.show();
    QCOMPARE(box.Label7->text(), shown[0]);
}

// Whichever tab was left open, the box comes back on its first tab, "Version". This holds after
// Button1 hides it and after the window's own close.
void TestAbout::opensOnVersionEachTime()
{
    Environment env;
    TForm5 box;
    box.show();
    QCOMPARE(tabTitle(box), QStringLiteral("Version"));
    box.PageControl1->setCurrentIndex(2);
    QCOMPARE(tabTitle(box), QStringLiteral("Neues"));
    QTest::mouseClick(box.Button1, Qt::LeftButton);
    QVERIFY(!box.isVisible());
    box.show();
    QCOMPARE(tabTitle(box), QStringLiteral("Version"));
    // The close box hides it as well; it lives on.
    box.PageControl1->setCurrentIndex(1);
    // close() succeeds but only hides the box, and the same object is shown again afterwards.
    QVERIFY(box.close());
    QVERIFY(!box.isVisible());
    box.show();
    QCOMPARE(tabTitle(box), QStringLiteral("Version"));
}

// The main window's "&Über" action is a plain item at the end of the menu bar, and it shows the
// box. Triggering it again while the box is open must keep the chosen tab and make the box the
// active window.
void TestAbout::menuBringsOpenBoxToFrontKeepingItsTab()
{
    Environment env;
    makeTable(env.work.path(), {{{"NAME", "Adam"}}});
    auto w = env.start();
    TForm5 box(w.get());
    // Building the box must make the global Form5 point to it.
    QCOMPARE(Form5, &box);
    QAction* about = action(*w, "ber1");
    QVERIFY(about);
    QCOMPARE(about->text(), QStringLiteral("&Über"));
    QVERIFY(!about->menu());
    QCOMPARE(w->menuBar()->actions().last(), about);

    QVERIFY(!box.isVisible());
    about->trigger();
    QVERIFY(box.isVisible());
    QCOMPARE(tabTitle(box), QStringLiteral("Version"));
    box.PageControl1->setCurrentIndex(1);
    // Activating the main window first means the box only becomes active if the second trigger
    // brings it forward.
    w->activateWindow();
    about->trigger();
    QVERIFY(box.isVisible());
    QCOMPARE(tabTitle(box), QStringLiteral("Tips"));
    // Activation happens asynchronously, so the check polls until the box is the active window.
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(&box));
}

QTEST_MAIN(TestAbout)
#include "test_about.moc"
