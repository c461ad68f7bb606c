// "&Synchronisieren" in the menu "&Datei" against a real Radicale: the
// password asked through the dialog seam and never written to adr.ini, the
// wait panel up while the cards go, the result told in one box, a wrong
// password told in the error box with nothing changed.
#include "wait_support.h"

#include "servers.h"

using namespace kt_test;
using Kind = widgets::ScriptedDialogs::Kind;

class TestSync : public CommandTest {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // No desktop secret store in the tests: every password is asked for.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
        server = std::make_unique<testing_sync::DavServer>(testing_sync::DavServer::Kind::Radicale);
        QVERIFY2(server->start(), qPrintable(server->log()));
    }
    void cleanupTestCase() { server.reset(); }
    void init()
    {
        startOver({{{"NAME", "Meier"}, {"TEL", "0301"}}});
        book = server->makeBook(QStringLiteral("b%1").arg(++books));
        QVERIFY(!book.isEmpty());
        writeIni("[Synchronisation]\r\nServer=" + server->base().toString().toUtf8() + "\r\nBenutzer=anna\r\n"
                 "Adressbuch=" + book.toString().toUtf8() + "\r\n");
        QVERIFY(action(*w, "Synchronisieren1"));
    }
    void cleanup() { finish(); }

    void syncsBothWaysAndKeepsNoPassword();
    void wrongPasswordIsToldAndChangesNothing();

private:
    std::unique_ptr<testing_sync::DavServer> server;
    QUrl book;
    int books = 0;
};

void TestSync::syncsBothWaysAndKeepsNoPassword()
{
    server->putCard(book, QStringLiteral("z.vcf"),
                    "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:z-1\r\nN:Zeller;Zora;;;\r\nFN:Zora Zeller\r\nEND:VCARD\r\n");
    dialogs->answerPassword(QStringLiteral("geheim"));
    action(*w, "Synchronisieren1")->trigger();

    QCOMPARE(dialogs->calls(Kind::Password).size(), 1);
    const auto info = dialogs->calls(Kind::Information);
    QCOMPARE(info.size(), 1);
    QVERIFY2(info[0].text.startsWith(QStringLiteral("Synchronisation beendet: 1 zum Server, 1 vom Server")),
             qPrintable(info[0].text));
    QVERIFY(dialogs->calls(Kind::Error).isEmpty());
    QVERIFY(wait->full());
    QVERIFY(!wait->panel.isVisible());
    QCOMPARE(server->cardNames(book).size(), 2);
    QVERIFY(w->Table1.locate("NAME", "Zeller"));
    QVERIFY(!iniText().contains("geheim"));
}

void TestSync::wrongPasswordIsToldAndChangesNothing()
{
    dialogs->answerPassword(QStringLiteral("falsch"));
    action(*w, "Synchronisieren1")->trigger();
    const auto errors = dialogs->calls(Kind::Error);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors[0].text.contains(QStringLiteral("lehnt den Benutzernamen oder das Passwort ab")),
             qPrintable(errors[0].text));
    QCOMPARE(dialogs->panelUp, QList<bool>{false});
    QVERIFY(dialogs->calls(Kind::Information).isEmpty());
    QVERIFY(server->cardNames(book).isEmpty());
    QCOMPARE(w->Table1.rowCount(), 1L);
    QVERIFY(!QFile::exists(env->workFile(QStringLiteral("Kontaktei.sync"))));
}

QTEST_MAIN(TestSync)
#include "test_sync.moc"
