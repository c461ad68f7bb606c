// The inside of NdxFile, shared by the B-tree code (ndx.cpp) and the
// structural check (ndx_verify.cpp).
#pragma once

#include "ndx.h"
#include "ndx_page.h"
#include "words.h"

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

// Copies of an index file's pages, kept from one operation to the next.
// Pages are read kBlockPages at a time, the page wanted and those just before
// it: in the files written here a page's children and its siblings lie
// shortly before it (the builder writes the children first, and a split
// puts the new pages after the old). The blocks read last are kept as they
// are, and the pages near the root, which every search passes, are copied
// out of them to stay. How many levels above the leaves count as lower grows
// whenever the upper ones outgrow their room. A copy does not move and a
// block is not reused during an operation: pointers to them hold until the
// next trim() or clear(), which come only between operations.
class KeptPages {
public:
    static constexpr uint32_t kBlockPages = 16; // at most 32 (a bit each)

    // The copy of page p, nullptr when it is not kept.
    const unsigned char* find(uint32_t p) const;
    // Room for the pages of one block, to read them into; then takeBlock()
    // keeps the pages [first, first + n) read there (n <= kBlockPages, page
    // 0 excepted) and returns the copy of page `wanted` among them.
    unsigned char* blockRoom();
    const unsigned char* takeBlock(uint32_t first, uint32_t n, uint32_t wanted);
    // Page p was written with `data`: its copies, where kept, follow.
    void put(uint32_t p, const unsigned char* data);
    // A search passed page p, `height` levels above the leaves.
    void passed(uint32_t p, int height);
    // Between operations: blocks may be used again, and the upper pages
    // start anew one level higher when they outgrew their room.
    void trim();
    void clear();

private:
    static constexpr uint32_t kUpperRoom = 4096; // upper pages between operations
    // Upper pages at most: an operation may add some before the next trim.
    static constexpr uint32_t kUpperCap = kUpperRoom + 256;
    static constexpr size_t kCells = 16384; // twice kUpperCap, a power of two
    static constexpr uint32_t kBlocks = 32; // blocks kept between operations

    unsigned char* upperAt(uint32_t slot) const
    {
        return reinterpret_cast<unsigned char*>(upper_.data()) + size_t(slot) * kPage;
    }
    size_t cell(uint32_t p) const; // the cell of p, or the empty one where it would go
    void insert(uint32_t p, uint32_t slot);
    const unsigned char* findUpper(uint32_t p) const;
    // The block holding page p, -1 when none.
    int blockOf(uint32_t p) const;
    unsigned char* blockPage(int b, uint32_t p) const
    {
        return blocks_[static_cast<size_t>(b)].get() + size_t(p - blockFirst_[static_cast<size_t>(b)]) * kPage;
    }
    void forgetFront() const;

    // Upper pages, by open addressing: page << 32 | slot, 0 for an empty
    // cell (page 0, the header, is never kept).
    std::vector<uint64_t> cells_;
    uint32_t upperCount_ = 0;
    mutable WordBuffer upper_; // the copies, made at the first (huge pages: few faults)
    int lowerLevels_ = 1;      // levels above the leaves that count as lower

    // Blocks: first page, pages read (bit i: page first + i), the operation
    // that used it last (not to be reused in that one).
    std::vector<std::unique_ptr<unsigned char[]>> blocks_;
    std::vector<uint32_t> blockFirst_;
    std::vector<uint32_t> blockValid_;
    mutable std::vector<uint32_t> blockUsed_;
    uint32_t op_ = 1;
    size_t nextBlock_ = 0;
    size_t room_ = 0; // the block blockRoom() gave

    // The pages looked up last, by page number modulo kFront: a search asks
    // for the same few pages again and again.
    static constexpr uint32_t kFront = 64;
    struct Front {
        uint32_t page = 0;
        const unsigned char* at = nullptr;
    };
    mutable Front front_[kFront];
};

} // namespace ndxpage

struct NdxFile::Impl {
    std::string path;
    bool writable = false;
    int fd = -1;
    unsigned char* map = nullptr;
    size_t mapLen = 0;     // bytes mapped, at least the file size
    uint64_t fileSize = 0; // bytes in the file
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
    // Looks through the keys of the pages (not the tree: a damaged file
    // still tells its rule) for a lower-case letter an a-z fold leaves:
    // every page of a small file, a sample of a large one.
    void findRule() const;
    bool sampleTellsAsciiRule() const;
    // The byte map for the key of `text`: the file's rule, found first only
    // where the text holds a letter the two UPPER() rules fold differently.
    const unsigned char* foldFor(std::string_view text) const;
    // Whether a page's keys hold such a letter (false for a page with too
    // many keys).
    bool tellsAsciiRule(const unsigned char* pg) const;
    // Reads pages [first, first + n) into buf as a change under way sees them.
    void readPages(uint32_t first, uint32_t n, unsigned char* buf) const;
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
    // pages per level and a new root, a removal one per level more.
    static constexpr int kMaxDirty = 3 * ndxpage::kMaxDepth + 4;
    std::unique_ptr<unsigned char[]> dirty;
    uint32_t dirtyPage[kMaxDirty];
    int dirtyCount = 0;
    uint32_t savedRoot = 0, savedPages = 0;

    // Pages read for the tree's own work (seek, insert, remove), kept from
    // one operation to the next where the owner asked for it (keepPages):
    // a page kept costs no further call, and a copy is far cheaper to read
    // than a page of a large mapping. The copies are what the file holds:
    // what this object writes goes into them too, and they are dropped when
    // the file is read again (another process's change), replaced or undone,
    // or when a write failed. For the files of other engines as well (see
    // chooseKeep).
    bool keepAsked = false;
    bool keep = false;
    void chooseKeep();
    mutable ndxpage::KeptPages kept;
    const unsigned char* keptPage(uint32_t p) const;
    // The page as it is in the file (the change's copy aside).
    const unsigned char* filePage(uint32_t p) const;

    // The undo of a whole change (beginUndo): pages as they were before the
    // change's first write to each, and the header's root and page count.
    bool undoOn = false;
    uint32_t undoRoot = 0, undoPages = 0;
    std::vector<uint32_t> undoPage;
    std::vector<unsigned char> undoData;

    // A page by number, checked against the page count; the changed copy
    // while a change is under way.
    const unsigned char* page(uint32_t p) const;
    // The same for walks off a search's path (down last pointers, along a
    // run of equal keys) in files of other engines: they pass many pages
    // once each, which the mapping serves better than copies.
    const unsigned char* walkPage(uint32_t p) const;
    // The changed copy of page p, nullptr when it has none (range checked).
    const unsigned char* changedPage(uint32_t p) const;
    // The page to change (copied into the overlay on first use).
    unsigned char* wpage(uint32_t p);
    unsigned char* overlayPage(uint32_t p);
    void begin();
    void commit();
    void rollback();
    // Writes the header words through the mapping, pages with a call.
    void writeAt(const unsigned char* data, size_t len, uint64_t offset);
    // Writes the pages listed (ascending, each run of consecutive pages
    // with one call); data[i] holds page pages[i]. Throws TableError(Io).
    void writePages(const uint32_t* pages, const unsigned char* const* data, int n);
    // A page's key count, checked against the keys per page.
    uint32_t keys(const unsigned char* pg) const;
    [[noreturn]] void overfull(uint32_t n) const;

    uint32_t leafLowerBound(const unsigned char* pg, uint32_t n, const unsigned char* k, uint32_t r) const;
    bool highestEntry(uint32_t p, const unsigned char*& k, uint32_t& r) const;
    uint32_t interiorSearch(const unsigned char* pg, uint32_t n, const unsigned char* k, uint32_t r) const;
    void seek(const unsigned char* k, uint32_t r, ndxpage::Path& pos) const;
    // Looks for the entry (k, r) among the entries of key k, for files whose
    // equal keys are not in record order; false when not found within a few
    // hundred leaves.
    bool findAmongEqual(const unsigned char* k, uint32_t r, ndxpage::Path& pos) const;
    bool nextLeaf(ndxpage::Path& pos, uint32_t& budget) const;

    // Positions the path on the entry (k, r); false when it is not there
    // (see findAmongEqual).
    bool find(const unsigned char* k, uint32_t r, ndxpage::Path& pos) const;
    template <typename F> auto change(F f);

    void refresh();
    void requireWritable(std::string_view key);
    void requireRecno(uint32_t recno) const;
    void reserve(uint32_t extraPages);
    uint32_t allocPage();
    void setRoot(uint32_t p);
    uint32_t pagesForInsert(const ndxpage::Path& pos) const;
    Placed insertAt(ndxpage::Path& pos, const unsigned char* k, uint32_t r);
    void addSeparator(ndxpage::Path& pos, int lvl, uint32_t left, uint32_t r, const unsigned char* k);
    void removeAt(ndxpage::Path& pos);
    void removeChild(ndxpage::Path& pos, int lvl);
    void propagateMax(ndxpage::Path& pos, int lvl, const unsigned char* k, uint32_t r);
};

} // namespace table
