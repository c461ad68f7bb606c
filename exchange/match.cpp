#include "exchange/match.h"

#include "table/table.h"
#include "widgets/codec.h"

#include <algorithm>
#include <cctype>
#include <numeric>
#include <tuple>
#include <unordered_map>

namespace exchange {

// ---- folding ------------------------------------------------------------------------

namespace {

// The folded form of one Windows-1252 byte: "" to leave it out.
const char* foldByte(unsigned char c)
{
    static const char* const high[64] = {
        // C0-CF: À Á Â Ã Ä Å Æ Ç È É Ê Ë Ì Í Î Ï
        "a", "a", "a", "a", "ae", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",
        // D0-DF: Ð Ñ Ò Ó Ô Õ Ö × Ø Ù Ú Û Ü Ý Þ ß
        "d", "n", "o", "o", "o", "o", "oe", "\xD7", "o", "u", "u", "u", "ue", "y", "th", "ss",
        // E0-EF
        "a", "a", "a", "a", "ae", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",
        // F0-FF: ð ñ ò ó ô õ ö ÷ ø ù ú û ü ý þ ÿ
        "d", "n", "o", "o", "o", "o", "oe", "\xF7", "o", "u", "u", "u", "ue", "y", "th", "y",
    };
    switch (c) {
    case ' ':
    case '\t':
    case '\r':
    case '\n':
    case 0xA0:
        return "";
    case 0x8A:
    case 0x9A:
        return "s";
    case 0x8C:
    case 0x9C:
        return "oe";
    case 0x8E:
    case 0x9E:
        return "z";
    case 0x9F:
        return "y";
    default:
        break;
    }
    if (c >= 0xC0)
        return high[c - 0xC0];
    return nullptr;  // the byte itself, lower case
}

} // namespace

std::string foldName(std::string_view cp1252)
{
    std::string out;
    out.reserve(cp1252.size() + 4);
    for (unsigned char c : cp1252) {
        if (const char* f = foldByte(c))
            out += f;
        else
            out += char(c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
    return out;
}

QString foldName(const QString& text)
{
    return widgets::fromCp1252(foldName(widgets::toCp1252(text)));
}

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
    if (plus)
        d = "00" + d;
    if (d.starts_with("0049")) {
        d.erase(0, 4);
        if (d.starts_with('0') && !d.starts_with("00"))  // "+49 (0)30"
            d.erase(0, 1);
    } else if (!d.starts_with("00") && d.starts_with('0')) {
        d.erase(0, 1);
    }
    if (d.size() < 3)
        return {};
    return d;
}

std::string emailKey(std::string_view text)
{
    size_t b = 0, e = text.size();
    while (b < e && std::isspace(static_cast<unsigned char>(text[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1])))
        --e;
    std::string out(text.substr(b, e - b));
    if (out.find('@') == std::string::npos)
        return {};
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c + 32);
    return out;
}

// ---- keys ---------------------------------------------------------------------------

MatchKeys matchKeys(std::string_view name, std::string_view vorname, const std::vector<std::string_view>& phones,
                    const std::vector<std::string_view>& emails)
{
    MatchKeys k;
    std::string n = foldName(name), v = foldName(vorname);
    if (!n.empty() || !v.empty()) {
        k.name = std::move(n);
        k.name += '\x1f';
        k.name += v;
    }
    for (std::string_view p : phones) {
        std::string key = phoneKey(p);
        if (!key.empty() && std::find(k.phones.begin(), k.phones.end(), key) == k.phones.end())
            k.phones.push_back(std::move(key));
    }
    for (std::string_view e : emails) {
        std::string key = emailKey(e);
        if (!key.empty() && std::find(k.emails.begin(), k.emails.end(), key) == k.emails.end())
            k.emails.push_back(std::move(key));
    }
    return k;
}

MatchKeys matchKeys(const Address& a)
{
    const std::string n = widgets::toCp1252(a[Field::Name]), v = widgets::toCp1252(a[Field::Vorname]);
    const std::string t1 = widgets::toCp1252(a[Field::Tel]), t2 = widgets::toCp1252(a[Field::Handy]),
                      t3 = widgets::toCp1252(a[Field::Teldienst]), t4 = widgets::toCp1252(a[Field::Fax]);
    const std::string e = widgets::toCp1252(a[Field::EMail]);
    return matchKeys(n, v, {t1, t2, t3, t4}, {e});
}

namespace {
struct KeyFields {
    int name, vorname, tel, handy, teldienst, fax, email;
    explicit KeyFields(const table::Table& t)
        : name(t.fieldIndex("NAME")), vorname(t.fieldIndex("VORNAME")), tel(t.fieldIndex("TEL")),
          handy(t.fieldIndex("HANDY")), teldienst(t.fieldIndex("TELDIENST")), fax(t.fieldIndex("FAX")),
          email(t.fieldIndex("E_MAIL"))
    {
    }
    MatchKeys of(const table::Table& t, long row) const
    {
        auto text = [&](int f) { return f < 0 ? std::string() : t.rowText(row, f); };
        const std::string n = text(name), v = text(vorname), a = text(tel), b = text(handy), c = text(teldienst),
                          d = text(fax), e = text(email);
        return matchKeys(n, v, {a, b, c, d}, {e});
    }
};
} // namespace

MatchKeys matchKeys(const table::Table& t, long row)
{
    return KeyFields(t).of(t, row);
}

std::vector<MatchKeys> tableKeys(const table::Table& t)
{
    const KeyFields fields(t);
    const long rows = t.rowCount();
    std::vector<MatchKeys> keys;
    keys.reserve(size_t(rows));
    for (long row = 0; row < rows; ++row)
        keys.push_back(fields.of(t, row));
    return keys;
}

// ---- comparing ---------------------------------------------------------------------------

bool withinOneEdit(std::string_view a, std::string_view b)
{
    if (a.size() > b.size())
        std::swap(a, b);
    if (b.size() - a.size() > 1)
        return false;
    size_t i = 0;
    while (i < a.size() && a[i] == b[i])
        ++i;
    if (i == a.size())
        return true;  // equal, or b one longer at the end
    if (a.size() == b.size())
        return a.substr(i + 1) == b.substr(i + 1);  // one changed
    return a.substr(i) == b.substr(i + 1);          // one left out
}

namespace {
bool share(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    for (const auto& x : a)
        for (const auto& y : b)
            if (x == y)
                return true;
    return false;
}
} // namespace

MatchKind compare(const MatchKeys& a, const MatchKeys& b)
{
    if (a.name.empty() || b.name.empty())
        return MatchKind::None;
    if (a.name == b.name) {
        if (share(a.phones, b.phones))
            return MatchKind::NameAndPhone;
        if (share(a.emails, b.emails))
            return MatchKind::NameAndEmail;
        return MatchKind::None;
    }
    if (withinOneEdit(a.name, b.name) && share(a.phones, b.phones))
        return MatchKind::SimilarName;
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
    std::unordered_multimap<uint64_t, uint32_t> exact;    // name with phone or e-mail
    std::unordered_multimap<uint64_t, uint32_t> byPhone;  // phone alone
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
        for (const auto& e : keys.emails)
            d->exact.emplace(mix(hn, hashOf(e), 2), pos);
    }
    d->entries.push_back({id, std::move(keys), true});
    d->byId[id] = pos;
}

void DuplicateIndex::remove(long id)
{
    const auto it = d->byId.find(id);
    if (it == d->byId.end())
        return;
    d->entries[it->second].live = false;
    d->byId.erase(it);
}

size_t DuplicateIndex::size() const
{
    return d->byId.size();
}

std::vector<DuplicateIndex::Hit> DuplicateIndex::find(const MatchKeys& keys) const
{
    std::vector<uint32_t> candidates;
    if (keys.name.empty())
        return {};
    const uint64_t hn = hashOf(keys.name);
    auto collect = [&](const std::unordered_multimap<uint64_t, uint32_t>& map, uint64_t h) {
        const auto range = map.equal_range(h);
        for (auto it = range.first; it != range.second; ++it)
            candidates.push_back(it->second);
    };
    for (const auto& p : keys.phones) {
        collect(d->exact, mix(hn, hashOf(p), 1));
        collect(d->byPhone, hashOf(p));
    }
    for (const auto& e : keys.emails)
        collect(d->exact, mix(hn, hashOf(e), 2));
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    std::vector<Hit> hits;
    for (uint32_t c : candidates) {
        const Impl::Entry& e = d->entries[c];
        if (!e.live)
            continue;
        const MatchKind kind = compare(keys, e.keys);
        if (kind != MatchKind::None)
            hits.push_back({e.id, kind});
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
        if (a != b)
            parent[std::max(a, b)] = std::min(a, b);
    }
};

using Keyed = std::vector<std::pair<uint64_t, uint32_t>>;

// Calls f(begin, end) for each run of two or more equal hashes.
template <typename F>
void forRuns(Keyed& v, F f)
{
    std::sort(v.begin(), v.end());
    for (size_t i = 0; i < v.size();) {
        size_t j = i + 1;
        while (j < v.size() && v[j].first == v[i].first)
            ++j;
        if (j - i > 1)
            f(i, j);
        i = j;
    }
}

} // namespace

std::vector<DuplicateGroup> findDuplicates(const std::vector<MatchKeys>& keys)
{
    std::vector<DuplicateGroup::Link> links;
    auto link = [&](uint32_t a, uint32_t b) {
        if (a == b)
            return;
        const MatchKind kind = compare(keys[a], keys[b]);
        if (kind != MatchKind::None)
            links.push_back({long(std::min(a, b)), long(std::max(a, b)), kind});
    };

    // Equal names with a shared number or e-mail: equal hashes of (name, key).
    Keyed exact, phones;
    for (uint32_t i = 0; i < keys.size(); ++i) {
        const MatchKeys& k = keys[i];
        if (k.name.empty())
            continue;
        const uint64_t hn = hashOf(k.name);
        for (const auto& p : k.phones) {
            exact.emplace_back(mix(hn, hashOf(p), 1), i);
            phones.emplace_back(hashOf(p), i);
        }
        for (const auto& e : k.emails)
            exact.emplace_back(mix(hn, hashOf(e), 2), i);
    }
    forRuns(exact, [&](size_t b, size_t e) {
        for (size_t j = b + 1; j < e; ++j)
            link(exact[b].second, exact[j].second);
    });
    exact = {};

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
                    if (nx != ny && withinOneEdit(nx, ny))
                        link(phones[x].second, phones[y].second);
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
                    if (nx != ny)
                        link(variants[x].second, variants[y].second);
                }
        });
    });

    std::sort(links.begin(), links.end(), [](const auto& l, const auto& r) {
        return std::tie(l.a, l.b, l.kind) < std::tie(r.a, r.b, r.kind);
    });
    links.erase(std::unique(links.begin(), links.end(), [](const auto& l, const auto& r) { return l.a == r.a && l.b == r.b; }),
                links.end());

    UnionFind uf(keys.size());
    for (const auto& l : links)
        uf.join(uint32_t(l.a), uint32_t(l.b));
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
        if (fresh)
            groups.emplace_back();
        groups[it->second].members.push_back(m);
    }
    for (const auto& l : links)
        groups[groupOf[uf.root(uint32_t(l.a))]].links.push_back(l);
    return groups;
}

} // namespace exchange
