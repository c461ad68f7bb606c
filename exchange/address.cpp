/*
 * Maps each exchange field to its slot in the catalogue's layout and moves an address between
 * Unicode texts and a table row stored in Windows-1252. Field numbers index kLayout directly. A
 * table's own field numbers are looked up by name, so fields that a table lacks are skipped both
 * when reading and when writing. The reserve fields are skipped when writing and when testing an
 * address for emptiness.
 */
#include "exchange/address.h"

#include "table/table.h"
#include "widgets/codec.h"

namespace exchange {

// The enum value indexes kLayout directly, so the enum's order must follow the layout's order.
std::string_view fieldName(Field f) { return table::catalogue::kLayout[size_t(f)].name; }

int fieldWidth(Field f) { return table::catalogue::kLayout[size_t(f)].width; }

QString fieldTitle(Field f)
{
    switch (f) {
    case Field::Name: return QStringLiteral("Name");
    case Field::Vorname: return QStringLiteral("Vorname");
    case Field::Strasse: return QStringLiteral("Straße");
    case Field::Nr: return QStringLiteral("Nr.");
    case Field::Plz: return QStringLiteral("PLZ");
    case Field::Ort: return QStringLiteral("Ort");
    case Field::Anred: return QStringLiteral("Anrede");
    case Field::R: return QStringLiteral("R");
    case Field::Tel: return QStringLiteral("Telefon");
    case Field::Land: return QStringLiteral("Land");
    case Field::Zusatz: return QStringLiteral("Zusatz");
    case Field::Fax: return QStringLiteral("Fax");
    case Field::Handy: return QStringLiteral("Handy");
    case Field::EMail: return QStringLiteral("E-Mail");
    case Field::Teldienst: return QStringLiteral("Telefon dienstlich");
    case Field::Gebdat: return QStringLiteral("Geburtsdatum");
    case Field::Res1: return QStringLiteral("RES1");
    case Field::Res2: return QStringLiteral("RES2");
    case Field::Res3: return QStringLiteral("RES3");
    }
    // Reached only for a value outside the enumerators; it gives an empty title.
    return {};
}

bool fieldOf(std::string_view name, Field* f)
{
    for (int i = 0; i < kFieldCount; ++i) {
        const std::string_view n = table::catalogue::kLayout[size_t(i)].name;
        if (n.size() != name.size()) continue;
        bool same = true;
        // Each byte of the given name is uppercased before it is compared with the stored name, so
        // "e_mail" finds E_MAIL. Names of another length are passed over before any byte is
        // compared.
        for (size_t k = 0; k < n.size() && same; ++k) same = std::toupper(static_cast<unsigned char>(name[k])) == n[k];
        if (same) {
            *f = Field(i);
            return true;
        }
    }
    // The field pointed to is left as it was when no stored name matches.
    return false;
}

bool isReserve(Field f) { return f == Field::R || f == Field::Res1 || f == Field::Res2 || f == Field::Res3; }

bool Address::isEmpty() const
{
    for (int i = 0; i < kFieldCount; ++i)
        if (!isReserve(Field(i)) && !fields[size_t(i)].trimmed().isEmpty()) return false;
    return true;
}

namespace {
// The table's field number of each stored field, looked up once per table.
std::array<int, kFieldCount> fieldNumbers(const table::Table& t)
{
    std::array<int, kFieldCount> n{};
    // fieldIndex gives a negative number for a field the table lacks; for an old-layout table,
    // GEBDAT and RES1 to RES3 come out negative.
    for (int i = 0; i < kFieldCount; ++i) n[size_t(i)] = t.fieldIndex(fieldName(Field(i)));
    return n;
}
} // namespace

Address addressOfRow(const table::Table& t, long row)
{
    const auto numbers = fieldNumbers(t);
    Address a;
    for (int i = 0; i < kFieldCount; ++i)
        if (numbers[size_t(i)] >= 0) a.fields[size_t(i)] = widgets::fromCp1252(t.rowText(row, numbers[size_t(i)]));
    return a;
}

void setRecord(table::Table& t, const Address& a)
{
    for (int i = 0; i < kFieldCount; ++i) {
        if (isReserve(Field(i))) continue;
        const int n = t.fieldIndex(fieldName(Field(i)));
        if (n < 0) continue;
        const std::string bytes = widgets::toCp1252(a.fields[size_t(i)]);
        // Stored bytes are compared first, so a field whose text is unchanged is never written.
        if (t.text(n) != bytes) t.setText(n, bytes);
    }
}

} // namespace exchange
