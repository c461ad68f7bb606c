// Plain HTTP requests for the CardDAV client, on Qt Network, one at a time
// and waited for (the callers are a command-line program and a menu command
// that runs to its end).
//
// Safety rules kept here, in one place:
//  - The password is given only to the origin (scheme, host and port) of the
//    server the user named, and only once that server asked for it (401 with
//    Basic or Digest; after a Basic one it goes with each request to that
//    origin). A redirect is followed only within that origin; one
//    to any other place is refused, so credentials never travel there.
//  - TLS certificates are checked against the system's. A certificate that
//    fails the check is accepted only when its SHA-256 fingerprint is among
//    the accepted ones, or when the certificate question says yes.
//  - Every answer is read up to a limit; a larger one is cut off with an
//    error. A transfer that makes no progress for the timeout is aborted.
#pragma once

#include "sync/error.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

class QNetworkAccessManager;

namespace davsync {

struct HttpResponse {
    int status = 0;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    QUrl url; // after same-origin redirects
    // The value of a header (case-insensitive name), empty when absent.
    QByteArray header(const QByteArray& name) const;
};

struct Credentials {
    QString user;
    QString password;
};

// A certificate that failed the system's check.
struct CertificateInfo {
    QString host;
    QString subject;
    QString issuer;
    QString fingerprint;  // SHA-256, upper-case hex pairs joined by ':'
    QStringList problems; // the check's findings, as Qt words them
};

class Http {
public:
    Http();
    ~Http();
    Http(const Http&) = delete;
    Http& operator=(const Http&) = delete;

    // The server the user named; the password goes nowhere else.
    void setOrigin(const QUrl& url);
    void setCredentials(const Credentials& credentials);
    // No progress for this long aborts a transfer.
    void setTimeout(int milliseconds);
    // The largest answer body accepted.
    void setBodyLimit(qint64 bytes);
    // Fingerprints of certificates the user accepted before.
    void setAcceptedFingerprints(const QStringList& fingerprints);
    // Asked for a certificate that fails the check and is not accepted yet;
    // true accepts it for this run (the caller stores it if it wants).
    void setCertificateQuestion(std::function<bool(const CertificateInfo&)> ask);

    // Sends one request and returns the answer, whatever its status.
    // Throws SyncError for no connection, a timeout, a refused certificate,
    // a body beyond the limit or a redirect that is not followed.
    HttpResponse send(const QByteArray& method, const QUrl& url, const QByteArray& body = {},
                      const QList<QPair<QByteArray, QByteArray>>& headers = {});

    // Requests sent so far (redirects included); for tests and the benchmark.
    int requestCount() const { return requests_; }

private:
    HttpResponse sendOnce(const QByteArray& method, const QUrl& url, const QByteArray& body,
                          const QList<QPair<QByteArray, QByteArray>>& headers);
    bool sameOrigin(const QUrl& url) const;

    std::unique_ptr<QNetworkAccessManager> net_;
    QUrl origin_;
    Credentials credentials_;
    int timeout_ = 30000;
    qint64 bodyLimit_ = 64 * 1024 * 1024;
    QStringList accepted_;
    std::function<bool(const CertificateInfo&)> ask_;
    int requests_ = 0;
    bool basic_ = false; // the origin asked for Basic authentication
};

// "a1:b2:..." of a certificate's DER bytes.
QString fingerprintOf(const QByteArray& der);

} // namespace davsync
