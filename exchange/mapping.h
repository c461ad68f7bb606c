// Between an address of the table and a vCard.
//
// Export (cardOfAddress):
//   NAME, VORNAME     N:NAME;VORNAME;;ANRED;  and  FN:VORNAME NAME
//   STRASSE NR, PLZ, ORT, LAND   ADR;TYPE=home:;;STRASSE NR;ORT;;PLZ;LAND
//   ZUSATZ            NOTE
//   TEL               TEL;TYPE=home,voice
//   HANDY             TEL;TYPE=cell
//   TELDIENST         TEL;TYPE=work,voice
//   FAX               TEL;TYPE=fax
//   E_MAIL            EMAIL;TYPE=internet   (4.0: EMAIL)
//   GEBDAT            BDAY (3.0 yyyy-MM-dd, 4.0 yyyyMMdd)
//   UID               when the caller gives one
// Empty fields give no property (N and FN are always there, as vCard wants
// them). R and RES1-RES3 are never written.
//
// Import (contactOfCard, then addressOfContact): N (or FN split at its last
// blank, or ORG when neither has a name), the home ADR (or the first),
// every TEL, EMAIL, BDAY and NOTE. Of several numbers of one kind the
// preferred (PREF) or else the first goes into its field, the others into
// ZUSATZ with their label ("Handy: 0171 ..."; the group's X-ABLabel where
// there is one). A BDAY without a year ("--0315") leaves GEBDAT empty and
// puts "Geburtstag: 15.03." into ZUSATZ. Everything else on the card is left
// alone and never stops an import.
#pragma once

#include "exchange/address.h"
#include "exchange/vcard.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace exchange {

// What a card or a CSV row says about a person, before it is fitted into the
// fields: the common ground of both formats' import.
struct Contact {
    enum class PhoneKind { Home, Cell, Work, Fax, Other };
    struct Phone {
        PhoneKind kind = PhoneKind::Home;
        QString number;
        QString label; // the source's own label ("iPhone", "Privat"), may be ""
        bool preferred = false;
    };
    struct PostalAddress {
        QString street;   // street and number as one text, or the street alone when `number` is set
        QString number;   // the house number where the source keeps it apart
        QString extended; // extended address and post office box
        QString city, region, postalCode, country;
        bool home = false;
    };
    QString familyName, givenName, prefix, fullName, organisation;
    QList<PostalAddress> addresses;
    QList<Phone> phones;
    QStringList emails; // the preferred first
    QString birthday;   // yyyy-MM-dd, or --MM-dd without a year, or ""
    QStringList notes;
    QStringList extras; // further texts for ZUSATZ, already labelled
    QString uid;
};

// The card of an address; `uid` is written when not empty.
Card cardOfAddress(const Address& a, const QString& uid = {});
// The address as vCard bytes (one card, UTF-8, CR LF), for a file, the
// clipboard or a QR code.
QByteArray vcardBytes(const Address& a, VCardVersion version = VCardVersion::V30, const QString& uid = {});

// Replaces in `card` only the properties this mapping owns (N, FN, the ADR
// it would read, the TEL, EMAIL, BDAY and NOTE it would read), and keeps
// every other property of the card, its groups and its order as far as
// possible. For a card from a server that is rewritten after a change here.
void updateCard(Card& card, const Address& a);

Contact contactOfCard(const Card& card);

// The texts of a contact in the address fields, not yet fitted to widths or
// to Windows-1252 (see fitAddress in import.h). The reserve fields stay empty.
Address addressOfContact(const Contact& c);

// Splits "Hauptstraße 12a" into street and house number (a last word that
// starts with a digit, or "12-14"); the whole text as the street otherwise.
void splitStreet(const QString& street, QString* name, QString* number);

// The German label of a kind of number, as ZUSATZ shows extra ones.
QString phoneLabel(Contact::PhoneKind kind);
// The kind of number a label names ("Mobil", "Work Fax", "Privat"); Other
// for one it does not know.
Contact::PhoneKind phoneKindOfLabel(const QString& label);
// A birthday as yyyy-MM-dd or --MM-dd from the forms vCard and CSV files use
// (yyyy-MM-dd, yyyyMMdd, --MMdd, dd.MM.yyyy, d.M.yyyy, M/d/yyyy); "" for
// anything else.
QString birthdayOf(const QString& text);

} // namespace exchange
