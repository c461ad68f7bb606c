// Keys of records for the table's indexes, and the searches in the active
// order: where a record's row is, and the first row whose text begins
// with a search text.
#include "coding.h"
#include "cp1252.h"
#include "table_impl.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>

namespace table {

namespace {

double numericValue(const FieldDef& f, const unsigned char* p)
{
    std::string_view raw(reinterpret_cast<const char*>(p), static_cast<size_t>(f.width));
    if (f.type == 'D') {
        int y = 0, m = 0, d = 0;
        for (int i = 0; i < 8; ++i)
            if (p[i] < '0' || p[i] > '9') return 0;
        for (int i = 0; i < 4; ++i) y = y * 10 + (p[i] - '0');
        m = (p[4] - '0') * 10 + (p[5] - '0');
        d = (p[6] - '0') * 10 + (p[7] - '0');
        if (y == 0) return 0;
        // Julian day number, as dBase keys dates.
        long a = (14 - m) / 12, yy = y + 4800 - a, mm = m + 12 * a - 3;
        return static_cast<double>(d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045);
    }
    size_t b = raw.find_first_not_of(' ');
    if (b == std::string_view::npos) return 0;
    size_t e = raw.find_last_not_of(' ');
    std::string t(raw.substr(b, e - b + 1));
    double v = 0;
    std::from_chars(t.data(), t.data() + t.size(), v);
    return v;
}

} // namespace

std::string Table::Impl::keyOf(const OpenIndex& ix, const unsigned char* record) const
{
    const FieldDef& f = dbf->fields()[static_cast<size_t>(ix.field)];
    const unsigned char* p = record + f.offset;
    if (!ix.numeric)
        return ix.ndx->makeKey(std::string_view(reinterpret_cast<const char*>(p), static_cast<size_t>(f.width)));
    std::string key(8, '\0');
    coding::storeDouble(reinterpret_cast<unsigned char*>(key.data()), numericValue(f, p));
    return key;
}

int Table::Impl::compareKeys(const OpenIndex& ix, std::string_view a, std::string_view b) const
{
    if (ix.numeric) {
        double x = coding::loadDouble(reinterpret_cast<const unsigned char*>(a.data()));
        double y = coding::loadDouble(reinterpret_cast<const unsigned char*>(b.data()));
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    return a.compare(b);
}

// The binary search touches some twenty records scattered over the table
// file; reading each record's field with one read call is far cheaper than a
// first touch of its page through the mapping (the mapping stays the answer
// when the call fails), and the fields its first steps read are kept. With
// the new record's neighbours in the index the last steps read nothing: the
// neighbour's row is looked up among the few rows left; and the steps before
// split the rows where Rows' blocks begin, at records that stay there from
// one store to the next (a middle row's record moves with every store), so
// their fields are read once.
size_t Table::Impl::lowerRow(uint32_t recno, NdxFile::Placed near, const unsigned char* record) const
{
    size_t lo = 0, hi = rows.size();
    if (active < 0) {
        while (lo < hi) {
            size_t mid = (lo + hi) / 2;
            if (rows.at(mid) < recno)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    }
    const OpenIndex& ix = indexes[static_cast<size_t>(active)];
    const std::string key = keyOf(ix, record ? record : dbf->record(recno));
    const FieldDef& f = dbf->fields()[static_cast<size_t>(ix.field)];
    const size_t width = std::min<size_t>(static_cast<size_t>(f.width), key.size());
    FieldCache& fc = fieldCache;
    if (fc.index != active || fc.counter != seenCounter || fc.width != width) {
        fc.index = active;
        fc.counter = seenCounter;
        fc.width = width;
        fc.recno.assign(FieldCache::kSlots, 0);
        fc.bytes.assign(FieldCache::kSlots * width, 0);
    }
    constexpr size_t kScan = 2 * Rows::kBlock; // no block is as long
    auto byNeighbour = [&]() -> size_t {
        size_t at = near.before ? rows.find(near.before, lo, hi) : Rows::npos;
        if (at != Rows::npos) return at + 1;
        at = near.after ? rows.find(near.after, lo, hi) : Rows::npos;
        near = {};
        return at;
    };
    auto below = [&](uint32_t r) {
        int c;
        if (ix.numeric) {
            c = compareKeys(ix, keyOf(ix, dbf->record(r)), key);
        } else {
            const size_t slot = r % FieldCache::kSlots;
            char* cached = fc.bytes.data() + slot * width;
            const char* p = cached;
            if (fc.recno[slot] != r) {
                const off_t at = static_cast<off_t>(dbfDataEnd(dbf->layout(), r - 1)) + f.offset;
                if (::pread(dbf->fd(), cached, width, at) == static_cast<ssize_t>(width)) {
                    fc.recno[slot] = r;
                } else {
                    fc.recno[slot] = 0;
                    p = reinterpret_cast<const char*>(dbf->record(r)) + f.offset;
                }
            }
            c = ix.ndx->compareText(std::string_view(p, width), key);
        }
        return c < 0 || (c == 0 && r < recno);
    };
    while (lo < hi) {
        const bool hinted = near.before || near.after;
        if (hinted && hi - lo <= kScan) {
            const size_t at = byNeighbour();
            if (at != Rows::npos) return at;
            continue;
        }
        size_t mid = (lo + hi) / 2;
        if (hinted) {
            const auto [first, end] = rows.blockAround(mid);
            mid = first >= lo ? first : end; // one of them lies in [lo, hi)
        }
        if (below(rows.at(mid)))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

void Table::Impl::keepFieldCache(uint32_t before, uint32_t changed)
{
    FieldCache& fc = fieldCache;
    if (fc.counter != before) return;
    fc.counter = seenCounter;
    if (changed && !fc.recno.empty() && fc.recno[changed % FieldCache::kSlots] == changed)
        fc.recno[changed % FieldCache::kSlots] = 0;
}

size_t Table::Impl::rowOf(uint32_t recno) const
{
    if (recno == 0 || recno > dbf->count()) return Rows::npos;
    size_t pos = lowerRow(recno);
    if (pos < rows.size() && rows.at(pos) == recno) return pos;
    return rows.find(recno);
}

bool Table::Impl::prefixMatches(const FieldDef& f, uint32_t recno, const std::string& target) const
{
    std::string t = cp1252::upper(decodeField(f, dbf->record(recno) + f.offset));
    return t.compare(0, target.size(), target) == 0;
}

// The key bytes a character of an upper-cased target can stand as in the
// index: the rule's fold of the character and of its lower case (one byte for
// the files written here, two for a letter in a file of the plain field or of
// an a-z-only UPPER()). The records whose keys begin with one combination of
// these bytes stand together, and the ranges of the combinations lie in the
// order of their bytes. So the search narrows the range that agrees so far:
// by one binary search over a run of characters with one key byte each, and
// at a character with two, by the smaller byte first: the first range that
// holds a match holds the first match.
long Table::Impl::seekPrefix(const OpenIndex& ix, const std::string& target) const
{
    struct Search {
        const Impl& d;
        const unsigned char* fold;
        const FieldDef& f;
        const std::string& target;
        const unsigned char* field(size_t row) const { return d.dbf->record(d.rows.at(row)) + f.offset; }
        // Compares a row's key bytes [i, j) with the target's.
        int compare(size_t row, size_t i, size_t j) const
        {
            const unsigned char* p = field(row);
            for (; i < j; ++i) {
                unsigned char a = fold[p[i]], b = fold[static_cast<unsigned char>(target[i])];
                if (a != b) return a < b ? -1 : 1;
            }
            return 0;
        }
        // First row in [lo, hi) whose key bytes [i, j) are not below the
        // target's (above them with `past`).
        size_t bound(size_t lo, size_t hi, size_t i, size_t j, bool past) const
        {
            while (lo < hi) {
                size_t mid = lo + (hi - lo) / 2;
                int c = compare(mid, i, j);
                if (c < 0 || (past && c == 0))
                    lo = mid + 1;
                else
                    hi = mid;
            }
            return lo;
        }
        // The same for key byte i against b.
        size_t bound(size_t lo, size_t hi, size_t i, unsigned char b, bool past) const
        {
            while (lo < hi) {
                size_t mid = lo + (hi - lo) / 2;
                unsigned char c = fold[field(mid)[i]];
                if (c < b || (past && c == b))
                    lo = mid + 1;
                else
                    hi = mid;
            }
            return lo;
        }
        // Rows [lo, hi) agree with the target's first i characters.
        long find(size_t i, size_t lo, size_t hi) const
        {
            const size_t n = target.size();
            for (;;) {
                size_t j = i;
                unsigned char a = 0, b = 0;
                for (; j < n; ++j) {
                    auto u = static_cast<unsigned char>(target[j]);
                    a = fold[u];
                    b = fold[cp1252::lower(u)];
                    if (a != b) break;
                }
                if (j == n) {
                    // Every row from here that has the target's bytes is a
                    // match unless its text (without trailing blanks) is
                    // shorter than a target that ends in blanks.
                    for (size_t r = bound(lo, hi, i, n, false); r < hi && compare(r, i, n) == 0; ++r)
                        if (d.prefixMatches(f, d.rows.at(r), target)) return static_cast<long>(r);
                    return -1;
                }
                if (j > i) {
                    lo = bound(lo, hi, i, j, false);
                    hi = bound(lo, hi, i, j, true);
                    if (lo == hi) return -1;
                }
                if (b < a) std::swap(a, b);
                // Here the range's rows are ordered by key byte j.
                unsigned char first = fold[field(lo)[j]], last = fold[field(hi - 1)[j]];
                if (first == last) {
                    if (first != a && first != b) return -1;
                } else {
                    size_t l = bound(lo, hi, j, a, false), m = bound(l, hi, j, a, true);
                    if (l < m) {
                        long r = find(j + 1, l, m);
                        if (r >= 0) return r;
                    }
                    lo = bound(m, hi, j, b, false);
                    hi = bound(lo, hi, j, b, true);
                    if (lo == hi) return -1;
                }
                i = j + 1;
            }
        }
    };
    if (rows.empty()) return -1;
    const Search search{*this, ix.ndx->keyFold(), dbf->fields()[static_cast<size_t>(ix.field)], target};
    return search.find(0, 0, rows.size());
}

} // namespace table
