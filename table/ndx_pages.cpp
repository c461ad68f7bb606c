// The pages of an .ndx file as the tree sees them: read from the mapping or
// from the copies kept between operations, changed in the overlay of a
// change, written at its end, and put back by the undo of a table's change.
#include "fileio.h"
#include "ndx_impl.h"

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

uint64_t* KeptPages::cell(uint32_t p) const {
    const size_t mask = cells_.size() - 1;
    for (size_t i = hashOf(p) & mask;; i = (i + 1) & mask)
        if (cells_[i] == 0 || cells_[i] >> 32 == p) return &cells_[i];
}

const unsigned char* KeptPages::find(uint32_t p) const {
    if (used_ == 0) return nullptr;
    const uint64_t c = *cell(p);
    return c ? at(static_cast<uint32_t>(c)) : nullptr;
}

void KeptPages::insert(uint32_t p, uint32_t slot) {
    *cell(p) = static_cast<uint64_t>(p) << 32 | slot;
    ++used_;
}

void KeptPages::rehash(size_t cells) {
    std::vector<uint64_t> old(cells, 0);
    old.swap(cells_);
    used_ = 0;
    for (uint64_t c : old)
        if (c) insert(static_cast<uint32_t>(c >> 32), static_cast<uint32_t>(c));
}

unsigned char* KeptPages::add(uint32_t p) {
    if (2 * (used_ + 1) > cells_.size()) rehash(std::max<size_t>(1024, 2 * cells_.size()));
    uint32_t slot;
    if (!free_.empty()) {
        slot = free_.back();
        free_.pop_back();
    } else {
        slot = slots_++;
        if (slot / kSlab == slabs_.size()) slabs_.push_back(std::make_unique<unsigned char[]>(kSlab * kPage));
        upper_.push_back(0);
    }
    upper_[slot] = 0;
    insert(p, slot);
    return at(slot);
}

void KeptPages::put(uint32_t p, const unsigned char* data) {
    const unsigned char* have = find(p);
    std::memcpy(have ? const_cast<unsigned char*>(have) : add(p), data, kPage);
}

void KeptPages::passed(uint32_t p, int height) {
    if (height < lowerLevels_ || used_ == 0) return;
    const uint64_t c = *cell(p);
    if (!c) return;
    unsigned char& up = upper_[static_cast<uint32_t>(c)];
    if (!up) {
        up = 1;
        ++upperCount_;
    }
}

void KeptPages::trim() {
    if (upperCount_ > kUpperRoom) {
        // The upper levels are too wide for the room: keep one level less.
        clear();
        ++lowerLevels_;
        return;
    }
    if (used_ - upperCount_ <= kLowerRoom) return;
    std::vector<uint64_t> old(cells_.size(), 0);
    old.swap(cells_);
    used_ = 0;
    for (uint64_t c : old) {
        if (!c) continue;
        const auto slot = static_cast<uint32_t>(c);
        if (upper_[slot]) insert(static_cast<uint32_t>(c >> 32), slot);
        else free_.push_back(slot);
    }
}

void KeptPages::clear() {
    std::fill(cells_.begin(), cells_.end(), 0);
    used_ = 0;
    upperCount_ = 0;
    free_.clear();
    for (uint32_t s = slots_; s-- > 0;) free_.push_back(s);
}

} // namespace ndxpage

// Reads the block of pages around p with one call; the pages of the block
// already kept stay as they are (they are what the file holds).
const unsigned char* NdxFile::Impl::keptPage(uint32_t p) const {
    if (const unsigned char* have = kept.find(p)) return have;
    const uint32_t first = p - p % kKeptBlock;
    const auto end = static_cast<uint32_t>(
        std::min<uint64_t>({static_cast<uint64_t>(first) + kKeptBlock, h.pages, fileSize / kPage}));
    unsigned char buf[kKeptBlock * kPage];
    const size_t want = static_cast<size_t>(end - first) * kPage;
    for (size_t got = 0; got < want;) {
        const ssize_t n =
            fileio::pread(fd, buf + got, want - got, static_cast<off_t>(first) * kPage + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ioError("kann nicht gelesen werden");
        if (n == 0) corrupt(path, "die Datei ist kürzer als ihre " + std::to_string(h.pages) + " Seiten");
        got += static_cast<size_t>(n);
    }
    const unsigned char* wanted = nullptr;
    for (uint32_t q = std::max<uint32_t>(first, 1); q < end; ++q) {
        const unsigned char* have = kept.find(q);
        if (!have) {
            unsigned char* copy = kept.add(q);
            std::memcpy(copy, buf + static_cast<size_t>(q - first) * kPage, kPage);
            have = copy;
        }
        if (q == p) wanted = have;
    }
    return wanted;
}

const unsigned char* NdxFile::Impl::filePage(uint32_t p) const {
    if (keep)
        if (const unsigned char* have = kept.find(p)) return have;
    return map + static_cast<size_t>(p) * kPage;
}

const unsigned char* NdxFile::Impl::page(uint32_t p) const {
    if (p == 0 || p >= h.pages)
        corrupt(path, "Seite " + std::to_string(p) + " liegt außerhalb der Datei");
    for (int i = 0; i < dirtyCount; ++i)
        if (dirtyPage[i] == p) return dirty.get() + static_cast<size_t>(i) * kPage;
    if (keep) return keptPage(p);
    return map + static_cast<size_t>(p) * kPage;
}

uint32_t NdxFile::Impl::keys(const unsigned char* pg) const {
    uint32_t n = count(pg);
    if (n > g.leafMax) overfull(n);
    return n;
}

void NdxFile::Impl::overfull(uint32_t n) const {
    corrupt(path, "eine Seite hat " + std::to_string(n) + " Schlüssel, höchstens " + std::to_string(g.leafMax) +
                      " passen");
}

// ---- the overlay of changed pages ------------------------------------------------

void NdxFile::Impl::begin() {
    dirtyCount = 0;
    savedRoot = h.root;
    savedPages = h.pages;
}

void NdxFile::Impl::rollback() {
    dirtyCount = 0;
    h.root = savedRoot;
    h.pages = savedPages;
}

unsigned char* NdxFile::Impl::overlayPage(uint32_t p) {
    if (dirtyCount == kMaxDirty) corrupt(path, "zu viele Seiten in einer Änderung");
    if (!dirty) dirty = std::make_unique<unsigned char[]>(static_cast<size_t>(kMaxDirty) * kPage);
    dirtyPage[dirtyCount] = p;
    return dirty.get() + static_cast<size_t>(dirtyCount++) * kPage;
}

unsigned char* NdxFile::Impl::wpage(uint32_t p) {
    const unsigned char* current = page(p);
    for (int i = 0; i < dirtyCount; ++i)
        if (dirtyPage[i] == p) return dirty.get() + static_cast<size_t>(i) * kPage;
    unsigned char* buf = overlayPage(p);
    std::memcpy(buf, current, kPage);
    return buf;
}

// ---- writing -------------------------------------------------------------------------

// The header's words are written through the mapping: that page is written
// on nearly every split and stays writable. Pages are written with a write
// call: the first write through the mapping into a page since the system
// last wrote it out costs a page fault, dearer than the call. It is the same
// write into the same page cache, so a reader's mapping sees it at once and
// it outlives a killed process just the same.
void NdxFile::Impl::writeAt(const unsigned char* data, size_t len, uint64_t offset) {
    if (offset + len <= kPage) {
        std::memcpy(map + offset, data, len);
        return;
    }
    const auto p = static_cast<uint32_t>(offset / kPage);
    writePages(&p, &data, 1);
}

void NdxFile::Impl::writePages(const uint32_t* pages, const unsigned char* const* data, int n) {
    constexpr int kRun = 16;
    struct iovec iov[kRun];
    for (int i = 0; i < n;) {
        int k = 0;
        do {
            iov[k].iov_base = const_cast<unsigned char*>(data[i + k]);
            iov[k].iov_len = kPage;
            ++k;
        } while (i + k < n && k < kRun && pages[i + k] == pages[i] + static_cast<uint32_t>(k));
        if (!fileio::pwritevAll(fd, iov, k, static_cast<off_t>(pages[i]) * kPage)) {
            // What the file holds there now is not known for sure.
            kept.clear();
            ioError("kann nicht geschrieben werden");
        }
        if (keep)
            for (int j = 0; j < k; ++j) kept.put(pages[i + j], data[i + j]);
        i += k;
    }
}

// Writes the change: the page count first, then the new pages (nothing refers
// to them yet), then the changed pages, then the root. A process killed in
// between leaves no reference to a page beyond the count. Pages next to each
// other in the file go with one call.
void NdxFile::Impl::commit() {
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

void NdxFile::beginUndo() {
    Impl& m = *d;
    m.refresh();
    m.undoOn = true;
    m.undoRoot = m.h.root;
    m.undoPages = m.h.pages;
    m.undoPage.clear();
    m.undoData.clear();
}

void NdxFile::undo() {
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

void NdxFile::endUndo() {
    d->undoOn = false;
    d->undoPage.clear();
    d->undoData.clear();
}

} // namespace table
