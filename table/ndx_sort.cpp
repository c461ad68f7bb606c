// KeySorter: a most-significant-slice-first radix sort. Each key is cut
// into 8-byte slices; the items (slice, number) of a range are ordered by
// their current slice with a stable least-significant-byte radix sort
// (passes where every item has the same byte are skipped), and each run of
// equal slices is then ordered by the next slice, until the key ends.
// Stability keeps equal keys in the order they were added, which is record
// number order for the index builds. Long runs of equal keys (blank fields)
// are recognised in one look per slice and cost no sorting.
#include "ndx_sort.h"

#include "coding.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace table {

namespace {

constexpr size_t kSmall = 48; // ranges this small are sorted by comparison

uint64_t loadBigEndian(const unsigned char* p, size_t available)
{
    unsigned char b[8] = {};
    std::memcpy(b, p, std::min<size_t>(available, 8));
    uint64_t v;
    std::memcpy(&v, b, 8);
    return __builtin_bswap64(v);
}

} // namespace

KeySorter::KeySorter(uint16_t keyLength, bool numeric) : length_(keyLength), numeric_(numeric) {}

void KeySorter::reset(uint16_t keyLength, bool numeric)
{
    length_ = keyLength;
    numeric_ = numeric;
    count_ = 0;
    capacity_ = length_ ? bytes_ / length_ : 0;
}

void KeySorter::reserve(size_t n)
{
    if (n <= capacity_) return;
    auto bigger = std::make_unique_for_overwrite<unsigned char[]>(n * length_);
    if (count_) std::memcpy(bigger.get(), keys_.get(), count_ * length_);
    keys_ = std::move(bigger);
    bytes_ = n * length_;
    capacity_ = n;
}

void KeySorter::grow() { reserve(std::max<size_t>(1024, capacity_ * 2)); }

inline uint64_t KeySorter::sliceOf(uint32_t pos, size_t depth) const
{
    const unsigned char* k = keys_.get() + static_cast<size_t>(pos) * length_;
    if (numeric_) {
        // A double as a number that orders like the value: negative ones
        // inverted, the others with the sign bit set; -0 is 0.
        double v = coding::loadDouble(k);
        if (v == 0) v = 0;
        uint64_t bits = std::bit_cast<uint64_t>(v);
        return (bits >> 63) ? ~bits : bits | (uint64_t{1} << 63);
    }
    const size_t from = depth * 8;
    if (from + 8 <= length_) {
        uint64_t v;
        std::memcpy(&v, k + from, 8);
        return __builtin_bswap64(v);
    }
    return loadBigEndian(k + from, length_ - from);
}

void KeySorter::sort()
{
    items_.resize(count_);
    tmp_.resize(count_);
    for (size_t i = 0; i < count_; ++i)
        items_[i] = Item{sliceOf(static_cast<uint32_t>(i), 0), static_cast<uint32_t>(i), 0};
    sortRange(items_.data(), tmp_.data(), count_, 0);
}

void KeySorter::sortRange(Item* a, Item* tmp, size_t n, size_t depth)
{
    if (n < 2) return;
    const size_t depths = numeric_ ? 1 : (length_ + 7u) / 8u;
    if (n <= kSmall) {
        const size_t rest = (depth + 1) * 8 < length_ ? length_ - (depth + 1) * 8 : 0;
        const size_t restFrom = (depth + 1) * 8;
        std::sort(a, a + n, [&](const Item& x, const Item& y) {
            if (x.slice != y.slice) return x.slice < y.slice;
            if (rest) {
                int c = std::memcmp(keys_.get() + static_cast<size_t>(x.pos) * length_ + restFrom,
                                    keys_.get() + static_cast<size_t>(y.pos) * length_ + restFrom, rest);
                if (c != 0) return c < 0;
            }
            return x.pos < y.pos;
        });
        return;
    }
    bool allEqual = true;
    for (size_t i = 1; i < n && allEqual; ++i) allEqual = a[i].slice == a[0].slice;
    if (!allEqual) {
        uint32_t hist[8][256] = {};
        for (size_t i = 0; i < n; ++i) {
            uint64_t s = a[i].slice;
            for (int b = 0; b < 8; ++b) ++hist[b][(s >> (8 * b)) & 0xFF];
        }
        Item* src = a;
        Item* dst = tmp;
        for (int b = 0; b < 8; ++b) {
            const int shift = 8 * b;
            if (hist[b][(src[0].slice >> shift) & 0xFF] == n) continue;
            uint32_t offset[256];
            uint32_t sum = 0;
            for (int x = 0; x < 256; ++x) {
                offset[x] = sum;
                sum += hist[b][x];
            }
            for (size_t i = 0; i < n; ++i) dst[offset[(src[i].slice >> shift) & 0xFF]++] = src[i];
            std::swap(src, dst);
        }
        if (src != a) std::memcpy(a, src, n * sizeof(Item));
    }
    if (depth + 1 >= depths) return;
    for (size_t i = 0; i < n;) {
        size_t j = i + 1;
        while (j < n && a[j].slice == a[i].slice) ++j;
        if (j - i > 1) {
            for (size_t k = i; k < j; ++k) a[k].slice = sliceOf(a[k].pos, depth + 1);
            sortRange(a + i, tmp + i, j - i, depth + 1);
        }
        i = j;
    }
}

} // namespace table
