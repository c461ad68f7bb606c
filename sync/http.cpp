/*
 * Sends HTTP requests through one QNetworkAccessManager and waits for each in a local event loop,
 * so callers get an HttpResponse back synchronously. send follows redirects by hand and only
 * within the origin; sendOnce builds one request, attaches credentials, watches body size and
 * certificate errors, and turns failures into SyncError. Credentials, the Basic flag and the
 * accepted fingerprints are shared by all requests of one Http. setOrigin has to come before
 * requests, since credentials, preemptive Basic and redirects are all checked against the origin.
 */
#include "sync/http.h"

#include <QAuthenticator>
#include <QCryptographicHash>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslError>

namespace davsync {

namespace {

// The hop counter starts at 0, so five redirects are followed and a sixth Location throws.
constexpr int kMaxRedirects = 5;

int defaultPort(const QUrl& url)
{
    return url.port(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80);
}

// The port is shown only where the URL states one.
QString hostOf(const QUrl& url)
{
    return url.port() > 0 ? url.host() + QLatin1Char(':') + QString::number(url.port()) : url.host();
}

} // namespace

// Returns the first header whose name matches case-insensitively, or an empty array, which send
// treats like a missing Location.
QByteArray HttpResponse::header(const QByteArray& name) const
{
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
    return {};
}

// Turns the certificate's SHA-256 into uppercase hex pairs joined by colons, e.g. bytes AB 01 give
// "AB:01". Thirty-two bytes give 95 characters, the form stored in and compared against the
// accepted list.
QString fingerprintOf(const QByteArray& der)
{
    const QByteArray hash = QCryptographicHash::hash(der, QCryptographicHash::Sha256).toHex().toUpper();
    QString out;
    for (int i = 0; i < hash.size(); i += 2) {
        if (i) out += QLatin1Char(':');
        out += QLatin1String(hash.mid(i, 2));
    }
    return out;
}

Http::Http() : net_(std::make_unique<QNetworkAccessManager>())
{
    // Redirects are followed in send instead, where the target's origin is checked first.
    net_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    // Credentials are given per request below, only to the origin; the
    // manager's own cache would hand them on by host alone.
    QObject::connect(net_.get(), &QNetworkAccessManager::authenticationRequired,
                     [this](QNetworkReply* reply, QAuthenticator* auth) {
                         // The property marks a reply that was already answered once, so a wrong
                         // password ends in a 401 instead of the same credentials being offered
                         // again and again.
                         if (!sameOrigin(reply->url()) || reply->property("kt_auth_tried").toBool())
                             return; // left empty: the request ends with its 401
                         reply->setProperty("kt_auth_tried", true);
                         // A server that wants Basic gets it with every later
                         // request at once, instead of a refusal first each time.
                         if (reply->rawHeader("WWW-Authenticate").trimmed().toLower().startsWith("basic"))
                             basic_ = true;
                         auth->setUser(credentials_.user);
                         auth->setPassword(credentials_.password);
                     });
}

Http::~Http() = default;

void Http::setOrigin(const QUrl& url) { origin_ = url; }
void Http::setCredentials(const Credentials& credentials)
{
    credentials_ = credentials;
    // Dropping basic_ and the access cache keeps the old credentials from being sent again.
    basic_ = false;
    net_->clearAccessCache();
}
void Http::setTimeout(int milliseconds) { timeout_ = milliseconds; }
void Http::setBodyLimit(qint64 bytes) { bodyLimit_ = bytes; }
void Http::setAcceptedFingerprints(const QStringList& fingerprints) { accepted_ = fingerprints; }
void Http::setCertificateQuestion(std::function<bool(const CertificateInfo&)> ask) { ask_ = std::move(ask); }

bool Http::sameOrigin(const QUrl& url) const
{
    return url.scheme().compare(origin_.scheme(), Qt::CaseInsensitive) == 0 &&
           url.host().compare(origin_.host(), Qt::CaseInsensitive) == 0 && defaultPort(url) == defaultPort(origin_);
}

HttpResponse Http::send(const QByteArray& method, const QUrl& url, const QByteArray& body,
                        const QList<QPair<QByteArray, QByteArray>>& headers)
{
    QUrl target = url;
    for (int hop = 0;; ++hop) {
        HttpResponse r = sendOnce(method, target, body, headers);
        const bool redirect =
            r.status == 301 || r.status == 302 || r.status == 303 || r.status == 307 || r.status == 308;
        if (!redirect) return r;
        const QByteArray location = r.header("Location");
        if (location.isEmpty()) return r;
        // A relative Location is resolved against the current hop, not the first URL.
        const QUrl next = target.resolved(QUrl::fromEncoded(location));
        // The origin check comes before the hop limit, so a foreign target is refused even on the
        // first redirect.
        if (!sameOrigin(next))
            throw SyncError(SyncError::Kind::Redirect,
                            QStringLiteral("Der Server %1 leitet nach %2 weiter. Dorthin wird das Passwort nicht "
                                           "geschickt; bitte diese Adresse selbst als Server eintragen, wenn sie "
                                           "stimmt.")
                                .arg(hostOf(target), next.toDisplayString(QUrl::RemoveUserInfo)),
                            r.status);
        if (hop >= kMaxRedirects)
            throw SyncError(SyncError::Kind::Redirect,
                            QStringLiteral("Der Server %1 leitet zu oft weiter.").arg(hostOf(target)), r.status);
        target = next;
    }
}

HttpResponse Http::sendOnce(const QByteArray& method, const QUrl& url, const QByteArray& body,
                            const QList<QPair<QByteArray, QByteArray>>& headers)
{
    // Every hop of a redirect counts as one request.
    ++requests_;
    QNetworkRequest request(url);
    request.setTransferTimeout(timeout_);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArrayLiteral("Kontaktei"));
    for (const auto& h : headers) request.setRawHeader(h.first, h.second);
    // Preemptive Basic goes only to the origin, like the credentials in the authentication
    // handler.
    if (basic_ && sameOrigin(url))
        request.setRawHeader("Authorization",
                             "Basic " +
                                 (credentials_.user + QLatin1Char(':') + credentials_.password).toUtf8().toBase64());

    QNetworkReply* reply = net_->sendCustomRequest(request, method, body);
    bool tooLarge = false;
    bool certificateRefused = false;
    // The handler stops the reply as soon as the bytes received or the announced total pass the
    // limit; an unknown total arrives as -1 and never trips it.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [&](qint64 received, qint64 total) {
        if (!tooLarge && (received > bodyLimit_ || total > bodyLimit_)) {
            tooLarge = true;
            reply->abort();
        }
    });
    // A fingerprint already accepted passes without a question; one the user accepts is added to
    // the list, so later requests of this Http are not asked again. A null certificate is always
    // refused.
    QObject::connect(reply, &QNetworkReply::sslErrors, reply, [&](const QList<QSslError>& errors) {
        const QSslCertificate cert = reply->sslConfiguration().peerCertificate();
        CertificateInfo info;
        info.host = url.host();
        info.subject = cert.subjectDisplayName();
        info.issuer = cert.issuerDisplayName();
        info.fingerprint = fingerprintOf(cert.toDer());
        for (const QSslError& e : errors) info.problems << e.errorString();
        bool ok = !cert.isNull() && accepted_.contains(info.fingerprint, Qt::CaseInsensitive);
        if (!ok && !cert.isNull() && ask_ && ask_(info)) {
            accepted_ << info.fingerprint;
            ok = true;
        }
        if (ok)
            reply->ignoreSslErrors(errors);
        else
            certificateRefused = true;
    });

    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Excluding user input keeps clicks from being handled while a request waits; a reply already
    // finished is not waited for.
    if (!reply->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);

    HttpResponse r;
    r.url = url;
    r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError error = reply->error();
    // An aborted body is not read; a body that passed the limit without a progress signal is
    // caught by the size check.
    if (!tooLarge) r.body = reply->readAll();
    if (r.body.size() > bodyLimit_) tooLarge = true;
    r.headers = reply->rawHeaderPairs();
    const QString errorText = reply->errorString();
    reply->deleteLater();

    const QString host = hostOf(url);
    // Size and certificate come before the error codes because the abort above reports as a
    // cancel, which would otherwise read as a timeout, and a refused handshake would otherwise
    // read as a network failure.
    if (tooLarge)
        throw SyncError(SyncError::Kind::TooLarge,
                        QStringLiteral("Die Antwort des Servers %1 ist zu groß (mehr als %2 MB) und wurde "
                                       "abgebrochen.")
                            .arg(host)
                            .arg(bodyLimit_ / (1024 * 1024)));
    if (certificateRefused)
        throw SyncError(SyncError::Kind::Certificate,
                        QStringLiteral("Das Zertifikat des Servers %1 ist nicht vertrauenswürdig und wurde nicht "
                                       "angenommen.")
                            .arg(host));
    if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError)
        throw SyncError(SyncError::Kind::Timeout,
                        QStringLiteral("Der Server %1 antwortet nicht (Zeitüberschreitung).").arg(host));
    // Status 0 means no HTTP answer came at all.
    if (r.status == 0)
        throw SyncError(SyncError::Kind::Network,
                        QStringLiteral("Keine Verbindung zum Server %1: %2").arg(host, errorText));
    // A body cut short by a connection that broke off after the status line.
    if (error == QNetworkReply::RemoteHostClosedError || error == QNetworkReply::UnknownNetworkError ||
        error == QNetworkReply::ProtocolFailure)
        throw SyncError(SyncError::Kind::Network,
                        QStringLiteral("Die Verbindung zum Server %1 brach ab: %2").arg(host, errorText));
    // Every other status, 4xx and 5xx included, goes back to the caller to judge.
    return r;
}

} // namespace davsync
