/*
 * Turns an address's texts into vCard lines and CSV rows, appended to plain UTF-8 std::string
 * buffers. Texts come either from an Address through utf8Fields or straight from table rows
 * through RowReader. RowReader converts each Windows-1252 byte with a table built once per
 * process. Both fill the same Utf8Fields array, indexed by Field, so one buffer and one Utf8Fields
 * can be reused for every row of an export.
 */
#include "exchange/writers.h"

#include "exchange/csv.h"

#include "table/cp1252.h"
#include "table/table.h"

namespace exchange::writers {

namespace {

// UTF-8 of each Windows-1252 byte.
struct Utf8Table {
    std::array<std::string, 256> bytes;
    Utf8Table()
    {
        // Encodes each code point by hand: one byte below 0x80, two below 0x800, else three; e.g.
        // 0xE9 gives 0xC3 0xA9.
        for (int b = 0; b < 256; ++b) {
            const char32_t u = table::cp1252::unicode(static_cast<unsigned char>(b));
            std::string s;
            if (u < 0x80) {
                s += char(u);
            } else if (u < 0x800) {
                s += char(0xC0 | (u >> 6));
                s += char(0x80 | (u & 0x3F));
            } else {
                s += char(0xE0 | (u >> 12));
                s += char(0x80 | ((u >> 6) & 0x3F));
                s += char(0x80 | (u & 0x3F));
            }
            bytes[size_t(b)] = s;
        }
    }
};

const Utf8Table& utf8Table()
{
    static const Utf8Table t;
    return t;
}

void appendUtf8OfCp1252(std::string& out, std::string_view cp1252)
{
    const auto& t = utf8Table().bytes;
    // ASCII bytes are copied without a lookup; every other byte becomes its stored UTF-8 sequence,
    // so the output can be longer than the input.
    for (unsigned char c : cp1252) {
        if (c < 0x80)
            out += char(c);
        else
            out += t[c];
    }
}

} // namespace

Utf8Fields utf8Fields(const Address& a)
{
    Utf8Fields f;
    for (int i = 0; i < kFieldCount; ++i) f[size_t(i)] = a.fields[size_t(i)].toStdString();
    return f;
}

RowReader::RowReader(const table::Table& t) : t_(t)
{
    for (int i = 0; i < kFieldCount; ++i) numbers_[size_t(i)] = t.fieldIndex(fieldName(Field(i)));
}

void RowReader::read(long row, Utf8Fields& out) const
{
    for (int i = 0; i < kFieldCount; ++i) {
        std::string& s = out[size_t(i)];
        // Clearing keeps each string's capacity, so reusing one Utf8Fields across rows avoids new
        // allocations, and absent or reserve fields end up empty instead of holding the previous
        // row's text.
        s.clear();
        if (numbers_[size_t(i)] >= 0 && !isReserve(Field(i)))
            appendUtf8OfCp1252(s, t_.rowText(row, numbers_[size_t(i)]));
    }
}

namespace {

const std::string& at(const Utf8Fields& f, Field field) { return f[size_t(field)]; }

// Backslash, comma and semicolon get a backslash; a CR LF pair, a lone CR or a lone LF each become
// the two characters \n. Structural semicolons must be added by the caller after escaping.
void appendEscaped(std::string& line, std::string_view text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
        case '\\': line += "\\\\"; break;
        case ',': line += "\\,"; break;
        case ';': line += "\\;"; break;
        case '\r':
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            line += "\\n";
            break;
        case '\n': line += "\\n"; break;
        default: line += c;
        }
    }
}

// The first line carries 75 bytes, each continuation a leading space plus 74. The cut moves back
// onto a UTF-8 lead byte and is cut hard only when the whole window is continuation bytes; e.g. 80
// ASCII bytes give 75, CR LF, space, 5, CR LF.
void appendFoldedLine(std::string& out, std::string_view line)
{
    constexpr size_t kLimit = 75;
    size_t pos = 0;
    size_t room = kLimit;
    while (line.size() - pos > room) {
        size_t cut = pos + room;
        while (cut > pos && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
        if (cut == pos) cut = pos + room;
        out.append(line, pos, cut - pos);
        out += "\r\n ";
        pos = cut;
        room = kLimit - 1;
    }
    out.append(line, pos);
    out += "\r\n";
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// "dd.MM.yyyy" → "yyyy-MM-dd" (3.0) or "yyyyMMdd" (4.0); "" when not a date.
std::string birthday(std::string_view d, VCardVersion version)
{
    // Only the length and the two dots are checked, not the digits; e.g. 07.03.1980 gives
    // 1980-03-07 for 2.1 and 3.0, and 19800307 for 4.0.
    if (d.size() != 10 || d[2] != '.' || d[5] != '.') return {};
    std::string out(d.substr(6, 4));
    if (version != VCardVersion::V40) out += '-';
    out += d.substr(3, 2);
    if (version != VCardVersion::V40) out += '-';
    out += d.substr(0, 2);
    return out;
}

} // namespace

void appendVCard(std::string& out, const Utf8Fields& f, VCardVersion version, std::string_view uid)
{
    std::string line;
    line.reserve(256);
    // The head is written as given and only the value is escaped; `line` is reused, so its buffer
    // grows once per card rather than once per property.
    auto property = [&](std::string_view head, std::string_view value) {
        line.assign(head);
        line += ':';
        appendEscaped(line, value);
        appendFoldedLine(out, line);
    };
    out += "BEGIN:VCARD\r\n";
    out += version == VCardVersion::V40   ? "VERSION:4.0\r\n"
           : version == VCardVersion::V21 ? "VERSION:2.1\r\n"
                                          : "VERSION:3.0\r\n";
    if (!uid.empty()) property("UID", uid);

    const std::string_view name = trimmed(at(f, Field::Name)), given = trimmed(at(f, Field::Vorname));
    std::string full(given);
    if (!full.empty() && !name.empty()) full += ' ';
    full += name;
    property("FN", full);
    // N is built by hand because its ';' separators must stay unescaped while each part is
    // escaped: family;given;additional;prefix;suffix, with Anred in the prefix slot, e.g.
    // Berg;Anna;; then Anred and a final ;.
    line.assign("N:");
    appendEscaped(line, name);
    line += ';';
    appendEscaped(line, given);
    line += ";;";
    appendEscaped(line, trimmed(at(f, Field::Anred)));
    line += ';';
    appendFoldedLine(out, line);

    const std::string_view street = trimmed(at(f, Field::Strasse)), number = trimmed(at(f, Field::Nr));
    const std::string_view plz = trimmed(at(f, Field::Plz)), ort = trimmed(at(f, Field::Ort)),
                           land = trimmed(at(f, Field::Land));
    // ADR is written only when some part is set; street plus number goes third, Ort fourth, Plz
    // sixth and Land seventh, with post box, extended and region left empty.
    if (!street.empty() || !number.empty() || !plz.empty() || !ort.empty() || !land.empty()) {
        std::string streetLine(street);
        if (!streetLine.empty() && !number.empty()) streetLine += ' ';
        streetLine += number;
        line.assign("ADR;TYPE=home:;;");
        appendEscaped(line, streetLine);
        line += ';';
        appendEscaped(line, ort);
        line += ";;";
        appendEscaped(line, plz);
        line += ';';
        appendEscaped(line, land);
        appendFoldedLine(out, line);
    }
    struct Phone {
        Field field;
        const char* head;
    };
    static constexpr Phone phones[] = {
        {Field::Tel, "TEL;TYPE=home,voice"},
        {Field::Handy, "TEL;TYPE=cell"},
        {Field::Teldienst, "TEL;TYPE=work,voice"},
        {Field::Fax, "TEL;TYPE=fax"},
    };
    for (const Phone& p : phones)
        if (const std::string_view v = trimmed(at(f, p.field)); !v.empty()) property(p.head, v);
    if (const std::string_view v = trimmed(at(f, Field::EMail)); !v.empty())
        property(version == VCardVersion::V40 ? "EMAIL" : "EMAIL;TYPE=internet", v);
    if (const std::string b = birthday(trimmed(at(f, Field::Gebdat)), version); !b.empty()) property("BDAY", b);
    if (const std::string_view v = trimmed(at(f, Field::Zusatz)); !v.empty()) property("NOTE", v);
    out += "END:VCARD\r\n";
}

// ---- CSV -------------------------------------------------------------------------------

void appendCsvField(std::string& out, std::string_view text, char separator)
{
    // Quotes are needed for a leading or trailing space, the separator, a quote, CR or LF; an
    // empty text stays unquoted. Inside quotes each quote is doubled, e.g. say "hi" becomes "say
    // ""hi""".
    bool quote = !text.empty() && (text.front() == ' ' || text.back() == ' ');
    for (char c : text)
        if (c == separator || c == '"' || c == '\r' || c == '\n') quote = true;
    if (!quote) {
        out += text;
        return;
    }
    out += '"';
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

namespace {
// The CSV columns: the catalogue's fields in its order.
const std::array<Field, 15>& csvColumns()
{
    // The column list is built once from the first 15 catalogue entries, so the header and every
    // row share one column order.
    static const std::array<Field, 15> columns = [] {
        std::array<Field, 15> c{};
        for (size_t i = 0; i < c.size(); ++i) fieldOf(table::catalogue::kCatalogue[i], &c[i]);
        return c;
    }();
    return columns;
}
} // namespace

void appendCsvHeader(std::string& out)
{
    bool firstColumn = true;
    for (Field f : csvColumns()) {
        if (!firstColumn) out += ',';
        firstColumn = false;
        appendCsvField(out, fieldTitle(f).toStdString());
    }
    out += "\r\n";
}

void appendCsv(std::string& out, const Utf8Fields& f)
{
    bool firstColumn = true;
    for (Field field : csvColumns()) {
        if (!firstColumn) out += ',';
        firstColumn = false;
        appendCsvField(out, at(f, field));
    }
    out += "\r\n";
}

} // namespace exchange::writers
