// The record numbers of an index in key order, for listing a table's rows:
// one pass over the pages without a call per entry, as cheap as the memory
// it reads. Damage is caught as in forEach, with a page budget in place of a
// map of visited pages: a sound tree visits each page once, so more visits
// than pages means a cycle.
#include "ndx_impl.h"

#include <sys/mman.h>

namespace table {

using namespace ndxpage;

void NdxFile::recordNumbers(std::vector<uint32_t>& out) const {
    d->refresh();
    const Impl& m = *d;
    const Geometry& g = m.g;
    ::madvise(m.map, static_cast<size_t>(m.h.pages) * kPage, MADV_POPULATE_READ);
    uint32_t budget = m.h.pages;
    auto visit = [&](uint32_t p) {
        if (budget-- == 0) corrupt(m.path, "ein Kreis zwischen den Seiten");
        return m.page(p);
    };
    auto leaf = [&](uint32_t p, const unsigned char* pg) {
        const uint32_t n = m.keys(pg);
        for (uint32_t i = 0; i < n; ++i) {
            const unsigned char* e = pg + g.entryOffset(i);
            uint32_t r = coding::load32(e + 4);
            if (r == 0 || coding::load32(e) != 0)
                corrupt(m.path, "Seite " + std::to_string(p) + " ist weder Blatt noch innere Seite");
            out.push_back(r);
        }
    };
    uint32_t stackPage[kMaxDepth], stackIdx[kMaxDepth];
    int depth = 0;
    const unsigned char* root = visit(m.h.root);
    if (!interior(root)) return leaf(m.h.root, root);
    stackPage[0] = m.h.root;
    stackIdx[0] = 0;
    depth = 1;
    while (depth > 0) {
        const unsigned char* pg = m.page(stackPage[depth - 1]);
        const uint32_t n = m.keys(pg);
        uint32_t& i = stackIdx[depth - 1];
        if (i > n) {
            --depth;
            continue;
        }
        const uint32_t p = child(g, pg, i++);
        const unsigned char* c = visit(p);
        if (interior(c)) {
            if (depth >= kMaxDepth) corrupt(m.path, "zu viele Ebenen");
            stackPage[depth] = p;
            stackIdx[depth++] = 0;
            continue;
        }
        // The next sibling is most likely a leaf as well: fetch it while
        // this one is read.
        if (i <= n) {
            const uint32_t next = child(g, pg, i);
            if (next > 0 && next < m.h.pages)
                for (uint32_t off = 0; off < kPage; off += 64) __builtin_prefetch(m.map + size_t(next) * kPage + off);
        }
        leaf(p, c);
    }
}

} // namespace table
