/*
 * Writes address CSV through the writers module and reads CSV into addresses. detectCsv guesses a
 * file's encoding, its separator and what each column holds: the encoding from a BOM or from UTF-8
 * validity, the separator from counts in the first records. The column guesses come from matching
 * the first record against presets of known exports, or else against common titles and stored
 * names. parseCsv splits records with libcsv through a Collector that the callbacks fill.
 * addressOfCsvRow gathers one record's cells into a Contact by their column targets and converts
 * that to an Address.
 */
#include "exchange/csv.h"

#include "exchange/mapping.h"
#include "exchange/utf8.h"
#include "exchange/writers.h"

#include "widgets/codec.h"

#include <QRegularExpression>

#include <csv.h>

#include <array>

namespace exchange {

// ---- writing ------------------------------------------------------------------------------

QStringList csvHeaderTitles()
{
    // One German title per catalogue name, in catalogue order.
    QStringList titles;
    for (std::string_view name : table::catalogue::kCatalogue) {
        Field f{};
        fieldOf(name, &f);
        titles << fieldTitle(f);
    }
    return titles;
}

QByteArray csvHeaderLine()
{
    std::string out;
    writers::appendCsvHeader(out);
    return QByteArray::fromStdString(out);
}

void appendCsvLine(QByteArray& out, const Address& a)
{
    std::string line;
    writers::appendCsv(line, writers::utf8Fields(a));
    out += QByteArray::fromStdString(line);
}

void appendCsvField(QByteArray& out, const QString& text, char separator)
{
    std::string s;
    // The text goes in as UTF-8; quoting for the given separator is left to the writers module.
    writers::appendCsvField(s, text.toStdString(), separator);
    out += QByteArray::fromStdString(s);
}

// ---- encoding and separator -----------------------------------------------------------------

CsvEncoding detectEncoding(QByteArrayView data)
{
    // A UTF-8 BOM decides at once. Otherwise, bytes that pass isValidUtf8 are read as UTF-8, and
    // anything else as Windows-1252.
    if (data.startsWith("\xEF\xBB\xBF")) return CsvEncoding::Utf8Bom;
    return isValidUtf8(data) ? CsvEncoding::Utf8 : CsvEncoding::Windows1252;
}

char detectSeparator(QByteArrayView data)
{
    // The separators counted per record (quoted parts left out) in the
    // first records.
    constexpr int kRecords = 8;
    const std::array<char, 3> candidates{',', ';', '\t'};
    std::array<QList<int>, 3> counts;
    std::array<int, 3> current{};
    bool quoted = false;
    int records = 0;
    // A quote flips the quoted state, so a doubled quote inside a quoted field flips it twice and
    // changes nothing. A newline inside quotes does not end a record. Only the first eight records
    // are looked at.
    for (qsizetype i = 0; i < data.size() && records < kRecords; ++i) {
        const char c = data[i];
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        if (quoted) continue;
        if (c == '\n') {
            for (size_t k = 0; k < 3; ++k) {
                counts[k] << current[k];
                current[k] = 0;
            }
            ++records;
            continue;
        }
        for (size_t k = 0; k < 3; ++k)
            if (c == candidates[k]) ++current[k];
    }
    // A last record without a closing newline is counted only when it holds the candidate at all.
    // A trailing newline therefore adds no zero count that would spoil the candidate's steadiness.
    if (records < kRecords)
        for (size_t k = 0; k < 3; ++k)
            if (current[k] > 0) counts[k] << current[k];
    char best = ',';
    int bestColumns = 0;
    bool bestSteady = false;
    for (size_t k = 0; k < 3; ++k) {
        // A candidate that does not occur in the first record is out of the running.
        if (counts[k].isEmpty() || counts[k].first() == 0) continue;
        const int first = counts[k].first();
        bool steady = true;
        for (int n : counts[k]) steady = steady && n == first;
        // A steady candidate, with the same count in every record, beats an unsteady one; among
        // equals, the higher first count wins. For "a;b;c\n1;2;3\n", ';' counts [2,2] and is
        // steady, while ',' and tab count 0 in the first record and are skipped, so ';' is chosen.
        // When no candidate qualifies, as with a single column, ',' stays.
        if ((steady && !bestSteady) || (steady == bestSteady && first > bestColumns)) {
            best = candidates[k];
            bestColumns = first;
            bestSteady = steady;
        }
    }
    return best;
}

// ---- parsing with libcsv ----------------------------------------------------------------------

namespace {

// The state that the libcsv callbacks share: the record being built and the records finished so
// far.
struct Collector {
    CsvEncoding encoding;
    QStringList record;
    QList<QStringList> records;
    int maxRows;
};

QString decodeField(const char* bytes, size_t n, CsvEncoding encoding)
{
    // Both UTF-8 encodings decode as UTF-8, since parseCsv has stripped the BOM before any field
    // is decoded.
    if (encoding == CsvEncoding::Windows1252) return widgets::fromCp1252(std::string_view(bytes, n));
    return QString::fromUtf8(bytes, qsizetype(n));
}

void onField(void* field, size_t n, void* data)
{
    auto* c = static_cast<Collector*>(data);
    // A null field pointer from libcsv gives an empty text.
    c->record << (field ? decodeField(static_cast<const char*>(field), n, c->encoding) : QString());
}

void onRecord(int, void* data)
{
    auto* c = static_cast<Collector*>(data);
    // A blank line gives either no field or one empty field; neither is kept as a record.
    if (!(c->record.size() == 1 && c->record.first().isEmpty()) && !c->record.isEmpty()) c->records << c->record;
    c->record.clear();
}

int noSpace(unsigned char) { return 0; }

} // namespace

QList<QStringList> parseCsv(QByteArrayView data, char separator, CsvEncoding encoding, int maxRows)
{
    // Without this step the BOM would become part of the first header cell, and that title would
    // match nothing.
    if (data.startsWith("\xEF\xBB\xBF")) data = data.sliced(3);
    csv_parser parser;
    csv_init(&parser, 0);
    csv_set_delim(&parser, static_cast<unsigned char>(separator));
    // Blanks around a field are its own: nothing is trimmed.
    csv_set_space_func(&parser, noSpace);
    Collector c{encoding, {}, {}, maxRows};
    constexpr qsizetype kChunk = 64 * 1024;
    // Data goes to libcsv in 64 KiB pieces, and the row limit is checked after each piece. A limit
    // can thus stop reading early, while the last piece may still deliver more records than asked
    // for. A negative maxRows reads everything.
    for (qsizetype at = 0; at < data.size(); at += kChunk) {
        const qsizetype n = std::min(kChunk, data.size() - at);
        csv_parse(&parser, data.data() + at, size_t(n), onField, onRecord, &c);
        if (maxRows >= 0 && c.records.size() >= maxRows) break;
    }
    // csv_fini hands over the last field and record when the data does not end with a newline.
    csv_fini(&parser, onField, onRecord, &c);
    csv_free(&parser);
    // Cuts away the records that the last piece delivered beyond the limit.
    if (maxRows >= 0 && c.records.size() > maxRows) c.records.resize(maxRows);
    return c.records;
}

// ---- columns ---------------------------------------------------------------------------------

namespace {

using Kind = ColumnTarget::Kind;

// A known column title and what it holds; field counts only when kind is Kind::Field.
struct Title {
    const char* title;
    Kind kind;
    Field field = Field::Name;
};

// One known export layout, named and listed by its column titles.
struct Preset {
    const char* name;
    std::vector<Title> titles;
};

Title f(const char* title, Field field) { return {title, Kind::Field, field}; }
// For columns that are not a stored field; field keeps its default and is not used.
Title k(const char* title, Kind kind) { return {title, kind}; }

// Order matters: when two presets know equally many titles, the earlier one is kept. Within a
// preset, several titles may lead to one field, such as "Telefon privat" and "Telefon privat 2" to
// Tel.
const std::vector<Preset>& presets()
{
    static const std::vector<Preset> all{
        {"Kontaktei",
         {f("Anrede", Field::Anred), f("Zusatz", Field::Zusatz), f("Name", Field::Name), f("Vorname", Field::Vorname),
          f("Straße", Field::Strasse), f("Nr.", Field::Nr), f("PLZ", Field::Plz), f("Ort", Field::Ort),
          f("Telefon", Field::Tel), f("Handy", Field::Handy), f("Telefon dienstlich", Field::Teldienst),
          f("Fax", Field::Fax), f("E-Mail", Field::EMail), f("Land", Field::Land), f("Geburtsdatum", Field::Gebdat)}},
        {"Google Contacts",
         {k("Name", Kind::FullName),
          f("Given Name", Field::Vorname),
          f("First Name", Field::Vorname),
          k("Additional Name", Kind::Extra),
          k("Middle Name", Kind::Extra),
          f("Family Name", Field::Name),
          f("Last Name", Field::Name),
          f("Name Prefix", Field::Anred),
          k("Name Suffix", Kind::Extra),
          k("Nickname", Kind::Extra),
          f("Birthday", Field::Gebdat),
          k("Notes", Kind::Note),
          k("Organization 1 - Name", Kind::Organisation),
          k("Organization Name", Kind::Organisation),
          f("Address 1 - Street", Field::Strasse),
          f("Address 1 - City", Field::Ort),
          f("Address 1 - Postal Code", Field::Plz),
          f("Address 1 - Country", Field::Land),
          k("Address 1 - Region", Kind::Region),
          k("Address 1 - Extended Address", Kind::Street2),
          k("Address 1 - PO Box", Kind::Street2)}},
        {"Outlook (deutsch)",
         {f("Anrede", Field::Anred),
          f("Vorname", Field::Vorname),
          k("Weitere Vornamen", Kind::Extra),
          f("Nachname", Field::Name),
          k("Suffix", Kind::Extra),
          k("Firma", Kind::Organisation),
          f("Straße privat", Field::Strasse),
          k("Straße privat 2", Kind::Street2),
          k("Straße privat 3", Kind::Street2),
          f("Ort privat", Field::Ort),
          k("Region privat", Kind::Region),
          f("Postleitzahl privat", Field::Plz),
          f("Land/Region privat", Field::Land),
          f("Telefon privat", Field::Tel),
          f("Telefon privat 2", Field::Tel),
          f("Mobiltelefon", Field::Handy),
          f("Telefon geschäftlich", Field::Teldienst),
          f("Telefon geschäftlich 2", Field::Teldienst),
          f("Fax privat", Field::Fax),
          f("Fax geschäftlich", Field::Fax),
          k("Pager", Kind::OtherPhone),
          k("Weiteres Telefon", Kind::OtherPhone),
          f("E-Mail-Adresse", Field::EMail),
          k("E-Mail 2: Adresse", Kind::Email),
          k("E-Mail 3: Adresse", Kind::Email),
          f("Geburtstag", Field::Gebdat),
          k("Notizen", Kind::Note)}},
        {"Outlook (englisch)",
         {f("Title", Field::Anred),
          f("First Name", Field::Vorname),
          k("Middle Name", Kind::Extra),
          f("Last Name", Field::Name),
          k("Suffix", Kind::Extra),
          k("Company", Kind::Organisation),
          f("Home Street", Field::Strasse),
          k("Home Street 2", Kind::Street2),
          k("Home Street 3", Kind::Street2),
          f("Home City", Field::Ort),
          k("Home State", Kind::Region),
          f("Home Postal Code", Field::Plz),
          f("Home Country/Region", Field::Land),
          f("Home Phone", Field::Tel),
          f("Home Phone 2", Field::Tel),
          f("Mobile Phone", Field::Handy),
          f("Business Phone", Field::Teldienst),
          f("Business Phone 2", Field::Teldienst),
          f("Home Fax", Field::Fax),
          f("Business Fax", Field::Fax),
          k("Pager", Kind::OtherPhone),
          k("Other Phone", Kind::OtherPhone),
          f("E-mail Address", Field::EMail),
          k("E-mail 2 Address", Kind::Email),
          k("E-mail 3 Address", Kind::Email),
          f("Birthday", Field::Gebdat),
          k("Notes", Kind::Note)}},
        {"Thunderbird (deutsch)",
         {f("Vorname", Field::Vorname),
          f("Nachname", Field::Name),
          k("Anzeigename", Kind::FullName),
          k("Spitzname", Kind::Extra),
          f("Primäre E-Mail-Adresse", Field::EMail),
          k("Sekundäre E-Mail-Adresse", Kind::Email),
          f("Tel. dienstlich", Field::Teldienst),
          f("Tel. privat", Field::Tel),
          f("Fax-Nummer", Field::Fax),
          k("Pager-Nummer", Kind::OtherPhone),
          f("Mobil-Tel.-Nr.", Field::Handy),
          f("Privat: Adresse", Field::Strasse),
          k("Privat: Adresse 2", Kind::Street2),
          f("Privat: Ort", Field::Ort),
          k("Privat: Bundesland", Kind::Region),
          f("Privat: PLZ", Field::Plz),
          f("Privat: Land", Field::Land),
          k("Geburtsjahr", Kind::BirthYear),
          k("Geburtsmonat", Kind::BirthMonth),
          k("Geburtstag", Kind::BirthDay),
          k("Notizen", Kind::Note),
          k("Organisation", Kind::Organisation)}},
        {"Thunderbird (englisch)",
         {f("First Name", Field::Vorname),      f("Last Name", Field::Name),      k("Display Name", Kind::FullName),
          k("Nickname", Kind::Extra),           f("Primary Email", Field::EMail), k("Secondary Email", Kind::Email),
          f("Work Phone", Field::Teldienst),    f("Home Phone", Field::Tel),      f("Fax Number", Field::Fax),
          k("Pager Number", Kind::OtherPhone),  f("Mobile Number", Field::Handy), f("Home Address", Field::Strasse),
          k("Home Address 2", Kind::Street2),   f("Home City", Field::Ort),       k("Home State", Kind::Region),
          f("Home ZipCode", Field::Plz),        f("Home Country", Field::Land),   k("Birth Year", Kind::BirthYear),
          k("Birth Month", Kind::BirthMonth),   k("Birth Day", Kind::BirthDay),   k("Notes", Kind::Note),
          k("Organization", Kind::Organisation)}},
    };
    return all;
}

// Titles known without a preset: the stored names, the export's titles and
// common words.
const std::vector<Title>& commonTitles()
{
    // Consulted only when no preset knows at least three titles; a header cell takes the first
    // title in this order that matches.
    static const std::vector<Title> all{
        f("Name", Field::Name),
        f("Nachname", Field::Name),
        f("Last Name", Field::Name),
        f("Vorname", Field::Vorname),
        f("First Name", Field::Vorname),
        f("Straße", Field::Strasse),
        f("Strasse", Field::Strasse),
        f("Street", Field::Strasse),
        f("Nr.", Field::Nr),
        f("Nr", Field::Nr),
        f("Hausnummer", Field::Nr),
        f("PLZ", Field::Plz),
        f("Postleitzahl", Field::Plz),
        f("Zip", Field::Plz),
        f("Postal Code", Field::Plz),
        f("Ort", Field::Ort),
        f("Stadt", Field::Ort),
        f("City", Field::Ort),
        f("Anrede", Field::Anred),
        f("Telefon", Field::Tel),
        f("Tel", Field::Tel),
        f("Phone", Field::Tel),
        f("Land", Field::Land),
        f("Country", Field::Land),
        f("Zusatz", Field::Zusatz),
        f("Fax", Field::Fax),
        f("Handy", Field::Handy),
        f("Mobil", Field::Handy),
        f("Mobile", Field::Handy),
        f("Mobiltelefon", Field::Handy),
        f("E-Mail", Field::EMail),
        f("E-Mail-Adresse", Field::EMail),
        f("Email", Field::EMail),
        f("Telefon dienstlich", Field::Teldienst),
        f("Geburtsdatum", Field::Gebdat),
        f("Geburtstag", Field::Gebdat),
        f("Birthday", Field::Gebdat),
        k("Notizen", Kind::Note),
        k("Notes", Kind::Note),
        k("Bemerkung", Kind::Note),
        k("Firma", Kind::Organisation),
        k("Company", Kind::Organisation),
    };
    return all;
}

bool sameTitle(const QString& a, const char* b)
{
    // The header cell is trimmed and compared without regard to case. The title is read as UTF-8
    // so that titles such as "Straße" compare correctly.
    return a.trimmed().compare(QString::fromUtf8(b), Qt::CaseInsensitive) == 0;
}

ColumnTarget targetOf(const Title& t, const QString& header)
{
    ColumnTarget c;
    c.kind = t.kind;
    c.field = t.field;
    // Only extra texts and other phones keep the header as their label, so the address can say
    // where such a text came from.
    if (t.kind == Kind::Extra || t.kind == Kind::OtherPhone) c.label = header.trimmed();
    return c;
}

// Google's numbered columns: "Phone 2 - Value" with "Phone 2 - Type" (or
// "- Label"), the same for e-mail addresses, and further addresses.
bool googleNumbered(const QStringList& header, qsizetype column, ColumnTarget* out)
{
    static const QRegularExpression value(QStringLiteral("^(Phone|E-mail) (\\d+) - Value$"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression address(
        QStringLiteral("^Address (\\d+) - (Street|City|Postal Code|Country|Formatted)$"),
        QRegularExpression::CaseInsensitiveOption);
    const QString h = header[column].trimmed();
    if (const auto m = value.match(h); m.hasMatch()) {
        ColumnTarget c;
        // The number may be anything, "Phone 1 - Value" included; the column is read later with
        // its type column, when one is found.
        c.kind = m.captured(1).compare(QLatin1String("Phone"), Qt::CaseInsensitive) == 0 ? Kind::Phone : Kind::Email;
        for (const char* suffix : {" - Type", " - Label"}) {
            const qsizetype type =
                header.indexOf(m.captured(1) + QLatin1Char(' ') + m.captured(2) + QLatin1String(suffix));
            // The type column must match exactly the group name as written in the value column,
            // plus the suffix. When both " - Type" and " - Label" exist, " - Label" wins because
            // it is looked up last.
            if (type >= 0) c.typeColumn = int(type);
        }
        *out = c;
        return true;
    }
    // Address 1 is left to the preset's own titles, which map its parts to stored fields.
    if (const auto m = address.match(h); m.hasMatch() && m.captured(1) != QLatin1String("1")) {
        ColumnTarget c;
        // The formatted text of a further address is not taken. The other parts become extra texts
        // labelled with their header, such as "Address 2 - City: Berlin".
        c.kind = m.captured(2).compare(QLatin1String("Formatted"), Qt::CaseInsensitive) == 0 ? Kind::None : Kind::Extra;
        c.label = h;
        *out = c;
        return true;
    }
    return false;
}

} // namespace

QList<ColumnTarget> columnsForHeader(const QStringList& header, QString* presetName)
{
    // The preset that knows most of the titles (three at least).
    const Preset* best = nullptr;
    // Starting at 2 with a strict comparison means a preset needs three known titles, and a tie
    // keeps the earlier preset. For the header Vorname, Nachname, PLZ, Ort, Kontaktei knows three,
    // while Outlook (deutsch) and Thunderbird (deutsch) know two each, so Kontaktei is chosen and
    // Nachname stays a default target.
    int bestCount = 2;
    for (const Preset& p : presets()) {
        int count = 0;
        for (qsizetype c = 0; c < header.size(); ++c) {
            ColumnTarget numbered;
            // Google's numbered columns count toward its score like titles do.
            if (QLatin1String(p.name) == QLatin1String("Google Contacts") && googleNumbered(header, c, &numbered)) {
                ++count;
                continue;
            }
            for (const Title& t : p.titles)
                if (sameTitle(header[c], t.title)) {
                    ++count;
                    break;
                }
        }
        if (count > bestCount) {
            best = &p;
            bestCount = count;
        }
    }
    QList<ColumnTarget> columns;
    for (qsizetype c = 0; c < header.size(); ++c) {
        ColumnTarget target;
        bool found = false;
        if (best) {
            // For the Google preset, the numbered patterns are tried before the title list.
            if (QLatin1String(best->name) == QLatin1String("Google Contacts"))
                found = googleNumbered(header, c, &target);
            for (const Title& t : best->titles)
                if (!found && sameTitle(header[c], t.title)) {
                    target = targetOf(t, header[c]);
                    found = true;
                }
        } else {
            for (const Title& t : commonTitles())
                if (!found && sameTitle(header[c], t.title)) {
                    target = targetOf(t, header[c]);
                    found = true;
                }
            Field field{};
            // As a last resort, a header that is a stored field name in any case ("plz", "e_mail")
            // maps to that field, unless it names a reserve field.
            if (!found && fieldOf(header[c].trimmed().toUpper().toStdString(), &field) && !isReserve(field)) {
                target = ColumnTarget::of(field);
                found = true;
            }
        }
        columns << target;
    }
    // Empty when no preset was chosen.
    if (presetName) *presetName = best ? QString::fromUtf8(best->name) : QString();
    return columns;
}

CsvOptions detectCsv(QByteArrayView data)
{
    CsvOptions o;
    o.encoding = detectEncoding(data);
    o.separator = detectSeparator(data);
    // Only the first record is parsed; it is taken as the header line.
    const QList<QStringList> first = parseCsv(data, o.separator, o.encoding, 1);
    const QStringList header = first.value(0);
    o.columns = columnsForHeader(header, &o.preset);
    bool known = false;
    // The file has a header when at least one of its first record's cells was recognised.
    for (const ColumnTarget& c : o.columns) known = known || c.kind != Kind::None;
    o.header = known;
    if (!known) {
        // No header line: the columns of the export, when there are as many.
        o.columns.clear();
        // Without a header, the columns are taken as the catalogue's 15 in catalogue order, but
        // only when the first record has exactly 15 cells; otherwise the column list stays empty.
        if (header.size() == 15) {
            for (std::string_view name : table::catalogue::kCatalogue) {
                Field field{};
                fieldOf(name, &field);
                o.columns << ColumnTarget::of(field);
            }
        }
    }
    return o;
}

QList<ColumnChoice> columnChoices()
{
    // The first choice takes nothing; one choice per catalogue field follows, under its German
    // title, in catalogue order.
    QList<ColumnChoice> choices{{QStringLiteral("(nicht übernehmen)"), ColumnTarget::none()}};
    for (std::string_view name : table::catalogue::kCatalogue) {
        Field field{};
        fieldOf(name, &field);
        choices << ColumnChoice{fieldTitle(field), ColumnTarget::of(field)};
    }
    auto kind = [](Kind k) {
        ColumnTarget t;
        t.kind = k;
        return t;
    };
    // Then the targets that are not stored fields and are filled into the contact before
    // conversion.
    choices << ColumnChoice{QStringLiteral("Vollständiger Name"), kind(Kind::FullName)}
            << ColumnChoice{QStringLiteral("Firma"), kind(Kind::Organisation)}
            << ColumnChoice{QStringLiteral("Adresszusatz"), kind(Kind::Street2)}
            << ColumnChoice{QStringLiteral("Bundesland, Region"), kind(Kind::Region)}
            << ColumnChoice{QStringLiteral("Weitere Telefonnummer"), kind(Kind::OtherPhone)}
            << ColumnChoice{QStringLiteral("Weitere E-Mail-Adresse"), kind(Kind::Email)}
            << ColumnChoice{QStringLiteral("Geburtsjahr"), kind(Kind::BirthYear)}
            << ColumnChoice{QStringLiteral("Geburtsmonat"), kind(Kind::BirthMonth)}
            << ColumnChoice{QStringLiteral("Geburtstag (Tag)"), kind(Kind::BirthDay)}
            << ColumnChoice{QStringLiteral("Notiz"), kind(Kind::Note)};
    return choices;
}

// ---- a record as an address ---------------------------------------------------------------------

Address addressOfCsvRow(const QStringList& row, const QList<ColumnTarget>& columns, const QStringList& header)
{
    // Cells are first gathered into a contact with a single home address, then turned into an
    // Address in one step by addressOfContact.
    Contact c;
    Contact::PostalAddress home;
    home.home = true;
    QString number, year, month, day;
    bool numberColumn = false;
    // Every phone cell goes through here; each part of a cell becomes a separate phone.
    auto phone = [&](Contact::PhoneKind kind, const QString& value, const QString& label) {
        // Google writes several values of one cell joined by " ::: "
        for (const QString& v : value.split(QStringLiteral(" ::: "), Qt::SkipEmptyParts))
            c.phones << Contact::Phone{kind, v.trimmed(), label, false};
    };
    // Cells beyond the column list, and columns beyond the record's end, are ignored.
    for (qsizetype i = 0; i < columns.size() && i < row.size(); ++i) {
        const ColumnTarget& t = columns[i];
        const QString value = row[i].trimmed();
        // Set before the empty check, so a number column that is empty in this record still
        // counts.
        if (t.kind == Kind::Field && t.field == Field::Nr) numberColumn = true;
        if (value.isEmpty()) continue;
        const QString title = header.value(i).trimmed();
        switch (t.kind) {
        case Kind::None: break;
        case Kind::Field:
            switch (t.field) {
            case Field::Name: c.familyName = value; break;
            case Field::Vorname: c.givenName = value; break;
            case Field::Anred: c.prefix = value; break;
            case Field::Strasse: home.street = value; break;
            case Field::Nr: number = value; break;
            case Field::Plz: home.postalCode = value; break;
            case Field::Ort: home.city = value; break;
            case Field::Land: home.country = value; break;
            // The untrimmed cell goes into the notes, so its inner and outer blanks stay as they
            // are.
            case Field::Zusatz: c.notes << row[i]; break;
            case Field::Tel: phone(Contact::PhoneKind::Home, value, title); break;
            case Field::Handy: phone(Contact::PhoneKind::Cell, value, title); break;
            case Field::Teldienst: phone(Contact::PhoneKind::Work, value, title); break;
            case Field::Fax: phone(Contact::PhoneKind::Fax, value, title); break;
            case Field::EMail:
                for (const QString& e : value.split(QStringLiteral(" ::: "), Qt::SkipEmptyParts))
                    c.emails << e.trimmed();
                break;
            case Field::Gebdat:
                // These two texts mean no birthday. A date that birthdayOf cannot read is kept as
                // an extra text "Geburtstag: ..." rather than lost.
                if (value != QLatin1String("0.0.00") && value != QLatin1String("00.00.0000")) {
                    c.birthday = birthdayOf(value);
                    if (c.birthday.isEmpty()) c.extras << QStringLiteral("Geburtstag: ") + value;
                }
                break;
            default: // the reserve fields are never read
                break;
            }
            break;
        case Kind::FullName: c.fullName = value; break;
        case Kind::Organisation: c.organisation = value; break;
        case Kind::Street2:
            home.extended = home.extended.isEmpty() ? value : home.extended + QStringLiteral(", ") + value;
            break;
        case Kind::Region: home.region = value; break;
        case Kind::Phone: {
            // A phone without a type column, or with an empty type cell, is taken as a home phone.
            const QString type = t.typeColumn >= 0 ? row.value(t.typeColumn).trimmed() : QString();
            Contact::PhoneKind kind = type.isEmpty() ? Contact::PhoneKind::Home : phoneKindOfLabel(type);
            phone(kind, value, type);
            break;
        }
        case Kind::OtherPhone: phone(Contact::PhoneKind::Other, value, t.label.isEmpty() ? title : t.label); break;
        case Kind::Email:
            for (const QString& e : value.split(QStringLiteral(" ::: "), Qt::SkipEmptyParts)) c.emails << e.trimmed();
            break;
        case Kind::BirthYear: year = value; break;
        case Kind::BirthMonth: month = value; break;
        case Kind::BirthDay: day = value; break;
        case Kind::Note: c.notes << value; break;
        case Kind::Extra: c.extras << (t.label.isEmpty() ? title : t.label) + QStringLiteral(": ") + value; break;
        }
    }
    // Separate birth columns need a month and a day, and they replace any birthday taken from a
    // date column. Year 1970, month 3 and day 7 give "1970-03-07"; without a year, "--03-07". A
    // month or day that is not a number reads as 0.
    if (!month.isEmpty() && !day.isEmpty()) {
        const QString text = year.isEmpty() ? QStringLiteral("--%1-%2")
                                                  .arg(month.toInt(), 2, 10, QLatin1Char('0'))
                                                  .arg(day.toInt(), 2, 10, QLatin1Char('0'))
                                            : QStringLiteral("%1-%2-%3")
                                                  .arg(year)
                                                  .arg(month.toInt(), 2, 10, QLatin1Char('0'))
                                                  .arg(day.toInt(), 2, 10, QLatin1Char('0'));
        c.birthday = birthdayOf(text);
    }
    // The home address is added only when one of its parts, or the house number, is filled.
    if (!home.street.isEmpty() || !home.city.isEmpty() || !home.postalCode.isEmpty() || !home.country.isEmpty() ||
        !number.isEmpty() || !home.extended.isEmpty() || !home.region.isEmpty())
        c.addresses << home;
    Address a = addressOfContact(c);
    // Applies whenever the file has a number column, even when street and number are empty in this
    // record.
    if (numberColumn) {
        // street and number apart in the file: taken as they are
        a[Field::Strasse] = home.street;
        a[Field::Nr] = number;
    }
    return a;
}

} // namespace exchange
