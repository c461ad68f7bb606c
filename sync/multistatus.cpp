/*
 * Parses a WebDAV multistatus body with a streaming XML reader. parseMultistatus checks the root
 * element and hands each DAV:response to readResponse. readResponse gathers the response's own
 * href and status, and merges in the properties of every 2xx propstat, which readProp reads.
 * Elements that hold a nested href, such as the principal and the home set, go through firstHref,
 * which consumes the whole element so that the caller's readNextStartElement loop stays in step.
 * After the known content, the rest of the document is read, so that cut-off XML raises an error,
 * which becomes a SyncError(Protocol) naming the host.
 */
#include "sync/multistatus.h"

#include <QUrl>
#include <QXmlStreamReader>

namespace davsync {

namespace {

const QString kDav = QStringLiteral("DAV:");
const QString kCardDav = QStringLiteral("urn:ietf:params:xml:ns:carddav");

// Compares the namespace URI, not the prefix, so d:href and D:href both match DAV: href.
bool is(const QXmlStreamReader& x, const QString& ns, const char* name)
{
    return x.namespaceUri() == ns && x.name() == QLatin1String(name);
}

// Reads up to the end of the current element; returns the first DAV:href
// inside it.
QString firstHref(QXmlStreamReader& x)
{
    QString href;
    // depth counts open elements, starting with the current one; back at 0, the reader stands on
    // the current element's end tag, as the caller's readNextStartElement loop needs.
    // readElementText consumes the href's end tag itself, so the increment for that nested start
    // is undone by hand.
    int depth = 1;
    while (depth > 0 && !x.atEnd()) {
        x.readNext();
        if (x.isStartElement()) {
            ++depth;
            if (href.isEmpty() && is(x, kDav, "href")) {
                href = x.readElementText().trimmed();
                --depth;
            }
        } else if (x.isEndElement()) {
            --depth;
        }
    }
    // Decoded only after extraction, e.g. /books/J%C3%BCrgen/ becomes /books/Jürgen/; an element
    // without an href gives the empty text.
    return QUrl::fromPercentEncoding(href.toUtf8());
}

void readProp(QXmlStreamReader& x, DavResponse& r)
{
    // Each known property is consumed by readElementText, an inner loop or firstHref, and every
    // other one by skipCurrentElement, so this loop ends on the prop's end tag.
    while (x.readNextStartElement()) {
        if (is(x, kDav, "getetag")) {
            r.etag = x.readElementText().trimmed().toUtf8();
        } else if (is(x, kDav, "displayname")) {
            r.displayName = x.readElementText().trimmed();
        } else if (is(x, kDav, "resourcetype")) {
            // Each child of resourcetype is skipped after its test, so the loop moves on to the
            // next sibling and ends on resourcetype's end tag.
            while (x.readNextStartElement()) {
                if (is(x, kDav, "collection"))
                    r.collection = true;
                else if (is(x, kCardDav, "addressbook"))
                    r.addressbook = true;
                x.skipCurrentElement();
            }
        } else if (is(x, kDav, "current-user-principal")) {
            r.principal = firstHref(x);
        } else if (is(x, kCardDav, "addressbook-home-set")) {
            r.homeSet = firstHref(x);
        } else if (is(x, kCardDav, "address-data")) {
            r.addressData = x.readElementText().toUtf8();
        } else if (is(x, kDav, "sync-token")) {
            // Only whether a non-blank token is named is kept; the token text itself is read by
            // parseMultistatus from the top-level sync-token element.
            r.hasSyncToken = !x.readElementText().trimmed().isEmpty();
        } else if (is(x, kDav, "supported-report-set")) {
            // Every element inside the set except the wrappers supported-report and report is
            // recorded by its local name, whatever its namespace; e.g. a DAV: sync-collection
            // entry gives sync-collection.
            int depth = 1;
            while (depth > 0 && !x.atEnd()) {
                x.readNext();
                if (x.isStartElement()) {
                    ++depth;
                    if (x.name() != QLatin1String("supported-report") && x.name() != QLatin1String("report"))
                        r.reports << x.name().toString();
                } else if (x.isEndElement()) {
                    --depth;
                }
            }
        } else {
            x.skipCurrentElement();
        }
    }
}

DavResponse readResponse(QXmlStreamReader& x)
{
    DavResponse r;
    while (x.readNextStartElement()) {
        if (is(x, kDav, "href")) {
            r.href = QUrl::fromPercentEncoding(x.readElementText().trimmed().toUtf8());
        } else if (is(x, kDav, "status")) {
            r.status = parseStatusLine(x.readElementText());
        } else if (is(x, kDav, "propstat")) {
            // Properties go into a scratch DavResponse first, because the propstat's status may
            // come after its prop and decides whether they count at all.
            DavResponse props;
            int status = 0;
            while (x.readNextStartElement()) {
                if (is(x, kDav, "prop"))
                    readProp(x, props);
                else if (is(x, kDav, "status"))
                    status = parseStatusLine(x.readElementText());
                else
                    x.skipCurrentElement();
            }
            // Properties the server does not have come in a propstat of
            // their own (404); only a 2xx one carries values.
            if (status >= 200 && status < 300) {
                // Several 2xx propstats merge: a non-empty value overwrites, the flags are or-ed
                // and the reports are appended.
                r.propStatus = status;
                if (!props.etag.isEmpty()) r.etag = props.etag;
                r.collection = r.collection || props.collection;
                r.addressbook = r.addressbook || props.addressbook;
                if (!props.displayName.isEmpty()) r.displayName = props.displayName;
                if (!props.principal.isEmpty()) r.principal = props.principal;
                if (!props.homeSet.isEmpty()) r.homeSet = props.homeSet;
                if (!props.addressData.isEmpty()) r.addressData = props.addressData;
                r.hasSyncToken = r.hasSyncToken || props.hasSyncToken;
                r.reports += props.reports;
            } else if (r.propStatus == 0) {
                r.propStatus = status;
            }
        } else {
            x.skipCurrentElement();
        }
    }
    return r;
}

} // namespace

int parseStatusLine(const QString& line)
{
    // Splits on runs of blanks and takes the second word, so "HTTP/1.1 207 Multi-Status" gives
    // 207; a line of one word, or a second word that is no number, gives 0.
    const QStringList parts = line.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() < 2) return 0;
    bool ok = false;
    const int code = parts[1].toInt(&ok);
    return ok ? code : 0;
}

Multistatus parseMultistatus(const QByteArray& xml, const QString& host)
{
    Multistatus m;
    QXmlStreamReader x(xml);
    bool seen = false;
    // An empty body leaves seen false. A wrong root raises an error, so the draining loop below
    // stops and the throw carries the reader's message.
    if (x.readNextStartElement()) {
        if (!is(x, kDav, "multistatus")) {
            x.raiseError(QStringLiteral("no multistatus"));
        } else {
            seen = true;
            while (x.readNextStartElement()) {
                if (is(x, kDav, "response"))
                    m.responses << readResponse(x);
                else if (is(x, kDav, "sync-token"))
                    m.syncToken = x.readElementText().trimmed().toUtf8();
                else
                    x.skipCurrentElement();
            }
        }
    }
    // Reading on to the end of the document finds a cut-off answer.
    while (!x.atEnd() && !x.hasError()) x.readNext();
    if (x.hasError() || !seen)
        throw SyncError(SyncError::Kind::Protocol,
                        QStringLiteral("Die Antwort des Servers %1 ist unvollständig oder kein gültiges "
                                       "WebDAV-XML (%2).")
                            .arg(host, x.hasError() ? x.errorString() : QStringLiteral("leer")));
    return m;
}

} // namespace davsync
