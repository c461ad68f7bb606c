// vCard as a format: the reader and the writer, with no knowledge of the
// address table.
//
// The reader takes what phones, web mails and old desktop programs write:
// vCard 2.1 (QUOTED-PRINTABLE, CHARSET=, bare type parameters such as CELL),
// 3.0 and 4.0, many cards per file, folded lines (also the 2.1 soft line
// breaks of quoted-printable), property groups ("item1.TEL"), parameters in
// quotes and with several values. It never refuses a file: a line it cannot
// make sense of is left out and named in the warnings, a card without END
// ends at the next BEGIN or the end of the data.
//
// A card keeps every property it had, known or not, in file order, so that a
// caller that rewrites some of them (the CardDAV sync, see updateCard in
// mapping.h) gives every other one back untouched.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

namespace exchange {

enum class VCardVersion { V21, V30, V40 };

// One parameter of a property: "TYPE=work,voice" is {"TYPE", {"work", "voice"}}.
// A 2.1 bare parameter ("CELL") is read as {"TYPE", {"CELL"}}.
struct Parameter {
    QString name;       // upper case
    QStringList values; // as written, quotes removed
};

struct Property {
    QString group; // "item1" for "item1.TEL", else empty
    QString name;  // upper case: "TEL", "X-ABLABEL"
    QList<Parameter> parameters;
    // The value as it stands in the card after unfolding, decoding of
    // quoted-printable and of the CHARSET: still escaped ("\," "\;" "\n").
    // ENCODING=QUOTED-PRINTABLE and CHARSET are gone from the parameters once
    // decoded; other encodings (BASE64 photos) are kept as they came.
    QString value;

    // The values of every TYPE parameter, lower case, split at commas
    // ("TYPE=CELL", "TYPE=cell,voice", "type=\"cell,voice\"", bare "CELL").
    // PREF=1 (4.0) gives "pref" as well.
    QStringList types() const;
    bool hasType(QStringView type) const; // lower case
    // The first value of a parameter, "" when there is none.
    QString parameter(QStringView name) const;
    void setParameter(const QString& name, const QStringList& values);
    void removeParameter(QStringView name);

    // The value unescaped as one text ("\n" becomes a line break).
    QString text() const;
    // The value split at unescaped ';' and each part unescaped (N, ADR).
    QStringList components() const;

    // A property with `text` escaped as its value.
    static Property fromText(const QString& name, const QString& text, const QList<Parameter>& parameters = {});
    // A structured property: the parts escaped and joined by ';'.
    static Property fromComponents(const QString& name, const QStringList& parts,
                                   const QList<Parameter>& parameters = {});
};

struct Card {
    VCardVersion version = VCardVersion::V30;
    // Every property but BEGIN, VERSION and END, in file order.
    QList<Property> properties;

    // The first property of that name (upper case), nullptr when none.
    const Property* first(QStringView name) const;
    QList<const Property*> all(QStringView name) const;
    // The properties of a group ("item1"), e.g. a TEL and its X-ABLABEL.
    QList<const Property*> group(QStringView group) const;
    // The UID's text, "" when the card has none.
    QString uid() const;
    // Removes every property of that name.
    void removeAll(QStringView name);
};

struct ReadResult {
    QList<Card> cards;
    // German, one per problem, naming the card and line ("Karte 3, Zeile 17:
    // ..."); none of them stops the reading.
    QStringList warnings;
};

// Reads every card of `data`. The bytes are UTF-8 unless a property says
// CHARSET=; invalid UTF-8 is read as Windows-1252 (old 2.1 files without a
// CHARSET). A UTF-8 or UTF-16 byte order mark is honoured.
ReadResult readVCards(QByteArrayView data);

// Writes one card: BEGIN, VERSION, the properties in their order, END, lines
// ending in CR LF and folded at 75 octets (never inside a UTF-8 sequence),
// UTF-8. The card's own version is replaced by `version`. 2.1 values holding
// line breaks or non-ASCII letters are written as QUOTED-PRINTABLE with
// CHARSET=UTF-8.
QByteArray writeVCard(const Card& card, VCardVersion version = VCardVersion::V30);
// The same line folding, on its own: `line` without its line end.
void appendFolded(QByteArray& out, QByteArrayView line);

} // namespace exchange
