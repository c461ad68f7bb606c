/*
 * Maps between vCard bytes and the sync's field array, in catalogue order. fieldsOf and uidOf read
 * only the first card in the bytes. cardFor either writes a new vCard 3.0, or merges the fields
 * into the stored server card through updateCard.
 */
#include "sync/vcard_mapping.h"

#include "exchange/mapping.h"
#include "exchange/vcard.h"
#include "table/catalogue.h"

namespace davsync {

namespace {

// The catalogue's position of ZUSATZ.
constexpr int kZusatz = 1;

// If fieldOf leaves the target untouched, the result stays Field::Name.
exchange::Field storedField(int catalogueField)
{
    exchange::Field f = exchange::Field::Name;
    exchange::fieldOf(table::catalogue::kCatalogue[size_t(catalogueField)], &f);
    return f;
}

Fields fieldsOfAddress(const exchange::Address& a)
{
    Fields out;
    for (int i = 0; i < kFieldCount; ++i) out[size_t(i)] = a[storedField(i)];
    return out;
}

// With no card in the bytes, QList::value gives a default-constructed Card.
exchange::Card cardOf(const QByteArray& bytes) { return exchange::readVCards(bytes).cards.value(0); }

} // namespace

bool VCardMapping::maps(int) const { return true; }

Fields VCardMapping::fieldsOf(const QByteArray& card) const
{
    return fieldsOfAddress(exchange::addressOfContact(exchange::contactOfCard(cardOf(card))));
}

QString VCardMapping::uidOf(const QByteArray& card) const { return cardOf(card).uid(); }

QByteArray VCardMapping::cardFor(const Fields& fields, const QByteArray& stored, const QString& uid) const
{
    exchange::Address a;
    for (int i = 0; i < kFieldCount; ++i) a[storedField(i)] = fields[size_t(i)];
    if (stored.isEmpty()) return exchange::vcardBytes(a, exchange::VCardVersion::V30, uid);

    exchange::Card card = cardOf(stored);
    const Fields before = fieldsOf(stored);
    if (before == fields) return stored;

    // ZUSATZ back into NOTE without what the import added after the note.
    const exchange::Property* note = card.first(u"NOTE");
    const QString noteText = note ? note->text() : QString();
    const QString oldZusatz = before[size_t(kZusatz)];
    QString& zusatz = a[exchange::Field::Zusatz];
    // An unchanged ZUSATZ keeps the NOTE exactly as it was. An edited one loses the import's tail:
    // with NOTE "Chef" and old ZUSATZ "Chef Tel 1", a new "Boss Tel 1" is written as "Boss".
    if (zusatz == oldZusatz) {
        zusatz = noteText;
    } else if (oldZusatz.startsWith(noteText)) {
        const QString added = oldZusatz.mid(noteText.size());
        if (!added.isEmpty() && zusatz.endsWith(added)) zusatz.chop(added.size());
    }
    // A UID is added only when the card has none.
    if (card.uid().isEmpty() && !uid.isEmpty())
        card.properties << exchange::Property::fromText(QStringLiteral("UID"), uid);
    exchange::updateCard(card, a);
    // A 4.0 card stays 4.0, and any other version is written as 3.0.
    return exchange::writeVCard(card, card.version == exchange::VCardVersion::V40 ? exchange::VCardVersion::V40
                                                                                  : exchange::VCardVersion::V30);
}

} // namespace davsync
