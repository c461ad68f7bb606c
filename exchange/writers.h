// The one mapping of an address to vCard and CSV bytes, on UTF-8 texts, so
// that an export of a million addresses converts each table text once and
// builds no objects per address. The single-address functions (vcardBytes,
// appendCsvLine) go through the same code.
#pragma once

#include "exchange/address.h"
#include "exchange/vcard.h"

#include <array>
#include <string>
#include <string_view>

namespace table {
class Table;
}

namespace exchange::writers {

// The texts of an address as UTF-8, numbered as Field.
using Utf8Fields = std::array<std::string, kFieldCount>;

Utf8Fields utf8Fields(const Address& a);

// Reads a table's rows into Utf8Fields: field numbers looked up once.
class RowReader {
public:
    explicit RowReader(const table::Table& t);
    void read(long row, Utf8Fields& out) const;

private:
    const table::Table& t_;
    std::array<int, kFieldCount> numbers_{};
};

// One card, CR LF line ends, folded at 75 octets.
void appendVCard(std::string& out, const Utf8Fields& f, VCardVersion version, std::string_view uid = {});
// One CSV line, CR LF at the end.
void appendCsv(std::string& out, const Utf8Fields& f);
// The CSV header line, CR LF at the end.
void appendCsvHeader(std::string& out);
// One CSV field, quoted where needed.
void appendCsvField(std::string& out, std::string_view text, char separator = ',');

} // namespace exchange::writers
