// kontaktei-cli sync against Radicale: the password from a file or the
// environment and never in adr.ini, the options kept, --prefer.
#include "sync_support.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

using namespace testing_sync;

namespace {

struct CliRun {
    int code = -1;
    QString out, err;
};

class CliSyncTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.start()) << server.log().toStdString();
        book = server.makeBook(QStringLiteral("buch"));
        ASSERT_FALSE(book.isEmpty());
    }
    CliRun cli(const QStringList& args, const QString& password = QStringLiteral("geheim")) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("KONTAKTEI_PASSWORD"));
        if (!password.isNull())
            env.insert(QStringLiteral("KONTAKTEI_PASSWORD"), password);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(KT_CLI), QStringList{QStringLiteral("--dir"), here.dir.path(), QStringLiteral("sync")} + args);
        p.waitForFinished(120000);
        return CliRun{p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }
    QString ini() {
        QFile f(here.dir.filePath(QStringLiteral("adr.ini")));
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
    }

    DavServer server{DavServer::Kind::Radicale};
    QUrl book;
    LocalTable here;
};

TEST_F(CliSyncTest, SyncsKeepsTheOptionsButNeverThePassword) {
    here.add({{Name, QStringLiteral("Meier")}, {Tel, QStringLiteral("111")}});
    server.putCard(book, "b.vcf", vcard("b-1", "Brandt", "Anna"));

    const CliRun first = cli({QStringLiteral("--url"), server.base().toString(), QStringLiteral("--user"), server.user()});
    ASSERT_EQ(first.code, 0) << first.err.toStdString();
    EXPECT_TRUE(first.out.contains(QStringLiteral("hochgeladen\t1\n"))) << first.out.toStdString();
    EXPECT_TRUE(first.out.contains(QStringLiteral("heruntergeladen\t1\n")));
    here.t.refresh();
    EXPECT_GT(here.recNoOf(QStringLiteral("Brandt")), 0);
    EXPECT_EQ(server.cardNames(book).size(), 2);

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
    const CliRun second = cli({QStringLiteral("--password-file"), pw.fileName()}, QString());
    ASSERT_EQ(second.code, 0) << second.err.toStdString();
    EXPECT_TRUE(second.out.contains(QStringLiteral("hochgeladen\t0\n")));
}

TEST_F(CliSyncTest, AWrongPasswordEndsWithAGermanMessage) {
    here.add({{Name, QStringLiteral("Meier")}});
    const CliRun r = cli({QStringLiteral("--url"), book.toString(), QStringLiteral("--user"), server.user()},
                      QStringLiteral("falsch"));
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("lehnt den Benutzernamen oder das Passwort ab"))) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(QStringLiteral("falsch")));
    EXPECT_TRUE(server.cardNames(book).isEmpty());
}

TEST_F(CliSyncTest, PreferDecidesAConflict) {
    const long r = here.add({{Name, QStringLiteral("Meier")}, {Tel, QStringLiteral("111")}});
    const QStringList connect{QStringLiteral("--url"), book.toString(), QStringLiteral("--user"), server.user()};
    ASSERT_EQ(cli(connect).code, 0);
    const QString name = server.cardNames(book).value(0);
    const Reply card = server.getCard(book, name);
    QByteArray body = card.body;
    body.replace(":111\r\n", ":999\r\n");
    ASSERT_EQ(server.putCard(book, name, body, card.etag) / 100, 2);
    here.set(r, Tel, QStringLiteral("222"));

    const CliRun run = cli({QStringLiteral("--prefer"), QStringLiteral("server")});
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("Konflikt bei Meier (Telefon)"))) << run.err.toStdString();
    here.t.refresh();
    EXPECT_EQ(here.text(r, Tel), QStringLiteral("999"));
    EXPECT_EQ(cli({QStringLiteral("--prefer"), QStringLiteral("beide")}).code, 2);
}

} // namespace
