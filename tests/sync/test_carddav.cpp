// The CardDAV client against real servers (Radicale and Xandikos) and a bad
// fake one.
#include "servers.h"
#include "sync/carddav.h"

#include <gtest/gtest.h>

using namespace testing_sync;
using davsync::SyncError;

namespace {

// Builds a minimal vCard 3.0 text with CRLF line ends. The given name fills both FN and the family
// part of N, and the other four N parts stay empty. For example, card("eins", "Eins") gives
// UID:eins, FN:Eins and N:Eins;;;;.
QByteArray card(const char* uid, const char* name)
{
    return QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:") + uid + "\r\nFN:" + name + "\r\nN:" + name +
           ";;;;\r\nEND:VCARD\r\n";
}

// Parameterised by server kind. Each test gets its own freshly started server and an Http client
// set to that server's base URL and credentials. The tests then build their CardDav objects on
// this client.
class CardDavTest : public ::testing::TestWithParam<DavServer::Kind> {
protected:
    void SetUp() override
    {
        server = std::make_unique<DavServer>(GetParam());
        // A server that does not come up ends the test here, and its log is printed to show why.
        ASSERT_TRUE(server->start()) << server->log().toStdString();
        http.setOrigin(server->base());
        http.setCredentials({server->user(), server->password()});
        http.setTimeout(20000);
    }
    std::unique_ptr<DavServer> server;
    davsync::Http http;
};

// Discovery from the server's base must find both books made here. Discovery from one book's own
// URL must return just that book, with the name it was made under.
TEST_P(CardDavTest, DiscoversTheBooksFromTheServerOrTakesTheNamedOne)
{
    const QUrl a = server->makeBook(QStringLiteral("privat"));
    const QUrl b = server->makeBook(QStringLiteral("dienst"));
    ASSERT_FALSE(a.isEmpty());
    ASSERT_FALSE(b.isEmpty());
    davsync::CardDav dav(http);

    QStringList found;
    // Only the path of each found book is collected, and the checks below ask only that both books
    // are among them, not that they are the only ones.
    for (const auto& book : dav.discover(server->base())) found << book.url.path();
    EXPECT_TRUE(found.contains(a.path())) << found.join(' ').toStdString();
    EXPECT_TRUE(found.contains(b.path()));

    // A book URL given directly yields exactly one entry: the path checks it is that book, and the
    // name check shows the display name was read back from the server.
    const auto named = dav.discover(a);
    ASSERT_EQ(named.size(), 1);
    EXPECT_EQ(named[0].url.path(), a.path());
    EXPECT_EQ(named[0].name, QStringLiteral("privat"));
}

// An empty ETag makes put a create-only write, and a given ETag makes it a change of that exact
// version. An empty token asks list for everything, and a token asks only for what changed since
// it.
TEST_P(CardDavTest, WritesOnlyUnderAPreconditionAndListsChangesByToken)
{
    const QUrl book = server->makeBook(QStringLiteral("buch"));
    davsync::CardDav dav(http);

    // The returned ETag is the server's tag for the new card. Every later conditional change of
    // this card must name the current tag.
    const QByteArray etag = dav.put(book, book.path() + "eins.vcf", card("eins", "Eins"), {});
    ASSERT_FALSE(etag.isEmpty());
    // A second creation at the same place, and a change against an old ETag,
    // are refused.
    try {
        // Same href, again with no ETag: the card already exists, so the write must be refused and
        // reported as Precondition.
        dav.put(book, book.path() + "eins.vcf", card("eins", "Zwei"), {});
        FAIL() << "created twice";
    } catch (const SyncError& e) {
        EXPECT_EQ(e.kind(), SyncError::Kind::Precondition);
    }
    // The server's own helper plays another client and changes the card with the right ETag, which
    // gives it a new one. The two servers answer this successful PUT with different codes, which
    // the expected value picks by kind.
    ASSERT_EQ(server->putCard(book, "eins.vcf", card("eins", "Anders"), etag),
              server->kind() == DavServer::Kind::Radicale ? 201 : 204);
    // The tag held here is now stale, so both a change and a delete against it must throw.
    EXPECT_THROW(dav.put(book, book.path() + "eins.vcf", card("eins", "Meins"), etag), SyncError);
    EXPECT_THROW(dav.remove(book, book.path() + "eins.vcf", etag), SyncError);

    // The full listing holds the one card, is marked complete and carries a token that the delta
    // request below starts from.
    davsync::Listing all = dav.list(book, {});
    ASSERT_EQ(all.cards.size(), 1);
    EXPECT_TRUE(all.complete);
    EXPECT_FALSE(all.token.isEmpty());
    const QByteArray token = all.token;

    dav.put(book, book.path() + "zwei.vcf", card("zwei", "Zwei"), {});
    // The delete uses the href and ETag from the listing, that is the tag after the other client's
    // change, so it passes the precondition.
    dav.remove(book, all.cards[0].href, all.cards[0].etag);
    // The delta since the saved token is not complete. It lists only the card added since, and
    // names the deleted one in removed.
    const davsync::Listing since = dav.list(book, token);
    EXPECT_FALSE(since.complete);
    ASSERT_EQ(since.cards.size(), 1);
    EXPECT_EQ(since.cards[0].href, book.path() + "zwei.vcf");
    EXPECT_EQ(since.removed, QStringList{book.path() + "eins.vcf"});

    // A token the server does not know gives the whole listing.
    const davsync::Listing fresh = dav.list(book, "http://radicale.org/ns/sync/unbekannt");
    // The unknown token falls back to the full listing, which by now holds only zwei.vcf.
    EXPECT_TRUE(fresh.complete);
    EXPECT_EQ(fresh.cards.size(), 1);

    // One of the two hrefs was never created. It is left out of the result rather than raising,
    // and the card that exists comes back with the same ETag the delta listing reported.
    const QList<davsync::Card> cards = dav.fetch(book, {book.path() + "zwei.vcf", book.path() + "fehlt.vcf"});
    ASSERT_EQ(cards.size(), 1);
    EXPECT_TRUE(cards[0].data.contains("FN:Zwei"));
    EXPECT_EQ(cards[0].etag, since.cards[0].etag);
}

TEST_P(CardDavTest, AWrongPasswordIsToldAsSuch)
{
    // Skipped for the server kind named in the message; the check below needs a server that
    // rejects a wrong password.
    if (server->kind() == DavServer::Kind::Xandikos) GTEST_SKIP() << "Xandikos checks no password";
    const QUrl book = server->makeBook(QStringLiteral("buch"));
    http.setCredentials({server->user(), QStringLiteral("falsch")});
    davsync::CardDav dav(http);
    try {
        dav.list(book, {});
        FAIL() << "no error";
    } catch (const SyncError& e) {
        EXPECT_EQ(e.kind(), SyncError::Kind::Auth);
        // The message must explain the password problem in German but must not echo the wrong
        // password itself.
        EXPECT_TRUE(e.message().contains(QStringLiteral("Passwort"))) << e.message().toStdString();
        EXPECT_FALSE(e.message().contains(QStringLiteral("falsch")));
    }
}

// Runs every test of this suite once per server kind. The lambda turns the kind into the readable
// suffix of each test name.
INSTANTIATE_TEST_SUITE_P(Servers, CardDavTest, ::testing::Values(DavServer::Kind::Radicale, DavServer::Kind::Xandikos),
                         [](const auto& info) {
                             return info.param == DavServer::Kind::Radicale ? "Radicale" : "Xandikos";
                         });

// Each path of the fake server answers badly in its own way. Each must end in a SyncError of the
// listed kind with a non-empty message, and never in a plain success.
TEST(CardDavBadServer, BadAnswersEndInTheirOwnErrors)
{
    FakeServer fake;
    ASSERT_TRUE(fake.start());
    struct Case {
        const char* path;
        SyncError::Kind kind;
    };
    // Two of the expected kinds depend on the settings below. /slow/ must hit the short timeout,
    // and /huge/ the body limit of 1024 * 1024 bytes. Redirects are expected to fail as Redirect
    // or, for /samehost/, as Protocol.
    const Case cases[] = {
        {"/truncated/", SyncError::Kind::Protocol}, {"/notxml/", SyncError::Kind::Protocol},
        {"/teapot/", SyncError::Kind::Server},      {"/broken/", SyncError::Kind::Server},
        {"/huge/", SyncError::Kind::TooLarge},      {"/away/", SyncError::Kind::Network},
        {"/redirect/", SyncError::Kind::Redirect},  {"/samehost/", SyncError::Kind::Protocol},
        {"/loop/", SyncError::Kind::Redirect},      {"/slow/", SyncError::Kind::Timeout},
        {"/auth/", SyncError::Kind::Auth},
    };
    for (const Case& c : cases) {
        // A new Http and CardDav for every case, so each case starts from the same settings
        // whatever the previous one did.
        davsync::Http http;
        http.setOrigin(fake.url("/"));
        http.setCredentials({QStringLiteral("anna"), QStringLiteral("geheim")});
        http.setTimeout(1500);
        http.setBodyLimit(1024 * 1024);
        davsync::CardDav dav(http);
        try {
            dav.list(fake.url(QString::fromLatin1(c.path)), {});
            ADD_FAILURE() << c.path << ": no error";
        } catch (const SyncError& e) {
            EXPECT_EQ(int(e.kind()), int(c.kind)) << c.path << ": " << e.message().toStdString();
            EXPECT_FALSE(e.message().isEmpty());
        }
    }
    // The redirect to another host was not followed: nothing reached it.
    for (const QString& line : fake.requests())
        EXPECT_FALSE(line.contains(QStringLiteral("/elsewhere/"))) << line.toStdString();
}

// No Debian-packaged CardDAV server speaks Digest (Radicale knows Basic
// only), so the fake server checks the answers to its challenge.
TEST(CardDavDigest, TheRightPasswordPassesAndNeitherGoesInTheClear)
{
    FakeServer fake;
    ASSERT_TRUE(fake.start());
    const QUrl book = fake.url(QStringLiteral("/digest/buch/"));
    // The same steps run with the right and the wrong password. SCOPED_TRACE labels any failure
    // with the password in use.
    for (const QString& password : {QStringLiteral("geheim"), QStringLiteral("falsch")}) {
        SCOPED_TRACE(password.toStdString());
        davsync::Http http;
        http.setOrigin(fake.url(QStringLiteral("/")));
        http.setCredentials({QStringLiteral("anna"), password});
        http.setTimeout(5000);
        davsync::CardDav dav(http);
        try {
            // Twice: the second request answers the challenge as well.
            for (int i = 0; i < 2; ++i) EXPECT_TRUE(dav.list(book, {}).cards.isEmpty());
            // Reached only when both listings succeeded, which must happen for the right password
            // only.
            EXPECT_EQ(password, QStringLiteral("geheim"));
        } catch (const SyncError& e) {
            EXPECT_EQ(password, QStringLiteral("falsch"));
            // A failure must come with the wrong password only, and must be an Auth error.
            EXPECT_EQ(e.kind(), SyncError::Kind::Auth) << e.message().toStdString();
        }
    }
    const QStringList lines = fake.requests();
    // Across both passwords' runs, at least three request lines must carry Digest credentials and
    // none may carry Basic, so the password never travelled in the clear.
    EXPECT_TRUE(lines.filter(QStringLiteral(" Digest")).size() >= 3) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.filter(QStringLiteral(" Basic")).isEmpty()) << lines.join('\n').toStdString();
}

TEST(CardDavBadServer, NoServerIsANetworkError)
{
    davsync::Http http;
    // A port from freePort, with no server started on it, so the connection is refused.
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/").arg(freePort()));
    http.setOrigin(url);
    davsync::CardDav dav(http);
    try {
        dav.discover(url);
        FAIL();
    } catch (const SyncError& e) {
        EXPECT_EQ(e.kind(), SyncError::Kind::Network) << e.message().toStdString();
        // The kind alone is not enough: the message must start with the German no-connection
        // wording.
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Keine Verbindung")));
    }
}

} // namespace
