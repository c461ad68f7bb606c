// Feeds arbitrary bytes to the vCard reader as a file to import: every card
// read, mapped to an address and fitted to the table's fields, written again
// and read back (one card in, one card out). Any crash, sanitizer report or
// hang is a finding; the reader itself never refuses a file.
#include "exchange/import.h"
#include "exchange/mapping.h"
#include "exchange/vcard.h"

#include <QByteArrayView>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const exchange::ReadResult r = exchange::readVCards(bytes);
    for (const exchange::Card& card : r.cards) {
        const exchange::Address a = exchange::addressOfContact(exchange::contactOfCard(card));
        QList<exchange::FieldChange> changes;
        (void)exchange::fitAddress(a, &changes);
        (void)exchange::vcardBytes(a, exchange::VCardVersion::V40);
        for (exchange::VCardVersion v : {exchange::VCardVersion::V30, exchange::VCardVersion::V21}) {
            if (exchange::readVCards(exchange::writeVCard(card, v)).cards.size() != 1) std::abort();
        }
        exchange::Card copy = card;
        exchange::updateCard(copy, a);
    }
    (void)exchange::readSource(bytes);
    return 0;
}
