// The inside of NdxFile, shared by the B-tree code (ndx.cpp) and the
// structural check (ndx_verify.cpp).
#pragma once

#include "ndx.h"
#include "ndx_page.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace table {

namespace ndxpage {

// What a key expression says: the field, and whether keys are upper-cased.
struct ExpressionInfo {
    std::string field;
    bool upper = false;
};
ExpressionInfo parseExpression(const std::string& expression);

// The pages from the root down to a leaf and the entry taken in each: in an
// interior page the child followed (n for the last pointer), in the leaf the
// entry position.
struct Path {
    int depth = 0;
    uint32_t page[kMaxDepth];
    uint32_t idx[kMaxDepth];
};

} // namespace ndxpage

struct NdxFile::Impl {
    std::string path;
    bool writable = false;
    int fd = -1;
    unsigned char* map = nullptr;
    size_t mapLen = 0;      // bytes mapped, at least the file size
    uint64_t fileSize = 0;  // bytes in the file
    Header h;
    ndxpage::Geometry g;
    ndxpage::ExpressionInfo expr;
    // The key rule once known (see NdxFile::keyRule); kept across re-reads of
    // the same file, found again for a file that replaced it.
    mutable bool ruleKnown = false;
    mutable KeyRule rule = KeyRule::Upper1252;

    // Sets the rule from the expression and the header's record of it, and
    // leaves it open where only the keys can tell.
    void startRule();
    // Looks through the keys of every page (not the tree: a damaged file
    // still tells its rule) for a lower-case letter an a-z fold leaves.
    void findRule() const;
    // Whether a page's keys hold such a letter (false for a page with too
    // many keys).
    bool tellsAsciiRule(const unsigned char* pg) const;
    // Hands the pages 1 to h.pages - 1 to fn in file order, read a run at a
    // time into buf (256 KB) (fn(first page, their bytes, how many); false
    // stops), as a change under way sees them.
    void scanPages(unsigned char* buf, const std::function<bool(uint32_t, const unsigned char*, uint32_t)>& fn) const;

    ~Impl();
    void openFile();
    void closeFile();
    void mapFile();
    void loadHeader();
    [[noreturn]] void ioError(const std::string& what) const;

    // Pages a change has touched: copies of the mapped pages, written at its
    // end by commit() or dropped by rollback(). A change touches at most two
    // pages per level and a new root.
    static constexpr int kMaxDirty = 2 * ndxpage::kMaxDepth + 4;
    std::unique_ptr<unsigned char[]> dirty;
    uint32_t dirtyPage[kMaxDirty];
    int dirtyCount = 0;
    uint32_t savedRoot = 0, savedPages = 0;

    // The undo of a whole change (beginUndo): pages as they were before the
    // change's first write to each, and the header's root and page count.
    bool undoOn = false;
    uint32_t undoRoot = 0, undoPages = 0;
    std::vector<uint32_t> undoPage;
    std::vector<unsigned char> undoData;

    // A page by number, checked against the page count; the changed copy
    // while a change is under way.
    const unsigned char* page(uint32_t p) const;
    // The page to change (copied into the overlay on first use).
    unsigned char* wpage(uint32_t p);
    unsigned char* overlayPage(uint32_t p);
    void begin();
    void commit();
    void rollback();
    void writeAt(const unsigned char* data, size_t len, uint64_t offset);
    // A page's key count, checked against the keys per page.
    uint32_t keys(const unsigned char* pg) const;
    [[noreturn]] void overfull(uint32_t n) const;

    uint32_t leafLowerBound(const unsigned char* pg, uint32_t n, const unsigned char* k,
                            uint32_t r) const;
    bool highestEntry(uint32_t p, const unsigned char*& k, uint32_t& r) const;
    uint32_t interiorSearch(const unsigned char* pg, uint32_t n, const unsigned char* k, uint32_t r) const;
    void seek(const unsigned char* k, uint32_t r, ndxpage::Path& pos) const;
    // Looks for the entry (k, r) among the entries of key k, for files whose
    // equal keys are not in record order; false when not found within a few
    // hundred leaves.
    bool findAmongEqual(const unsigned char* k, uint32_t r, ndxpage::Path& pos) const;
    bool nextLeaf(ndxpage::Path& pos, uint32_t& budget) const;

    void refresh();
    void requireWritable(std::string_view key);
    void reserve(uint32_t extraPages);
    uint32_t allocPage();
    void setRoot(uint32_t p);
    uint32_t pagesForInsert(const ndxpage::Path& pos) const;
    void insertAt(ndxpage::Path& pos, const unsigned char* k, uint32_t r);
    void addSeparator(ndxpage::Path& pos, int lvl, uint32_t left, uint32_t r, const unsigned char* k);
    void removeAt(ndxpage::Path& pos);
    void removeChild(ndxpage::Path& pos, int lvl);
    void propagateMax(ndxpage::Path& pos, int lvl, const unsigned char* k, uint32_t r);
};

} // namespace table
