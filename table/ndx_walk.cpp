// Reading whole index files: the record numbers of an index in key order, for
// listing a table's rows, and the look through the pages' keys for the key
// rule (every page of a small file, a sample of a large one).
//
// Both read the file front to back with pread in large pieces rather than
// through the mapping: a copy out of the page cache costs a fraction of the
// first touch of each page of a mapping, and a table's first listing in an
// order touches every page of its index once. The order is then walked over
// what each page held, so the pages may stand anywhere in the file (other
// engines' files, files grown by inserts) at the same cost.
//
// Damage is caught as in forEach, with a page budget in place of a map of
// visited pages: a sound tree visits each page once, so more visits than
// pages means a cycle.
#include "fileio.h"
#include "ndx_impl.h"
#include "words.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace table {

using namespace ndxpage;

namespace {

// Pages per read: large enough that the calls cost nothing, small enough to
// stay in the cache while they are looked through.
constexpr uint32_t kRunPages = 512;
constexpr size_t kRunBytes = size_t(kRunPages) * kPage;
// The key rule: files up to this many pages are looked through whole; larger
// ones by kSampleRuns runs of kSampleRunPages pages (see
// sampleTellsAsciiRule), some 0.1 ms of reading.
constexpr uint32_t kRuleScanPages = 1024;
constexpr uint32_t kSampleRuns = 32;
constexpr uint32_t kSampleRunPages = 8;

} // namespace

void NdxFile::Impl::readPages(uint32_t first, uint32_t n, unsigned char* buf) const
{
    const size_t len = size_t(n) * kPage;
    const uint64_t at = uint64_t(first) * kPage;
    // The pages lie within the header's page count (checked against the file
    // size when read); should a read still fall short, the mapping has them.
    if (fileio::pread(fd, buf, len, static_cast<off_t>(at)) != static_cast<ssize_t>(len))
        std::memcpy(buf, map + at, len);
    for (int i = 0; i < dirtyCount; ++i)
        if (dirtyPage[i] >= first && dirtyPage[i] - first < n)
            std::memcpy(buf + size_t(dirtyPage[i] - first) * kPage, dirty.get() + size_t(i) * kPage, kPage);
}

void NdxFile::Impl::scanPages(unsigned char* buf,
                              const std::function<bool(uint32_t, const unsigned char*, uint32_t)>& fn) const
{
    const uint32_t pages = h.pages;
    for (uint32_t first = 1; first < pages;) {
        const uint32_t n = std::min(kRunPages, pages - first);
        readPages(first, n, buf);
        if (!fn(first, buf, n)) return;
        first += n;
    }
}

bool NdxFile::Impl::tellsAsciiRule(const unsigned char* pg) const
{
    const uint32_t n = count(pg);
    if (n > g.leafMax) return false; // damage; the walks report it
    for (uint32_t i = 0; i < n; ++i)
        if (holdsLowerBeyondAscii(key(g, pg, i), g.keyLength)) return true;
    return false;
}

void NdxFile::Impl::findRule() const
{
    bool ascii = false;
    if (h.pages <= kRuleScanPages) {
        std::unique_ptr<unsigned char[]> buf(new unsigned char[kRunBytes]);
        scanPages(buf.get(), [&](uint32_t, const unsigned char* run, uint32_t n) {
            for (uint32_t i = 0; i < n && !ascii; ++i) ascii = tellsAsciiRule(run + size_t(i) * kPage);
            return !ascii;
        });
    } else {
        ascii = sampleTellsAsciiRule();
    }
    rule = ascii ? KeyRule::UpperAscii : KeyRule::Upper1252;
    ruleKnown = true;
}

// A large file is judged by a sample of its pages, so that the first store
// after an open does not read the whole file: the last leaf of the tree
// (keys that begin with a small umlaut sort last in an a-z fold, after every
// capital), and short runs of pages spread evenly over the file. A file
// folded a-z only shows small umlauts wherever the texts hold them, so a
// fair sample of its keys holds some; a file where only a handful of keys
// among many thousands carry one is taken for Windows-1252 until its whole
// order is listed (recordNumbers) before the first store.
bool NdxFile::Impl::sampleTellsAsciiRule() const
{
    unsigned char pg[kPage];
    // Down the last pointers to the last leaf, bounded by the depth limit;
    // a damaged path ends the look there (the walks report the damage).
    uint32_t p = h.root;
    for (int depth = 0; depth < kMaxDepth && p > 0 && p < h.pages; ++depth) {
        readPages(p, 1, pg);
        const uint32_t n = count(pg);
        if (n > g.leafMax) break;
        if (!interior(pg)) {
            if (tellsAsciiRule(pg)) return true;
            break;
        }
        p = child(g, pg, n);
    }
    std::unique_ptr<unsigned char[]> buf(new unsigned char[size_t(kSampleRunPages) * kPage]);
    const uint64_t span = h.pages - 1;
    for (uint32_t r = 0; r < kSampleRuns; ++r) {
        const uint32_t first = 1 + static_cast<uint32_t>(span * r / kSampleRuns);
        const uint32_t n = std::min<uint32_t>(kSampleRunPages, h.pages - first);
        readPages(first, n, buf.get());
        for (uint32_t i = 0; i < n; ++i)
            if (tellsAsciiRule(buf.get() + size_t(i) * kPage)) return true;
    }
    return false;
}

void NdxFile::recordNumbers(std::vector<uint32_t>& out) const
{
    d->refresh();
    // A walk visits at most as many pages as the file has.
    const size_t used = out.size();
    out.resize(used + size_t(d->h.pages) * d->g.leafMax);
    WordBuffer scratch;
    out.resize(used + recordNumbers(out.data() + used, out.size() - used, scratch));
}

size_t NdxFile::recordNumbers(uint32_t* out, size_t room, WordBuffer& scratch) const
{
    d->refresh();
    const Impl& m = *d;
    const Geometry& g = m.g;
    const uint32_t pages = m.h.pages;

    // First what each page holds, in file order, into `scratch`: after the
    // read buffer, where each page's part begins, then the parts. A part is
    // a word of kind and length, then a leaf's record numbers, an interior
    // page's n + 1 children, or the key count of a page with too many keys.
    enum Kind : uint32_t { kLeaf, kNoLeaf, kInterior, kOverfull };
    constexpr size_t kBufWords = kRunBytes / sizeof(uint32_t);
    const size_t need = kBufWords + pages + size_t(pages) * (g.leafMax + 2u);
    if (need - kBufWords > 0xFFFFFFFFu) corrupt(m.path, "zu viele Seiten");
    if (scratch.capacity() < need) scratch = WordBuffer(need);
    uint32_t* const start = scratch.data() + kBufWords;
    uint32_t* const parts = start + pages;
    uint32_t filled = 0;
    // The key rule, where still open, comes from the same pages: the same
    // look through every page as findRule, without reading the file again.
    const bool seekRule = !m.ruleKnown;
    bool ascii = false;
    m.scanPages(reinterpret_cast<unsigned char*>(scratch.data()),
                [&](uint32_t first, const unsigned char* run, uint32_t count) {
                    for (uint32_t i = 0; i < count; ++i) {
                        const unsigned char* pg = run + size_t(i) * kPage;
                        const uint32_t n = ndxpage::count(pg);
                        uint32_t* part = parts + filled;
                        start[first + i] = filled;
                        if (n > g.leafMax) {
                            part[0] = kOverfull | 1u << 2;
                            part[1] = n;
                            filled += 2;
                            continue;
                        }
                        if (seekRule && !ascii) ascii = m.tellsAsciiRule(pg);
                        const unsigned char* e = pg + 4;
                        if (interior(pg)) {
                            part[0] = kInterior | (n + 1) << 2;
                            for (uint32_t j = 0; j <= n; ++j, e += g.entrySize) part[1 + j] = coding::load32(e);
                            filled += n + 2;
                            continue;
                        }
                        bool sound = true;
                        for (uint32_t j = 0; j < n; ++j, e += g.entrySize) {
                            const uint32_t r = coding::load32(e + 4);
                            sound &= r != 0 && coding::load32(e) == 0;
                            part[1 + j] = r;
                        }
                        part[0] = (sound ? kLeaf : kNoLeaf) | n << 2;
                        filled += n + 1;
                    }
                    return true;
                });
    if (seekRule) {
        m.rule = ascii ? KeyRule::UpperAscii : KeyRule::Upper1252;
        m.ruleKnown = true;
    }

    // Then the walk over these, with the checks of page() and keys().
    uint32_t budget = pages;
    auto visit = [&](uint32_t p) -> const uint32_t* {
        if (budget-- == 0) corrupt(m.path, "ein Kreis zwischen den Seiten");
        if (p == 0 || p >= pages) corrupt(m.path, "Seite " + std::to_string(p) + " liegt außerhalb der Datei");
        const uint32_t* part = parts + start[p];
        if ((part[0] & 3) == kOverfull) m.overfull(part[1]);
        return part;
    };
    // The numbers go into `out` as far as there is room; the count goes on.
    size_t used = 0;
    auto leaf = [&](uint32_t p, const uint32_t* part) {
        if ((part[0] & 3) == kNoLeaf)
            corrupt(m.path, "Seite " + std::to_string(p) + " ist weder Blatt noch innere Seite");
        const size_t n = part[0] >> 2;
        if (used < room) std::memcpy(out + used, part + 1, std::min(n, room - used) * sizeof(uint32_t));
        used += n;
    };
    const uint32_t* root = visit(m.h.root);
    if ((root[0] & 3) != kInterior) {
        leaf(m.h.root, root);
        return used;
    }
    // The interior pages on the way down: the next child of each and the end
    // of its children.
    struct Level {
        const uint32_t *next, *end;
    };
    Level stack[kMaxDepth];
    int depth = 0;
    stack[depth++] = {root + 1, root + 1 + (root[0] >> 2)};
    while (depth > 0) {
        Level& top = stack[depth - 1];
        if (top.next == top.end) {
            --depth;
            continue;
        }
        const uint32_t p = *top.next++;
        const uint32_t* part = visit(p);
        if ((part[0] & 3) == kInterior) {
            if (depth >= kMaxDepth) corrupt(m.path, "zu viele Ebenen");
            stack[depth++] = {part + 1, part + 1 + (part[0] >> 2)};
            continue;
        }
        leaf(p, part);
    }
    return used;
}

} // namespace table
