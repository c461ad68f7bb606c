// How a card becomes an address and back. The sync needs only these four
// answers; the vCard reading and writing itself lives in the exchange module.
#pragma once

#include "sync/fields.h"

#include <QByteArray>
#include <QString>

namespace davsync {

class CardMapping {
public:
    virtual ~CardMapping() = default;
    // Whether cards carry this catalogue field at all. A field they do not
    // carry is left out of every comparison and stays as it is here.
    virtual bool maps(int field) const = 0;
    // The address a card holds (texts as the card has them, Unicode).
    virtual Fields fieldsOf(const QByteArray& card) const = 0;
    virtual QString uidOf(const QByteArray& card) const = 0;
    // The card for an address. `stored` is the server's card as last synced
    // (empty for a new card): every property of it that is not mapped is
    // kept as it was, and only the mapped ones are written anew.
    virtual QByteArray cardFor(const Fields& fields, const QByteArray& stored, const QString& uid) const = 0;
};

} // namespace davsync
