/*
 * Reads and writes vCards (2.1, 3.0 and 4.0). Reading strips a byte order mark, joins physical
 * lines into logical ones (folding, quoted-printable soft breaks, unindented 2.1 BASE64
 * continuations), parses each into a Property with group, upper-case name, merged parameters and a
 * value decoded to text but still in vCard escaped form, and frames them into Cards between BEGIN
 * and END. The Property accessors unescape on demand, and fromText/fromComponents escape, so a
 * value keeps one escaped form whether it came from a file or from code. Writing emits each
 * property per version, folding lines at 75 octets; 2.1 gets bare TYPE words and quoted-printable
 * for multi-line or non-ASCII values.
 */
#include "exchange/vcard.h"

#include "exchange/utf8.h"
#include "widgets/codec.h"

#include <QStringDecoder>

#include <optional>

namespace exchange {

// ---- properties -----------------------------------------------------------------

QStringList Property::types() const
{
    // TYPE values are split at commas, trimmed and lower-cased, and a PREF parameter adds "pref",
    // so TYPE="HOME,Voice";PREF=1 gives home, voice, pref.
    QStringList out;
    for (const Parameter& p : parameters) {
        if (p.name == QLatin1String("TYPE")) {
            for (const QString& v : p.values)
                for (const QString& part : v.split(QLatin1Char(','), Qt::SkipEmptyParts))
                    out << part.trimmed().toLower();
        } else if (p.name == QLatin1String("PREF")) {
            out << QStringLiteral("pref");
        }
    }
    return out;
}

bool Property::hasType(QStringView type) const
{
    // Exact comparison against the lower-cased types: a type asked for in upper case never
    // matches.
    for (const QString& t : types())
        if (t == type) return true;
    return false;
}

QString Property::parameter(QStringView name) const
{
    // The first value of the first parameter whose name matches in any case; an empty string when
    // there is none or it has no values.
    for (const Parameter& p : parameters)
        if (QStringView(p.name).compare(name, Qt::CaseInsensitive) == 0) return p.values.value(0);
    return {};
}

void Property::setParameter(const QString& name, const QStringList& values)
{
    // Any parameter of that name, in any case, goes first, so exactly one remains, stored upper
    // case.
    removeParameter(name);
    parameters.append(Parameter{name.toUpper(), values});
}

void Property::removeParameter(QStringView name)
{
    parameters.removeIf(
        [name](const Parameter& p) { return QStringView(p.name).compare(name, Qt::CaseInsensitive) == 0; });
}

namespace {

QString unescape(QStringView v)
{
    QString out;
    out.reserve(v.size());
    for (qsizetype i = 0; i < v.size(); ++i) {
        const QChar c = v[i];
        // A backslash as the very last character has nothing to escape and is kept.
        if (c != QLatin1Char('\\') || i + 1 == v.size()) {
            out += c;
            continue;
        }
        const QChar n = v[++i];
        switch (n.unicode()) {
        case 'n':
        case 'N': out += QLatin1Char('\n'); break;
        case ',':
        case ';':
        case ':':
        case '\\': out += n; break;
        // Example: "a\,b\tc" becomes "a,b\tc": the known escape is resolved, the unknown one stays
        // two characters.
        default: // an escape vCard does not know: kept as it stands
            out += c;
            out += n;
        }
    }
    return out;
}

QString escape(const QString& text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        switch (c.unicode()) {
        case '\\': out += QLatin1String("\\\\"); break;
        case ',': out += QLatin1String("\\,"); break;
        case ';': out += QLatin1String("\\;"); break;
        // CRLF and a lone CR each become one "\n"; colons are not escaped.
        case '\r':
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) ++i;
            out += QLatin1String("\\n");
            break;
        case '\n': out += QLatin1String("\\n"); break;
        default: out += c;
        }
    }
    return out;
}

} // namespace

QString Property::text() const { return unescape(value); }

QStringList Property::components() const
{
    QStringList parts;
    qsizetype start = 0;
    // Splits the raw value at unescaped semicolons before unescaping, so "Doe;John\;Jr;" gives
    // "Doe", "John;Jr" and a trailing empty part; the character after a backslash is skipped so
    // "\;" never splits.
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == QLatin1Char('\\')) {
            ++i;
            continue;
        }
        if (value[i] == QLatin1Char(';')) {
            parts << unescape(QStringView(value).sliced(start, i - start));
            start = i + 1;
        }
    }
    // The last part is always appended, so an empty value gives one empty component.
    parts << unescape(QStringView(value).sliced(start));
    return parts;
}

Property Property::fromText(const QString& name, const QString& text, const QList<Parameter>& parameters)
{
    Property p;
    p.name = name.toUpper();
    p.parameters = parameters;
    // Escaped so that text() returns the given text.
    p.value = escape(text);
    return p;
}

Property Property::fromComponents(const QString& name, const QStringList& parts, const QList<Parameter>& parameters)
{
    Property p;
    p.name = name.toUpper();
    p.parameters = parameters;
    QStringList escaped;
    // Each part escaped on its own, then joined with bare semicolons, which components() splits
    // again.
    for (const QString& part : parts) escaped << escape(part);
    p.value = escaped.join(QLatin1Char(';'));
    return p;
}

// ---- cards -------------------------------------------------------------------------

const Property* Card::first(QStringView name) const
{
    // Exact match: parseLine and fromText store names upper case, so callers pass upper case.
    for (const Property& p : properties)
        if (p.name == name) return &p;
    return nullptr;
}

QList<const Property*> Card::all(QStringView name) const
{
    QList<const Property*> out;
    for (const Property& p : properties)
        if (p.name == name) out << &p;
    return out;
}

QList<const Property*> Card::group(QStringView group) const
{
    QList<const Property*> out;
    // An empty group never matches, so ungrouped properties are not returned together as one
    // group.
    if (group.isEmpty()) return out;
    for (const Property& p : properties)
        if (QStringView(p.group).compare(group, Qt::CaseInsensitive) == 0) out << &p;
    return out;
}

QString Card::uid() const
{
    const Property* p = first(u"UID");
    return p ? p->text().trimmed() : QString();
}

void Card::removeAll(QStringView name)
{
    properties.removeIf([name](const Property& p) { return p.name == name; });
}

// ---- reading ---------------------------------------------------------------------------

namespace {

// Text in the charset a property names, or UTF-8 / Windows-1252 by the bytes.
QString decodeText(QByteArrayView bytes, const QString& charset)
{
    const QString cs = charset.toLower();
    // No charset or UTF-8: bytes that are valid UTF-8 are read as such, anything else as
    // Windows-1252.
    if (cs.isEmpty() || cs == QLatin1String("utf-8") || cs == QLatin1String("utf8")) {
        if (isValidUtf8(bytes)) return QString::fromUtf8(bytes);
        return widgets::fromCp1252(std::string_view(bytes.data(), size_t(bytes.size())));
    }
    // The Latin-1 and ASCII family are all read through the Windows-1252 table.
    if (cs == QLatin1String("windows-1252") || cs == QLatin1String("cp1252") ||
        cs.startsWith(QLatin1String("iso-8859-1")) || cs == QLatin1String("latin1") ||
        cs == QLatin1String("us-ascii") || cs == QLatin1String("ascii") || cs == QLatin1String("iso-8859-15"))
        return widgets::fromCp1252(std::string_view(bytes.data(), size_t(bytes.size())));
    // Other names go to QStringDecoder; an unknown name or a decoding error falls back to the
    // guess by bytes (the empty charset takes the first branch, so the recursion ends).
    QStringDecoder d(charset.toLatin1().constData());
    if (d.isValid()) {
        QString s = d.decode(bytes);
        if (!d.hasError()) return s;
    }
    return decodeText(bytes, QString());
}

int hexValue(char c)
{
    // -1 marks a character that is not a hex digit.
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

QByteArray decodeQuotedPrintable(QByteArrayView in)
{
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c != '=') {
            out += c;
            continue;
        }
        // "=C3=A9" gives the bytes C3 A9; the charset decoding happens later, in decodeText.
        if (i + 2 < in.size() && hexValue(in[i + 1]) >= 0 && hexValue(in[i + 2]) >= 0) {
            out += char(hexValue(in[i + 1]) * 16 + hexValue(in[i + 2]));
            i += 2;
        } else if (i + 1 < in.size() && (in[i + 1] == '\r' || in[i + 1] == '\n')) {
            // a soft line break left inside the value
            ++i;
            if (in[i] == '\r' && i + 1 < in.size() && in[i + 1] == '\n') ++i;
        } else if (i + 1 == in.size()) {
            // a soft break at the very end
        } else {
            // An "=" followed by anything else is kept literally.
            out += c;
        }
    }
    return out;
}

// Splits at `sep` outside double quotes.
QList<QByteArrayView> splitOutsideQuotes(QByteArrayView s, char sep)
{
    // Quotes stay inside the parts; there is always at least one part, an empty one for empty
    // input.
    QList<QByteArrayView> parts;
    bool quoted = false;
    qsizetype start = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == '"')
            quoted = !quoted;
        else if (s[i] == sep && !quoted) {
            parts << s.sliced(start, i - start);
            start = i + 1;
        }
    }
    parts << s.sliced(start);
    return parts;
}

QString unquoteParameterValue(QByteArrayView v)
{
    QByteArrayView t = v.trimmed();
    // Only one pair of surrounding quotes is stripped.
    if (t.size() >= 2 && t.front() == '"' && t.back() == '"') t = t.sliced(1, t.size() - 2);
    QString s = decodeText(t, QString());
    // the circumflex escapes of 4.0 parameter values
    if (s.contains(QLatin1Char('^'))) {
        QString out;
        for (qsizetype i = 0; i < s.size(); ++i) {
            if (s[i] == QLatin1Char('^') && i + 1 < s.size()) {
                const QChar n = s[i + 1];
                // ^n, ^' and ^^ are resolved; a circumflex before anything else is kept.
                if (n == QLatin1Char('n')) {
                    out += QLatin1Char('\n');
                    ++i;
                    continue;
                }
                if (n == QLatin1Char('\'')) {
                    out += QLatin1Char('"');
                    ++i;
                    continue;
                }
                if (n == QLatin1Char('^')) {
                    out += QLatin1Char('^');
                    ++i;
                    continue;
                }
            }
            out += s[i];
        }
        s = out;
    }
    return s;
}

bool isEncodingWord(const QString& upper)
{
    // Bare 2.1 words such as "QUOTED-PRINTABLE" name an encoding, not a type.
    return upper == QLatin1String("QUOTED-PRINTABLE") || upper == QLatin1String("BASE64") ||
           upper == QLatin1String("8BIT") || upper == QLatin1String("7BIT") || upper == QLatin1String("B");
}

struct LogicalLine {
    QByteArray text;
    int lineNumber = 0;
};

bool headerSaysQuotedPrintable(QByteArrayView line)
{
    // Tests the part before the colon, or the whole line when there is none; a substring test, so
    // the text anywhere in the parameters counts.
    const qsizetype colon = line.indexOf(':');
    const QByteArrayView head = colon < 0 ? line : line.first(colon);
    return head.toByteArray().toUpper().contains("QUOTED-PRINTABLE");
}

bool headerSaysBase64(QByteArrayView line)
{
    const qsizetype colon = line.indexOf(':');
    // Without a colon a line has no value, so nothing can follow as BASE64.
    if (colon < 0) return false;
    const QByteArray head = line.first(colon).toByteArray().toUpper();
    return head.contains("BASE64") || head.contains("ENCODING=B");
}

// The physical lines joined: folding (a line beginning with a blank or a
// tab continues the one before), the soft line breaks of quoted-printable,
// and the unindented continuation of a 2.1 BASE64 value.
QList<LogicalLine> logicalLines(QByteArrayView data)
{
    QList<QByteArrayView> physical;
    QList<int> numbers;
    // About one line per 30 bytes: grown once or not at all for a large file.
    physical.reserve(data.size() / 30 + 16);
    numbers.reserve(data.size() / 30 + 16);
    {
        qsizetype start = 0;
        int n = 1;
        for (qsizetype i = 0; i < data.size(); ++i) {
            const char c = data[i];
            // CR, LF and CRLF each end a physical line; numbers holds 1-based physical line
            // numbers for the warnings.
            if (c == '\r' || c == '\n') {
                physical << data.sliced(start, i - start);
                numbers << n++;
                if (c == '\r' && i + 1 < data.size() && data[i + 1] == '\n') ++i;
                start = i + 1;
            }
        }
        // A last line without a terminator is kept.
        if (start < data.size()) {
            physical << data.sliced(start);
            numbers << n;
        }
    }
    QList<LogicalLine> out;
    out.reserve(physical.size());
    bool inBase64 = false;
    for (qsizetype i = 0; i < physical.size(); ++i) {
        QByteArrayView line = physical[i];
        // A folded line drops its first blank or tab and is appended; an indented line before any
        // logical line falls through and starts one itself.
        if (!out.isEmpty() && !line.isEmpty() && (line[0] == ' ' || line[0] == '\t')) {
            out.last().text += line.sliced(1);
            continue;
        }
        // Tested before inBase64 is reset: every following non-empty line without a colon is
        // BASE64 data; a line with a colon, or an empty one, ends it.
        if (inBase64 && !line.isEmpty() && !line.contains(':')) {
            out.last().text += line.trimmed();
            continue;
        }
        inBase64 = false;
        // Blank lines separate nothing and are dropped.
        if (line.trimmed().isEmpty()) continue;
        LogicalLine l{line.toByteArray(), numbers[i]};
        // quoted-printable soft breaks: "=" at the end joins the next line
        if (headerSaysQuotedPrintable(l.text)) {
            // Consumes physical lines directly, so a continuation is appended even if it starts
            // with a blank, and its line number is not recorded.
            while (l.text.endsWith('=') && i + 1 < physical.size()) {
                l.text.chop(1);
                ++i;
                l.text += physical[i].trimmed();
            }
        } else if (headerSaysBase64(l.text)) {
            inBase64 = true;
        }
        out << l;
    }
    return out;
}

struct ParsedLine {
    bool ok = false;
    Property property;
};

// Example: "item1.TEL;TYPE=cell:+49 30 1" gives group "item1", name "TEL", TYPE "cell" and value
// "+49 30 1"; a line that yields no name is returned with ok false.
ParsedLine parseLine(QByteArrayView line)
{
    ParsedLine r;
    // the name and parameters end at the first colon outside quotes
    bool quoted = false;
    qsizetype colon = -1;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == ':' && !quoted) {
            colon = i;
            break;
        }
    }
    // No colon outside quotes means a quote never closed; a line with no colon at all is not a
    // property.
    if (colon < 0) {
        // a quote never closed: the first colon after all
        colon = line.indexOf(':');
        if (colon < 0) return r;
    }
    const QByteArrayView head = line.first(colon);
    const QByteArrayView rawValue = line.sliced(colon + 1);
    const QList<QByteArrayView> parts = splitOutsideQuotes(head, ';');
    QByteArrayView name = parts[0].trimmed();
    // The last dot divides group and name, so "a.b.TEL" has group "a.b".
    if (const qsizetype dot = name.lastIndexOf('.'); dot >= 0) {
        r.property.group = QString::fromLatin1(name.first(dot));
        name = name.sliced(dot + 1);
    }
    if (name.isEmpty()) return r;
    r.property.name = QString::fromLatin1(name).toUpper();
    QString charset, encoding;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArrayView p = parts[i].trimmed();
        if (p.isEmpty()) continue;
        const qsizetype eq = p.indexOf('=');
        Parameter param;
        // A bare word is an ENCODING when isEncodingWord knows it, otherwise a TYPE (the 2.1 form
        // "TEL;CELL").
        if (eq < 0) {
            const QString word = QString::fromLatin1(p).toUpper();
            if (isEncodingWord(word)) {
                param.name = QStringLiteral("ENCODING");
                param.values << word;
            } else {
                param.name = QStringLiteral("TYPE");
                param.values << unquoteParameterValue(p);
            }
        } else {
            param.name = QString::fromLatin1(p.first(eq).trimmed()).toUpper();
            for (QByteArrayView v : splitOutsideQuotes(p.sliced(eq + 1), ',')) param.values << unquoteParameterValue(v);
        }
        // CHARSET is used only to decode this value and is not kept as a parameter.
        if (param.name == QLatin1String("CHARSET")) {
            charset = param.values.value(0);
            continue;
        }
        if (param.name == QLatin1String("ENCODING")) {
            encoding = param.values.value(0).toUpper();
            // Quoted-printable, 8BIT and 7BIT are resolved here and dropped; BASE64 and B stay as
            // parameters, since their value is kept as encoded text.
            if (encoding == QLatin1String("QUOTED-PRINTABLE") || encoding == QLatin1String("8BIT") ||
                encoding == QLatin1String("7BIT"))
                continue;
        }
        // the same parameter twice ("TYPE=HOME;TYPE=VOICE") becomes one
        bool merged = false;
        for (Parameter& have : r.property.parameters) {
            if (have.name == param.name && param.name == QLatin1String("TYPE")) {
                have.values << param.values;
                merged = true;
                break;
            }
        }
        if (!merged) r.property.parameters << param;
    }
    // Quoted-printable is undone before the charset is applied, because "=XX" encodes bytes, not
    // characters.
    if (encoding == QLatin1String("QUOTED-PRINTABLE")) {
        QString text = decodeText(decodeQuotedPrintable(rawValue), charset);
        // 2.1 keeps line breaks as they are; written escaped as later versions do
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        // Line breaks are stored as the two characters "\n", the same escaped form a 3.0 value
        // has.
        text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
        r.property.value = text;
    } else {
        // Other values keep their escapes as written; text() and components() resolve them.
        r.property.value = decodeText(rawValue, charset);
    }
    r.ok = true;
    return r;
}

QByteArray withoutByteOrderMark(QByteArrayView data)
{
    // A UTF-8 mark is dropped; UTF-16 LE or BE after a mark is converted to UTF-8, so every later
    // step works on 8-bit bytes.
    if (data.startsWith("\xEF\xBB\xBF")) return data.sliced(3).toByteArray();
    if (data.size() >= 2 &&
        ((uchar(data[0]) == 0xFF && uchar(data[1]) == 0xFE) || (uchar(data[0]) == 0xFE && uchar(data[1]) == 0xFF))) {
        QStringDecoder d(uchar(data[0]) == 0xFF ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        return QString(d.decode(data.sliced(2))).toUtf8();
    }
    return data.toByteArray();
}

} // namespace

// Warnings are German texts; a card still open at a new BEGIN or at the end of the data is kept
// together with a warning, not dropped.
ReadResult readVCards(QByteArrayView input)
{
    ReadResult result;
    const QByteArray data = withoutByteOrderMark(input);
    std::optional<Card> card;
    int cardNumber = 0;
    // cardNumber counts BEGIN lines from 1; warnings made inside a card carry it.
    auto warn = [&](int line, const QString& what) {
        result.warnings << (card ? QStringLiteral("Karte %1, Zeile %2: %3").arg(cardNumber).arg(line).arg(what)
                                 : QStringLiteral("Zeile %1: %2").arg(line).arg(what));
    };
    for (const LogicalLine& line : logicalLines(data)) {
        const ParsedLine parsed = parseLine(line.text);
        if (!parsed.ok) {
            warn(line.lineNumber, QStringLiteral("unverständliche Zeile übergangen"));
            continue;
        }
        const Property& p = parsed.property;
        if (p.name == QLatin1String("BEGIN") &&
            p.value.trimmed().compare(QLatin1String("VCARD"), Qt::CaseInsensitive) == 0) {
            if (card) {
                warn(line.lineNumber, QStringLiteral("Karte ohne END:VCARD, beim nächsten BEGIN beendet"));
                result.cards << *card;
            }
            card.emplace();
            // 3.0 until a VERSION line says otherwise.
            card->version = VCardVersion::V30;
            ++cardNumber;
            continue;
        }
        if (p.name == QLatin1String("END") &&
            p.value.trimmed().compare(QLatin1String("VCARD"), Qt::CaseInsensitive) == 0) {
            // Resetting even without a card makes every later line outside a card warn until the
            // next BEGIN.
            if (card)
                result.cards << *card;
            else
                warn(line.lineNumber, QStringLiteral("END:VCARD ohne BEGIN übergangen"));
            card.reset();
            continue;
        }
        if (!card) {
            warn(line.lineNumber, QStringLiteral("Zeile außerhalb einer Karte übergangen"));
            continue;
        }
        // "2..." is 2.1, "4..." is 4.0, anything else 3.0; VERSION is consumed and never stored
        // among the properties.
        if (p.name == QLatin1String("VERSION")) {
            const QString v = p.value.trimmed();
            card->version = v.startsWith(QLatin1String("2"))   ? VCardVersion::V21
                            : v.startsWith(QLatin1String("4")) ? VCardVersion::V40
                                                               : VCardVersion::V30;
            continue;
        }
        card->properties << p;
    }
    if (card) {
        result.warnings << QStringLiteral("Karte %1: END:VCARD fehlt am Ende der Datei").arg(cardNumber);
        result.cards << *card;
    }
    return result;
}

// ---- writing ----------------------------------------------------------------------------

void appendFolded(QByteArray& out, QByteArrayView line)
{
    // The first line holds 75 octets; continuations 74 plus the leading blank. A 200-byte ASCII
    // line gives 75, 74 and 51 bytes.
    constexpr qsizetype kLimit = 75;
    qsizetype pos = 0;
    qsizetype room = kLimit;
    while (line.size() - pos > room) {
        qsizetype cut = pos + room;
        // never inside a UTF-8 sequence
        while (cut > pos && (uchar(line[cut]) & 0xC0) == 0x80) --cut;
        // A stretch made only of continuation bytes leaves nowhere to cut, so it is cut at full
        // length.
        if (cut == pos) cut = pos + room;
        out += line.sliced(pos, cut - pos);
        out += "\r\n ";
        pos = cut;
        room = kLimit - 1;
    }
    out += line.sliced(pos);
    out += "\r\n";
}

namespace {

bool needsQuotes(const QString& v)
{
    for (QChar c : v)
        if (c == QLatin1Char(':') || c == QLatin1Char(';') || c == QLatin1Char(',') || c == QLatin1Char(' ') ||
            c == QLatin1Char('"'))
            return true;
    return false;
}

// A parameter value for 3.0/4.0: quoted where it holds a separator.
QString parameterValue(const QString& v)
{
    // Apostrophes replace double quotes, as a quoted value cannot hold one; newlines become
    // blanks.
    QString s = v;
    s.replace(QLatin1Char('"'), QLatin1Char('\''));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Example: "Home, Work" is written as "Home, Work" in double quotes; "home" stays bare.
    return needsQuotes(s) ? QLatin1Char('"') + s + QLatin1Char('"') : s;
}

QByteArray quotedPrintable(const QByteArray& bytes)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    for (char ch : bytes) {
        const uchar c = uchar(ch);
        // Printable ASCII except "=", plus the space, stays literal; every other byte, CR and LF
        // included, becomes "=XX" in upper-case hex, so é in UTF-8 gives "=C3=A9".
        if ((c >= 33 && c <= 126 && c != '=') || c == ' ')
            out += ch;
        else {
            out += '=';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// A QP line cut with soft breaks so that each line holds at most 75 octets
// (the "=" included), never inside an "=XX".
void appendQuotedPrintableLine(QByteArray& out, QByteArrayView line)
{
    constexpr qsizetype kLimit = 74;
    qsizetype pos = 0;
    // A remainder of up to 75 octets fits on its own line and needs no break.
    while (line.size() - pos > kLimit + 1) {
        qsizetype cut = pos + kLimit;
        // An "=" at cut-1 or cut-2 would be split from its two hex digits, so the cut moves before
        // it; the chunk may then be 72 or 73 octets.
        if (line[cut - 1] == '=')
            cut -= 1;
        else if (line[cut - 2] == '=')
            cut -= 2;
        out += line.sliced(pos, cut - pos);
        out += "=\r\n";
        pos = cut;
    }
    out += line.sliced(pos);
    out += "\r\n";
}

void appendProperty(QByteArray& out, const Property& p, VCardVersion version)
{
    QByteArray line;
    // The group keeps its "group." prefix in every version.
    if (!p.group.isEmpty()) {
        line += p.group.toUtf8();
        line += '.';
    }
    line += p.name.toUtf8();
    if (version == VCardVersion::V21) {
        for (const Parameter& param : p.parameters) {
            // 2.1 writes each TYPE value as a bare upper-case word; other parameters as
            // NAME=values, comma-joined and unquoted.
            if (param.name == QLatin1String("TYPE")) {
                for (const QString& v : param.values)
                    for (const QString& t : v.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                        line += ';';
                        line += t.trimmed().toUpper().toUtf8();
                    }
            } else {
                line += ';';
                line += param.name.toUtf8();
                line += '=';
                line += param.values.join(QLatin1Char(',')).toUtf8();
            }
        }
        // 2.1 knows no "\n" and no "\,": line breaks and non-ASCII go quoted-printable
        QString v = p.value;
        // Only "\," and the line-break escapes are resolved; other escapes are written as they
        // stand.
        v.replace(QLatin1String("\\,"), QLatin1String(","));
        const bool multiLine = v.contains(QLatin1String("\\n")) || v.contains(QLatin1String("\\N"));
        v.replace(QLatin1String("\\n"), QLatin1String("\r\n"));
        v.replace(QLatin1String("\\N"), QLatin1String("\r\n"));
        bool ascii = true;
        for (QChar c : v)
            if (c.unicode() > 126) ascii = false;
        // A value with a line break or any character above 126 goes quoted-printable as UTF-8 and
        // is cut by soft breaks, not by folding.
        if (multiLine || !ascii) {
            line += ";ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:";
            line += quotedPrintable(v.toUtf8());
            appendQuotedPrintableLine(out, line);
            return;
        }
        line += ':';
        line += v.toUtf8();
        appendFolded(out, line);
        return;
    }
    // 3.0 and 4.0 write every parameter, TYPE included, as NAME=values, quoting each value that
    // holds a separator.
    for (const Parameter& param : p.parameters) {
        line += ';';
        line += param.name.toUtf8();
        line += '=';
        QStringList values;
        for (const QString& v : param.values) values << parameterValue(v);
        line += values.join(QLatin1Char(',')).toUtf8();
    }
    line += ':';
    // The stored value is already escaped, so it is written unchanged.
    line += p.value.toUtf8();
    appendFolded(out, line);
}

} // namespace

QByteArray writeVCard(const Card& card, VCardVersion version)
{
    QByteArray out;
    out.reserve(512);
    out += "BEGIN:VCARD\r\n";
    // The version comes from the argument only; the card's own version field is not used here.
    out += version == VCardVersion::V21   ? "VERSION:2.1\r\n"
           : version == VCardVersion::V40 ? "VERSION:4.0\r\n"
                                          : "VERSION:3.0\r\n";
    for (const Property& p : card.properties) appendProperty(out, p, version);
    out += "END:VCARD\r\n";
    return out;
}

} // namespace exchange
