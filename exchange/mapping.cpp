/*
 * Maps between the table's Address and vCard cards in both directions. For export, vcardBytes
 * writes an address with the shared writers, and cardOfAddress reads those bytes back so that a
 * card always follows the same mapping. For import, contactOfCard gathers a card's names,
 * addresses, numbers, e-mails, birthday and notes into a Contact. addressOfContact then places one
 * of each kind into the fields and joins everything else into ZUSATZ. updateCard rewrites an
 * existing card from an address, replacing only the properties that import reads into fields and
 * keeping every other one and its group.
 */
#include "exchange/mapping.h"

#include "exchange/writers.h"

#include <QDate>
#include <QRegularExpression>

#include <algorithm>

namespace exchange {

// ---- export ----------------------------------------------------------------------------

QByteArray vcardBytes(const Address& a, VCardVersion version, const QString& uid)
{
    std::string out;
    writers::appendVCard(out, writers::utf8Fields(a), version, uid.toStdString());
    return QByteArray::fromStdString(out);
}

Card cardOfAddress(const Address& a, const QString& uid)
{
    // The bytes are the one mapping; read back they give the card.
    ReadResult r = readVCards(vcardBytes(a, VCardVersion::V30, uid));
    // A default Card when nothing could be read back.
    return r.cards.value(0);
}

// ---- import: which property says what ---------------------------------------------------

namespace {

// "_$!<Mobile>!$_" (the labels some phones write) → "Mobile".
QString cleanLabel(QString label)
{
    label = label.trimmed();
    // A label without both markers is only trimmed.
    if (label.startsWith(QLatin1String("_$!<")) && label.endsWith(QLatin1String(">!$_")))
        label = label.mid(4, label.size() - 8);
    return label;
}

// The label of a property's group (X-ABLabel, or X-ABLABEL in any case).
QString groupLabel(const Card& card, const Property& p)
{
    // The first X-ABLABEL property of the same group gives the label.
    for (const Property* g : card.group(p.group))
        if (g->name == QLatin1String("X-ABLABEL")) return cleanLabel(g->text());
    return {};
}

} // namespace

Contact::PhoneKind phoneKindOfLabel(const QString& label)
{
    const QString l = label.toLower();
    // The order matters because tests are by substring: "Fax Arbeit" is Fax, "Mobil dienstlich" is
    // Cell, and "Homeoffice" is Home.
    if (l.contains(QLatin1String("fax"))) return Contact::PhoneKind::Fax;
    if (l.contains(QLatin1String("mobil")) || l.contains(QLatin1String("handy")) || l.contains(QLatin1String("cell")) ||
        l.contains(QLatin1String("iphone")))
        return Contact::PhoneKind::Cell;
    if (l.contains(QLatin1String("work")) || l.contains(QLatin1String("arbeit")) ||
        l.contains(QLatin1String("dienst")) || l.contains(QLatin1String("geschäft")) ||
        l.contains(QLatin1String("büro")) || l.contains(QLatin1String("business")))
        return Contact::PhoneKind::Work;
    if (l.contains(QLatin1String("home")) || l.contains(QLatin1String("privat")) ||
        l.contains(QLatin1String("zuhause")))
        return Contact::PhoneKind::Home;
    return Contact::PhoneKind::Other;
}

namespace {

Contact::PhoneKind kindOfPhone(const Property& p, const QString& label)
{
    const QStringList types = p.types();
    auto has = [&](const char* t) { return types.contains(QLatin1String(t)); };
    // TYPE parameters win over the label, and the kinds without a field of their own count as
    // Other even when also typed work or home.
    if (has("fax")) return Contact::PhoneKind::Fax;
    if (has("cell") || has("mobile") || has("iphone")) return Contact::PhoneKind::Cell;
    if (has("pager") || has("car") || has("isdn") || has("modem") || has("bbs") || has("video") || has("textphone"))
        return Contact::PhoneKind::Other;
    if (has("work")) return Contact::PhoneKind::Work;
    if (has("home")) return Contact::PhoneKind::Home;
    // With neither a known type nor a label, a number counts as a home number.
    if (!label.isEmpty()) return phoneKindOfLabel(label);
    return Contact::PhoneKind::Home;
}

QString phoneNumber(const Property& p)
{
    QString v = p.text().trimmed();
    // The "tel:" URI prefix is removed, in any letter case.
    if (v.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive)) v = v.mid(4);
    return v;
}

// Either TYPE=pref or a PREF parameter with any value counts as preferred.
bool preferred(const Property& p) { return p.hasType(u"pref") || !p.parameter(u"PREF").isEmpty(); }

} // namespace

QString birthdayOf(const QString& value)
{
    static const QRegularExpression full(QStringLiteral("^(\\d{4})-?(\\d{2})-?(\\d{2})(T.*)?$"));
    static const QRegularExpression noYear(QStringLiteral("^--(\\d{2})-?(\\d{2})(T.*)?$"));
    const QString v = value.trimmed();
    // "1990-03-04" and "19900304" both give "1990-03-04", and a time part is ignored. An
    // impossible date such as "1985-02-30" gives "".
    if (const auto m = full.match(v); m.hasMatch()) {
        const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : QString();
    }
    if (const auto m = noYear.match(v); m.hasMatch()) {
        const QDate d(2000, m.captured(1).toInt(), m.captured(2).toInt()); // a leap year: 29.02. is a birthday
        return d.isValid() ? QStringLiteral("--") + d.toString(QStringLiteral("MM-dd")) : QString();
    }
    // German d.m.yyyy and American m/d/yyyy differ in their separator, so they cannot both match:
    // "3/4/1990" gives "1990-03-04".
    static const QRegularExpression german(QStringLiteral("^(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4})$"));
    if (const auto m = german.match(v); m.hasMatch()) {
        const QDate d(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
        return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : QString();
    }
    static const QRegularExpression american(QStringLiteral("^(\\d{1,2})/(\\d{1,2})/(\\d{4})$"));
    if (const auto m = american.match(v); m.hasMatch()) {
        const QDate d(m.captured(3).toInt(), m.captured(1).toInt(), m.captured(2).toInt());
        return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : QString();
    }
    return {};
}

Contact contactOfCard(const Card& card)
{
    Contact c;
    if (const Property* n = card.first(u"N")) {
        const QStringList parts = n->components();
        c.familyName = parts.value(0).trimmed();
        c.givenName = parts.value(1).trimmed();
        const QString additional = parts.value(2).trimmed();
        // A middle name is appended to the given name, or stands for it when that is empty.
        if (!additional.isEmpty())
            c.givenName = c.givenName.isEmpty() ? additional : c.givenName + QLatin1Char(' ') + additional;
        c.prefix = parts.value(3).trimmed();
        if (const QString suffix = parts.value(4).trimmed(); !suffix.isEmpty())
            c.extras << QStringLiteral("Namenszusatz: ") + suffix;
    }
    if (const Property* fn = card.first(u"FN")) c.fullName = fn->text().trimmed();
    if (const Property* org = card.first(u"ORG")) c.organisation = org->components().value(0).trimmed();
    for (const Property* adr : card.all(u"ADR")) {
        const QStringList parts = adr->components();
        Contact::PostalAddress a;
        QStringList extended;
        // The extended part comes first, then the post-office box, for example "Hinterhaus,
        // Postfach 12". The number stays empty here, so addressOfContact splits it from the
        // street.
        for (const QString& part : {parts.value(1).trimmed(), parts.value(0).trimmed()})
            if (!part.isEmpty()) extended << part;
        a.extended = extended.join(QStringLiteral(", "));
        a.street = parts.value(2).trimmed();
        a.city = parts.value(3).trimmed();
        a.region = parts.value(4).trimmed();
        a.postalCode = parts.value(5).trimmed();
        a.country = parts.value(6).trimmed();
        a.home = adr->hasType(u"home");
        c.addresses << a;
    }
    for (const Property* tel : card.all(u"TEL")) {
        Contact::Phone p;
        p.number = phoneNumber(*tel);
        // A number that is empty after trimming and removing the prefix is dropped.
        if (p.number.isEmpty()) continue;
        p.label = groupLabel(card, *tel);
        p.kind = kindOfPhone(*tel, p.label);
        p.preferred = preferred(*tel);
        c.phones << p;
    }
    QStringList emails, preferredEmails;
    for (const Property* email : card.all(u"EMAIL")) {
        QString v = email->text().trimmed();
        if (v.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive)) v = v.mid(7);
        if (v.isEmpty()) continue;
        (preferred(*email) ? preferredEmails : emails) << v;
    }
    // Preferred addresses come first, then the rest, each group in card order.
    c.emails = preferredEmails + emails;
    if (const Property* bday = card.first(u"BDAY")) {
        c.birthday = birthdayOf(bday->text());
        // A birthday that cannot be read is kept as text in the extras, not lost.
        if (c.birthday.isEmpty() && !bday->text().trimmed().isEmpty())
            c.extras << QStringLiteral("Geburtstag: ") + bday->text().trimmed();
    }
    for (const Property* note : card.all(u"NOTE"))
        if (const QString t = note->text().trimmed(); !t.isEmpty()) c.notes << t;
    c.uid = card.uid();
    return c;
}

void splitStreet(const QString& street, QString* name, QString* number)
{
    static const QRegularExpression re(
        QStringLiteral("^(.*\\S)\\s+(\\d+\\s?[a-zA-Z]?(\\s?[-/]\\s?\\d+\\s?[a-zA-Z]?)?)$"));
    const QString s = street.trimmed();
    const auto m = re.match(s);
    // A number wider than the NR field stays in the street, and a street without a number gets an
    // empty number.
    if (m.hasMatch() && m.captured(2).size() <= fieldWidth(Field::Nr)) {
        *name = m.captured(1);
        *number = m.captured(2);
        return;
    }
    *name = s;
    number->clear();
}

QString phoneLabel(Contact::PhoneKind kind)
{
    switch (kind) {
    case Contact::PhoneKind::Home: return QStringLiteral("Telefon");
    case Contact::PhoneKind::Cell: return QStringLiteral("Handy");
    case Contact::PhoneKind::Work: return QStringLiteral("Telefon dienstlich");
    case Contact::PhoneKind::Fax: return QStringLiteral("Fax");
    case Contact::PhoneKind::Other: return QStringLiteral("Telefon");
    }
    return {};
}

namespace {

QString joined(const QStringList& parts, const QString& separator)
{
    QStringList nonEmpty;
    for (const QString& p : parts)
        if (!p.trimmed().isEmpty()) nonEmpty << p.trimmed();
    return nonEmpty.join(separator);
}

Field fieldOfKind(Contact::PhoneKind kind)
{
    switch (kind) {
    case Contact::PhoneKind::Cell: return Field::Handy;
    case Contact::PhoneKind::Work: return Field::Teldienst;
    case Contact::PhoneKind::Fax: return Field::Fax;
    // Home and Other numbers both go to TEL.
    default: return Field::Tel;
    }
}

// The order in which numbers claim their fields: the preferred first, then
// as they came; the kinds without a field of their own last.
QList<Contact::Phone> phonesInOrder(const QList<Contact::Phone>& phones)
{
    QList<Contact::Phone> ordered = phones;
    std::stable_sort(ordered.begin(), ordered.end(), [](const Contact::Phone& a, const Contact::Phone& b) {
        // The ranks are: 0 for preferred, 1 for plain, 2 for preferred Other and 3 for plain
        // Other. stable_sort keeps card order within a rank.
        const int ra = (a.kind == Contact::PhoneKind::Other ? 2 : 0) + (a.preferred ? 0 : 1);
        const int rb = (b.kind == Contact::PhoneKind::Other ? 2 : 0) + (b.preferred ? 0 : 1);
        return ra < rb;
    });
    return ordered;
}

} // namespace

Address addressOfContact(const Contact& c)
{
    Address a;
    a[Field::Name] = c.familyName;
    a[Field::Vorname] = c.givenName;
    a[Field::Anred] = c.prefix;
    // Without N, FN is split at its last blank: "Anna Maria Müller" gives Vorname "Anna Maria" and
    // Name "Müller". One word goes to Name; an empty FN leaves the organisation as Name.
    if (a[Field::Name].isEmpty() && a[Field::Vorname].isEmpty()) {
        const QString full = c.fullName.simplified();
        if (const qsizetype blank = full.lastIndexOf(QLatin1Char(' ')); blank > 0) {
            a[Field::Vorname] = full.left(blank);
            a[Field::Name] = full.mid(blank + 1);
        } else {
            a[Field::Name] = full;
        }
        if (a[Field::Name].isEmpty()) a[Field::Name] = c.organisation;
    }

    QStringList extras;
    // The home address, or else the first; the others into ZUSATZ.
    qsizetype chosen = -1;
    // The first home address wins; otherwise the first address is used.
    for (qsizetype i = 0; i < c.addresses.size() && chosen < 0; ++i)
        if (c.addresses[i].home) chosen = i;
    if (chosen < 0 && !c.addresses.isEmpty()) chosen = 0;
    QStringList otherAddresses;
    for (qsizetype i = 0; i < c.addresses.size(); ++i) {
        const Contact::PostalAddress& p = c.addresses[i];
        if (i == chosen) {
            if (p.number.isEmpty()) {
                splitStreet(p.street, &a[Field::Strasse], &a[Field::Nr]);
            } else {
                a[Field::Strasse] = p.street;
                a[Field::Nr] = p.number;
            }
            a[Field::Plz] = p.postalCode;
            a[Field::Ort] = p.city;
            a[Field::Land] = p.country;
            if (!p.extended.isEmpty()) extras << QStringLiteral("Adresszusatz: ") + p.extended;
            if (!p.region.isEmpty()) extras << QStringLiteral("Region: ") + p.region;
        } else {
            // Each other address becomes one line, such as "Adresse: Hinterhaus, Gartenweg 5,
            // 12345 Berlin, Deutschland"; joined() trims away the blank an empty number leaves.
            const QString text =
                joined({joined({p.extended, p.street + QLatin1Char(' ') + p.number}, QStringLiteral(", ")),
                        joined({p.postalCode, p.city}, QStringLiteral(" ")), p.region, p.country},
                       QStringLiteral(", "));
            if (!text.isEmpty()) otherAddresses << QStringLiteral("Adresse: ") + text;
        }
    }

    extras << otherAddresses;
    // The first number of each field fills it and a repeat of the same number is dropped. Any
    // other number goes to the extras under its label, or the kind's German label when it has
    // none.
    for (const Contact::Phone& p : phonesInOrder(c.phones)) {
        const Field f = fieldOfKind(p.kind);
        if (a[f].isEmpty()) {
            a[f] = p.number;
            continue;
        }
        if (a[f] == p.number) continue;
        extras << (p.label.isEmpty() ? phoneLabel(p.kind) : p.label) + QStringLiteral(": ") + p.number;
    }
    for (const QString& e : c.emails) {
        // E-mails are compared without letter case, so differently cased copies are not listed
        // twice.
        if (a[Field::EMail].isEmpty())
            a[Field::EMail] = e;
        else if (a[Field::EMail].compare(e, Qt::CaseInsensitive) != 0)
            extras << QStringLiteral("E-Mail: ") + e;
    }
    if (c.birthday.startsWith(QLatin1String("--"))) {
        // "--02-29" gives "Geburtstag: 29.02.": characters 5-6 are the day and 2-3 the month.
        extras << QStringLiteral("Geburtstag: %1.%2.").arg(c.birthday.mid(5, 2), c.birthday.mid(2, 2));
    } else if (!c.birthday.isEmpty()) {
        const QDate d = QDate::fromString(c.birthday, QStringLiteral("yyyy-MM-dd"));
        if (d.isValid()) a[Field::Gebdat] = d.toString(QStringLiteral("dd.MM.yyyy"));
    }
    // ZUSATZ order: notes, the contact's extras (suffix, unreadable birthday), then the address
    // lines, numbers, e-mails and day-only birthday gathered here.
    a[Field::Zusatz] = joined(c.notes + c.extras + extras, QStringLiteral("; "));
    return a;
}

// ---- rewriting a card ----------------------------------------------------------------------

namespace {

// The positions of the properties the import reads into the fields.
struct Owned {
    QList<qsizetype> positions;
};

Owned ownedProperties(const Card& card)
{
    Owned o;
    const QList<Property>& ps = card.properties;
    auto firstOf = [&](QStringView name) -> qsizetype {
        for (qsizetype i = 0; i < ps.size(); ++i)
            if (ps[i].name == name) return i;
        return -1;
    };
    // Only the first N, FN, BDAY and NOTE count as owned.
    for (QStringView name : {u"N", u"FN", u"BDAY", u"NOTE"})
        if (const qsizetype i = firstOf(name); i >= 0) o.positions << i;
    // the ADR the import reads
    qsizetype adr = -1;
    for (qsizetype i = 0; i < ps.size(); ++i)
        if (ps[i].name == QLatin1String("ADR") && (adr < 0 || (ps[i].hasType(u"home") && !ps[adr].hasType(u"home"))))
            adr = i;
    if (adr >= 0) o.positions << adr;
    // the preferred (else first) EMAIL
    qsizetype email = -1;
    for (qsizetype i = 0; i < ps.size(); ++i)
        if (ps[i].name == QLatin1String("EMAIL") && (email < 0 || (preferred(ps[i]) && !preferred(ps[email]))))
            email = i;
    if (email >= 0) o.positions << email;
    // per kind of number the preferred, else the first
    std::array<qsizetype, 5> tel{-1, -1, -1, -1, -1};
    for (qsizetype i = 0; i < ps.size(); ++i) {
        if (ps[i].name != QLatin1String("TEL")) continue;
        const auto kind = size_t(kindOfPhone(ps[i], groupLabel(card, ps[i])));
        // Per kind the first preferred number, else the first number.
        if (tel[kind] < 0 || (preferred(ps[i]) && !preferred(ps[tel[kind]]))) tel[kind] = i;
    }
    for (size_t k = 0; k < 4; ++k) // Other has no field of its own
        if (tel[k] >= 0) o.positions << tel[k];
    return o;
}

// Which of the new card's properties stands for an owned one: same name,
// and for TEL the same kind.
bool sameSlot(const Card& card, const Property& old, const Property& fresh)
{
    if (old.name != fresh.name) return false;
    if (old.name == QLatin1String("TEL"))
        return kindOfPhone(old, groupLabel(card, old)) == kindOfPhone(fresh, QString());
    return true;
}

} // namespace

void updateCard(Card& card, const Address& a)
{
    // The address is mapped through the export mapping, so the new properties look like an
    // export's.
    const Card fresh = cardOfAddress(a);
    const Owned owned = ownedProperties(card);
    QList<bool> used(fresh.properties.size(), false);
    QList<Property> result;
    for (qsizetype i = 0; i < card.properties.size(); ++i) {
        const Property& old = card.properties[i];
        // A property that import does not read stays unchanged and in its place.
        if (!owned.positions.contains(i)) {
            result << old;
            continue;
        }
        // replaced in its place, keeping its group; dropped when the address
        // has nothing for it any more
        for (qsizetype k = 0; k < fresh.properties.size(); ++k) {
            // The first unused fresh property of the same slot takes the old one's place. Keeping
            // the old group keeps an X-ABLabel of that group attached; an owned property with no
            // match is dropped.
            if (!used[k] && sameSlot(card, old, fresh.properties[k])) {
                Property p = fresh.properties[k];
                p.group = old.group;
                result << p;
                used[k] = true;
                break;
            }
        }
    }
    // Fresh properties that replaced nothing are added at the end of the card.
    for (qsizetype k = 0; k < fresh.properties.size(); ++k)
        if (!used[k]) result << fresh.properties[k];
    card.properties = result;
}

} // namespace exchange
