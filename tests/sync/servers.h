// Real CardDAV servers for the tests: Radicale (htpasswd, plain file) and
// Xandikos (no authentication of its own), each on 127.0.0.1 at a free port
// with its data in a throwaway folder, started by the test and stopped when
// the object goes. And a plain HTTP client for the tests' own requests, the
// "other client" that changes the server's side, independent of the sync
// library's HTTP code.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>
#include <ostream>

namespace testing_sync {

struct Reply {
    int status = 0;
    QByteArray body;
    QByteArray etag;
};

// One request with QNetworkAccessManager, Basic authentication when a user
// is given. Any server certificate is taken: this is the tests' own client.
Reply request(const QByteArray& method, const QUrl& url, const QByteArray& body = {},
              const QList<QPair<QByteArray, QByteArray>>& headers = {}, const QString& user = {},
              const QString& password = {});

class DavServer {
public:
    enum class Kind { Radicale, Xandikos };
    explicit DavServer(Kind kind);
    ~DavServer();
    DavServer(const DavServer&) = delete;
    DavServer& operator=(const DavServer&) = delete;

    // Serves HTTPS with this certificate and key (PEM files) from the next
    // start() on; Radicale only.
    void useTls(const QString& certificate, const QString& key);
    // Starts the server and waits until it answers. False when it does not
    // come up (the reason in log()).
    bool start();
    // Ends it with SIGKILL, in the middle of whatever it does; the data stay
    // for a start() again at the same port.
    void kill();
    void stop();
    bool running() const;

    Kind kind() const { return kind_; }
    QString name() const { return kind_ == Kind::Radicale ? QStringLiteral("Radicale") : QStringLiteral("Xandikos"); }
    QUrl base() const;
    int port() const { return port_; }
    // The user's credentials (Xandikos checks none).
    QString user() const { return QStringLiteral("anna"); }
    QString password() const { return QStringLiteral("geheim"); }
    // The folder that holds the user's address books.
    QString homePath() const;
    // Makes a new, empty address book; returns its URL (empty on failure).
    QUrl makeBook(const QString& name);
    // Radicale: the folder that holds a book's cards, one file each; cards
    // put there while the server runs are the book's (for filling a book
    // with thousands of cards in a moment).
    QString bookFolder(const QUrl& book) const;
    QString log() const;

    // The tests' own client against this server, with the user's credentials.
    Reply send(const QByteArray& method, const QUrl& url, const QByteArray& body = {},
               const QList<QPair<QByteArray, QByteArray>>& headers = {}) const;
    // Writes a card as another client would; returns the status.
    int putCard(const QUrl& book, const QString& name, const QByteArray& vcard, const QByteArray& ifMatch = {});
    Reply getCard(const QUrl& book, const QString& name) const;
    int deleteCard(const QUrl& book, const QString& name);
    // The names (last path segments) of the cards in a book.
    QStringList cardNames(const QUrl& book) const;

private:
    Kind kind_;
    QTemporaryDir dir_;
    std::unique_ptr<QProcess> process_;
    int port_ = 0;
    QString certificate_, key_;
};

// vdirsyncer, the second real client: it keeps an address book in a folder
// of .vcf files (one per card, named by UID) and syncs that folder with the
// server's address book when run() is called; the server wins its
// conflicts. Driven headless, with its configuration and status in a
// throwaway folder.
class VdirSyncer {
public:
    VdirSyncer(const DavServer& server, const QUrl& book);
    // One "vdirsyncer sync" (with the "discover" it needs first time);
    // false with the reason in log() when it fails.
    bool run();
    QString log() const { return log_; }
    // The card files' folder, and one card file's path by UID.
    QString cards() const;
    QString card(const QString& uid) const;

private:
    QTemporaryDir dir_;
    bool discovered_ = false;
    QString log_;
};

// A throwaway self-signed certificate for 127.0.0.1 made by openssl, as
// "<dir>/<name>.pem" and "<dir>/<name>.key"; false when openssl fails.
bool makeCertificate(const QString& dir, const QString& name);
// Its SHA-256 fingerprint as openssl prints it (upper-case pairs and ':').
QString certificateFingerprint(const QString& pemFile);

// The bad server of fake_dav.py: the first path segment of a request picks
// its misbehaviour (truncated, notxml, teapot, broken, huge, away, redirect,
// samehost, loop, slow, auth, digest).
class FakeServer {
public:
    FakeServer();
    ~FakeServer();
    bool start();
    QUrl url(const QString& path) const;
    // The requests it got, "METHOD PATH AUTH" each (AUTH: the Authorization
    // header's scheme, "Basic" or "Digest", or "no").
    QStringList requests() const;

private:
    QTemporaryDir dir_;
    std::unique_ptr<QProcess> process_;
    int port_ = 0;
};

inline void PrintTo(DavServer::Kind kind, std::ostream* os)
{
    *os << (kind == DavServer::Kind::Radicale ? "Radicale" : "Xandikos");
}

// A free TCP port on 127.0.0.1 at this moment.
int freePort();

} // namespace testing_sync
