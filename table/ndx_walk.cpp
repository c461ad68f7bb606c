// The record numbers of an index in key order, for listing a table's rows:
// one pass over the pages without a call per entry, as cheap as the memory
// it reads. Damage is caught as in forEach, with a page budget in place of a
// map of visited pages: a sound tree visits each page once, so more visits
// than pages means a cycle.
#include "ndx_impl.h"

#include <sys/mman.h>

#include <algorithm>
#include <string>

namespace table {

using namespace ndxpage;

void NdxFile::recordNumbers(std::vector<uint32_t>& out) const {
    d->refresh();
    const Impl& m = *d;
    const Geometry& g = m.g;
    const uint32_t pages = m.h.pages;
    ::madvise(m.map, static_cast<size_t>(pages) * kPage, MADV_POPULATE_READ);
    // Pages are read straight from the mapping (no change is under way while
    // the rows are listed, so there is no changed copy to look at), with the
    // same checks as page() and keys().
    uint32_t budget = pages;
    auto visit = [&](uint32_t p) -> const unsigned char* {
        if (budget-- == 0) corrupt(m.path, "ein Kreis zwischen den Seiten");
        if (m.dirtyCount) return m.page(p);
        if (p == 0 || p >= pages) corrupt(m.path, "Seite " + std::to_string(p) + " liegt außerhalb der Datei");
        return m.map + static_cast<size_t>(p) * kPage;
    };
    // The numbers go into `out` by position, into the room the caller
    // reserved first; it grows in large steps.
    size_t used = out.size();
    out.resize(std::max(out.capacity(), used + 4096));
    auto leaf = [&](uint32_t p, const unsigned char* pg) {
        const uint32_t n = m.keys(pg);
        if (used + n > out.size()) out.resize(std::max<size_t>(2 * out.size(), used + n + 4096));
        uint32_t* to = out.data() + used;
        const unsigned char* e = pg + 4;
        bool sound = true;
        for (uint32_t i = 0; i < n; ++i, e += g.entrySize) {
            const uint32_t r = coding::load32(e + 4);
            sound &= r != 0 && coding::load32(e) == 0;
            to[i] = r;
        }
        if (!sound) corrupt(m.path, "Seite " + std::to_string(p) + " ist weder Blatt noch innere Seite");
        used += n;
    };
    const unsigned char* root = visit(m.h.root);
    if (!interior(root)) {
        leaf(m.h.root, root);
        out.resize(used);
        return;
    }
    // The interior pages on the way down, each with its key count and the
    // next child to take.
    struct Level {
        const unsigned char* page;
        uint32_t n, next;
    };
    Level stack[kMaxDepth];
    int depth = 0;
    stack[depth++] = {root, m.keys(root), 0};
    while (depth > 0) {
        Level& top = stack[depth - 1];
        if (top.next > top.n) {
            --depth;
            continue;
        }
        const uint32_t p = child(g, top.page, top.next++);
        const unsigned char* c = visit(p);
        if (interior(c)) {
            if (depth >= kMaxDepth) corrupt(m.path, "zu viele Ebenen");
            stack[depth++] = {c, m.keys(c), 0};
            continue;
        }
        // The next sibling is most likely a leaf as well: fetch it while
        // this one is read.
        if (top.next <= top.n) {
            const uint32_t next = child(g, top.page, top.next);
            if (next > 0 && next < pages)
                for (uint32_t off = 0; off < kPage; off += 64) __builtin_prefetch(m.map + size_t(next) * kPage + off);
        }
        leaf(p, c);
    }
    out.resize(used);
}

} // namespace table
