// Windows-1252 by the engine's table (table/cp1252.h): the bytes 0x00-0x7F
// and 0xA0-0xFF are the Unicode code points of the same number. The five
// bytes Windows-1252 leaves undefined decode to the C1 control of the same
// number and are never produced by encoding.
#include "widgets/codec.h"

#include "table/cp1252.h"

#include <QStringView>

#include <array>

namespace widgets {

namespace {

struct Tables {
    std::array<char16_t, 256> decode{};
    Tables()
    {
        for (int b = 0; b < 256; ++b) decode[b] = table::cp1252::unicode(static_cast<unsigned char>(b));
    }
};

const Tables& tables()
{
    static const Tables t;
    return t;
}

// The byte for a UTF-16 code unit, or -1 when there is none.
int encode(char16_t u)
{
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return u;
    for (int b = 0x80; b < 0xA0; ++b) {
        const char16_t c = table::cp1252::unicode(static_cast<unsigned char>(b));
        if (c == u && c != b) return b; // the undefined five are never produced
    }
    return -1;
}

} // namespace

QString fromCp1252(std::string_view bytes)
{
    const auto& t = tables().decode;
    QString s(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    QChar* out = s.data();
    for (unsigned char b : bytes) *out++ = QChar(t[b]);
    return s;
}

std::string toCp1252(const QString& text)
{
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i; // one character outside the basic plane, one '?'
            out += '?';
            continue;
        }
        int b = encode(c.unicode());
        out += b < 0 ? '?' : static_cast<char>(b);
    }
    return out;
}

bool canEncode(QChar ch) { return encode(ch.unicode()) >= 0; }

bool canEncode(const QString& text)
{
    for (QChar c : text)
        if (!canEncode(c)) return false;
    return true;
}

namespace {

struct Nearest {
    char32_t from;
    const char* to; // UTF-8
};

// Letters and signs without a Windows-1252 byte whose nearest form the
// Unicode decomposition does not give, or gives worse (ő would lose its
// dots: the Hungarian long ö is read as ö).
// A table reads best in rows.
// clang-format off
constexpr Nearest kNearest[] = {
    {U'Ł', "L"},  {U'ł', "l"},  {U'Đ', "D"},  {U'đ', "d"},  {U'Ħ', "H"},  {U'ħ', "h"},
    {U'ı', "i"},  {U'ĸ', "k"},  {U'Ŀ', "L"},  {U'ŀ', "l"},  {U'ŉ', "'n"}, {U'Ŋ', "N"},
    {U'ŋ', "n"},  {U'Ŧ', "T"},  {U'ŧ', "t"},  {U'Ő', "Ö"},  {U'ő', "ö"},  {U'Ű', "Ü"},
    {U'ű', "ü"},  {U'ẞ', "SS"}, {U'Ə', "E"},  {U'ə', "e"},
    // Dashes and the minus sign.
    {U'\u2010', "-"}, {U'\u2011', "-"}, {U'\u2012', "-"}, {U'\u2015', "—"}, {U'\u2043', "-"},
    {U'\u2212', "-"},
    // Quotation marks, primes and apostrophes.
    {U'\u201B', "‘"}, {U'\u201F', "“"}, {U'\u2032', "'"}, {U'\u2033', "\""}, {U'\u2035', "`"},
    {U'\u02B9', "'"}, {U'\u02BA', "\""}, {U'\u02BC', "’"}, {U'\u02C8', "'"}, {U'\u275B', "‘"},
    {U'\u275C', "’"}, {U'\u275D', "“"}, {U'\u275E', "”"},
    // Slashes, stars and dots.
    {U'\u2044', "/"}, {U'\u2215', "/"}, {U'\u2217', "*"}, {U'\u2027', "·"}, {U'\u2219', "·"},
    {U'\u2023', "•"},
};
// clang-format on

const char* nearestOf(char32_t c)
{
    for (const Nearest& n : kNearest)
        if (n.from == c) return n.to;
    return nullptr;
}

bool encodable(QStringView s)
{
    for (QChar c : s)
        if (encode(c.unicode()) < 0) return false;
    return true;
}

bool isMark(char32_t c)
{
    const QChar::Category cat = QChar::category(c);
    return cat == QChar::Mark_NonSpacing || cat == QChar::Mark_SpacingCombining || cat == QChar::Mark_Enclosing;
}

bool isLineBreak(char32_t c)
{
    return c == '\n' || c == '\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// The code point at i (a surrogate pair as one); i moves past it.
char32_t codePointAt(QStringView s, qsizetype& i)
{
    const QChar c = s.at(i++);
    if (c.isHighSurrogate() && i < s.size() && s.at(i).isLowSurrogate()) return QChar::surrogateToUcs4(c, s.at(i++));
    return c.unicode();
}

// A base letter with its combining marks as near as Windows-1252 gets: all
// marks composed where that has a byte (u with diaeresis and acute: ü), else
// the first single mark that does (ệ: ê), else the bare letter.
QString nearestCluster(QStringView base, QStringView marks)
{
    const QString all = (base.toString() + marks.toString()).normalized(QString::NormalizationForm_C);
    if (encodable(all)) return all;
    for (qsizetype i = 0; i < marks.size();) {
        const qsizetype from = i;
        codePointAt(marks, i);
        const QString one =
            (base.toString() + marks.mid(from, i - from).toString()).normalized(QString::NormalizationForm_C);
        if (encodable(one)) return one;
    }
    qsizetype at = 0;
    if (const char* to = nearestOf(codePointAt(base, at))) return QString::fromUtf8(to);
    return encodable(base) ? base.toString() : QString();
}

// The nearest form of a character with its combining marks; null when it
// has none.
QString nearestForm(const QString& cluster)
{
    const QString composed = cluster.normalized(QString::NormalizationForm_C);
    if (encodable(composed)) return composed;
    qsizetype at = 0;
    if (const char* to = nearestOf(codePointAt(composed, at))) return QString::fromUtf8(to);
    // The decomposition: compatibility forms (ﬁ, full-width letters, the
    // mathematical alphabets) to plain ones, letters to base and marks.
    const QString d = composed.normalized(QString::NormalizationForm_KD);
    QString out;
    for (qsizetype i = 0; i < d.size();) {
        const qsizetype start = i;
        if (isMark(codePointAt(d, i))) return QString(); // a mark without its letter
        const qsizetype marksFrom = i;
        for (qsizetype j = i; j < d.size() && isMark(codePointAt(d, j));) i = j;
        const QString near =
            nearestCluster(QStringView(d).mid(start, marksFrom - start), QStringView(d).mid(marksFrom, i - marksFrom));
        if (near.isNull()) return QString();
        out += near;
    }
    return out.isEmpty() ? QString() : out;
}

} // namespace

Fitted fitToCp1252(const QString& text, int* cursor)
{
    Fitted f;
    QString& out = f.text;
    out.reserve(text.size());
    const auto note = [&f](const QString& from, const QString& to) {
        const QString r = from + QStringLiteral("→") + to;
        if (!f.replacements.contains(r)) f.replacements.append(r);
    };
    bool cursorSet = cursor == nullptr;
    const auto placeCursor = [&](qsizetype start) {
        if (!cursorSet && *cursor <= start) {
            *cursor = int(out.size());
            cursorSet = true;
        }
    };
    const QString blank = QStringLiteral("Leerzeichen");
    bool pendingBreak = false;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype start = i;
        const char32_t c = codePointAt(text, i);
        if (isLineBreak(c)) {
            if (c == '\r' && i < text.size() && text.at(i) == QLatin1Char('\n')) ++i;
            placeCursor(start);
            pendingBreak = !out.isEmpty(); // none at the start
            continue;
        }
        for (qsizetype j = i; j < text.size() && isMark(codePointAt(text, j));) i = j;
        if (pendingBreak) {
            out += QLatin1Char(' ');
            note(QStringLiteral("Zeilenumbruch"), blank);
            pendingBreak = false;
        }
        placeCursor(start);
        const QStringView cluster = QStringView(text).mid(start, i - start);
        if (c == '\t') {
            out += QLatin1Char(' ');
            note(QStringLiteral("Tabulator"), blank);
        } else if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
            f.complete = false;
        } else if (encodable(cluster)) {
            out += cluster;
        } else if (QChar::isSpace(c)) {
            out += QLatin1Char(' ');
            note(QStringLiteral("Sonderleerzeichen"), blank);
        } else if (QChar::category(c) == QChar::Other_Format) {
            // invisible: left out without a word
        } else {
            const QString near = nearestForm(cluster.toString());
            if (near.isNull()) {
                f.complete = false;
                continue;
            }
            out += near;
            const QString composed = cluster.toString().normalized(QString::NormalizationForm_C);
            if (composed != near) note(composed, near);
        }
    }
    placeCursor(text.size());
    return f;
}

QString replacementNote(const QStringList& replacements)
{
    return QStringLiteral("Zeichen ersetzt: ") + replacements.join(QStringLiteral(", "));
}

QString messageText(std::string_view bytes)
{
    QString utf8 = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    if (!utf8.contains(QChar::ReplacementCharacter)) return utf8;
    return fromCp1252(bytes);
}

} // namespace widgets
