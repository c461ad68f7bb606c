// The card mapping of the exchange module, for the sync: a card's address is
// what the import would make of it, and a change here is written into the
// server's card with updateCard, which keeps every property it does not own.
#pragma once

#include "sync/mapping.h"

namespace davsync {

class VCardMapping : public CardMapping {
public:
    bool maps(int field) const override;
    Fields fieldsOf(const QByteArray& card) const override;
    QString uidOf(const QByteArray& card) const override;
    // An address whose mapped fields are all as the stored card says gives
    // the stored card back byte for byte. ZUSATZ stands for the card's NOTE
    // plus what the import added to it (further numbers, e-mails): those
    // additions are not written into the NOTE.
    QByteArray cardFor(const Fields& fields, const QByteArray& stored, const QString& uid) const override;
};

} // namespace davsync
