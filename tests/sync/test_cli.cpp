// kontaktei-cli sync against Radicale: the password from a file or the
// environment and never in adr.ini, the options kept, --prefer, the backup
// before the table changes.
#include "sync_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

using namespace testing_sync;

namespace {

// One run of the command-line program: its exit code (-1 until a run fills it in) and its decoded
// standard output and standard error.
struct CliRun {
    int code = -1;
    QString out, err;
};

// A Radicale server with one book named buch, and a local table in its own folder that the program
// is pointed at with --dir.
class CliSyncTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start()) << server.log().toStdString();
        book = server.makeBook(QStringLiteral("buch"));
        ASSERT_FALSE(book.isEmpty());
    }
    // Runs "sync" with the given options on this table's folder. The password goes in through
    // KONTAKTEI_PASSWORD, removed first from the inherited environment so an outside value can
    // never slip in. A null password leaves the variable unset, which forces the program to take
    // the password from an option.
    CliRun cli(const QStringList& args, const QString& password = QStringLiteral("geheim"))
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("KONTAKTEI_PASSWORD"));
        if (!password.isNull()) env.insert(QStringLiteral("KONTAKTEI_PASSWORD"), password);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(KT_CLI),
                QStringList{QStringLiteral("--dir"), here.dir.path(), QStringLiteral("sync")} + args);
        // Waits up to 120000 ms. The exit code and both output streams are read only after that.
        p.waitForFinished(120000);
        return CliRun{p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                      QString::fromUtf8(p.readAllStandardError())};
    }
    // Asks only for the help of the sync command, with no folder and no environment changes.
    CliRun cliHelp()
    {
        QProcess p;
        p.start(QStringLiteral(KT_CLI), {QStringLiteral("sync"), QStringLiteral("--help")});
        p.waitForFinished(30000);
        return CliRun{p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                      QString::fromUtf8(p.readAllStandardError())};
    }
    // The settings file in the table's folder, read as Latin-1. An empty string means the file
    // does not exist or could not be read.
    QString ini()
    {
        QFile f(here.dir.filePath(QStringLiteral("adr.ini")));
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
    }

    // Members are built in this order before SetUp runs. SetUp then starts the server and makes
    // the book, whose URL the tests pass with --url.
    DavServer server{DavServer::Kind::Radicale};
    QUrl book;
    LocalTable here;
};

TEST_F(CliSyncTest, SyncsKeepsTheOptionsButNeverThePassword)
{
    here.add({{Name, QStringLiteral("Meier")}, {Tel, QStringLiteral("111")}});
    server.putCard(book, "b.vcf", vcard("b-1", "Brandt", "Anna"));

    // Only the server's base URL is given, so the program has to discover the book itself. Its
    // output reports the counts as a label, a tab and a number per line: one local record went up
    // and one card came down.
    const CliRun first =
        cli({QStringLiteral("--url"), server.base().toString(), QStringLiteral("--user"), server.user()});
    ASSERT_EQ(first.code, 0) << first.err.toStdString();
    EXPECT_TRUE(first.out.contains(QStringLiteral("hochgeladen\t1\n"))) << first.out.toStdString();
    EXPECT_TRUE(first.out.contains(QStringLiteral("heruntergeladen\t1\n")));
    // The program wrote the table from another process, so this table object must reread it before
    // it can see the downloaded record.
    here.t.refresh();
    EXPECT_GT(here.recNoOf(QStringLiteral("Brandt")), 0);
    // The card put there before and the one uploaded from the local record.
    EXPECT_EQ(server.cardNames(book).size(), 2);

    // The run stored server, user and the discovered book in adr.ini, but never the password in
    // any form that contains its text.
    const QString settings = ini();
    EXPECT_TRUE(settings.contains(QStringLiteral("[Synchronisation]"))) << settings.toStdString();
    EXPECT_TRUE(settings.contains(QStringLiteral("Server=") + server.base().toString()));
    EXPECT_TRUE(settings.contains(QStringLiteral("Benutzer=anna")));
    EXPECT_TRUE(settings.contains(QStringLiteral("Adressbuch=") + book.toString()));
    EXPECT_FALSE(settings.contains(QStringLiteral("geheim")));

    // Server and user from the options now; the password from a file.
    QFile pw(here.dir.filePath(QStringLiteral("pw")));
    ASSERT_TRUE(pw.open(QIODevice::WriteOnly));
    pw.write("geheim\n");
    pw.close();
    // No connection options and no environment password this time. Server, user and book come from
    // adr.ini, and the password comes from the file, trailing newline included. Nothing changed
    // since the first run, so the upload count is 0.
    const CliRun second = cli({QStringLiteral("--password-file"), pw.fileName()}, QString());
    ASSERT_EQ(second.code, 0) << second.err.toStdString();
    EXPECT_TRUE(second.out.contains(QStringLiteral("hochgeladen\t0\n")));
}

TEST_F(CliSyncTest, AWrongPasswordEndsWithAGermanMessage)
{
    here.add({{Name, QStringLiteral("Meier")}});
    // The book URL is given directly, with a wrong password in the environment.
    const CliRun r = cli({QStringLiteral("--url"), book.toString(), QStringLiteral("--user"), server.user()},
                         QStringLiteral("falsch"));
    // Exit code 1 for a failed sync. The German message must not contain the wrong password, and
    // the pending local record must not have reached the server.
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("lehnt den Benutzernamen oder das Passwort ab"))) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(QStringLiteral("falsch")));
    EXPECT_TRUE(server.cardNames(book).isEmpty());
}

// Each case gives the options for the second run, then the expected local Tel value, the expected
// Zusatz text and the value line the server's card must end with.
TEST_F(CliSyncTest, PreferDecidesAConflictAndWithoutItBothAreKept)
{
    struct Case {
        QStringList args;
        const char* here;
        const char* zusatz;
        const char* there;
    };
    // The third case has no --prefer. The local value 222 stays on both sides, and the server's
    // 999 is kept in Zusatz as "Telefon: 999".
    const Case cases[] = {{{QStringLiteral("--prefer"), QStringLiteral("local")}, "222", "", ":222\r\n"},
                          {{QStringLiteral("--prefer"), QStringLiteral("server")}, "999", "", ":999\r\n"},
                          {{}, "222", "Telefon: 999", ":222\r\n"}};
    const QStringList connect{QStringLiteral("--url"), book.toString(), QStringLiteral("--user"), server.user()};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        // Each case uses its own record, Meier1 to Meier3, so earlier cases cannot affect the card
        // found or the conflict counted.
        const QString who = QStringLiteral("Meier%1").arg(++n);
        const long r = here.add({{Name, who}, {Tel, QStringLiteral("111")}});
        ASSERT_EQ(cli(connect).code, 0);
        QString name;
        // The record's card is found by scanning every card body for the record's unique name.
        for (const QString& each : server.cardNames(book))
            if (server.getCard(book, each).body.contains(who.toUtf8())) name = each;
        const Reply card = server.getCard(book, name);
        QByteArray body = card.body;
        // Another client changes 111 to 999 on the server, conditional on the current ETag.
        // Dividing the status by 100 accepts any 2xx answer.
        body.replace(":111\r\n", ":999\r\n");
        ASSERT_EQ(server.putCard(book, name, body, card.etag) / 100, 2);
        // The same field now changed on both sides, which makes exactly one conflict on Telefon
        // for the next run.
        here.set(r, Tel, QStringLiteral("222"));

        const CliRun run = cli(c.args);
        ASSERT_EQ(run.code, 0) << run.err.toStdString();
        // A conflict does not fail the run. It is named on standard error with record and field,
        // and counted on standard output.
        EXPECT_TRUE(run.err.contains(QStringLiteral("Konflikt bei %1 (Telefon)").arg(who))) << run.err.toStdString();
        EXPECT_TRUE(run.out.contains(QStringLiteral("Konflikte\t1\n"))) << run.out.toStdString();
        here.t.refresh();
        EXPECT_EQ(here.text(r, Tel), QString::fromLatin1(c.here));
        EXPECT_EQ(here.text(r, Zusatz), QString::fromUtf8(c.zusatz));
        EXPECT_TRUE(server.getCard(book, name).body.contains(c.there)) << server.getCard(book, name).body.toStdString();
        // Settled: the next run finds no conflict.
        const CliRun again = cli({});
        EXPECT_TRUE(again.out.contains(QStringLiteral("Konflikte\t0\n"))) << again.out.toStdString();
    }
    // An unknown --prefer value is refused with exit code 2, unlike the 1 of a sync that failed.
    EXPECT_EQ(cli({QStringLiteral("--prefer"), QStringLiteral("beide")}).code, 2);
    const CliRun help = cliHelp();
    // The help text must describe what happens without --prefer.
    EXPECT_TRUE(help.out.contains(QStringLiteral("--prefer bleibt die eigene, die des Servers kommt")))
        << help.out.toStdString();
}

// A self-signed certificate made for this test. Its fingerprint is what the program must ask for
// and later store.
TEST_F(CliSyncTest, ASelfSignedCertificateIsTakenOnlyByItsFingerprint)
{
    QTemporaryDir certs;
    ASSERT_TRUE(makeCertificate(certs.path(), QStringLiteral("c")));
    const QString fingerprint = certificateFingerprint(certs.filePath(QStringLiteral("c.pem")));
    DavServer tls(DavServer::Kind::Radicale);
    tls.useTls(certs.filePath(QStringLiteral("c.pem")), certs.filePath(QStringLiteral("c.key")));
    ASSERT_TRUE(tls.start()) << tls.log().toStdString();
    const QUrl tlsBook = tls.makeBook(QStringLiteral("sicher"));
    here.add({{Name, QStringLiteral("Meier")}});
    const QStringList connect{QStringLiteral("--url"), tlsBook.toString(), QStringLiteral("--user"), tls.user()};

    // Without the fingerprint the connection is refused with exit 1. The message names the exact
    // option and fingerprint to pass, nothing is uploaded, and no certificate setting is stored.
    const CliRun refused = cli(connect);
    EXPECT_EQ(refused.code, 1);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("nicht vertrauenswürdig"))) << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains(QStringLiteral("--accept-certificate ") + fingerprint))
        << refused.err.toStdString();
    EXPECT_TRUE(tls.cardNames(tlsBook).isEmpty());
    EXPECT_FALSE(ini().contains(QStringLiteral("Zertifikate")));

    // With the fingerprint the sync goes through and adr.ini keeps it, so the third run without
    // the option still succeeds.
    ASSERT_EQ(cli(connect + QStringList{QStringLiteral("--accept-certificate"), fingerprint}).code, 0);
    EXPECT_EQ(tls.cardNames(tlsBook).size(), 1);
    EXPECT_TRUE(ini().contains(QStringLiteral("Zertifikate=") + fingerprint)) << ini().toStdString();
    const CliRun again = cli({});
    EXPECT_EQ(again.code, 0) << again.err.toStdString();
}

TEST_F(CliSyncTest, ABackupComesBeforeTheTableChangesAndOneThatFailsStopsTheSync)
{
    // The record starts with no UID, so the first successful sync must write one into its RES1
    // field, which is a change of the table.
    const long r = here.add({{Name, QStringLiteral("Meier")}, {Tel, QStringLiteral("111")}});
    const QStringList connect{QStringLiteral("--url"), book.toString(), QStringLiteral("--user"), server.user()};
    const QString backups = here.dir.filePath(QStringLiteral("Sicherungen"));
    // The number of backup folders under Sicherungen, one per backup taken.
    auto count = [&] { return QDir(backups).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(); };
    auto bytes = [&](const QString& name) {
        QFile f(here.dir.filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };

    // The first sync gives the record its UID in RES1, a change of the
    // table: with no backup possible (a file where its folder belongs) it
    // stops before anything is written, here or there.
    {
        QFile blocker(backups);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    // The table and index bytes from before the refused run, to prove that run changed neither.
    const QByteArray table = bytes(QStringLiteral("Kontaktei.dbf"));
    const QByteArray index = bytes(QStringLiteral("NAME.NDX"));
    const CliRun refused = cli(connect);
    EXPECT_EQ(refused.code, 1);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("keine Sicherung angelegt werden"))) << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains(QStringLiteral("die Tabelle ist unverändert")));
    EXPECT_EQ(bytes(QStringLiteral("Kontaktei.dbf")), table);
    EXPECT_EQ(bytes(QStringLiteral("NAME.NDX")), index);
    // Nothing went to the server and no state file was written, so the next run starts as a first
    // sync.
    EXPECT_TRUE(server.cardNames(book).isEmpty());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(here.statePath())));
    // With the blocking file gone, backups are possible again.
    ASSERT_TRUE(QFile::remove(backups));

    ASSERT_EQ(cli(connect).code, 0);
    // One backup was taken because the run wrote the UID into the table.
    EXPECT_EQ(count(), 1);
    here.t.refresh();
    EXPECT_FALSE(here.res1(r).isEmpty());
    // Nothing to do, or a change that goes to the server only: no backup.
    ASSERT_EQ(cli({}).code, 0);
    here.set(r, Tel, QStringLiteral("222"));
    const CliRun up = cli({});
    ASSERT_EQ(up.code, 0);
    EXPECT_TRUE(up.out.contains(QStringLiteral("hochgeladen\t1\n")));
    // An upload-only run left the backup count at 1.
    EXPECT_EQ(count(), 1);
    // A card from the server changes the table: a backup first, before
    // this table's own change goes up. Without one, neither side changes.
    server.putCard(book, "b.vcf", vcard("b-1", "Brandt", "Anna"));
    here.set(r, Tel, QStringLiteral("333"));
    // The existing backups are moved aside rather than deleted, so their count can be checked
    // again once they are put back.
    const QString backupsAside = backups + QStringLiteral(".beiseite");
    ASSERT_TRUE(QDir().rename(backups, backupsAside));
    {
        QFile blocker(backups);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    const QByteArray changed = bytes(QStringLiteral("Kontaktei.dbf"));
    // The run fails with exit 1. The table keeps its bytes, including the pending 333, and the
    // server still has its two cards with none of them holding 333.
    EXPECT_EQ(cli({}).code, 1);
    EXPECT_EQ(bytes(QStringLiteral("Kontaktei.dbf")), changed);
    EXPECT_EQ(server.cardNames(book).size(), 2);
    for (const QString& name : server.cardNames(book))
        EXPECT_FALSE(server.getCard(book, name).body.contains(":333\r\n"));
    ASSERT_TRUE(QFile::remove(backups));
    ASSERT_TRUE(QDir().rename(backupsAside, backups));
    // With the backups restored, the same run goes through both ways and takes a second backup.
    const CliRun both = cli({});
    ASSERT_EQ(both.code, 0) << both.err.toStdString();
    EXPECT_TRUE(both.out.contains(QStringLiteral("hochgeladen\t1\n")));
    EXPECT_TRUE(both.out.contains(QStringLiteral("heruntergeladen\t1\n")));
    EXPECT_EQ(count(), 2);
}

} // namespace
