// The CardDAV client (RFC 6352): finding the address books, listing the
// cards with their ETags (sync-collection, RFC 6578, where the server offers
// it; a PROPFIND listing otherwise), fetching cards, and writing them only
// under a precondition, so that nothing on the server is overwritten blindly.
#pragma once

#include "sync/http.h"
#include "sync/multistatus.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace davsync {

struct AddressBook {
    QUrl url;
    QString name; // the display name, or the last path segment
};

struct CardRef {
    QString href; // the path on the server, percent-decoded
    QByteArray etag;
};

struct Card {
    QString href;
    QByteArray etag;
    QByteArray data; // the vCard as UTF-8
};

struct Listing {
    QList<CardRef> cards;  // new or changed since the token; every card when complete
    QStringList removed;   // hrefs removed since the token (not when complete)
    QByteArray token;      // the token for the next time, empty without sync-collection
    bool complete = false; // cards lists every card of the address book
};

class CardDav {
public:
    explicit CardDav(Http& http) : http_(http) {}

    // The address books at `url`: the one it names when it names one,
    // otherwise those of the user found by the principal (through
    // /.well-known/carddav when needed) and the addressbook-home-set.
    // Throws SyncError; NotFound when there is none.
    QList<AddressBook> discover(const QUrl& url);

    // The cards changed since `token` (empty: all). Falls back to a complete
    // listing when the server refuses the token or has no sync-collection.
    Listing list(const QUrl& book, const QByteArray& token);

    // The cards at these hrefs (addressbook-multiget in batches, GET where
    // the server has no multiget). Cards gone meanwhile are left out.
    QList<Card> fetch(const QUrl& book, const QStringList& hrefs);

    // Writes a card: a new one (etag empty) with If-None-Match: *, a change
    // with If-Match. Returns the new ETag, empty when the server sent none.
    // Throws SyncError(Precondition) on 412.
    QByteArray put(const QUrl& book, const QString& href, const QByteArray& card, const QByteArray& etag);

    // Deletes a card with If-Match; one already gone is no error. Throws
    // SyncError(Precondition) on 412.
    void remove(const QUrl& book, const QString& href, const QByteArray& etag);

    // The card's current ETag (for servers that send none with a PUT);
    // empty when the card is not there.
    QByteArray etagOf(const QUrl& book, const QString& href);

    // The href's URL on the book's server.
    static QUrl urlOf(const QUrl& book, const QString& href);

private:
    Multistatus propfind(const QUrl& url, int depth, const QByteArray& props);
    Listing propfindListing(const QUrl& book);
    void fetchOneByOne(const QUrl& book, const QStringList& hrefs, QList<Card>& out);

    Http& http_;
};

// Raises the SyncError that belongs to an answer's status; returns for 2xx.
// `what` says what was asked, for the message.
void checkStatus(const HttpResponse& r, const QString& what);

} // namespace davsync
