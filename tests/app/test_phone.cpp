// Telephone numbers and birthdays in the windows: "Rufnummer suchen" with
// one, several and no matching address; the note of today's birthdays at
// start; the "Geburtstage" window and its calendar file; the large
// display's grouping and its "Anrufen".
#include "display_support.h"

#include "app/birthdays_window.h"
#include "app/links.h"
#include "app/qrcode_window.h"
#include "widgets/dblabel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTreeWidget>

using namespace kt_test;
using Kind = widgets::ScriptedDialogs::Kind;

namespace {

// A date of birth in 1980 (a leap year) on the day `days` from today.
QString bornOn(int days)
{
    const QDate d = QDate::currentDate().addDays(days);
    return QDate(1980, d.month(), d.day()).toString(QStringLiteral("dd.MM.yyyy"));
}

const std::vector<Record> kAddresses = {
    {{"NAME", "Becker"}, {"VORNAME", "Anna"}, {"TEL", "030 / 123 45 67"}, {"ORT", "Berlin"}},
    {{"NAME", "Huber"}, {"VORNAME", "Sepp"}, {"HANDY", "0664 1234567"}, {"LAND", "Österreich"}},
    {{"NAME", "Zander"}, {"VORNAME", "Jörg"}, {"TELDIENST", "+49 30 1234567"}, {"ORT", "Potsdam"}},
    {{"NAME", "Müller"}, {"VORNAME", "Max"}, {"FAX", "089-555"}},
};

} // namespace

class TestPhone : public QObject {
    Q_OBJECT
private slots:
    void searchByNumber_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<int>("choice");   // -1: no choice asked
        QTest::addColumn<QString>("name"); // the current address after
        QTest::newRow("one, Austrian from LAND") << "+43 664 123 45 67" << -1 << "Huber";
        QTest::newRow("several, second picked") << "0049 30 1234567" << 1 << "Zander";
        QTest::newRow("several, first picked") << "(030) 1234567" << 0 << "Becker";
        QTest::newRow("none") << "030 7654321" << -1 << "Müller";
    }
    void searchByNumber()
    {
        QFETCH(QString, number);
        QFETCH(int, choice);
        QFETCH(QString, name);
        Environment env;
        makeTable(env.work.path(), kAddresses);
        auto w = env.start();
        QVERIFY(w->Table1.locate("NAME", widgets::toCp1252(QStringLiteral("Müller"))));
        env.dialogs.answerInput(number);
        if (choice >= 0) env.dialogs.answerChoice(choice);
        // Its own key, taken wherever the focus is in the window.
        QTest::keyClick(w.get(), Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(env.dialogs.calls(Kind::Input).size(), 1);
        QCOMPARE(env.dialogs.calls(Kind::Input).front().caption, QStringLiteral("Rufnummer suchen"));
        const auto choices = env.dialogs.calls(Kind::Choice);
        QCOMPARE(choices.size(), choice >= 0 ? 1 : 0);
        if (choice >= 0)
            QCOMPARE(choices.front().items, (QStringList{"Becker, Anna, Berlin", "Zander, Jörg, Potsdam"}));
        QCOMPARE(current(*w, "NAME"), name);
        const auto notes = env.dialogs.calls(Kind::Information);
        if (name == QStringLiteral("Müller")) {
            QCOMPARE(notes.size(), 1);
            QCOMPARE(notes.front().text, QStringLiteral("Keine Adresse hat die Rufnummer „030 7654321“."));
        } else {
            QVERIFY(notes.isEmpty());
        }
        QCOMPARE(env.dialogs.unanswered(), 0);
    }

    // A number stored while the search asks finds its address at once, and
    // a cancelled choice leaves the current address.
    void searchAfterAChangeAndCancel()
    {
        Environment env;
        makeTable(env.work.path(), kAddresses);
        auto w = env.start();
        env.dialogs.answerInput(QStringLiteral("030 1234567"));
        env.dialogs.answer(false);
        w->Rufnummersuchen1->trigger();
        QCOMPARE(current(*w, "NAME"), QStringLiteral("Becker"));
        QVERIFY(w->Table1.locate("NAME", widgets::toCp1252(QStringLiteral("Müller"))));
        w->Table1.edit();
        w->Table1.setText(w->Table1.fieldIndex("FAX"), "0301234567");
        w->Table1.post();
        w->Table1.first();
        env.dialogs.answerInput(QStringLiteral("+49301234567"));
        env.dialogs.answerChoice(2);
        w->Rufnummersuchen1->trigger();
        QCOMPARE(env.dialogs.calls(Kind::Choice).back().items.size(), 3);
        QCOMPARE(current(*w, "NAME"), QStringLiteral("Müller"));
        // The lookup follows a store of the window: the new number finds
        // its address, the old one no longer does.
        QVERIFY(w->Table1.locate("NAME", "Becker"));
        w->Table1.edit();
        w->Table1.setText(w->Table1.fieldIndex("TEL"), "040 5556667");
        w->Table1.post();
        w->Table1.first();
        env.dialogs.answerInput(QStringLiteral("+49 40 555 6667"));
        w->Rufnummersuchen1->trigger();
        QCOMPARE(current(*w, "NAME"), QStringLiteral("Becker"));
        env.dialogs.answerInput(QStringLiteral("030 1234567"));
        env.dialogs.answerChoice(0);
        w->Rufnummersuchen1->trigger();
        QCOMPARE(env.dialogs.calls(Kind::Choice).back().items, (QStringList{"Zander, Jörg, Potsdam", "Müller, Max"}));
        QCOMPARE(env.dialogs.unanswered(), 0);
    }

    void menuItems()
    {
        Environment env;
        makeTable(env.work.path(), kAddresses);
        auto w = env.start();
        QCOMPARE(w->Rufnummersuchen1->text(), QStringLiteral("&Rufnummer suchen..."));
        QVERIFY(w->Suchennach1->actions().contains(w->Rufnummersuchen1));
        QCOMPARE(w->Geburtstage1->text(), QStringLiteral("&Geburtstage..."));
        QVERIFY(w->Geburtstagshinweis1->isCheckable());
        QVERIFY(!w->Geburtstagshinweis1->isChecked());
        // No key is taken twice.
        checkNoKeyTwice(*w);
    }

    // The note at start names who has a birthday today, only when switched
    // on in the menu; the switch is kept in adr.ini.
    void birthdayNoteAtStart()
    {
        std::vector<Record> records = kAddresses;
        records[0]["GEBDAT"] = bornOn(0);
        records[1]["GEBDAT"] = bornOn(1);
        auto env = std::make_unique<Environment>();
        makeTable(env->work.path(), records);
        {
            auto w = env->start();
            QTest::qWait(50);
            QVERIFY(env->dialogs.calls(Kind::Information).isEmpty());
            w->Geburtstagshinweis1->trigger();
            QVERIFY(env->ini().readBool("Geburtstage", "Hinweis", false));
        }
        auto w = env->start();
        QTRY_COMPARE(env->dialogs.calls(Kind::Information).size(), 1);
        const int age = QDate::currentDate().year() - 1980;
        QCOMPARE(env->dialogs.calls(Kind::Information).front().text,
                 QStringLiteral("Heute hat Geburtstag: Anna Becker (%1)").arg(age));
        QVERIFY(w->Geburtstagshinweis1->isChecked());
    }

    // The window lists the coming days' birthdays soonest first; a double
    // click goes to the address; the calendar file holds every birthday.
    void birthdaysWindow()
    {
        std::vector<Record> records = kAddresses;
        records[0]["GEBDAT"] = bornOn(12);
        records[1]["GEBDAT"] = bornOn(0);
        records[2]["GEBDAT"] = bornOn(31);
        auto env = std::make_unique<Environment>();
        makeTable(env->work.path(), records);
        auto w = env->start();
        QTest::keyClick(w.get(), Qt::Key_G, Qt::ControlModifier);
        auto* win = w->findChild<BirthdaysWindow*>(QStringLiteral("Geburtstage"));
        QVERIFY(win);
        QTRY_VERIFY(win->isVisible());
        QCOMPARE(win->windowTitle(), QStringLiteral("Geburtstage"));
        QTreeWidget* list = win->Liste1;
        QCOMPARE(list->topLevelItemCount(), 2);
        QCOMPARE(list->topLevelItem(0)->text(1), QStringLiteral("Sepp Huber"));
        QCOMPARE(list->topLevelItem(0)->text(3), QStringLiteral("0664 1234567"));
        QCOMPARE(list->topLevelItem(1)->text(0), QDate::currentDate().addDays(12).toString("dd.MM.yyyy"));
        QCOMPARE(list->topLevelItem(1)->text(1), QStringLiteral("Anna Becker"));
        QCOMPARE(list->topLevelItem(1)->text(3), QStringLiteral("030 / 123 45 67"));
        const int age = QDate::currentDate().addDays(12).year() - 1980;
        QCOMPARE(list->topLevelItem(1)->text(2), QString::number(age));
        list->setCurrentItem(list->topLevelItem(1));
        emit list->itemDoubleClicked(list->topLevelItem(1), 0);
        QCOMPARE(current(*w, "NAME"), QStringLiteral("Becker"));

        const QString file = env->workFile(QStringLiteral("Geburtstage.ics"));
        env->dialogs.answerSave(file);
        win->Exportieren1->click();
        QFile ics(file);
        QVERIFY(ics.open(QIODevice::ReadOnly));
        const QByteArray bytes = ics.readAll();
        QVERIFY(bytes.startsWith("BEGIN:VCALENDAR\r\n"));
        QCOMPARE(bytes.count("BEGIN:VEVENT"), 3);
        QVERIFY(bytes.contains(QStringLiteral("SUMMARY:Geburtstag Jörg Zander\r\n").toUtf8()));

        // A file that cannot be written: a clear message, nothing left.
        env->dialogs.answerSave(env->workFile(QStringLiteral("fehlt/Geburtstage.ics")));
        win->Exportieren1->click();
        QCOMPARE(env->dialogs.calls(Kind::Error).size(), 1);
        QVERIFY(env->dialogs.calls(Kind::Error).front().text.startsWith(QStringLiteral("Die Kalenderdatei „")));
    }

    // Grouped numbers on the large display, as stored by default; the
    // switch is the options dialog's and is kept in both sections.
    void largeDisplayGroupingAndDialling()
    {
        Environment env;
        makeTable(env.work.path(), kAddresses);
        QList<QUrl> opened;
        app::links::setOpener([&](const QUrl& u) { opened << u; });
        {
            Run run(env);
            QCOMPARE(run.one->DBText1->text(), QStringLiteral("030 / 123 45 67"));
            QVERIFY(run.options->CheckBox3);
            QCOMPARE(run.options->CheckBox3->text(), QStringLiteral("Rufnummern &gegliedert"));
            run.options->CheckBox3->setChecked(true);
            QCOMPARE(run.one->DBText1->text(), QStringLiteral("030 1234567"));
            QCOMPARE(run.two->DBText1->text(), QStringLiteral("030 1234567"));
            run.options->Button1->click();
            const auto ini = env.ini();
            QVERIFY(ini.readBool(run.one->section(), "Gegliedert", false));
            QVERIFY(ini.readBool(run.two->section(), "Gegliedert", false));

            // An Austrian mobile number, read in the country of LAND.
            QVERIFY(run.w->Table1.locate("NAME", "Huber"));
            run.one->showField(9);
            QCOMPARE(run.one->DBText1->text(), QStringLiteral("0664 1234567"));
            emit run.one->DBText1->customContextMenuRequested(QPoint(2, 2));
            QVERIFY(run.one->Anrufen2->isEnabled());
            run.one->Anrufen2->trigger();
            QCOMPARE(opened, (QList<QUrl>{QUrl(QStringLiteral("tel:+436641234567"))}));
            run.one->PopupMenu1->close();
            // No number shown: nothing to dial.
            run.one->showField(2);
            emit run.one->DBText1->customContextMenuRequested(QPoint(2, 2));
            QVERIFY(!run.one->Anrufen2->isEnabled());
            run.one->PopupMenu1->close();
        }
        {
            Run run(env);
            QVERIFY(run.one->grouped());
            QVERIFY(run.options->CheckBox3->isChecked());
            QCOMPARE(run.one->DBText1->text(), QStringLiteral("030 1234567"));
        }
        app::links::setOpener(nullptr);
    }

    // The QR code decodes, by an independent reader, to the exact bytes of
    // the vCard writer's card, umlauts as UTF-8; it follows the address.
    void qrCodeOfTheAddress()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty()) QSKIP("zbarimg missing");
        Environment env;
        makeTable(env.work.path(), kAddresses);
        auto w = env.start();
        QVERIFY(w->Table1.locate("NAME", "Zander"));
        w->QRCode1->trigger();
        auto* win = w->findChild<QrCodeWindow*>(QStringLiteral("QRCode"));
        QVERIFY(win);
        QTRY_VERIFY(win->isVisible());
        QCOMPARE(win->windowTitle(), QStringLiteral("QR-Code der Adresse"));
        QCOMPARE(win->Label1->text(), QStringLiteral("Jörg Zander"));
        const QByteArray card = win->card();
        QVERIFY(card.startsWith("BEGIN:VCARD\r\n"));
        QVERIFY(card.contains(QStringLiteral("FN:Jörg Zander\r\n").toUtf8()));
        const auto decode = [&env](const QImage& image) {
            const QString png = env.workFile(QStringLiteral("qr.png"));
            image.save(png);
            QProcess zbar;
            zbar.start(QStringLiteral("zbarimg"),
                       {QStringLiteral("--raw"), QStringLiteral("-q"), QStringLiteral("-Sbinary"), png});
            zbar.waitForFinished(30000);
            // In binary mode the symbol's bytes alone, nothing added.
            return zbar.readAllStandardOutput();
        };
        QCOMPARE(decode(win->image(4)), card);
        QVERIFY(w->Table1.locate("NAME", widgets::toCp1252(QStringLiteral("Müller"))));
        QVERIFY(win->card().contains(QStringLiteral("N:Müller;Max;;;").toUtf8()));
        QCOMPARE(decode(win->image(3)), win->card());
    }
};

QTEST_MAIN(TestPhone)
#include "test_phone.moc"
