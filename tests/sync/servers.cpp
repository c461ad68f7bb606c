/*
 * Starts real CardDAV servers and helper tools as child processes, each working in its own
 * temporary folder, and talks to them with a blocking HTTP helper. request() runs one
 * QNetworkAccessManager request to completion inside a local event loop. DavServer::send and every
 * card helper go through it with the server's credentials, and start() uses it to poll until the
 * server answers. VdirSyncer writes its configuration once in the constructor and runs the
 * external sync tool on each run(). FakeServer launches a Python script and reads its port from
 * the first line the script prints.
 */
#include "servers.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace testing_sync {

// Blocks the caller in a nested event loop until the reply finishes. A status of 0 in the result
// means no HTTP status came back (refused connection, timeout, TLS failure), and start() relies on
// that.
Reply request(const QByteArray& method, const QUrl& url, const QByteArray& body,
              const QList<QPair<QByteArray, QByteArray>>& headers, const QString& user, const QString& password)
{
    QNetworkAccessManager net;
    QNetworkRequest req(url);
    // If no data move for 30 s, the transfer is aborted, so a stalled server yields a failed reply
    // instead of a hanging test.
    req.setTransferTimeout(30000);
    for (const auto& h : headers) req.setRawHeader(h.first, h.second);
    // Basic credentials are built by hand and sent on the first request, without waiting for a 401
    // challenge. For example, user "u" and password "p" give "Basic dTpw".
    if (!user.isEmpty())
        req.setRawHeader("Authorization", "Basic " + (user + QLatin1Char(':') + password).toUtf8().toBase64());
    // A Content-Type passed by the caller wins. Only bodies without one get the XML type, so
    // PROPFIND and MKCOL bodies need no header while putCard passes text/vcard.
    if (!body.isEmpty() && !req.hasRawHeader("Content-Type"))
        req.setRawHeader("Content-Type", "application/xml; charset=utf-8");
    QNetworkReply* reply = net.sendCustomRequest(req, method, body);
    // Every TLS error is ignored for this reply, so a self-signed certificate from makeCertificate
    // is accepted.
    QObject::connect(reply, &QNetworkReply::sslErrors, reply, [reply] { reply->ignoreSslErrors(); });
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The loop is skipped when the reply has already finished: finished would have fired before
    // the connect, and exec() would never return.
    if (!reply->isFinished()) loop.exec();
    Reply r;
    r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    r.body = reply->readAll();
    r.etag = reply->rawHeader("ETag");
    // Deleted as soon as its data are copied out; the manager, a local, goes at return.
    delete reply;
    return r;
}

// Binding port 0 lets the system choose an unused port. The listener closes at return, so the port
// is only known to be free at this moment.
int freePort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

DavServer::DavServer(Kind kind) : kind_(kind) {}

DavServer::~DavServer() { stop(); }

QUrl DavServer::base() const
{
    // The scheme follows whether useTls() set a certificate. Before the first start(), port_ is
    // still 0 and so is the URL's port.
    return QUrl(QStringLiteral("%1://127.0.0.1:%2/")
                    .arg(certificate_.isEmpty() ? QLatin1String("http") : QLatin1String("https"))
                    .arg(port_));
}

void DavServer::useTls(const QString& certificate, const QString& key)
{
    certificate_ = certificate;
    key_ = key;
}

QString DavServer::homePath() const
{
    return kind_ == Kind::Radicale ? QStringLiteral("/anna/") : QStringLiteral("/user/contacts/");
}

bool DavServer::running() const { return process_ && process_->state() != QProcess::NotRunning; }

bool DavServer::start()
{
    // The port is picked only once and then reused, so a start() after kill() or stop() serves the
    // same URLs and data.
    if (port_ == 0) port_ = freePort();
    const QString root = dir_.path();
    QStringList args;
    QString program;
    if (kind_ == Kind::Radicale) {
        // The plain-text user file is rewritten on each start, matching the plain htpasswd
        // encryption passed below.
        QFile users(root + QStringLiteral("/users"));
        if (!users.open(QIODevice::WriteOnly)) return false;
        users.write("anna:geheim\n");
        users.close();
        program = QStringLiteral("radicale");
        args << QStringLiteral("--server-hosts") << QStringLiteral("127.0.0.1:%1").arg(port_)
             << QStringLiteral("--storage-filesystem-folder") << root + QStringLiteral("/store")
             << QStringLiteral("--auth-type") << QStringLiteral("htpasswd")
             << QStringLiteral("--auth-htpasswd-filename") << root + QStringLiteral("/users")
             << QStringLiteral("--auth-htpasswd-encryption") << QStringLiteral("plain")
             << QStringLiteral("--logging-level") << QStringLiteral("warning") << QStringLiteral("--config")
             << QString();
        // TLS options exist only in this branch, so useTls() has no effect on the other kind.
        if (!certificate_.isEmpty())
            args << QStringLiteral("--server-ssl") << QStringLiteral("True") << QStringLiteral("--server-certificate")
                 << certificate_ << QStringLiteral("--server-key") << key_;
    } else {
        program = QStringLiteral("xandikos");
        args << QStringLiteral("-d") << root + QStringLiteral("/store") << QStringLiteral("-l")
             << QStringLiteral("127.0.0.1") << QStringLiteral("-p") << QString::number(port_)
             << QStringLiteral("--defaults");
    }
    process_ = std::make_unique<QProcess>();
    // Output and errors are merged and appended to one log file, so log() holds the output of
    // every start.
    process_->setProcessChannelMode(QProcess::MergedChannels);
    process_->setStandardOutputFile(root + QStringLiteral("/log"), QIODevice::Append);
    process_->start(program, args);
    if (!process_->waitForStarted(10000)) return false;
    // Up when it answers a request (a 401 or a 207 will do).
    const QDeadlineTimer deadline(30000);
    // Each round first fails at once if the process has exited. Otherwise it tries a TCP connect
    // for up to 200 ms and sends the PROPFIND only once that connects, then pauses 100 ms; the
    // whole wait is bounded by 30 s.
    while (!deadline.hasExpired()) {
        if (process_->state() == QProcess::NotRunning) return false;
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, quint16(port_));
        if (socket.waitForConnected(200)) {
            socket.disconnectFromHost();
            const Reply r = send("PROPFIND", base().resolved(QUrl(homePath())), {}, {{"Depth", "0"}});
            // Any real HTTP status means the server is answering; 0 means request() got no reply
            // yet.
            if (r.status != 0) return true;
        }
        QThread::msleep(100);
    }
    return false;
}

void DavServer::kill()
{
    // Does nothing without a process. Otherwise it waits up to 10 s for the child to be reaped, so
    // the port and files are released when this returns.
    if (!process_) return;
    process_->kill();
    process_->waitForFinished(10000);
}

void DavServer::stop()
{
    if (!process_ || process_->state() == QProcess::NotRunning) return;
    // SIGTERM first lets the server end cleanly; one still running after 10 s is killed. The
    // destructor goes through here.
    process_->terminate();
    if (!process_->waitForFinished(10000)) kill();
}

QString DavServer::log() const
{
    QFile f(dir_.path() + QStringLiteral("/log"));
    // Empty when the log file cannot be opened, e.g. before the first start().
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

Reply DavServer::send(const QByteArray& method, const QUrl& url, const QByteArray& body,
                      const QList<QPair<QByteArray, QByteArray>>& headers) const
{
    return request(method, url, body, headers, user(), password());
}

QUrl DavServer::makeBook(const QString& name)
{
    // The trailing slash matters because the card helpers resolve names against this URL.
    // "/user/contacts/" plus "privat" gives ".../user/contacts/privat/", and a card "a.vcf" then
    // resolves to ".../privat/a.vcf"; without the slash, "privat" itself would be replaced.
    const QUrl url = base().resolved(QUrl(homePath() + name + QLatin1Char('/')));
    const QByteArray body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                            "<d:mkcol xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:carddav\"><d:set><d:prop>"
                            "<d:resourcetype><d:collection/><c:addressbook/></d:resourcetype>"
                            "<d:displayname>" +
                            name.toUtf8() + "</d:displayname></d:prop></d:set></d:mkcol>";
    const Reply r = send("MKCOL", url, body);
    // Only 201 Created counts; any other status yields an empty URL.
    return r.status == 201 ? url : QUrl();
}

QString DavServer::bookFolder(const QUrl& book) const
{
    // Maps the book's URL path into the server's storage, e.g. a book at "/u/b/" lives in
    // "<dir>/store/collection-root/u/b/".
    return dir_.path() + QStringLiteral("/store/collection-root") + book.path();
}

int DavServer::putCard(const QUrl& book, const QString& name, const QByteArray& vcard, const QByteArray& ifMatch)
{
    QList<QPair<QByteArray, QByteArray>> headers{{"Content-Type", "text/vcard; charset=utf-8"}};
    // Without If-Match the PUT is unconditional. With an ETag, the server accepts the write only
    // if the card still has that ETag.
    if (!ifMatch.isEmpty()) headers.append({"If-Match", ifMatch});
    return send("PUT", book.resolved(QUrl(name)), vcard, headers).status;
}

Reply DavServer::getCard(const QUrl& book, const QString& name) const { return send("GET", book.resolved(QUrl(name))); }

int DavServer::deleteCard(const QUrl& book, const QString& name)
{
    // Unconditional: no If-Match is sent.
    return send("DELETE", book.resolved(QUrl(name))).status;
}

QStringList DavServer::cardNames(const QUrl& book) const
{
    // Depth 1 lists the book and its direct members; only getetag is asked for, to keep the answer
    // small.
    const Reply r =
        send("PROPFIND", book,
             "<?xml version=\"1.0\"?><d:propfind xmlns:d=\"DAV:\"><d:prop><d:getetag/></d:prop></d:propfind>",
             {{"Depth", "1"}});
    QStringList names;
    // Accepts href with any namespace prefix or none, since each server picks its own prefix.
    // Being static, it is compiled once.
    static const QRegularExpression href(QStringLiteral("<(?:\\w+:)?href>([^<]*)</(?:\\w+:)?href>"));
    auto it = href.globalMatch(QString::fromUtf8(r.body));
    while (it.hasNext()) {
        const QString h = it.next().captured(1);
        // Hrefs ending in '/' are collections, such as the book itself, and are skipped. For the
        // rest, the last segment is percent-decoded, e.g. "/u/b/a%20b.vcf" gives "a b.vcf".
        if (!h.endsWith(QLatin1Char('/'))) names << QUrl::fromPercentEncoding(h.section(QLatin1Char('/'), -1).toUtf8());
    }
    // Sorted so tests can compare the list whatever order the server used.
    names.sort();
    return names;
}

VdirSyncer::VdirSyncer(const DavServer& server, const QUrl& book)
{
    // The card folder is created up front because the folder storage in the configuration points
    // at it.
    QDir(dir_.path()).mkpath(QStringLiteral("cards"));
    QFile config(dir_.filePath(QStringLiteral("config")));
    // If the configuration cannot be written, construction just ends; run() then fails and the
    // tool's complaint lands in log().
    if (!config.open(QIODevice::WriteOnly)) return;
    // One pair links the local folder storage (a) with the server's book (b). collections = null
    // syncs exactly the given URL, "b wins" lets the server take conflicts, and the status files
    // stay inside the same temporary folder.
    config.write(QStringLiteral("[general]\nstatus_path = \"%1/status/\"\n\n"
                                "[pair kontaktei]\na = \"here\"\nb = \"server\"\ncollections = null\n"
                                "conflict_resolution = \"b wins\"\n\n"
                                "[storage here]\ntype = \"filesystem\"\npath = \"%2\"\nfileext = \".vcf\"\n\n"
                                "[storage server]\ntype = \"carddav\"\nurl = \"%3\"\nusername = \"%4\"\n"
                                "password = \"%5\"\n")
                     .arg(dir_.path(), cards(), book.toString(), server.user(), server.password())
                     .toUtf8());
}

QString VdirSyncer::cards() const { return dir_.filePath(QStringLiteral("cards")); }

QString VdirSyncer::card(const QString& uid) const { return cards() + QLatin1Char('/') + uid + QStringLiteral(".vcf"); }

bool VdirSyncer::run()
{
    for (const char* command : {"discover", "sync"}) {
        // discover runs only until one run() has fully succeeded. discovered_ is set only after
        // both commands pass, so a failed first run repeats discover next time.
        if (discovered_ && QByteArray(command) == "discover") continue;
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        // Standard input is the null device, so a prompt from the tool ends at once instead of
        // waiting for input.
        p.setStandardInputFile(QProcess::nullDevice());
        p.start(QStringLiteral("vdirsyncer"),
                {QStringLiteral("-c"), dir_.filePath(QStringLiteral("config")), QString::fromLatin1(command)});
        // Output is kept even after a timeout. A timeout, crash or nonzero exit ends run() with
        // false, skipping the sync step.
        const bool finished = p.waitForFinished(60000);
        log_ += QString::fromUtf8(p.readAll());
        if (!finished || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return false;
    }
    discovered_ = true;
    return true;
}

bool makeCertificate(const QString& dir, const QString& name)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"),
            {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
             QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
             QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
             QStringLiteral("-keyout"), dir + QLatin1Char('/') + name + QStringLiteral(".key"), QStringLiteral("-out"),
             dir + QLatin1Char('/') + name + QStringLiteral(".pem")});
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QString certificateFingerprint(const QString& pemFile)
{
    QProcess p;
    p.start(QStringLiteral("openssl"),
            {QStringLiteral("x509"), QStringLiteral("-noout"), QStringLiteral("-fingerprint"),
             QStringLiteral("-sha256"), QStringLiteral("-in"), pemFile});
    // Empty on timeout or failure. Only standard output is read (channels are not merged); the
    // text after the first '=' is trimmed and upper-cased.
    if (!p.waitForFinished(30000) || p.exitCode() != 0) return {};
    // "sha256 Fingerprint=AB:CD:..."
    return QString::fromLatin1(p.readAllStandardOutput()).section(QLatin1Char('='), 1).trimmed().toUpper();
}

FakeServer::FakeServer() = default;

FakeServer::~FakeServer()
{
    // Killed outright, with no SIGTERM first, and reaped for up to 5 s.
    if (process_ && process_->state() != QProcess::NotRunning) {
        process_->kill();
        process_->waitForFinished(5000);
    }
}

bool FakeServer::start()
{
    process_ = std::make_unique<QProcess>();
    // The script gets the path of the requests file in the temporary folder, which requests()
    // later reads back.
    process_->start(QStringLiteral("python3"),
                    {QStringLiteral(KT_SYNC_TEST_DIR "/fake_dav.py"), dir_.path() + QStringLiteral("/requests")});
    if (!process_->waitForStarted(10000)) return false;
    const QDeadlineTimer deadline(20000);
    while (!process_->canReadLine() && !deadline.hasExpired()) process_->waitForReadyRead(200);
    const QByteArray line = process_->readLine().trimmed();
    // No line by the deadline, or any other text, fails here. "port 8123" gives 8123 through
    // mid(5); a non-number gives 0 and so false.
    if (!line.startsWith("port ")) return false;
    port_ = line.mid(5).toInt();
    return port_ > 0;
}

QUrl FakeServer::url(const QString& path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path));
}

QStringList FakeServer::requests() const
{
    QFile f(dir_.path() + QStringLiteral("/requests"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    // A missing file gives an empty list; blank lines are dropped.
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace testing_sync
