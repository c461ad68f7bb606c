// The pages of an .ndx file as the tree sees them: read from the mapping or
// from the copies kept between operations, made by growing the file,
// changed in the overlay of a change, written at its end, and put back by
// the undo of a table's change.
#include "fileio.h"
#include "ndx_impl.h"

#include <sys/mman.h>
#include <sys/uio.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace table {

using namespace ndxpage;

// ---- kept copies -------------------------------------------------------------------

namespace ndxpage {

namespace {
inline size_t hashOf(uint32_t p) { return static_cast<size_t>(p) * 0x9E3779B1u; }
} // namespace

size_t KeptPages::cell(uint32_t p) const
{
    const size_t mask = cells_.size() - 1;
    for (size_t i = hashOf(p) & mask;; i = (i + 1) & mask)
        if (cells_[i] == 0 || cells_[i] >> 32 == p) return i;
}

void KeptPages::insert(uint32_t p, uint32_t slot) { cells_[cell(p)] = static_cast<uint64_t>(p) << 32 | slot; }

const unsigned char* KeptPages::findUpper(uint32_t p) const
{
    if (upperCount_ == 0) return nullptr;
    const uint64_t c = cells_[cell(p)];
    return c ? upperAt(static_cast<uint32_t>(c)) : nullptr;
}

int KeptPages::blockOf(uint32_t p) const
{
    for (size_t b = 0; b < blockFirst_.size(); ++b)
        if (p - blockFirst_[b] < kBlockPages && (blockValid_[b] >> (p - blockFirst_[b]) & 1))
            return static_cast<int>(b);
    return -1;
}

void KeptPages::forgetFront() const { std::fill(std::begin(front_), std::end(front_), Front{}); }

const unsigned char* KeptPages::find(uint32_t p) const
{
    Front& f = front_[p % kFront];
    if (f.page == p) return f.at;
    const unsigned char* at = findUpper(p);
    if (!at) {
        const int b = blockOf(p);
        if (b < 0) return nullptr;
        blockUsed_[static_cast<size_t>(b)] = op_;
        at = blockPage(b, p);
    }
    f = {p, at};
    return at;
}

unsigned char* KeptPages::blockRoom()
{
    // A block not used in this operation, else one more.
    size_t b = blocks_.size();
    for (size_t k = 0; k < blocks_.size(); ++k) {
        const size_t c = (nextBlock_ + k) % blocks_.size();
        if (blockUsed_[c] != op_) {
            b = c;
            break;
        }
    }
    if (b == blocks_.size()) {
        blocks_.push_back(std::make_unique<unsigned char[]>(size_t(kBlockPages) * kPage));
        blockFirst_.push_back(0);
        blockValid_.push_back(0);
        blockUsed_.push_back(0);
    }
    nextBlock_ = b + 1;
    forgetFront();
    blockValid_[b] = 0;
    blockUsed_[b] = op_;
    room_ = b;
    return blocks_[b].get();
}

const unsigned char* KeptPages::takeBlock(uint32_t first, uint32_t n, uint32_t wanted)
{
    // Other blocks may hold some of these pages too: every copy is what the
    // file holds, and put() keeps each one so.
    const size_t b = room_;
    blockFirst_[b] = first;
    blockValid_[b] = static_cast<uint32_t>(((uint64_t(1) << n) - 1) & ~uint64_t(first == 0 ? 1 : 0));
    blockUsed_[b] = op_;
    return blocks_[b].get() + size_t(wanted - first) * kPage;
}

void KeptPages::put(uint32_t p, const unsigned char* data)
{
    if (const unsigned char* up = findUpper(p)) std::memcpy(const_cast<unsigned char*>(up), data, kPage);
    for (size_t b = 0; b < blockFirst_.size(); ++b)
        if (p - blockFirst_[b] < kBlockPages && (blockValid_[b] >> (p - blockFirst_[b]) & 1))
            std::memcpy(blockPage(static_cast<int>(b), p), data, kPage);
}

void KeptPages::passed(uint32_t p, int height)
{
    if (height < lowerLevels_ || upperCount_ == kUpperCap || findUpper(p)) return;
    const int b = blockOf(p);
    if (b < 0) return;
    if (cells_.empty()) {
        cells_.assign(kCells, 0);
        upper_ = WordBuffer(size_t(kUpperCap) * kPage / sizeof(uint32_t));
    }
    const uint32_t slot = upperCount_++;
    std::memcpy(upperAt(slot), blockPage(b, p), kPage);
    insert(p, slot);
}

void KeptPages::trim()
{
    ++op_;
    if (upperCount_ > kUpperRoom) {
        // The upper levels are too wide for the room: keep one level less.
        clear();
        ++lowerLevels_;
    }
    if (blocks_.size() > 2 * kBlocks) {
        // An operation that read many blocks: back to the usual number.
        blocks_.resize(kBlocks);
        blockFirst_.resize(kBlocks);
        blockValid_.resize(kBlocks);
        blockUsed_.resize(kBlocks);
        nextBlock_ = 0;
        forgetFront();
    }
}

void KeptPages::clear()
{
    forgetFront();
    std::fill(cells_.begin(), cells_.end(), 0);
    upperCount_ = 0;
    std::fill(blockValid_.begin(), blockValid_.end(), 0);
}

} // namespace ndxpage

// Reads p and the pages before it with one call.
const unsigned char* NdxFile::Impl::keptPage(uint32_t p) const
{
    if (const unsigned char* have = kept.find(p)) return have;
    constexpr uint32_t kBlock = KeptPages::kBlockPages;
    const uint32_t first = p >= kBlock ? p - kBlock + 1 : 1;
    const uint32_t end = p + 1;
    unsigned char* buf = kept.blockRoom();
    const size_t want = static_cast<size_t>(end - first) * kPage;
    for (size_t got = 0; got < want;) {
        const ssize_t n =
            fileio::pread(fd, buf + got, want - got, static_cast<off_t>(first) * kPage + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ioError("kann nicht gelesen werden");
        if (n == 0) corrupt(path, "die Datei ist kürzer als ihre " + std::to_string(h.pages) + " Seiten");
        got += static_cast<size_t>(n);
    }
    return kept.takeBlock(first, end - first, p);
}

const unsigned char* NdxFile::Impl::filePage(uint32_t p) const
{
    if (keep)
        if (const unsigned char* have = kept.find(p)) return have;
    return map + static_cast<size_t>(p) * kPage;
}

const unsigned char* NdxFile::Impl::changedPage(uint32_t p) const
{
    if (p == 0 || p >= h.pages) corrupt(path, "Seite " + std::to_string(p) + " liegt außerhalb der Datei");
    for (int i = 0; i < dirtyCount; ++i)
        if (dirtyPage[i] == p) return dirty.get() + static_cast<size_t>(i) * kPage;
    return nullptr;
}

const unsigned char* NdxFile::Impl::page(uint32_t p) const
{
    if (const unsigned char* changed = changedPage(p)) return changed;
    if (keep) return keptPage(p);
    return map + static_cast<size_t>(p) * kPage;
}

const unsigned char* NdxFile::Impl::walkPage(uint32_t p) const
{
    if (const unsigned char* changed = changedPage(p)) return changed;
    return filePage(p);
}

uint32_t NdxFile::Impl::keys(const unsigned char* pg) const
{
    uint32_t n = count(pg);
    if (n > g.leafMax) overfull(n);
    return n;
}

void NdxFile::Impl::overfull(uint32_t n) const
{
    corrupt(path,
            "eine Seite hat " + std::to_string(n) + " Schlüssel, höchstens " + std::to_string(g.leafMax) + " passen");
}

// ---- growing the file -----------------------------------------------------------

constexpr uint64_t kGrowPages = 64;

void NdxFile::Impl::reserve(uint32_t extraPages)
{
    uint64_t need = (static_cast<uint64_t>(h.pages) + extraPages) * kPage;
    if (need > 0xFFFFFFFFull * kPage / 2) corrupt(path, "zu viele Seiten");
    if (need <= fileSize) return;
    // Grow by a run of pages at a time, a larger one for a large file (a
    // five-hundredth of it): most stores split a leaf, and an allocation
    // call costs as much as several writes. The pages past the header's
    // count stay zero and unused, as after any split.
    need = std::max<uint64_t>(need, fileSize + std::max<uint64_t>(kGrowPages, h.pages / 512) * kPage);
    if (need > mapLen) {
        size_t len = std::max<size_t>(need + need / 4, mapLen * 2);
        len = (len + 4095) & ~size_t(4095);
        void* m = ::mremap(map, mapLen, len, MREMAP_MAYMOVE);
        if (m == MAP_FAILED) ioError("kann nicht vergrößert werden");
        map = static_cast<unsigned char*>(m);
        mapLen = len;
    }
    // Reserve the blocks: a write into a mapped hole on a full disk would
    // kill the process instead of failing.
    int rc = fileio::fallocate(fd, static_cast<off_t>(fileSize), static_cast<off_t>(need - fileSize));
    if (rc != 0) {
        errno = rc;
        ioError("kann nicht vergrößert werden");
    }
    fileSize = need;
}

uint32_t NdxFile::Impl::allocPage()
{
    // reserve() has made room in the file already.
    uint32_t p = h.pages++;
    unsigned char* buf = overlayPage(p);
    std::memset(buf, 0, kPage);
    return p;
}

// ---- the overlay of changed pages ------------------------------------------------

void NdxFile::Impl::begin()
{
    dirtyCount = 0;
    savedRoot = h.root;
    savedPages = h.pages;
}

void NdxFile::Impl::rollback()
{
    dirtyCount = 0;
    h.root = savedRoot;
    h.pages = savedPages;
}

unsigned char* NdxFile::Impl::overlayPage(uint32_t p)
{
    if (dirtyCount == kMaxDirty) corrupt(path, "zu viele Seiten in einer Änderung");
    if (!dirty) dirty = std::make_unique<unsigned char[]>(static_cast<size_t>(kMaxDirty) * kPage);
    dirtyPage[dirtyCount] = p;
    return dirty.get() + static_cast<size_t>(dirtyCount++) * kPage;
}

unsigned char* NdxFile::Impl::wpage(uint32_t p)
{
    const unsigned char* current = page(p);
    for (int i = 0; i < dirtyCount; ++i)
        if (dirtyPage[i] == p) return dirty.get() + static_cast<size_t>(i) * kPage;
    unsigned char* buf = overlayPage(p);
    std::memcpy(buf, current, kPage);
    return buf;
}

// ---- writing -------------------------------------------------------------------------

// The header's words and the pages are written with a write call: into the
// same page cache as the mapping reads, so a reader sees them at once and
// they outlive a killed process, and through the file layer, so that the
// table's sync before it clears its change flag takes them along. (The
// first write through the mapping into a page since the system last wrote
// it out would also cost a page fault, dearer than the call.)
void NdxFile::Impl::writeAt(const unsigned char* data, size_t len, uint64_t offset)
{
    if (offset + len <= kPage) {
        if (!fileio::pwriteAll(fd, data, len, static_cast<off_t>(offset))) {
            kept.clear();
            ioError("kann nicht geschrieben werden");
        }
        return;
    }
    const auto p = static_cast<uint32_t>(offset / kPage);
    writePages(&p, &data, 1);
}

// Pages close to each other go with one call, the unchanged pages between
// them (up to kGap of them) written as the file holds them, from their
// kept copies; where one is not kept, the run ends there.
void NdxFile::Impl::writePages(const uint32_t* pages, const unsigned char* const* data, int n)
{
    constexpr uint32_t kGap = 16;
    constexpr int kRun = 64;
    struct iovec iov[kRun];
    for (int i = 0; i < n;) {
        int k = 0, j = i;
        uint32_t last = pages[i];
        iov[k++] = {const_cast<unsigned char*>(data[j++]), kPage};
        while (j < n) {
            const uint32_t q = pages[j], gap = q - last - 1;
            if (gap > kGap || k + static_cast<int>(gap) + 1 > kRun) break;
            const int before = k;
            for (uint32_t m = last + 1; m < q && keep && k == before + static_cast<int>(m - last - 1); ++m)
                if (const unsigned char* copy = kept.find(m)) iov[k++] = {const_cast<unsigned char*>(copy), kPage};
            if (k != before + static_cast<int>(gap)) {
                k = before;
                break;
            }
            iov[k++] = {const_cast<unsigned char*>(data[j++]), kPage};
            last = q;
        }
        if (!fileio::pwritevAll(fd, iov, k, static_cast<off_t>(pages[i]) * kPage)) {
            // What the file holds there now is not known for sure.
            kept.clear();
            ioError("kann nicht geschrieben werden");
        }
        if (keep)
            for (int m = i; m < j; ++m) kept.put(pages[m], data[m]);
        i = j;
    }
}

// Writes the change: the page count first, then the new pages (nothing refers
// to them yet), then the changed pages, then the root. A process killed in
// between leaves no reference to a page beyond the count. Pages next to each
// other in the file go with one call.
void NdxFile::Impl::commit()
{
    // A change touches a bounded number of pages, all within the file as
    // its header now counts it, and leaves the root there too.
    KT_ASSERT(dirtyCount <= kMaxDirty);
    KT_ASSERT(h.root >= 1 && h.root < h.pages);
    for (int i = 0; i < dirtyCount; ++i) KT_ASSERT(dirtyPage[i] >= 1 && dirtyPage[i] < h.pages);
    unsigned char word[4];
    if (undoOn) {
        for (int i = 0; i < dirtyCount; ++i) {
            const uint32_t p = dirtyPage[i];
            if (p >= undoPages) continue;
            bool saved = false;
            for (uint32_t q : undoPage) saved = saved || q == p;
            if (saved) continue;
            undoPage.push_back(p);
            const unsigned char* old = filePage(p);
            undoData.insert(undoData.end(), old, old + kPage);
        }
    }
    if (h.pages != savedPages) {
        coding::store32(word, h.pages);
        writeAt(word, 4, kPagesOffset);
    }
    int order[kMaxDirty];
    for (int i = 0; i < dirtyCount; ++i) order[i] = i;
    std::sort(order, order + dirtyCount, [&](int a, int b) {
        const bool na = dirtyPage[a] >= savedPages, nb = dirtyPage[b] >= savedPages;
        return na != nb ? na : dirtyPage[a] < dirtyPage[b];
    });
    uint32_t pages[kMaxDirty];
    const unsigned char* data[kMaxDirty];
    for (int i = 0; i < dirtyCount; ++i) {
        pages[i] = dirtyPage[order[i]];
        data[i] = dirty.get() + static_cast<size_t>(order[i]) * kPage;
    }
    int fresh = 0;
    while (fresh < dirtyCount && pages[fresh] >= savedPages) ++fresh;
    writePages(pages, data, fresh);
    writePages(pages + fresh, data + fresh, dirtyCount - fresh);
    if (h.root != savedRoot) {
        coding::store32(word, h.root);
        writeAt(word, 4, kRootOffset);
    }
    dirtyCount = 0;
}

// ---- undo of a table's change ----------------------------------------------------------

void NdxFile::beginUndo()
{
    Impl& m = *d;
    KT_ASSERT(!m.undoOn);
    m.refresh();
    m.undoOn = true;
    m.undoRoot = m.h.root;
    m.undoPages = m.h.pages;
    m.undoPage.clear();
    m.undoData.clear();
}

void NdxFile::undo()
{
    Impl& m = *d;
    if (!m.undoOn) return;
    m.kept.clear();
    for (size_t i = 0; i < m.undoPage.size(); ++i)
        m.writeAt(m.undoData.data() + i * kPage, kPage, static_cast<uint64_t>(m.undoPage[i]) * kPage);
    unsigned char word[4];
    coding::store32(word, m.undoPages);
    m.writeAt(word, 4, kPagesOffset);
    coding::store32(word, m.undoRoot);
    m.writeAt(word, 4, kRootOffset);
    m.h.root = m.undoRoot;
    m.h.pages = m.undoPages;
    m.dirtyCount = 0;
    endUndo();
}

void NdxFile::endUndo()
{
    d->undoOn = false;
    d->undoPage.clear();
    d->undoData.clear();
}

} // namespace table
