// The sender addresses: the dialog's fields, keys and Enter path, what
// closing it stores and names, the main window's caption by its three rules,
// the active-sender menu, and the very first start without a settings file.
#include "app/Absend.h"
#include "app_support.h"

#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

using namespace kt_test;

namespace {

QStringList itemTexts(const TForm1& w)
{
    QStringList r;
    for (const QAction* a : w.senderItems) r << a->text();
    return r;
}

QString caption(const QString& name) { return QStringLiteral("Kontaktei von ") + name; }

const QByteArray kFourSenders = "[Benutzer1]\r\nName=Anna Alt\r\nStrasse=Amselweg 1\r\nOrt=11111 Aue\r\n"
                                "[Benutzer2]\r\nName=Bernd Berg\r\nStrasse=Birkenweg 2\r\nOrt=22222 Bach\r\n"
                                "[Benutzer3]\r\nName=\r\nStrasse=\r\nOrt=\r\n"
                                "[Benutzer4]\r\nName=D\xFCrr\r\nStrasse=Dornweg 4\r\nOrt=44444 Dorf\r\n";

} // namespace

class TestSender : public QObject {
    Q_OBJECT
private slots:
    void dialogControls();
    void enterMovesOnAndClosesInTheLastField();
    void closingStoresAllTwelveAndNamesTheMenu();
    void captionAtStart_data();
    void captionAtStart();
    void choosingUsesTheUnsavedName();
    void activeSenderStoredWhenTheMainWindowCloses();
    void firstStartAsksForTheAddress();
    void unwritableSettingsDoNotKeepTheDialogOpen();
};

void TestSender::dialogControls()
{
    Environment env;
    TForm4 d;
    QCOMPARE(Form4, &d);
    QCOMPARE(d.windowTitle(), QStringLiteral("Absenderadresse"));
    QCOMPARE(d.size(), QSize(338, 471));
    QCOMPARE(d.Button1->text(), QString::fromUtf8("Schließen"));
    QCOMPARE(d.Button1->geometry(), QRect(128, 440, 75, 25));
    QVERIFY(!(d.Button1->focusPolicy() & Qt::TabFocus));
    QCOMPARE(d.findChild<QLineEdit*>("Edit1")->geometry(), QRect(64, 56, 217, 21));
    QCOMPARE(d.findChild<QLineEdit*>("Edit6")->geometry(), QRect(64, 216, 217, 21));
    QCOMPARE(d.findChild<QLineEdit*>("Edit12")->geometry(), QRect(64, 408, 217, 21));
    QStringList labels;
    for (const QLabel* l : d.findChildren<QLabel*>()) labels << l->text();
    for (const char* text : {"Adresse 2:", "Adresse 3:", "Adresse 4:", "Name", "Straße Nr", "PLZ Ort"})
        QVERIFY2(labels.contains(QString::fromUtf8(text)), text);
    QCOMPARE(labels.count(QString::fromUtf8("Straße Nr")), 4);
    // Tab runs Edit1 .. Edit12.
    for (int i = 0; i + 1 < 12; ++i) {
        QWidget* next = d.edits[size_t(i)]->nextInFocusChain();
        while (!(next->focusPolicy() & Qt::TabFocus)) next = next->nextInFocusChain();
        QCOMPARE(next, d.edits[size_t(i + 1)]);
    }
    // Without a settings file: the first address shows what to type where.
    QStringList texts;
    for (const QLineEdit* e : d.edits) texts << e->text();
    QCOMPARE(texts, (QStringList{"Vorname Name", QString::fromUtf8("Straße Nr"), "PLZ Ort", "", "", "", "", "", "", "",
                                 "", ""}));
    // Stored texts, Windows-1252 in the file.
    writeIni(kFourSenders);
    TForm4 stored;
    QCOMPARE(stored.Edit4->text(), QStringLiteral("Bernd Berg"));
    QCOMPARE(stored.Edit7->text(), QString());
    QCOMPARE(stored.Edit10->text(), QString::fromUtf8("Dürr"));
    QCOMPARE(stored.nameOf(4), QString::fromUtf8("Dürr"));
}

void TestSender::enterMovesOnAndClosesInTheLastField()
{
    Environment env;
    TForm4 d;
    d.show();
    d.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&d));
    QCOMPARE(QApplication::focusWidget(), d.Edit1);
    for (int i = 0; i + 1 < 12; ++i) {
        QTest::keyClick(d.edits[size_t(i)], Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), d.edits[size_t(i + 1)]);
        QVERIFY(d.isVisible());
    }
    QVERIFY(d.Button1->isDefault());
    // Each field's own handler: Enter goes on, other keys pass.
    using Handler = bool (TForm4::*)(int);
    const Handler handlers[] = {&TForm4::Edit1KeyPress,  &TForm4::Edit2KeyPress, &TForm4::Edit3KeyPress,
                                &TForm4::Edit4KeyPress,  &TForm4::Edit5KeyPress, &TForm4::Edit6KeyPress,
                                &TForm4::Edit7KeyPress,  &TForm4::Edit8KeyPress, &TForm4::Edit9KeyPress,
                                &TForm4::Edit10KeyPress, &TForm4::Edit11KeyPress};
    for (int i = 0; i < 11; ++i) {
        QVERIFY(!(d.*handlers[i])(Qt::Key_A));
        QVERIFY((d.*handlers[i])(Qt::Key_Return));
        QCOMPARE(QApplication::focusWidget(), d.edits[size_t(i + 1)]);
    }
    // Leaving the last field takes the default away again.
    d.Edit11->setFocus();
    QVERIFY(!d.Button1->isDefault());
    d.Edit12->setFocus();
    QVERIFY(d.Button1->isDefault());
    d.Edit12->setText(QStringLiteral("44444 Dorf"));
    QTest::keyClick(d.Edit12, Qt::Key_Enter);
    QVERIFY(!d.isVisible());
    QCOMPARE(env.ini().readString("Benutzer4", "Ort", "?"), std::string("44444 Dorf"));
}

void TestSender::closingStoresAllTwelveAndNamesTheMenu()
{
    Environment env;
    makeTable(env.work.path(), {});
    writeIni("[Absender]\r\nAbsender=1\r\n");
    TForm4 d;
    auto w = env.start();
    QCOMPARE(w->activeSender(), 2);
    const char* const texts[12] = {"Anna Alt", "Amselweg 1", "11111 Aue", "Bernd Berg", "Birkenweg 2", "22222 Bach",
                                   "",         "",           "",          "Dürr",       "Dornweg 4",   "44444 Dorf"};
    d.show();
    for (size_t i = 0; i < 12; ++i) d.edits[i]->setText(QString::fromUtf8(texts[i]));
    QTest::mouseClick(d.Button1, Qt::LeftButton);
    QVERIFY(!d.isVisible());
    QCOMPARE(env.dialogs.calls(widgets::ScriptedDialogs::Kind::Error).size(), 0);
    QCOMPARE(iniText(), QByteArray("[Absender]\r\nAbsender=1\r\n") + kFourSenders);
    QCOMPARE(itemTexts(*w), (QStringList{"Anna Alt", "Bernd Berg", "", QString::fromUtf8("Dürr")}));
    QCOMPARE(w->windowTitle(), caption(QStringLiteral("Bernd Berg")));
    // Shown again: the fields as they were left.
    d.show();
    QCOMPARE(d.Edit5->text(), QStringLiteral("Birkenweg 2"));
    // The empty third sender can still be chosen.
    w->N31->trigger();
    QCOMPARE(w->activeSender(), 3);
    QCOMPARE(w->windowTitle(), caption(QString()));
    // The close box runs the same steps.
    d.Edit1->setText(QStringLiteral("Anna Neu"));
    QVERIFY(d.close());
    QCOMPARE(env.ini().readString("Benutzer1", "Name", "?"), std::string("Anna Neu"));
    QCOMPARE(w->N11->text(), QStringLiteral("Anna Neu"));
}

void TestSender::captionAtStart_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<int>("active");
    QTest::addColumn<QString>("title");
    QTest::newRow("stored name") << QByteArray("[Benutzer1]\r\nName=Anna\r\n") << 1 << caption("Anna");
    QTest::newRow("empty name ends in a blank") << QByteArray("[Benutzer1]\r\nName=\r\n") << 1 << caption("");
    QTest::newRow("missing key") << QByteArray("[Benutzer1]\r\nOrt=Aue\r\n") << 1 << caption("unbekannt");
    QTest::newRow("third sender") << QByteArray("[Absender]\r\nAbsender=2\r\n[Benutzer3]\r\nName=Carla\r\n") << 3
                                  << caption("Carla");
    QTest::newRow("index the program never writes")
        << QByteArray("[Absender]\r\nAbsender=7\r\n[Benutzer1]\r\nName=Anna\r\n") << 1 << caption("Anna");
}

void TestSender::captionAtStart()
{
    QFETCH(QByteArray, ini);
    Environment env;
    makeTable(env.work.path(), {});
    writeIni(ini);
    auto w = env.start();
    QTEST(w->activeSender(), "active");
    QTEST(w->windowTitle(), "title");
    // Exactly one item is checked.
    int checked = 0;
    for (const QAction* a : w->senderItems) checked += a->isChecked() ? 1 : 0;
    QCOMPARE(checked, 1);
}

void TestSender::choosingUsesTheUnsavedName()
{
    Environment env;
    makeTable(env.work.path(), {});
    writeIni(kFourSenders);
    TForm4 d;
    auto w = env.start();
    // The menu sits between "&Datei" and "&Sichtbare Felder", named after the senders.
    const QList<QAction*> bar = w->menuBar()->actions();
    QCOMPARE(bar.at(1)->text(), QStringLiteral("aktiver Absender"));
    QCOMPARE(itemTexts(*w), (QStringList{"Anna Alt", "Bernd Berg", "", QString::fromUtf8("Dürr")}));
    QCOMPARE(w->windowTitle(), caption(QStringLiteral("Anna Alt")));

    d.show();
    d.Edit7->setText(QStringLiteral("Carla Neu"));
    const QByteArray before = iniText();
    w->N31->trigger();
    QCOMPARE(w->windowTitle(), caption(QStringLiteral("Carla Neu")));
    QVERIFY(w->N31->isChecked());
    QVERIFY(!w->N11->isChecked());
    QCOMPARE(env.ini().readInteger("Fenster", "Absender", -1), 2);
    // Only that key is new: the senders and the stored choice stay.
    QCOMPARE(iniText(), before + "[Fenster]\r\nAbsender=2\r\n");
    QCOMPARE(w->N31->text(), QString());
}

void TestSender::activeSenderStoredWhenTheMainWindowCloses()
{
    Environment env;
    makeTable(env.work.path(), {});
    writeIni(kFourSenders);
    auto w = env.start();
    w->N41->trigger();
    QCOMPARE(env.ini().readInteger("Absender", "Absender", -1), -1);
    QVERIFY(w->close());
    QCOMPARE(env.ini().readInteger("Absender", "Absender", -1), 3);
    QCOMPARE(env.ini().readInteger("Fenster", "Absender", -1), 3);
    // The next start checks it again.
    w.reset();
    w = env.start();
    QCOMPARE(w->activeSender(), 4);
    QCOMPARE(w->windowTitle(), caption(QString::fromUtf8("Dürr")));
}

void TestSender::firstStartAsksForTheAddress()
{
    Environment env;
    makeTable(env.work.path(), {});
    TForm4 d;
    auto w = env.start();
    QCOMPARE(w->windowTitle(), caption(QStringLiteral("unbekannt")));
    QCOMPARE(itemTexts(*w), (QStringList{"", "", "", ""}));
    QCOMPARE(w->activeSender(), 1);
    QTRY_VERIFY(d.isVisible());
    QCOMPARE(d.Edit1->text(), QStringLiteral("Vorname Name"));

    // The main window can be used beside it; the dialog stays open.
    d.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&d));
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    QVERIFY(d.isVisible());
    QVERIFY(w->isActiveWindow());
    // Put out of sight, it comes back at the next activation, and the main
    // window keeps the focus.
    d.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&d));
    d.showMinimized();
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    QTRY_VERIFY(!d.isMinimized());
    QVERIFY(d.isVisible());
    QVERIFY(w->isActiveWindow());
    QCOMPARE(QApplication::focusWidget(), w->Edit1);

    d.Edit1->setText(QStringLiteral("Erika Muster"));
    QVERIFY(d.close());
    QVERIFY(QFile::exists(env.programFile(QStringLiteral("adr.ini"))));
    for (const char* section : {"[Benutzer1]", "[Benutzer2]", "[Benutzer3]", "[Benutzer4]"})
        QVERIFY2(iniText().contains(section), section);
    QCOMPARE(w->windowTitle(), caption(QStringLiteral("Erika Muster")));
    QCOMPARE(w->N11->text(), QStringLiteral("Erika Muster"));

    // From now on an activation no longer asks.
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    tick(*w);
    QVERIFY(!d.isVisible());
    // The menu opens it as it was left.
    w->Absenderadresse1->trigger();
    QVERIFY(d.isVisible());
    QCOMPARE(d.Edit1->text(), QStringLiteral("Erika Muster"));
}

// At a first start in a folder where the settings file cannot be written,
// the dialog closes after one error box, and does not come back at every
// activation of the main window; the names are used for this run.
void TestSender::unwritableSettingsDoNotKeepTheDialogOpen()
{
    Environment env;
    makeTable(env.work.path(), {});
    // A folder in the settings file's place: no write can succeed.
    QVERIFY(QDir(env.program.path()).mkdir(QStringLiteral("adr.ini")));
    TForm4 d;
    auto w = env.start();
    QTRY_VERIFY(d.isVisible());
    d.Edit1->setText(QStringLiteral("Anna"));
    QVERIFY(d.close());
    const auto errors = env.dialogs.calls(widgets::ScriptedDialogs::Kind::Error);
    QCOMPARE(errors.size(), 1);
    QVERIFY(errors[0].text.contains(env.programFile(QStringLiteral("adr.ini"))));
    QVERIFY(!d.isVisible());
    QCOMPARE(w->N11->text(), QStringLiteral("Anna"));
    QCOMPARE(w->windowTitle(), caption(QStringLiteral("Anna")));

    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    tick(*w);
    QVERIFY(!d.isVisible());
    // The menu still opens it, with the texts of this run.
    w->Absenderadresse1->trigger();
    QVERIFY(d.isVisible());
    QCOMPARE(d.Edit1->text(), QStringLiteral("Anna"));
    QVERIFY(d.close());
    QCOMPARE(env.dialogs.calls(widgets::ScriptedDialogs::Kind::Error).size(), 2);
    QVERIFY(QDir(env.program.path()).rmdir(QStringLiteral("adr.ini")));
}

QTEST_MAIN(TestSender)
#include "test_sender.moc"
