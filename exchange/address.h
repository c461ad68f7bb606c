// One address as the exchange formats see it: the table's 19 stored fields as
// Unicode texts, in the table's stored order, and its reading from and
// writing to a table row.
#pragma once

#include "table/catalogue.h"

#include <QString>

#include <array>
#include <string_view>

namespace table {
class Table;
}

namespace exchange {

// The stored fields, numbered as table::catalogue::kLayout.
enum class Field {
    Name,
    Vorname,
    Strasse,
    Nr,
    Plz,
    Ort,
    Anred,
    R,
    Tel,
    Land,
    Zusatz,
    Fax,
    Handy,
    EMail,
    Teldienst,
    Gebdat,
    Res1,
    Res2,
    Res3,
};
inline constexpr int kFieldCount = int(table::catalogue::kLayout.size());

// The stored name ("E_MAIL") and width of a field.
std::string_view fieldName(Field f);
int fieldWidth(Field f);
// The German column title of a field, as the CSV header and the import
// report write it ("Straße", "Telefon dienstlich").
QString fieldTitle(Field f);
// The field of a stored name (case-insensitive); false when there is none.
bool fieldOf(std::string_view name, Field* f);

// The reserve fields R, RES1-RES3 belong to other programs: no exchange
// format reads or writes them.
bool isReserve(Field f);

struct Address {
    // Texts as stored, without fill blanks; GEBDAT as dd.MM.yyyy or "".
    std::array<QString, kFieldCount> fields;

    QString& operator[](Field f) { return fields[size_t(f)]; }
    const QString& operator[](Field f) const { return fields[size_t(f)]; }
    bool operator==(const Address&) const = default;
    // Every exchanged field empty (the reserve fields are not looked at).
    bool isEmpty() const;
};

// The address of a row of an open table (fields by name, so an old-layout
// table simply lacks GEBDAT and the reserve fields). Reads without moving
// the cursor.
Address addressOfRow(const table::Table& t, long row);
// Puts the address's texts into the record buffer (state Edit or Insert),
// Windows-1252; the reserve fields are never touched. Only fields whose text
// differs are set. Texts must have been fitted (fitAddress in import.h).
void setRecord(table::Table& t, const Address& a);

} // namespace exchange
