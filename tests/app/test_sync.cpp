// "&Synchronisieren" in the menu "&Datei" against a real Radicale: the
// password asked through the dialog seam at each sync (the tests have no
// secret store) and never written to adr.ini, the wait panel up while the
// cards go, the result told in one box, a wrong password told in the error
// box with nothing changed; a self-signed certificate asked about and kept
// only when accepted; the backup before the table changes; the clean-up's
// renumbering of addresses whose UID lives in the sync state alone.
#include "wait_support.h"

#include "servers.h"

using namespace kt_test;
using Kind = widgets::ScriptedDialogs::Kind;

namespace {

// Reads the whole file, or gives an empty array when it cannot be opened, so a test can compare
// the table's bytes before and after a sync that must leave it alone.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// One Radicale server serves the whole test case, and each test gets a fresh address book and
// table in init(), so cards from one test never reach the next.
class TestSync : public CommandTest {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // No desktop secret store in the tests: every password is asked for.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
        // A server that fails to start stops the whole case, with the server's log as the failure
        // message.
        server = std::make_unique<testing_sync::DavServer>(testing_sync::DavServer::Kind::Radicale);
        QVERIFY2(server->start(), qPrintable(server->log()));
    }
    void cleanupTestCase() { server.reset(); }
    void init()
    {
        // The one record, Meier, is what the first sync of most tests sends: "1 zum Server".
        startOver({{{"NAME", "Meier"}, {"TEL", "0301"}}});
        // The counter gives the books the names b1, b2, …, so each test starts with an empty book
        // of its own.
        book = server->makeBook(QStringLiteral("b%1").arg(++books));
        QVERIFY(!book.isEmpty());
        // The settings name the server, the user and the book in CRLF lines, but have no password
        // key, so the password can only come from the password dialog.
        writeIni("[Synchronisation]\r\nServer=" + server->base().toString().toUtf8() +
                 "\r\nBenutzer=anna\r\n"
                 "Adressbuch=" +
                 book.toString().toUtf8() + "\r\n");
        // The menu action must exist before any test triggers it; sync() below dereferences it
        // without a check.
        QVERIFY(action(*w, "Synchronisieren1"));
    }
    void cleanup() { finish(); }

    void syncsBothWaysAndKeepsNoPassword();
    void wrongPasswordIsToldAndChangesNothing();
    void withoutASecretStoreThePasswordIsAskedEachTime();
    void aBackupThatFailsStopsTheSync();
    void foreignReserveTextsStayAndTheCleanUpRenumbersTheState();
    void aSelfSignedCertificateIsKeptOnlyWhenAccepted();

private:
    void sync() { action(*w, "Synchronisieren1")->trigger(); }
    // "Synchronisation beendet: ..." or the error, whichever came.
    QString outcome() const
    {
        // An error wins over an information box. For example, a failed backup leaves an error as
        // the outcome. With neither box, the outcome is an empty string.
        const auto info = dialogs->calls(Kind::Information);
        const auto errors = dialogs->calls(Kind::Error);
        return !errors.isEmpty() ? errors.last().text : info.isEmpty() ? QString() : info.last().text;
    }
    // Takes each card's family name: the text after "\nN:" up to the next ';'. For
    // "N:Zeller;Zora;;;", mid starts 3 past the newline and takes 6 characters, giving "Zeller".
    // The names are sorted, so the server's listing order does not matter.
    QStringList serverNames(const QUrl& at) const
    {
        QStringList names;
        for (const QString& card : server->cardNames(at)) {
            const QByteArray body = server->getCard(at, card).body;
            const qsizetype n = body.indexOf("\nN:");
            names << QString::fromUtf8(body.mid(n + 3, body.indexOf(';', n) - n - 3));
        }
        names.sort();
        return names;
    }

    std::unique_ptr<testing_sync::DavServer> server;
    QUrl book;
    // Counts the books made so far, only to keep their names apart.
    int books = 0;
};

void TestSync::syncsBothWaysAndKeepsNoPassword()
{
    // One card only on the server and one record only in the table, so a sync in both directions
    // is seen as one card each way and two cards afterwards.
    server->putCard(book, QStringLiteral("z.vcf"),
                    "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:z-1\r\nN:Zeller;Zora;;;\r\nFN:Zora Zeller\r\nEND:VCARD\r\n");
    dialogs->answerPassword(QStringLiteral("geheim"));
    action(*w, "Synchronisieren1")->trigger();

    // Exactly one password request for one sync; the typed password must then appear nowhere in
    // adr.ini.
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
    // The server refuses this password, so the sync must stop before any card or the state file
    // Kontaktei.sync is written.
    dialogs->answerPassword(QStringLiteral("falsch"));
    action(*w, "Synchronisieren1")->trigger();
    const auto errors = dialogs->calls(Kind::Error);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors[0].text.contains(QStringLiteral("lehnt den Benutzernamen oder das Passwort ab")),
             qPrintable(errors[0].text));
    // The dialog seam records the panel state as one entry, false.
    QCOMPARE(dialogs->panelUp, QList<bool>{false});
    QVERIFY(dialogs->calls(Kind::Information).isEmpty());
    QVERIFY(server->cardNames(book).isEmpty());
    QCOMPARE(w->Table1.rowCount(), 1L);
    QVERIFY(!QFile::exists(env->workFile(QStringLiteral("Kontaktei.sync"))));
}

void TestSync::withoutASecretStoreThePasswordIsAskedEachTime()
{
    // Asked to keep it, the store refuses: told once, asked again next time.
    dialogs->answerPassword(QStringLiteral("geheim"), true);
    // The answer asks to keep the password; the tests have no secret store, so this brings the
    // single warning while the sync still finishes.
    sync();
    const auto warnings = dialogs->calls(Kind::Warning);
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings[0].text.contains(QStringLiteral("nicht im Passwortspeicher abgelegt werden")),
             qPrintable(warnings[0].text));
    QVERIFY2(outcome().startsWith(QStringLiteral("Synchronisation beendet")), qPrintable(outcome()));
    dialogs->answerPassword(QStringLiteral("geheim"));
    // Without asking to keep it, the password is asked again, making two requests and two results.
    sync();
    QCOMPARE(dialogs->calls(Kind::Password).size(), 2);
    QCOMPARE(dialogs->calls(Kind::Information).size(), 2);
    QVERIFY(!iniText().contains("geheim"));
    // Cancelled: no sync.
    sync();
    QCOMPARE(dialogs->calls(Kind::Password).size(), 3);
    QCOMPARE(dialogs->calls(Kind::Information).size(), 2);
    QVERIFY(dialogs->calls(Kind::Error).isEmpty());
}

void TestSync::aBackupThatFailsStopsTheSync()
{
    // A file where the backup folder belongs: no backup can be made.
    QFile blocker(env->workFile(QStringLiteral("Sicherungen")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The table's bytes are taken before the sync so that "unverändert" can be checked byte for
    // byte.
    const QByteArray table = fileBytes(env->workFile(QStringLiteral("Kontaktei.dbf")));
    dialogs->answerPassword(QStringLiteral("geheim"));
    sync();
    QCOMPARE(dialogs->calls(Kind::Error).size(), 1);
    QVERIFY2(outcome().startsWith(QStringLiteral("Vor dem Ändern der Tabelle kann keine Sicherung angelegt werden")),
             qPrintable(outcome()));
    QVERIFY(outcome().endsWith(QStringLiteral("Die Synchronisation wurde angehalten; die Tabelle ist unverändert.")));
    QCOMPARE(fileBytes(env->workFile(QStringLiteral("Kontaktei.dbf"))), table);
    QVERIFY(server->cardNames(book).isEmpty());
    QVERIFY(!QFile::exists(env->workFile(QStringLiteral("Kontaktei.sync"))));

    // With the blocking file gone, the same sync succeeds, and it leaves exactly one backup folder
    // under Sicherungen.
    QVERIFY(blocker.remove());
    dialogs->clear();
    dialogs->answerPassword(QStringLiteral("geheim"));
    sync();
    QVERIFY2(outcome().startsWith(QStringLiteral("Synchronisation beendet: 1 zum Server")), qPrintable(outcome()));
    QCOMPARE(QDir(env->workFile(QStringLiteral("Sicherungen"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
}

void TestSync::foreignReserveTextsStayAndTheCleanUpRenumbersTheState()
{
    // RES1 holds another program's texts: the UIDs live in the sync state
    // alone, by record number, which the clean-up changes.
    startOver({{{"NAME", "Anton"}, {"RES1", "fremd-1"}},
               {{"NAME", "Berta"}, {"TEL", "0302"}, {"RES1", "fremd-2"}},
               {{"NAME", "Caesar"}, {"RES1", "fremd-3"}}});
    // startOver rebuilt the table, so the settings are written again for the same book.
    writeIni("[Synchronisation]\r\nServer=" + server->base().toString().toUtf8() +
             "\r\nBenutzer=anna\r\n"
             "Adressbuch=" +
             book.toString().toUtf8() + "\r\n");
    dialogs->answerPassword(QStringLiteral("geheim"));
    sync();
    QCOMPARE(serverNames(book), (QStringList{"Anton", "Berta", "Caesar"}));

    QVERIFY(w->Table1.locate("NAME", "Anton"));
    w->Table1.remove();
    // The choice answer must be queued before the action, whose dialog takes it at once.
    dialogs->answerChoice(0); // "Aufräumen"
    action(*w, "Aufrumen1")->trigger();
    QCOMPARE(w->Table1.rowCount(), 2L);
    QVERIFY(w->Table1.locate("NAME", "Berta"));
    // After Anton's record is removed and cleaned up, Berta moves to record number 1. A sync state
    // still keyed by the old numbers would pair Berta with another card.
    QCOMPARE(w->Table1.recNo(), 1L);
    w->Table1.edit();
    w->Table1.setText(w->Table1.fieldIndex("TEL"), "0309");
    // The TEL change is the one local change the next sync must send as "1 zum Server"; Anton's
    // removal is the "1 auf dem Server gelöscht".
    w->Table1.post();

    dialogs->answerPassword(QStringLiteral("geheim"));
    sync();
    QVERIFY2(outcome().startsWith(QStringLiteral("Synchronisation beendet: 1 zum Server, 0 vom Server, 0 hier "
                                                 "gelöscht, 1 auf dem Server gelöscht")),
             qPrintable(outcome()));
    QCOMPARE(serverNames(book), (QStringList{"Berta", "Caesar"}));
    bool bertaChanged = false;
    for (const QString& card : server->cardNames(book)) {
        const QByteArray body = server->getCard(book, card).body;
        if (body.contains("N:Berta;")) bertaChanged = body.contains("0309");
    }
    QVERIFY(bertaChanged);
    QCOMPARE(w->Table1.rowCount(), 2L);
    // The RES1 texts pass through both syncs and the clean-up unchanged.
    for (const auto& [name, res1] : {std::pair{"Berta", "fremd-2"}, std::pair{"Caesar", "fremd-3"}}) {
        QVERIFY(w->Table1.locate("NAME", name));
        QCOMPARE(current(*w, "RES1"), QString::fromLatin1(res1));
    }

    // A third sync with nothing changed must count zero everywhere, so the renumbered state
    // matches the server.
    dialogs->answerPassword(QStringLiteral("geheim"));
    sync();
    QVERIFY2(outcome().startsWith(QStringLiteral("Synchronisation beendet: 0 zum Server, 0 vom Server, 0 hier "
                                                 "gelöscht, 0 auf dem Server gelöscht")),
             qPrintable(outcome()));
}

void TestSync::aSelfSignedCertificateIsKeptOnlyWhenAccepted()
{
    // Two self-signed certificates with different fingerprints: the server first runs with "a",
    // then with "b" at the same address.
    QTemporaryDir certs;
    QVERIFY(testing_sync::makeCertificate(certs.path(), QStringLiteral("a")));
    QVERIFY(testing_sync::makeCertificate(certs.path(), QStringLiteral("b")));
    const QString first = testing_sync::certificateFingerprint(certs.filePath(QStringLiteral("a.pem")));
    const QString second = testing_sync::certificateFingerprint(certs.filePath(QStringLiteral("b.pem")));
    QVERIFY(!first.isEmpty() && first != second);

    testing_sync::DavServer tls(testing_sync::DavServer::Kind::Radicale);
    tls.useTls(certs.filePath(QStringLiteral("a.pem")), certs.filePath(QStringLiteral("a.key")));
    QVERIFY2(tls.start(), qPrintable(tls.log()));
    const QUrl tlsBook = tls.makeBook(QStringLiteral("sicher"));
    QVERIFY(!tlsBook.isEmpty());
    QCOMPARE(tlsBook.scheme(), QStringLiteral("https"));
    // The settings name only the server and user here, not a book.
    writeIni("[Synchronisation]\r\nServer=" + tls.base().toString().toUtf8() + "\r\nBenutzer=anna\r\n");
    // Gives the text of the last question asked, or an empty string when none was asked.
    auto question = [&] {
        const auto asked = dialogs->calls(Kind::Question);
        return asked.isEmpty() ? QString() : asked.last().text;
    };

    // Refused: nothing synced, nothing kept.
    dialogs->answerPassword(QStringLiteral("geheim"));
    // Both answers are queued before the sync: the password, then "Nein" to the certificate
    // question.
    dialogs->answer(false);
    sync();
    QCOMPARE(dialogs->calls(Kind::Question).size(), 1);
    QVERIFY2(question().contains(first), qPrintable(question()));
    QVERIFY(question().startsWith(QStringLiteral("Das Zertifikat des Servers 127.0.0.1 ist nicht vertrauenswürdig")));
    QVERIFY2(outcome().contains(QStringLiteral("wurde nicht angenommen")), qPrintable(outcome()));
    QVERIFY(tls.cardNames(tlsBook).isEmpty());
    // A refused certificate leaves no Zertifikate entry in adr.ini, and the sync writes no state
    // file.
    QVERIFY(!iniText().contains("Zertifikate"));
    QVERIFY(!QFile::exists(env->workFile(QStringLiteral("Kontaktei.sync"))));

    // Accepted: synced and kept; the next sync asks nothing.
    dialogs->clear();
    dialogs->answerPassword(QStringLiteral("geheim"));
    dialogs->answer(true);
    sync();
    QVERIFY2(outcome().startsWith(QStringLiteral("Synchronisation beendet: 1 zum Server")), qPrintable(outcome()));
    QCOMPARE(tls.cardNames(tlsBook).size(), 1);
    // The accepted fingerprint is stored as Zertifikate=<fingerprint>; the next sync finds it and
    // asks no question.
    QVERIFY2(iniText().contains("Zertifikate=" + first.toLatin1()), iniText().constData());
    dialogs->clear();
    dialogs->answerPassword(QStringLiteral("geheim"));
    sync();
    QVERIFY(dialogs->calls(Kind::Question).isEmpty());
    QVERIFY2(outcome().startsWith(QStringLiteral("Synchronisation beendet: 0 zum Server")), qPrintable(outcome()));

    // Another certificate at the same place is asked about again.
    tls.stop();
    tls.useTls(certs.filePath(QStringLiteral("b.pem")), certs.filePath(QStringLiteral("b.key")));
    QVERIFY2(tls.start(), qPrintable(tls.log()));
    dialogs->clear();
    dialogs->answerPassword(QStringLiteral("geheim"));
    dialogs->answer(false);
    sync();
    QCOMPARE(dialogs->calls(Kind::Question).size(), 1);
    QVERIFY2(question().contains(second), qPrintable(question()));
    QVERIFY(outcome().contains(QStringLiteral("wurde nicht angenommen")));
    // The new fingerprint does not match the stored one, so it is asked about again; refused, it
    // is not stored.
    QVERIFY(!iniText().contains(second.toLatin1()));
}

QTEST_MAIN(TestSync)
#include "test_sync.moc"
