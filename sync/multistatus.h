// Reading a WebDAV multistatus answer (RFC 4918), with the properties the
// CardDAV client asks for. Elements are matched by namespace and local name,
// whatever prefixes the server uses.
#pragma once

#include "sync/error.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace davsync {

struct DavResponse {
    QString href;       // as sent, percent-decoded
    int status = 0;     // of the response itself (sync-collection: 404 = removed), 0 when absent
    int propStatus = 0; // of the propstat that carried the properties found
    QByteArray etag;
    bool collection = false;
    bool addressbook = false;
    QString displayName;
    QString principal;         // current-user-principal's href
    QString homeSet;           // addressbook-home-set's first href
    QByteArray addressData;    // the card, as UTF-8
    bool hasSyncToken = false; // the collection names a sync-token
    QStringList reports;       // supported-report-set: local names
};

struct Multistatus {
    QList<DavResponse> responses;
    QByteArray syncToken; // sync-collection's new token
};

// Throws SyncError(Protocol) for XML that is broken, cut short or no
// multistatus; `host` names the server in the message.
Multistatus parseMultistatus(const QByteArray& xml, const QString& host);

// The status code of "HTTP/1.1 404 Not Found", 0 when there is none.
int parseStatusLine(const QString& line);

} // namespace davsync
