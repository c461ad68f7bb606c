/*
 * Builds WebDAV and CardDAV request bodies, sends them through the shared Http object, and turns
 * the answers into address books, listings, cards and ETags. checkStatus turns every non-2xx
 * status into a SyncError of a fitting kind. Multistatus answers are parsed with the server's
 * host, which is used for messages. discover walks from the given URL to a principal, its
 * addressbook-home-set and the books below it. list prefers sync-collection and falls back to a
 * PROPFIND listing, and fetch batches multiget REPORTs and falls back to single GETs. put and
 * remove send If-Match or If-None-Match headers, so that a 412 surfaces as a Precondition error.
 */
#include "sync/carddav.h"

namespace davsync {

namespace {

// At most this many hrefs go into one addressbook-multiget, so 450 hrefs become three requests of
// 200, 200 and 50.
constexpr int kMultigetBatch = 200;

const QByteArray kXml = QByteArrayLiteral("application/xml; charset=utf-8");

// Adds the port only when the URL carries an explicit one, because QUrl::port() gives -1
// otherwise.
QString hostOf(const QUrl& url)
{
    return url.port() > 0 ? url.host() + QLatin1Char(':') + QString::number(url.port()) : url.host();
}

// Escapes only &, < and >, which is enough for element text; in the shown code the results go only
// between tags, never into attributes.
QByteArray xmlEscape(const QByteArray& text)
{
    QByteArray out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

// Adds a trailing slash so that a collection's path compares equal with or without one; listings
// use this to skip the book's own entry.
QString pathKey(QString path)
{
    if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
    return path;
}

} // namespace

// Returns for any 2xx status. 401, 403, 404 and 412 get their own kinds, and every other status
// becomes Server, with the message telling 5xx apart from other answers.
void checkStatus(const HttpResponse& r, const QString& what)
{
    if (r.status >= 200 && r.status < 300) return;
    const QString host = hostOf(r.url);
    using K = SyncError::Kind;
    switch (r.status) {
    case 401:
        throw SyncError(
            K::Auth, QStringLiteral("Der Server %1 lehnt den Benutzernamen oder das Passwort ab.").arg(host), r.status);
    case 403:
        throw SyncError(K::Forbidden, QStringLiteral("Der Server %1 verweigert den Zugriff (%2).").arg(host, what),
                        r.status);
    case 404:
        throw SyncError(K::NotFound, QStringLiteral("Auf dem Server %1 gibt es %2 nicht.").arg(host, what), r.status);
    case 412:
        throw SyncError(K::Precondition,
                        QStringLiteral("Die Karte wurde auf dem Server %1 inzwischen geändert.").arg(host), r.status);
    default:
        throw SyncError(K::Server,
                        QStringLiteral("Der Server %1 meldet einen Fehler (%2 %3, bei %4).")
                            .arg(host)
                            .arg(r.status)
                            .arg(QString::fromLatin1(r.status >= 500 ? "Serverfehler" : "unerwartete Antwort"), what),
                        r.status);
    }
}

// Copies the book's scheme, user info, host and port, and replaces the whole path with the decoded
// href. Query and fragment are dropped, so hrefs must be server-absolute paths.
QUrl CardDav::urlOf(const QUrl& book, const QString& href)
{
    QUrl u = book;
    u.setPath(href, QUrl::DecodedMode);
    u.setQuery(QString());
    u.setFragment(QString());
    return u;
}

Multistatus CardDav::propfind(const QUrl& url, int depth, const QByteArray& props)
{
    const QByteArray body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                            "<d:propfind xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:carddav\"><d:prop>" +
                            props + "</d:prop></d:propfind>";
    const HttpResponse r =
        http_.send("PROPFIND", url, body, {{"Depth", QByteArray::number(depth)}, {"Content-Type", kXml}});
    checkStatus(r, QStringLiteral("die Abfrage von %1").arg(url.path()));
    // A 2xx other than 207 passes checkStatus but carries no multistatus, so it is reported as a
    // protocol error.
    if (r.status != 207)
        throw SyncError(SyncError::Kind::Protocol,
                        QStringLiteral("Der Server %1 ist kein WebDAV-Server (Antwort %2 auf PROPFIND).")
                            .arg(hostOf(url))
                            .arg(r.status));
    return parseMultistatus(r.body, hostOf(url));
}

QList<AddressBook> CardDav::discover(const QUrl& url)
{
    const QByteArray props = "<d:resourcetype/><d:displayname/><d:current-user-principal/><c:addressbook-home-set/>";
    QString principal;
    try {
        // The URL itself is asked first, and any response marked as an address book ends discovery
        // with that single book. A response with a home set makes its principal (or, lacking one,
        // its own href) the principal. Otherwise only the first principal named is kept.
        const Multistatus m = propfind(url, 0, props);
        for (const DavResponse& r : m.responses) {
            if (r.addressbook)
                return {AddressBook{urlOf(url, r.href.isEmpty() ? url.path() : r.href),
                                    r.displayName.isEmpty() ? url.path() : r.displayName}};
            if (!r.homeSet.isEmpty())
                principal = r.principal.isEmpty() ? r.href : r.principal;
            else if (principal.isEmpty())
                principal = r.principal;
        }
    } catch (const SyncError& e) {
        // A path that is no DAV resource: the well-known address below.
        if (e.kind() != SyncError::Kind::NotFound && e.kind() != SyncError::Kind::Protocol &&
            e.kind() != SyncError::Kind::Server)
            throw;
    }
    // The well-known address is asked only without a principal. Its errors are not caught, and the
    // last response naming a principal wins.
    if (principal.isEmpty()) {
        QUrl wellKnown = url;
        wellKnown.setPath(QStringLiteral("/.well-known/carddav"));
        const Multistatus m = propfind(wellKnown, 0, props);
        for (const DavResponse& r : m.responses)
            if (!r.principal.isEmpty()) principal = r.principal;
    }
    if (principal.isEmpty())
        throw SyncError(SyncError::Kind::NotFound,
                        QStringLiteral("Der Server %1 nennt kein Benutzerkonto (current-user-principal); bitte die "
                                       "Adresse des Adressbuchs selbst eintragen.")
                            .arg(hostOf(url)));

    QString home;
    // The principal's home set is the collection searched for books; the principal itself is
    // searched when no home set is named.
    for (const DavResponse& r : propfind(urlOf(url, principal), 0, props).responses)
        if (!r.homeSet.isEmpty()) home = r.homeSet;
    if (home.isEmpty()) home = principal;

    QList<AddressBook> books;
    // Depth 1 lists the home's children. Each address book among them gets its display name, or
    // else its last path segment, so "/dav/contacts/" gives "contacts".
    for (const DavResponse& r : propfind(urlOf(url, home), 1, "<d:resourcetype/><d:displayname/>").responses) {
        if (!r.addressbook) continue;
        QString name = r.displayName;
        if (name.isEmpty()) {
            const QStringList parts = r.href.split(QLatin1Char('/'), Qt::SkipEmptyParts);
            name = parts.isEmpty() ? r.href : parts.last();
        }
        books << AddressBook{urlOf(url, r.href), name};
    }
    if (books.isEmpty())
        throw SyncError(SyncError::Kind::NotFound,
                        QStringLiteral("Auf dem Server %1 wurde kein Adressbuch gefunden.").arg(hostOf(url)));
    return books;
}

Listing CardDav::propfindListing(const QUrl& book)
{
    Listing l;
    l.complete = true;
    // The listing carries no token and holds every card. It skips collections, the book's own
    // entry and responses whose property status is not 2xx.
    const QString self = pathKey(book.path());
    for (const DavResponse& r : propfind(book, 1, "<d:resourcetype/><d:getetag/>").responses) {
        if (r.collection || pathKey(r.href) == self || r.propStatus / 100 != 2) continue;
        l.cards << CardRef{r.href, r.etag};
    }
    return l;
}

Listing CardDav::list(const QUrl& book, const QByteArray& token)
{
    const QByteArray body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                            "<d:sync-collection xmlns:d=\"DAV:\"><d:sync-token>" +
                            xmlEscape(token) +
                            "</d:sync-token><d:sync-level>1</d:sync-level><d:prop><d:getetag/></d:prop>"
                            "</d:sync-collection>";
    const HttpResponse r = http_.send("REPORT", book, body, {{"Depth", "0"}, {"Content-Type", kXml}});
    // Only 401 and 404 are raised here; every other non-207 answer leads to a fallback instead.
    if (r.status == 401 || r.status == 404) checkStatus(r, QStringLiteral("das Adressbuch %1").arg(book.path()));
    if (r.status != 207) {
        // A token the server no longer knows (403/409 valid-sync-token, or
        // a 500 from servers that fail on it): start again without one.
        if (!token.isEmpty() && r.status != 501 && r.status != 405) return list(book, QByteArray());
        // With no token, or with 501 or 405 (no REPORT support), the PROPFIND listing is used,
        // which is complete and tokenless.
        return propfindListing(book);
    }
    const Multistatus m = parseMultistatus(r.body, hostOf(book));
    Listing l;
    l.token = m.syncToken;
    // With a token the server reports only changes, so the listing counts as complete only when no
    // token was sent.
    l.complete = token.isEmpty();
    const QString self = pathKey(book.path());
    for (const DavResponse& d : m.responses) {
        if (pathKey(d.href) == self) continue;
        // A 404 on the response or on its properties marks a card removed since the token.
        // Responses without an ETag are neither removed nor listed.
        if (d.status == 404 || d.propStatus == 404)
            l.removed << d.href;
        else if (!d.etag.isEmpty())
            l.cards << CardRef{d.href, d.etag};
    }
    if (l.token.isEmpty()) // no token given back: of no use next time
        l.complete = true, l.removed.clear();
    return l;
}

void CardDav::fetchOneByOne(const QUrl& book, const QStringList& hrefs, QList<Card>& out)
{
    // Each GET takes the card's ETag from the response header. A 404 is a card gone meanwhile and
    // is left out; any other failure throws.
    for (const QString& href : hrefs) {
        const HttpResponse r = http_.send("GET", urlOf(book, href));
        if (r.status == 404) continue;
        checkStatus(r, QStringLiteral("die Karte %1").arg(href));
        out << Card{href, r.header("ETag"), r.body};
    }
}

QList<Card> CardDav::fetch(const QUrl& book, const QStringList& hrefs)
{
    QList<Card> out;
    for (qsizetype from = 0; from < hrefs.size(); from += kMultigetBatch) {
        const QStringList part = hrefs.mid(from, kMultigetBatch);
        QByteArray body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                          "<c:addressbook-multiget xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:carddav\">"
                          "<d:prop><d:getetag/><c:address-data/></d:prop>";
        // Each href goes in as the encoded server path, without scheme and host, and XML-escaped.
        for (const QString& href : part)
            body += "<d:href>" + xmlEscape(urlOf(book, href).toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority)) +
                    "</d:href>";
        body += "</c:addressbook-multiget>";
        const HttpResponse r = http_.send("REPORT", book, body, {{"Depth", "1"}, {"Content-Type", kXml}});
        // Only 401 is raised. Any other non-207 answer, as from a server without multiget, fetches
        // this batch with single GETs.
        if (r.status == 401) checkStatus(r, QString());
        if (r.status != 207) {
            fetchOneByOne(book, part, out);
            continue;
        }
        for (const DavResponse& d : parseMultistatus(r.body, hostOf(book)).responses) {
            // Entries that are gone, have a non-2xx property status or carry no vCard data are
            // left out.
            if (d.status == 404 || d.propStatus / 100 != 2 || d.addressData.isEmpty()) continue;
            out << Card{d.href, d.etag, d.addressData};
        }
    }
    return out;
}

QByteArray CardDav::put(const QUrl& book, const QString& href, const QByteArray& card, const QByteArray& etag)
{
    QList<QPair<QByteArray, QByteArray>> headers{{"Content-Type", "text/vcard; charset=utf-8"}};
    // A new card must not exist yet (If-None-Match: *). A change must still match the ETag last
    // seen, so a 412 means the card was written meanwhile.
    if (etag.isEmpty())
        headers.append(qMakePair(QByteArray("If-None-Match"), QByteArray("*")));
    else
        headers.append(qMakePair(QByteArray("If-Match"), etag));
    const HttpResponse r = http_.send("PUT", urlOf(book, href), card, headers);
    checkStatus(r, QStringLiteral("die Karte %1").arg(href));
    const QByteArray tag = r.header("ETag");
    // A weak ETag cannot serve as If-Match; the caller asks for the strong one.
    return tag.startsWith("W/") ? QByteArray() : tag;
}

QByteArray CardDav::etagOf(const QUrl& book, const QString& href)
{
    try {
        // The first non-empty ETag among the responses is returned.
        for (const DavResponse& r : propfind(urlOf(book, href), 0, "<d:getetag/>").responses)
            if (!r.etag.isEmpty()) return r.etag;
    } catch (const SyncError& e) {
        // Only NotFound means the card is absent and yields an empty ETag; other errors propagate.
        if (e.kind() != SyncError::Kind::NotFound) throw;
    }
    return {};
}

void CardDav::remove(const QUrl& book, const QString& href, const QByteArray& etag)
{
    QList<QPair<QByteArray, QByteArray>> headers;
    // Without an ETag the DELETE carries no precondition.
    if (!etag.isEmpty()) headers.append(qMakePair(QByteArray("If-Match"), etag));
    const HttpResponse r = http_.send("DELETE", urlOf(book, href), {}, headers);
    // A 404 means the card is already gone, which is no error.
    if (r.status == 404) return;
    checkStatus(r, QStringLiteral("die Karte %1").arg(href));
}

} // namespace davsync
