// Page layout helpers of the .ndx file (layout in ndx.h), shared by the file,
// the builder and the structural check. Nothing here checks bounds: callers
// check a page's key count against the geometry before they look inside.
#pragma once

#include "check.h"
#include "coding.h"
#include "error.h"
#include "message.h"
#include "ndx.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace table::ndxpage {

constexpr uint32_t kPage = NdxFile::kPageSize;
// Deeper than any sound tree can get (fan-out 2 at 2^32 pages needs 32
// levels); guards the descent against cycles among pages.
constexpr int kMaxDepth = 48;
// Longest key the files may carry (dBase allows 100): an interior page must
// still hold two keys with their record numbers.
constexpr uint16_t kMaxKeyLength = 200;

// Header offsets.
constexpr size_t kRootOffset = 0;
constexpr size_t kPagesOffset = 4;
constexpr size_t kWriterKeyFormatOffset = 8;
constexpr size_t kWriterKeyTypeOffset = 9;
constexpr size_t kKeyLengthOffset = 12;
constexpr size_t kKeysPerPageOffset = 14;
constexpr size_t kKeyTypeOffset = 16;
constexpr size_t kEntrySizeOffset = 18;
constexpr size_t kUniqueOffset = 23;
constexpr size_t kExpressionOffset = 24;
// The key rule of files written here: "ktrule", its letter, 0.
constexpr size_t kRuleMarkOffset = 504;
constexpr char kRuleMark[] = "ktrule";

inline uint16_t entrySizeFor(uint16_t keyLength) { return static_cast<uint16_t>((8u + keyLength + 3u) & ~3u); }

// What the header fixes about every page.
struct Geometry {
    uint16_t keyLength = 0;
    uint16_t entrySize = 0;
    uint16_t leafMax = 0;     // keys per page
    uint16_t interiorMax = 0; // keys per interior page written here (see below)
    bool numeric = false;

    static Geometry of(const NdxFile::Header& h)
    {
        Geometry g;
        g.keyLength = h.keyLength;
        g.entrySize = h.entrySize;
        g.leafMax = h.keysPerPage;
        // Interior pages written here keep room behind the last pointer
        // (whose first 8 bytes readers take) for the record-number tail.
        g.interiorMax = static_cast<uint16_t>(std::min<unsigned>(h.keysPerPage, (kPage - 16u) / (g.entrySize + 4u)));
        g.numeric = h.keyType == NdxFile::KeyType::Numeric;
        return g;
    }

    size_t entryOffset(uint32_t i) const { return 4u + static_cast<size_t>(i) * entrySize; }
};

inline uint32_t count(const unsigned char* page) { return coding::load32(page); }
inline void setCount(unsigned char* page, uint32_t n) { coding::store32(page, n); }
// An interior page has a child in entry 0 (its only pointer when n is 0).
inline bool interior(const unsigned char* page) { return coding::load32(page + 4) != 0; }

inline uint32_t child(const Geometry& g, const unsigned char* page, uint32_t i)
{
    return coding::load32(page + g.entryOffset(i));
}
inline uint32_t recno(const Geometry& g, const unsigned char* page, uint32_t i)
{
    return coding::load32(page + g.entryOffset(i) + 4);
}
inline const unsigned char* key(const Geometry& g, const unsigned char* page, uint32_t i)
{
    return page + g.entryOffset(i) + 8;
}

// Three-way comparison of two stored keys: bytes for character keys, numbers
// for numeric and date keys.
inline int compareKeys(const Geometry& g, const unsigned char* a, const unsigned char* b)
{
    if (!g.numeric) return std::memcmp(a, b, g.keyLength);
    double x = coding::loadDouble(a), y = coding::loadDouble(b);
    return x < y ? -1 : (y < x ? 1 : 0);
}

// Fills one entry at `e`: left page, record number, key padded with NULs.
inline void fillEntry(const Geometry& g, unsigned char* e, uint32_t left, uint32_t rec, const unsigned char* k)
{
    coding::store32(e, left);
    coding::store32(e + 4, rec);
    std::memcpy(e + 8, k, g.keyLength);
    std::memset(e + 8 + g.keyLength, 0, g.entrySize - 8u - g.keyLength);
}
// Writes entry i of a page.
inline void writeEntry(const Geometry& g, unsigned char* page, uint32_t i, uint32_t left, uint32_t rec,
                       const unsigned char* k)
{
    fillEntry(g, page + g.entryOffset(i), left, rec, k);
}

// ---- the record-number tail of interior pages --------------------------------
//
// Interior entries carry record number 0, as every reader expects. So that the
// descent can still tell equal keys apart, interior pages written here keep
// the record number of each child's highest entry at the end of the page:
//
//   508 - 4 * interiorMax + 4 * i   record number for entry i (i < n)
//   508                             check value over the used part of the
//                                   page and these numbers
//
// A page of another engine, or one another engine has changed since, fails
// the check; then the descent treats its record numbers as unknown (0).

inline size_t tailBase(const Geometry& g) { return kPage - 4u - 4u * g.interiorMax; }

inline uint32_t tailCheck(const Geometry& g, const unsigned char* page, uint32_t n)
{
    uint64_t h = 0x6b74206e64782031ull ^ n;
    auto mix = [&h](const unsigned char* p, size_t len) {
        size_t i = 0;
        for (; i + 8 <= len; i += 8) {
            uint64_t w;
            std::memcpy(&w, p + i, 8);
            h = (h ^ w) * 0x9E3779B97F4A7C15ull;
            h ^= h >> 32;
        }
        for (; i < len; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
    };
    mix(page, g.entryOffset(n) + 4);
    mix(page + tailBase(g), 4u * n);
    return static_cast<uint32_t>(h ^ (h >> 29));
}

// Pages of other engines end in zeros: a check value of 0 is taken as no
// tail without working it out (a tail whose check is 0 only costs descents).
inline bool tailValid(const Geometry& g, const unsigned char* page)
{
    uint32_t n = count(page);
    uint32_t check = coding::load32(page + kPage - 4);
    return n <= g.interiorMax && check != 0 && check == tailCheck(g, page, n);
}

inline uint32_t tailRecno(const Geometry& g, const unsigned char* page, uint32_t i)
{
    return coding::load32(page + tailBase(g) + 4u * i);
}

// An interior page in memory: n entries as on disk, but with the record
// number of each child's highest entry in the entry (0 when unknown), and
// the last pointer.
struct Node {
    uint32_t n = 0;
    uint32_t last = 0;
    unsigned char entries[2 * kPage];
};

// Requires: count(page) checked against the keys per page.
inline void loadNode(const Geometry& g, const unsigned char* page, Node& node)
{
    KT_ASSERT(count(page) <= g.leafMax);
    node.n = count(page);
    node.last = child(g, page, node.n);
    std::memcpy(node.entries, page + 4, static_cast<size_t>(node.n) * g.entrySize);
    bool valid = tailValid(g, page);
    for (uint32_t i = 0; i < node.n; ++i)
        coding::store32(node.entries + i * g.entrySize + 4, valid ? tailRecno(g, page, i) : 0);
}

// Writes a whole interior page from n entries (records as in Node) and the
// last pointer. A page of another engine fuller than interiorMax (only ever
// made smaller here) gets no tail.
inline void storeNode(const Geometry& g, unsigned char* page, const unsigned char* entries, uint32_t n, uint32_t last)
{
    KT_ASSERT(n <= g.leafMax);
    std::memset(page, 0, kPage);
    setCount(page, n);
    std::memcpy(page + 4, entries, static_cast<size_t>(n) * g.entrySize);
    bool tail = n <= g.interiorMax;
    for (uint32_t i = 0; i < n; ++i) {
        unsigned char* rec = page + g.entryOffset(i) + 4;
        if (tail) std::memcpy(page + tailBase(g) + 4u * i, rec, 4);
        coding::store32(rec, 0);
    }
    coding::store32(page + g.entryOffset(n), last);
    if (tail) coding::store32(page + kPage - 4, tailCheck(g, page, n));
}

// ---- key rules ----------------------------------------------------------------

// The byte map of a key rule (256 entries).
const unsigned char* foldTable(NdxFile::KeyRule rule);
// The letter recording a rule in the header, and back (false: no such letter).
char ruleLetter(NdxFile::KeyRule rule);
bool ruleOfLetter(char letter, NdxFile::KeyRule& rule);
// A lower-case letter that an a-z fold leaves as it is (ü, é, š, ÿ, ...).
inline bool lowerBeyondAscii(unsigned char c)
{
    return (c >= 0xE0 && c != 0xF7) || c == 0x9A || c == 0x9C || c == 0x9E;
}
// Whether a text holds such a letter. Eight bytes at a time: most texts are
// plain ASCII, and only a byte with the high bit set can be one.
inline bool holdsLowerBeyondAscii(const unsigned char* k, size_t len)
{
    size_t j = 0;
    for (; j + 8 <= len; j += 8) {
        uint64_t w;
        std::memcpy(&w, k + j, 8);
        if (!(w & 0x8080808080808080ull)) continue;
        for (size_t x = j; x < j + 8; ++x)
            if (lowerBeyondAscii(k[x])) return true;
    }
    for (; j < len; ++j)
        if (lowerBeyondAscii(k[j])) return true;
    return false;
}

[[noreturn]] inline void corrupt(const std::string& path, const std::string& detail)
{
    throw TableError(TableError::Kind::Corrupt,
                     "Die Indexdatei " + quotedPath(path) + " ist beschädigt: " + detail + ".", path);
}

// Reads and checks the header page against itself and the file size.
// Throws TableError(Corrupt) naming `path`.
NdxFile::Header parseHeader(const unsigned char* p, uint64_t fileSize, const std::string& path);
// Fills a header page (512 bytes, zeroed first); h.ruleMark, when set, is
// recorded.
void writeHeader(unsigned char* p, const NdxFile::Header& h);

} // namespace table::ndxpage
