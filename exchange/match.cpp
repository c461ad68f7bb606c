#include "exchange/match.h"

#include "table/scan.h"
#include "table/table.h"
#include "widgets/codec.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <numeric>
#include <span>
#include <tuple>
#include <unordered_map>

namespace exchange {

// ---- folding ------------------------------------------------------------------------

namespace {

// The folded form of one Windows-1252 byte: "" to leave it out.
const char* foldByte(unsigned char c)
{
    // A table reads best in rows.
    // clang-format off
    static const char* const high[64] = {
        // Ø and ø as oe, as Danish and Norwegian names are written without them
        // C0-CF: À Á Â Ã Ä Å Æ Ç È É Ê Ë Ì Í Î Ï
        "a", "a", "a", "a", "ae", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",
        // D0-DF: Ð Ñ Ò Ó Ô Õ Ö × Ø Ù Ú Û Ü Ý Þ ß
        "d", "n", "o", "o", "o", "o", "oe", "\xD7", "oe", "u", "u", "u", "ue", "y", "th", "ss",
        // E0-EF
        "a", "a", "a", "a", "ae", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",
        // F0-FF: ð ñ ò ó ô õ ö ÷ ø ù ú û ü ý þ ÿ
        "d", "n", "o", "o", "o", "o", "oe", "\xF7", "oe", "u", "u", "u", "ue", "y", "th", "y",
    };
    // clang-format on
    switch (c) {
    case ' ':
    case '\t':
    case '\r':
    case '\n':
    case 0xA0: return "";
    case 0x8A:
    case 0x9A: return "s";
    case 0x8C:
    case 0x9C: return "oe";
    case 0x8E:
    case 0x9E: return "z";
    case 0x9F: return "y";
    default: break;
    }
    if (c >= 0xC0) return high[c - 0xC0];
    return nullptr; // the byte itself, lower case
}

// Every byte's folded form, made once from foldByte: at most two letters.
struct FoldTable {
    unsigned char length[256];
    char text[256][2];
    FoldTable()
    {
        for (int c = 0; c < 256; ++c) {
            const char* f = foldByte(static_cast<unsigned char>(c));
            const char own = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
            const size_t n = f ? std::char_traits<char>::length(f) : 1;
            length[c] = static_cast<unsigned char>(n);
            text[c][0] = f ? (n > 0 ? f[0] : '\0') : own;
            text[c][1] = f && n > 1 ? f[1] : '\0';
        }
    }
};

const FoldTable& folds()
{
    static const FoldTable table;
    return table;
}

constexpr uint64_t kFnvBasis = 1469598103934665603ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;

// hashOf(foldName(text)) without making the folded text.
uint64_t foldedHash(std::string_view cp1252)
{
    const FoldTable& f = folds();
    uint64_t h = kFnvBasis;
    for (unsigned char c : cp1252)
        for (unsigned i = 0; i < f.length[c]; ++i) {
            h ^= static_cast<unsigned char>(f.text[c][i]);
            h *= kFnvPrime;
        }
    return h;
}

} // namespace

namespace {
// Appends the folded form of `cp1252` to `out`.
void appendFolded(std::string& out, std::string_view cp1252)
{
    const FoldTable& f = folds();
    const size_t from = out.size();
    out.resize(from + cp1252.size() * 2);
    size_t n = from;
    for (unsigned char c : cp1252) {
        out[n] = f.text[c][0];
        out[n + 1] = f.text[c][1];
        n += f.length[c];
    }
    out.resize(n);
}
} // namespace

std::string foldName(std::string_view cp1252)
{
    std::string out;
    appendFolded(out, cp1252);
    return out;
}

QString foldName(const QString& text) { return widgets::fromCp1252(foldName(widgets::toCp1252(text))); }

std::string phoneKey(std::string_view text)
{
    std::string d;
    bool plus = false;
    for (char c : text) {
        if (c >= '0' && c <= '9')
            d += c;
        else if (c == '+' && d.empty())
            plus = true;
    }
    if (plus) d = "00" + d;
    if (d.starts_with("0049")) {
        d.erase(0, 4);
        if (d.starts_with('0') && !d.starts_with("00")) // "+49 (0)30"
            d.erase(0, 1);
    } else if (!d.starts_with("00") && d.starts_with('0')) {
        d.erase(0, 1);
    }
    if (d.size() < 3) return {};
    return d;
}

std::string emailKey(std::string_view text)
{
    size_t b = 0, e = text.size();
    while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
    std::string out(text.substr(b, e - b));
    if (out.find('@') == std::string::npos) return {};
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return out;
}

// ---- keys ---------------------------------------------------------------------------

namespace {
uint64_t hashOf(std::string_view s);
uint64_t mix(uint64_t a, uint64_t b, uint64_t tag);

// The texts of an address's stored fields, Windows-1252, by Field.
using FieldTexts = std::array<std::string_view, kFieldCount>;

MatchKeys keysOf(std::string_view name, std::string_view vorname, std::span<const std::string_view> phones,
                 std::span<const std::string_view> emails)
{
    MatchKeys k;
    // Folded in place: NAME, the separator, VORNAME.
    k.name.reserve(2 * (name.size() + vorname.size()) + 1);
    appendFolded(k.name, name);
    k.name += '\x1f';
    appendFolded(k.name, vorname);
    if (k.name.size() == 1) k.name.clear();
    // Each list made at its full size at once: a duplicate search makes a
    // million of them.
    auto keysOfAll = [](std::span<const std::string_view> texts, std::string (*keyOf)(std::string_view)) {
        std::vector<std::string> out;
        for (std::string_view text : texts) {
            std::string key = keyOf(text);
            if (key.empty() || std::find(out.begin(), out.end(), key) != out.end()) continue;
            if (out.empty()) out.reserve(texts.size());
            out.push_back(std::move(key));
        }
        return out;
    };
    k.phones = keysOfAll(phones, &phoneKey);
    k.emails = keysOfAll(emails, &emailKey);
    return k;
}

// Every key, the hash of all exchanged fields folded included.
MatchKeys keysOf(const FieldTexts& text)
{
    auto of = [&text](Field f) { return text[size_t(f)]; };
    const std::string_view phones[] = {of(Field::Tel), of(Field::Handy), of(Field::Teldienst), of(Field::Fax)};
    const std::string_view email = of(Field::EMail);
    MatchKeys k = keysOf(of(Field::Name), of(Field::Vorname), phones, {&email, 1});
    uint64_t h = 0x51ED2701u;
    for (int i = 0; i < kFieldCount; ++i)
        if (!isReserve(Field(i))) h = mix(h, foldedHash(text[size_t(i)]), uint64_t(i) + 10);
    k.whole = h | 1u;
    return k;
}
} // namespace

MatchKeys matchKeys(std::string_view name, std::string_view vorname, const std::vector<std::string_view>& phones,
                    const std::vector<std::string_view>& emails)
{
    return keysOf(name, vorname, phones, emails);
}

MatchKeys matchKeys(const Address& a)
{
    std::array<std::string, kFieldCount> bytes;
    FieldTexts text;
    for (int i = 0; i < kFieldCount; ++i) {
        bytes[size_t(i)] = widgets::toCp1252(a.fields[size_t(i)]);
        text[size_t(i)] = bytes[size_t(i)];
    }
    return keysOf(text);
}

namespace {
// The table's field of each stored field the keys are made of (-1 where an
// old layout lacks it, and for the reserve fields).
std::array<int, kFieldCount> tableFields(const table::Table& t)
{
    std::array<int, kFieldCount> n{};
    for (int i = 0; i < kFieldCount; ++i) n[size_t(i)] = isReserve(Field(i)) ? -1 : t.fieldIndex(fieldName(Field(i)));
    return n;
}

MatchKeys rowKeys(const table::Table& t, const std::array<int, kFieldCount>& fields, long row)
{
    std::array<std::string, kFieldCount> bytes;
    FieldTexts text;
    for (int i = 0; i < kFieldCount; ++i) {
        if (fields[size_t(i)] >= 0) bytes[size_t(i)] = t.rowText(row, fields[size_t(i)]);
        text[size_t(i)] = bytes[size_t(i)];
    }
    return keysOf(text);
}
} // namespace

MatchKeys matchKeys(const table::Table& t, long row) { return rowKeys(t, tableFields(t), row); }

std::vector<MatchKeys> tableKeys(const table::Table& t)
{
    const std::array<int, kFieldCount> fields = tableFields(t);
    const long rows = t.rowCount();
    std::vector<MatchKeys> keys(size_t(std::max(rows, 0L)));
    // The row of each record in the active order: the keys are made in one
    // pass over the table file and put where their rows are.
    std::vector<long> rowOf;
    for (long row = 0; row < rows; ++row) {
        const long recno = t.rowRecNo(row);
        if (recno <= 0) continue;
        if (size_t(recno) >= rowOf.size()) rowOf.resize(std::max(size_t(recno) + 1, rowOf.size() * 2), -1);
        rowOf[size_t(recno)] = row;
    }
    // The current row is read as rowText gives it, pending changes included.
    const long current = t.currentRow();
    table::RecordScan scan(t, std::vector<int>(fields.begin(), fields.end()));
    FieldTexts text;
    while (scan.next()) {
        const long recno = scan.recno();
        const long row = size_t(recno) < rowOf.size() ? rowOf[size_t(recno)] : -1;
        if (row < 0 || row == current) continue;
        for (size_t i = 0; i < text.size(); ++i) text[i] = scan.text(i);
        keys[size_t(row)] = keysOf(text);
    }
    if (current >= 0 && current < rows) keys[size_t(current)] = rowKeys(t, fields, current);
    return keys;
}

// ---- comparing ---------------------------------------------------------------------------

bool withinOneEdit(std::string_view a, std::string_view b)
{
    if (a.size() > b.size()) std::swap(a, b);
    if (b.size() - a.size() > 1) return false;
    size_t i = 0;
    while (i < a.size() && a[i] == b[i]) ++i;
    if (i == a.size()) return true;                                      // equal, or b one longer at the end
    if (a.size() == b.size()) return a.substr(i + 1) == b.substr(i + 1); // one changed
    return a.substr(i) == b.substr(i + 1);                               // one left out
}

namespace {
bool share(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    for (const auto& x : a)
        for (const auto& y : b)
            if (x == y) return true;
    return false;
}
} // namespace

MatchKind compare(const MatchKeys& a, const MatchKeys& b)
{
    if (a.name.empty() || b.name.empty()) return MatchKind::None;
    if (a.name == b.name) {
        if (share(a.phones, b.phones)) return MatchKind::NameAndPhone;
        if (share(a.emails, b.emails)) return MatchKind::NameAndEmail;
        if (a.whole != 0 && a.whole == b.whole) return MatchKind::SameFields;
        return MatchKind::None;
    }
    if (withinOneEdit(a.name, b.name) && share(a.phones, b.phones)) return MatchKind::SimilarName;
    return MatchKind::None;
}

// ---- hashing -----------------------------------------------------------------------------

namespace {

uint64_t hashOf(std::string_view s)
{
    // FNV-1a, 64 bits
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

uint64_t mix(uint64_t a, uint64_t b, uint64_t tag)
{
    uint64_t h = a * 0x9E3779B97F4A7C15ull ^ (b + tag * 0xC2B2AE3D27D4EB4Full);
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 29;
    return h;
}

} // namespace

struct DuplicateIndex::Impl {
    struct Entry {
        long id;
        MatchKeys keys;
        bool live = true;
    };
    std::vector<Entry> entries;
    std::unordered_map<long, size_t> byId;
    std::unordered_multimap<uint64_t, uint32_t> exact;   // name with phone or e-mail
    std::unordered_multimap<uint64_t, uint32_t> byPhone; // phone alone
};

DuplicateIndex::DuplicateIndex() : d(std::make_unique<Impl>()) {}
DuplicateIndex::~DuplicateIndex() = default;
DuplicateIndex::DuplicateIndex(DuplicateIndex&&) noexcept = default;
DuplicateIndex& DuplicateIndex::operator=(DuplicateIndex&&) noexcept = default;

void DuplicateIndex::add(long id, MatchKeys keys)
{
    remove(id);
    const auto pos = uint32_t(d->entries.size());
    if (!keys.name.empty()) {
        const uint64_t hn = hashOf(keys.name);
        for (const auto& p : keys.phones) {
            d->exact.emplace(mix(hn, hashOf(p), 1), pos);
            d->byPhone.emplace(hashOf(p), pos);
        }
        for (const auto& e : keys.emails) d->exact.emplace(mix(hn, hashOf(e), 2), pos);
        if (keys.whole != 0) d->exact.emplace(mix(hn, keys.whole, 3), pos);
    }
    d->entries.push_back({id, std::move(keys), true});
    d->byId[id] = pos;
}

void DuplicateIndex::remove(long id)
{
    const auto it = d->byId.find(id);
    if (it == d->byId.end()) return;
    d->entries[it->second].live = false;
    d->byId.erase(it);
}

size_t DuplicateIndex::size() const { return d->byId.size(); }

std::vector<DuplicateIndex::Hit> DuplicateIndex::find(const MatchKeys& keys) const
{
    std::vector<uint32_t> candidates;
    if (keys.name.empty()) return {};
    const uint64_t hn = hashOf(keys.name);
    auto collect = [&](const std::unordered_multimap<uint64_t, uint32_t>& map, uint64_t h) {
        const auto range = map.equal_range(h);
        for (auto it = range.first; it != range.second; ++it) candidates.push_back(it->second);
    };
    for (const auto& p : keys.phones) {
        collect(d->exact, mix(hn, hashOf(p), 1));
        collect(d->byPhone, hashOf(p));
    }
    for (const auto& e : keys.emails) collect(d->exact, mix(hn, hashOf(e), 2));
    if (keys.whole != 0) collect(d->exact, mix(hn, keys.whole, 3));
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    std::vector<Hit> hits;
    for (uint32_t c : candidates) {
        const Impl::Entry& e = d->entries[c];
        if (!e.live) continue;
        const MatchKind kind = compare(keys, e.keys);
        if (kind != MatchKind::None) hits.push_back({e.id, kind});
    }
    return hits;
}

// ---- the search over a whole table ----------------------------------------------------------

namespace {

struct UnionFind {
    std::vector<uint32_t> parent;
    explicit UnionFind(size_t n) : parent(n) { std::iota(parent.begin(), parent.end(), 0u); }
    uint32_t root(uint32_t x)
    {
        while (parent[x] != x) {
            parent[x] = parent[parent[x]];
            x = parent[x];
        }
        return x;
    }
    void join(uint32_t a, uint32_t b)
    {
        a = root(a);
        b = root(b);
        if (a != b) parent[std::max(a, b)] = std::min(a, b);
    }
};

using Keyed = std::vector<std::pair<uint64_t, uint32_t>>;

// Sorted as std::sort sorts it, the millions of a whole table faster: spread
// into buckets by the hashes' top 16 bits in one pass, then each bucket
// sorted on its own.
void sortKeyed(Keyed& v)
{
    constexpr int kShift = 48;
    if (v.size() < (size_t(1) << 16)) {
        std::sort(v.begin(), v.end());
        return;
    }
    std::vector<size_t> start((size_t(1) << (64 - kShift)) + 1, 0);
    for (const auto& e : v) ++start[(e.first >> kShift) + 1];
    std::partial_sum(start.begin(), start.end(), start.begin());
    Keyed out(v.size());
    std::vector<size_t> at(start.begin(), start.end() - 1);
    for (const auto& e : v) out[at[e.first >> kShift]++] = e;
    for (size_t b = 0; b + 1 < start.size(); ++b)
        std::sort(out.begin() + long(start[b]), out.begin() + long(start[b + 1]));
    v.swap(out);
}

// Calls f(begin, end) for each run of two or more equal hashes.
template <typename F> void forRuns(Keyed& v, F f)
{
    sortKeyed(v);
    for (size_t i = 0; i < v.size();) {
        size_t j = i + 1;
        while (j < v.size() && v[j].first == v[i].first) ++j;
        if (j - i > 1) f(i, j);
        i = j;
    }
}

} // namespace

std::vector<DuplicateGroup> findDuplicates(const std::vector<MatchKeys>& keys)
{
    std::vector<DuplicateGroup::Link> links;
    auto link = [&](uint32_t a, uint32_t b) {
        if (a == b) return;
        const MatchKind kind = compare(keys[a], keys[b]);
        if (kind != MatchKind::None) links.push_back({long(std::min(a, b)), long(std::max(a, b)), kind});
    };

    // Equal names with a shared number or e-mail, or all fields equal: the
    // named addresses sorted by the hash of their name, and within each run
    // of equal names, equal hashes of (name, key) linked to the first that
    // has it. Most names are there once, so that only few keys are sorted.
    Keyed names, phones;
    size_t phoneCount = 0;
    for (const MatchKeys& k : keys)
        if (!k.name.empty()) phoneCount += k.phones.size();
    names.reserve(keys.size());
    phones.reserve(phoneCount);
    for (uint32_t i = 0; i < keys.size(); ++i) {
        const MatchKeys& k = keys[i];
        if (k.name.empty()) continue;
        names.emplace_back(hashOf(k.name), i);
        for (const auto& p : k.phones) phones.emplace_back(hashOf(p), i);
    }
    Keyed shared;
    forRuns(names, [&](size_t b, size_t e) {
        shared.clear();
        for (size_t x = b; x < e; ++x) {
            const uint64_t hn = names[x].first;
            const uint32_t i = names[x].second;
            const MatchKeys& k = keys[i];
            for (const auto& p : k.phones) shared.emplace_back(mix(hn, hashOf(p), 1), i);
            for (const auto& m : k.emails) shared.emplace_back(mix(hn, hashOf(m), 2), i);
            if (k.whole != 0) shared.emplace_back(mix(hn, k.whole, 3), i);
        }
        forRuns(shared, [&](size_t sb, size_t se) {
            for (size_t j = sb + 1; j < se; ++j) link(shared[sb].second, shared[j].second);
        });
    });
    names = {};

    // Names one letter apart with a shared number: within each number's
    // addresses, pairwise when they are few, else by the names with one
    // letter left out (two names one edit apart share such a form).
    constexpr size_t kPairwise = 48;
    forRuns(phones, [&](size_t b, size_t e) {
        if (e - b <= kPairwise) {
            for (size_t x = b; x < e; ++x)
                for (size_t y = x + 1; y < e; ++y) {
                    const auto& nx = keys[phones[x].second].name;
                    const auto& ny = keys[phones[y].second].name;
                    if (nx != ny && withinOneEdit(nx, ny)) link(phones[x].second, phones[y].second);
                }
            return;
        }
        Keyed variants;
        for (size_t x = b; x < e; ++x) {
            const std::string& n = keys[phones[x].second].name;
            variants.emplace_back(hashOf(n), phones[x].second);
            std::string v;
            for (size_t cut = 0; cut < n.size(); ++cut) {
                v.assign(n, 0, cut);
                v.append(n, cut + 1);
                variants.emplace_back(hashOf(v), phones[x].second);
            }
        }
        forRuns(variants, [&](size_t vb, size_t ve) {
            for (size_t x = vb; x < ve; ++x)
                for (size_t y = x + 1; y < ve; ++y) {
                    const auto& nx = keys[variants[x].second].name;
                    const auto& ny = keys[variants[y].second].name;
                    if (nx != ny) link(variants[x].second, variants[y].second);
                }
        });
    });

    std::sort(links.begin(), links.end(),
              [](const auto& l, const auto& r) { return std::tie(l.a, l.b, l.kind) < std::tie(r.a, r.b, r.kind); });
    links.erase(
        std::unique(links.begin(), links.end(), [](const auto& l, const auto& r) { return l.a == r.a && l.b == r.b; }),
        links.end());

    UnionFind uf(keys.size());
    for (const auto& l : links) uf.join(uint32_t(l.a), uint32_t(l.b));
    std::unordered_map<uint32_t, size_t> groupOf;
    std::vector<DuplicateGroup> groups;
    std::vector<uint32_t> members;
    for (const auto& l : links) {
        members.push_back(uint32_t(l.a));
        members.push_back(uint32_t(l.b));
    }
    std::sort(members.begin(), members.end());
    members.erase(std::unique(members.begin(), members.end()), members.end());
    for (uint32_t m : members) {
        const uint32_t r = uf.root(m);
        auto [it, fresh] = groupOf.emplace(r, groups.size());
        if (fresh) groups.emplace_back();
        groups[it->second].members.push_back(m);
    }
    for (const auto& l : links) groups[groupOf[uf.root(uint32_t(l.a))]].links.push_back(l);
    return groups;
}

} // namespace exchange
