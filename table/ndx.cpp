// The .ndx B-tree, read through a shared mapping of the file (or through
// copies of the pages kept between changes, see keepPages) and changed in
// place. What a change writes lands in the page cache at once (see writeAt),
// so it reaches the file even when the process is killed right after. A
// change first copies the pages it touches into a small overlay (which reads
// during the change see) and writes them only at its end: a change that fails
// half way, on a damaged page say, writes nothing, and one whose write fails
// is undone by the table's change. The file grows a page at a time; its
// blocks are reserved before any page is written, so a full disk fails before
// the change instead of faulting on a write into the mapping.
//
// Every page number and key count read from the file is checked before use,
// and every walk is bounded (depth limit, visited pages, page budget), so a
// damaged file gives TableError(Corrupt) and never a crash or a hang.
#include "ndx.h"
#include "fileio.h"

#include "cp1252.h"
#include "message.h"
#include "ndx_impl.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <type_traits>

namespace table {

using namespace ndxpage;

namespace ndxpage {

NdxFile::Header parseHeader(const unsigned char* p, uint64_t fileSize, const std::string& path)
{
    using coding::load16;
    using coding::load32;
    if (fileSize < kPage) corrupt(path, "die Datei ist kürzer als ihr Kopf");
    NdxFile::Header h;
    h.root = load32(p + kRootOffset);
    h.pages = load32(p + kPagesOffset);
    h.keyLength = load16(p + kKeyLengthOffset);
    h.keysPerPage = load16(p + kKeysPerPageOffset);
    uint16_t type = load16(p + kKeyTypeOffset);
    h.entrySize = load16(p + kEntrySizeOffset);
    h.unique = p[kUniqueOffset] != 0;
    const char* expr = reinterpret_cast<const char*>(p + kExpressionOffset);
    h.expression.assign(expr, strnlen(expr, kRuleMarkOffset - kExpressionOffset));
    if (std::memcmp(p + kRuleMarkOffset, kRuleMark, sizeof kRuleMark - 1) == 0)
        h.ruleMark = static_cast<char>(p[kRuleMarkOffset + sizeof kRuleMark - 1]);

    auto num = [](uint64_t v) { return std::to_string(v); };
    if (type > 1) corrupt(path, "unbekannter Schlüsseltyp " + num(type));
    h.keyType = static_cast<NdxFile::KeyType>(type);
    if (h.keyLength == 0 || h.keyLength > kMaxKeyLength) corrupt(path, "ungültige Schlüssellänge " + num(h.keyLength));
    if (h.keyType == NdxFile::KeyType::Numeric && h.keyLength != 8)
        corrupt(path, "Zahlenschlüssel der Länge " + num(h.keyLength));
    // Every writer rounds the entry up to a multiple of 4; other sizes would
    // let the last pointer of a full interior page (4 bytes at 4 + n * entry
    // size) lie past the page. Both checks keep it inside.
    if (h.entrySize != entrySizeFor(h.keyLength))
        corrupt(path, "Eintragslänge " + num(h.entrySize) + " passt nicht zur Schlüssellänge " + num(h.keyLength));
    if (h.keysPerPage < 2 || h.keysPerPage > (kPage - 8) / h.entrySize)
        corrupt(path, num(h.keysPerPage) + " Schlüssel je Seite passen nicht zur Eintragslänge " + num(h.entrySize));
    if (h.pages < 2) corrupt(path, "ungültige Seitenzahl " + num(h.pages));
    if (static_cast<uint64_t>(h.pages) * kPage > fileSize)
        corrupt(path, "die Datei ist kürzer als ihre " + num(h.pages) + " Seiten");
    if (h.root == 0 || h.root >= h.pages)
        corrupt(path, "die Wurzelseite " + num(h.root) + " liegt außerhalb der Datei");
    std::string trimmed = h.expression;
    while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
    if (trimmed.empty()) corrupt(path, "kein Schlüsselausdruck");
    return h;
}

void writeHeader(unsigned char* p, const NdxFile::Header& h)
{
    std::memset(p, 0, kPage);
    coding::store32(p + kRootOffset, h.root);
    coding::store32(p + kPagesOffset, h.pages);
    // Free Pascal's TDbf takes the key type from here and misorders keys
    // without it; dBase ignores these bytes.
    bool numeric = h.keyType == NdxFile::KeyType::Numeric;
    p[kWriterKeyFormatOffset] = numeric ? 0x00 : 0x10;
    p[kWriterKeyTypeOffset] = numeric ? 'N' : 'C';
    coding::store16(p + kKeyLengthOffset, h.keyLength);
    coding::store16(p + kKeysPerPageOffset, h.keysPerPage);
    coding::store16(p + kKeyTypeOffset, static_cast<uint16_t>(h.keyType));
    coding::store16(p + kEntrySizeOffset, h.entrySize);
    p[kUniqueOffset] = h.unique ? 1 : 0;
    size_t n = std::min<size_t>(h.expression.size(), kRuleMarkOffset - kExpressionOffset - 1);
    std::memcpy(p + kExpressionOffset, h.expression.data(), n);
    if (h.ruleMark) {
        std::memcpy(p + kRuleMarkOffset, kRuleMark, sizeof kRuleMark - 1);
        p[kRuleMarkOffset + sizeof kRuleMark - 1] = static_cast<unsigned char>(h.ruleMark);
    }
}

namespace {

struct FoldTables {
    unsigned char plain[256], ascii[256], full[256];
    FoldTables()
    {
        for (int c = 0; c < 256; ++c) {
            auto b = static_cast<unsigned char>(c);
            plain[c] = b;
            ascii[c] = (b >= 'a' && b <= 'z') ? static_cast<unsigned char>(b - 32) : b;
            full[c] = cp1252::upper(b);
        }
    }
};
const FoldTables kFolds;

} // namespace

const unsigned char* foldTable(NdxFile::KeyRule rule)
{
    switch (rule) {
    case NdxFile::KeyRule::Plain: return kFolds.plain;
    case NdxFile::KeyRule::UpperAscii: return kFolds.ascii;
    case NdxFile::KeyRule::Upper1252: break;
    }
    return kFolds.full;
}

char ruleLetter(NdxFile::KeyRule rule)
{
    switch (rule) {
    case NdxFile::KeyRule::Plain: return 'P';
    case NdxFile::KeyRule::UpperAscii: return 'A';
    case NdxFile::KeyRule::Upper1252: break;
    }
    return 'W';
}

bool ruleOfLetter(char letter, NdxFile::KeyRule& rule)
{
    for (auto r : {NdxFile::KeyRule::Plain, NdxFile::KeyRule::UpperAscii, NdxFile::KeyRule::Upper1252})
        if (ruleLetter(r) == letter) {
            rule = r;
            return true;
        }
    return false;
}

ExpressionInfo parseExpression(const std::string& expression)
{
    std::string e = cp1252::upper(expression);
    auto trim = [](std::string s) {
        size_t b = s.find_first_not_of(' ');
        size_t t = s.find_last_not_of(' ');
        return b == std::string::npos ? std::string() : s.substr(b, t - b + 1);
    };
    e = trim(e);
    ExpressionInfo info;
    if (e.size() > 7 && e.compare(0, 5, "UPPER") == 0 && e.back() == ')') {
        std::string rest = trim(e.substr(5));
        if (!rest.empty() && rest.front() == '(') {
            info.upper = true;
            e = trim(rest.substr(1, rest.size() - 2));
        }
    }
    info.field = e;
    return info;
}

} // namespace ndxpage

// ---- file and mapping -------------------------------------------------------

NdxFile::Impl::~Impl() { closeFile(); }

[[noreturn]] void NdxFile::Impl::ioError(const std::string& what) const
{
    int err = errno;
    throw TableError(err == ENOENT ? TableError::Kind::Missing : TableError::Kind::Io,
                     "Die Indexdatei " + quotedPath(path) + " " + what + ": " + osErrorText(err) + ".", path);
}

void NdxFile::Impl::openFile()
{
    fd = fileio::openRegular(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fd < 0 && errno == ENODEV)
        throw TableError(TableError::Kind::Io, "Die Indexdatei " + quotedPath(path) + " ist keine gewöhnliche Datei.",
                         path);
    if (fd < 0) ioError("kann nicht geöffnet werden");
    mapFile();
    startRule();
}

void NdxFile::Impl::startRule()
{
    ruleKnown = true;
    if (g.numeric || !expr.upper)
        rule = KeyRule::Plain;
    else if (!(h.ruleMark && ruleOfLetter(h.ruleMark, rule) && rule != KeyRule::Plain))
        ruleKnown = false;
}

void NdxFile::Impl::closeFile()
{
    h = Header{}; // no page is in range until a header has been read again
    kept.clear();
    if (map) ::munmap(map, mapLen);
    map = nullptr;
    mapLen = 0;
    if (fd >= 0) fileio::close(fd);
    fd = -1;
}

void NdxFile::Impl::mapFile()
{
    struct stat st;
    h = Header{}; // no page is in range until the new header has been read
    kept.clear();
    if (::fstat(fd, &st) != 0) ioError("kann nicht gelesen werden");
    if (map) ::munmap(map, mapLen);
    map = nullptr;
    mapLen = 0;
    fileSize = static_cast<uint64_t>(st.st_size);
    if (fileSize < kPage) corrupt(path, "die Datei ist kürzer als ihr Kopf");
    // A writable mapping leaves room to grow; the pages beyond the end of the
    // file are never touched.
    size_t len = fileSize;
    if (writable) len += len / 4 + 64 * 1024;
    len = (len + 4095) & ~size_t(4095);
    void* m = ::mmap(nullptr, len, writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd, 0);
    if (m == MAP_FAILED) ioError("kann nicht gelesen werden");
    map = static_cast<unsigned char*>(m);
    mapLen = len;
    loadHeader();
}

void NdxFile::Impl::loadHeader()
{
    Header read = parseHeader(map, fileSize, path);
    g = Geometry::of(read);
    expr = parseExpression(read.expression);
    h = std::move(read);
    chooseKeep();
}

// Copies pay for every file: where pages lie as written here, children
// shortly before their parent, one read brings several pages of a search's
// path; in the files of other engines a read still costs far less than the
// first touch of a page through the mapping, and the pages near the root
// stay for the next change.
void NdxFile::Impl::chooseKeep()
{
    keep = keepAsked;
    kept.clear();
}

// The header in the mapping is the file's own: when another process has
// changed root or page count since we read it, read it again (with the new
// size) before using either.
void NdxFile::Impl::refresh()
{
    if (map && (coding::load32(map + kRootOffset) != h.root || coding::load32(map + kPagesOffset) != h.pages))
        mapFile();
}

void NdxFile::Impl::setRoot(uint32_t p) { h.root = p; }

uint32_t NdxFile::Impl::leafLowerBound(const unsigned char* pg, uint32_t n, const unsigned char* k, uint32_t r) const
{
    uint32_t lo = 0, hi = n;
    while (lo < hi) {
        uint32_t mid = (lo + hi) / 2;
        int c = compareKeys(g, key(g, pg, mid), k);
        if (c < 0 || (c == 0 && recno(g, pg, mid) < r))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// The highest entry under child page p: its key and record number, found by
// following last pointers down to a leaf. False when that leaf is empty.
bool NdxFile::Impl::highestEntry(uint32_t p, const unsigned char*& k, uint32_t& r) const
{
    for (int depth = 0;; ++depth) {
        if (depth >= kMaxDepth) corrupt(path, "zu viele Ebenen oder ein Kreis zwischen den Seiten");
        const unsigned char* pg = walkPage(p);
        uint32_t n = keys(pg);
        if (!interior(pg)) {
            if (n == 0) return false;
            k = key(g, pg, n - 1);
            r = recno(g, pg, n - 1);
            return true;
        }
        p = child(g, pg, n);
    }
}

// The child to descend into: the first entry whose subtree's highest (key,
// record number) is not below the target. Where several children end with
// the target's key, the record numbers tell them apart: from the page's tail
// when it has one, else (pages of other engines, whose interior entries carry
// record number 0) from each candidate's highest leaf entry, found by a
// descent along last pointers. A binary search over those candidates keeps a
// run of equal keys, however long, to a few such descents per level.
uint32_t NdxFile::Impl::interiorSearch(const unsigned char* pg, uint32_t n, const unsigned char* k, uint32_t r) const
{
    uint32_t lo = 0, hi = n;
    while (lo < hi) {
        uint32_t mid = (lo + hi) / 2;
        if (compareKeys(g, key(g, pg, mid), k) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo == n || compareKeys(g, key(g, pg, lo), k) != 0) return lo;
    // [lo, end): the entries whose key equals the target's.
    uint32_t end = lo + 1;
    for (uint32_t top = n; end < top;) {
        uint32_t mid = (end + top) / 2;
        if (compareKeys(g, key(g, pg, mid), k) == 0)
            end = mid + 1;
        else
            top = mid;
    }
    const bool tail = tailValid(g, pg);
    // Whether child i's highest entry lies below the target.
    auto below = [&](uint32_t i) {
        uint32_t rr = tail ? tailRecno(g, pg, i) : 0;
        if (rr != 0) return rr < r;
        const unsigned char* hk = nullptr;
        if (!highestEntry(child(g, pg, i), hk, rr)) return true;
        int c = compareKeys(g, hk, k);
        return c < 0 || (c == 0 && rr < r);
    };
    hi = end;
    while (lo < hi) {
        uint32_t mid = (lo + hi) / 2;
        if (below(mid))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// Positions the path on the first entry at or above (k, r) in index order, or
// past the last entry of the last leaf.
void NdxFile::Impl::seek(const unsigned char* k, uint32_t r, Path& pos) const
{
    pos.depth = 0;
    uint32_t p = h.root;
    for (;;) {
        if (pos.depth >= kMaxDepth) corrupt(path, "zu viele Ebenen oder ein Kreis zwischen den Seiten");
        const unsigned char* pg = page(p);
        uint32_t n = keys(pg);
        pos.page[pos.depth] = p;
        if (!interior(pg)) {
            pos.idx[pos.depth++] = leafLowerBound(pg, n, k, r);
            break;
        }
        uint32_t i = interiorSearch(pg, n, k, r);
        pos.idx[pos.depth++] = i;
        p = child(g, pg, i);
    }
    if (keep)
        for (int l = 0; l < pos.depth; ++l) kept.passed(pos.page[l], pos.depth - 1 - l);
    // Past the end of a leaf: the target lies further on (at the very end,
    // or under a key above every entry of its subtree).
    uint32_t budget = h.pages;
    for (;;) {
        int top = pos.depth - 1;
        const unsigned char* pg = page(pos.page[top]);
        if (pos.idx[top] < keys(pg)) return;
        if (!nextLeaf(pos, budget)) return;
        pg = page(pos.page[pos.depth - 1]);
        pos.idx[pos.depth - 1] = leafLowerBound(pg, keys(pg), k, r);
    }
}

// Moves the path to the first entry of the next leaf; false at the end.
bool NdxFile::Impl::nextLeaf(Path& pos, uint32_t& budget) const
{
    if (budget-- == 0) corrupt(path, "ein Kreis zwischen den Seiten");
    for (int l = pos.depth - 2; l >= 0; --l) {
        const unsigned char* pg = walkPage(pos.page[l]);
        if (pos.idx[l] >= keys(pg)) continue;
        uint32_t p = child(g, pg, ++pos.idx[l]);
        int d = l + 1;
        for (;;) {
            if (d >= kMaxDepth) corrupt(path, "zu viele Ebenen oder ein Kreis zwischen den Seiten");
            const unsigned char* c = walkPage(p);
            keys(c);
            pos.page[d] = p;
            pos.idx[d] = 0;
            ++d;
            if (!interior(c)) break;
            p = child(g, c, 0);
        }
        pos.depth = d;
        return true;
    }
    return false;
}

// ---- changing pages -------------------------------------------------------------

// Pages a split at the path's leaf needs: one per full page from the leaf up,
// and a new root when the root is full too.
uint32_t NdxFile::Impl::pagesForInsert(const Path& pos) const
{
    uint32_t need = 0;
    for (int l = pos.depth - 1; l >= 0; --l) {
        uint32_t n = count(page(pos.page[l]));
        bool full = (l == pos.depth - 1) ? n >= g.leafMax : n >= g.interiorMax;
        if (!full) return need;
        ++need;
    }
    return need + 1;
}

NdxFile::Placed NdxFile::Impl::insertAt(Path& pos, const unsigned char* k, uint32_t r)
{
    reserve(pagesForInsert(pos));
    const uint32_t E = g.entrySize;
    int lvl = pos.depth - 1;
    uint32_t leaf = pos.page[lvl], j = pos.idx[lvl];
    unsigned char* pg = wpage(leaf);
    uint32_t n = count(pg);
    Placed placed;
    if (n < g.leafMax) {
        if (j > 0) placed.before = recno(g, pg, j - 1);
        if (j < n) placed.after = recno(g, pg, j);
        std::memmove(pg + g.entryOffset(j + 1), pg + g.entryOffset(j), (n - j) * E);
        writeEntry(g, pg, j, 0, r, k);
        setCount(pg, n + 1);
        return placed;
    }
    // Split: the new page takes the lower half, the old one keeps the upper
    // half and with it its place (and key) in the parent.
    unsigned char buf[2 * kPage];
    std::memcpy(buf, pg + 4, j * E);
    fillEntry(g, buf + j * E, 0, r, k);
    std::memcpy(buf + (j + 1) * E, pg + g.entryOffset(j), (n - j) * E);
    uint32_t total = n + 1, m = total / 2;
    KT_ASSERT(m <= g.leafMax && total - m <= g.leafMax);
    if (j > 0) placed.before = coding::load32(buf + (j - 1) * E + 4);
    if (j + 1 < total) placed.after = coding::load32(buf + (j + 1) * E + 4);
    uint32_t left = allocPage();
    unsigned char* lp = wpage(left);
    std::memcpy(lp + 4, buf, m * E);
    setCount(lp, m);
    std::memset(pg + 4, 0, kPage - 4);
    std::memcpy(pg + 4, buf + m * E, (total - m) * E);
    setCount(pg, total - m);
    const unsigned char* sep = buf + (m - 1) * E;
    addSeparator(pos, lvl - 1, left, coding::load32(sep + 4), sep + 8);
    return placed;
}

// Puts (left, r, k) into the interior page at `lvl` in front of the entry the
// path passed through, splitting upwards as needed.
void NdxFile::Impl::addSeparator(Path& pos, int lvl, uint32_t left, uint32_t r, const unsigned char* k)
{
    const uint32_t E = g.entrySize;
    Node node;
    if (lvl < 0) {
        uint32_t root = allocPage();
        fillEntry(g, node.entries, left, r, k);
        storeNode(g, wpage(root), node.entries, 1, pos.page[0]);
        setRoot(root);
        return;
    }
    unsigned char* pg = wpage(pos.page[lvl]);
    uint32_t i = pos.idx[lvl];
    loadNode(g, pg, node);
    std::memmove(node.entries + (i + 1) * E, node.entries + i * E, (node.n - i) * E);
    fillEntry(g, node.entries + i * E, left, r, k);
    uint32_t total = node.n + 1;
    if (total <= g.interiorMax) {
        storeNode(g, pg, node.entries, total, node.last);
        return;
    }
    // Split: entry m goes up; its child becomes the new left page's last
    // pointer, the old page keeps the entries above it.
    uint32_t m = total / 2;
    const unsigned char* up = node.entries + m * E;
    uint32_t np = allocPage();
    pg = wpage(pos.page[lvl]);
    storeNode(g, wpage(np), node.entries, m, coding::load32(up));
    storeNode(g, pg, up + E, total - m - 1, node.last);
    addSeparator(pos, lvl - 1, np, coding::load32(up + 4), up + 8);
}

void NdxFile::Impl::removeAt(Path& pos)
{
    const uint32_t E = g.entrySize;
    int lvl = pos.depth - 1;
    uint32_t j = pos.idx[lvl];
    unsigned char* pg = wpage(pos.page[lvl]);
    uint32_t n = count(pg);
    std::memmove(pg + g.entryOffset(j), pg + g.entryOffset(j + 1), (n - 1 - j) * E);
    std::memset(pg + g.entryOffset(n - 1), 0, E);
    setCount(pg, n - 1);
    if (n == 1) {
        if (lvl > 0) removeChild(pos, lvl - 1);
        return;
    }
    if (j == n - 1) propagateMax(pos, lvl - 1, key(g, pg, n - 2), recno(g, pg, n - 2));
}

// Takes the child the path passed through out of the interior page at `lvl`
// (the child has become empty). Its page is left unused.
void NdxFile::Impl::removeChild(Path& pos, int lvl)
{
    const uint32_t E = g.entrySize;
    uint32_t i = pos.idx[lvl];
    unsigned char* pg = wpage(pos.page[lvl]);
    Node node;
    loadNode(g, pg, node);
    if (node.n == 0) {
        if (lvl == 0) {
            std::memset(pg, 0, kPage); // the tree is empty: the root becomes an empty leaf
        } else {
            removeChild(pos, lvl - 1);
        }
        return;
    }
    uint32_t n = node.n - 1;
    if (i < node.n) {
        std::memmove(node.entries + i * E, node.entries + (i + 1) * E, (n - i) * E);
        storeNode(g, pg, node.entries, n, node.last);
    } else {
        // The last child went: entry n becomes the last pointer, and its key
        // the highest key of this page's subtree.
        const unsigned char* e = node.entries + n * E;
        storeNode(g, pg, node.entries, n, coding::load32(e));
        if (lvl > 0) propagateMax(pos, lvl - 1, e + 8, coding::load32(e + 4));
    }
    if (lvl == 0 && n == 0) {
        uint32_t only = child(g, pg, 0);
        page(only); // a damaged pointer fails the change before anything is written
        setRoot(only);
    }
}

// The highest entry below path level lvl+1 is now (k, r): update the one key
// above that names it (the levels reached through a last pointer have none).
void NdxFile::Impl::propagateMax(Path& pos, int lvl, const unsigned char* k, uint32_t r)
{
    for (; lvl >= 0; --lvl) {
        unsigned char* pg = wpage(pos.page[lvl]);
        uint32_t i = pos.idx[lvl];
        if (i < count(pg)) {
            Node node;
            loadNode(g, pg, node);
            unsigned char* e = node.entries + i * g.entrySize;
            fillEntry(g, e, coding::load32(e), r, k);
            storeNode(g, pg, node.entries, node.n, node.last);
            return;
        }
    }
}

void NdxFile::Impl::requireWritable(std::string_view key)
{
    refresh();
    kept.trim();
    if (!writable)
        throw TableError(TableError::Kind::Invalid,
                         "Die Indexdatei " + quotedPath(path) + " ist nur zum Lesen geöffnet.", path);
    if (key.size() != h.keyLength)
        throw TableError(TableError::Kind::Invalid,
                         "Der Schlüssel passt nicht zur Indexdatei " + quotedPath(path) + ".", path);
}

// ---- NdxFile ------------------------------------------------------------------

NdxFile::NdxFile() : d(std::make_unique<Impl>()) {}
NdxFile::~NdxFile() = default;

std::unique_ptr<NdxFile> NdxFile::open(const std::string& path, bool writable)
{
    std::unique_ptr<NdxFile> f(new NdxFile());
    f->d->path = path;
    f->d->writable = writable;
    f->d->openFile();
    return f;
}

void NdxFile::keepPages()
{
    d->keepAsked = true;
    d->chooseKeep();
}

const std::string& NdxFile::path() const { return d->path; }

std::string NdxFile::fieldNameIn(const std::string& path)
{
    int fd = fileio::openRegular(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    unsigned char page[kPage];
    const bool read = fileio::pread(fd, page, kPage, 0) == kPage;
    fileio::close(fd);
    if (!read) return {};
    const char* expr = reinterpret_cast<const char*>(page + kExpressionOffset);
    return parseExpression(std::string(expr, strnlen(expr, kRuleMarkOffset - kExpressionOffset))).field;
}

void NdxFile::sync()
{
    if (fileio::fsync(d->fd) != 0) d->ioError("kann nicht auf den Datenträger geschrieben werden");
}
const NdxFile::Header& NdxFile::header() const { return d->h; }
std::string NdxFile::fieldName() const { return d->expr.field; }
bool NdxFile::upperKeys() const { return d->expr.upper; }

NdxFile::KeyRule NdxFile::keyRule() const
{
    if (!d->ruleKnown) d->findRule();
    return d->rule;
}

const unsigned char* NdxFile::keyFold() const { return foldTable(keyRule()); }

// Where the two UPPER() rules make the same key of a text, the rule need not
// be known yet.
const unsigned char* NdxFile::Impl::foldFor(std::string_view text) const
{
    if (!ruleKnown && holdsLowerBeyondAscii(reinterpret_cast<const unsigned char*>(text.data()), text.size()))
        findRule();
    return foldTable(rule);
}

std::string NdxFile::makeKey(std::string_view fieldText) const
{
    if (d->g.numeric) {
        // Numbers are written with a point whatever the locale.
        size_t b = fieldText.find_first_not_of(' ');
        double v = 0;
        if (b != std::string_view::npos) {
            std::string_view t = fieldText.substr(b);
            if (!t.empty() && t.front() == '+') t.remove_prefix(1);
            std::from_chars(t.data(), t.data() + t.size(), v);
        }
        std::string k(8, '\0');
        coding::storeDouble(reinterpret_cast<unsigned char*>(k.data()), v);
        return k;
    }
    std::string k(fieldText.substr(0, d->h.keyLength));
    k.resize(d->h.keyLength, ' ');
    const unsigned char* fold = d->foldFor(k);
    for (char& c : k) c = static_cast<char>(fold[static_cast<unsigned char>(c)]);
    return k;
}

int NdxFile::compareText(std::string_view fieldText, std::string_view key) const
{
    const unsigned char* fold = d->foldFor(fieldText);
    const size_t len = std::min<size_t>(key.size(), d->h.keyLength);
    const size_t text = std::min(len, fieldText.size());
    for (size_t i = 0; i < len; ++i) {
        unsigned char a = i < text ? fold[static_cast<unsigned char>(fieldText[i])] : ' ';
        auto b = static_cast<unsigned char>(key[i]);
        if (a != b) return a < b ? -1 : 1;
    }
    return 0;
}

// One change of the file: what `f` does in the overlay, written at its end,
// or nothing when it throws.
template <typename F> auto NdxFile::Impl::change(F f)
{
    begin();
    try {
        if constexpr (std::is_void_v<decltype(f())>) {
            f();
            commit();
        } else {
            auto result = f();
            commit();
            return result;
        }
    } catch (...) {
        rollback();
        throw;
    }
}

void NdxFile::Impl::requireRecno(uint32_t recno) const
{
    if (recno == 0)
        throw TableError(TableError::Kind::Invalid, "Satznummer 0 in der Indexdatei " + quotedPath(path) + ".", path);
}

NdxFile::Placed NdxFile::insert(std::string_view key, uint32_t recno)
{
    d->requireWritable(key);
    d->requireRecno(recno);
    auto k = reinterpret_cast<const unsigned char*>(key.data());
    Path path;
    d->seek(k, recno, path);
    return d->change([&] { return d->insertAt(path, k, recno); });
}

// Files other engines changed need not keep equal keys in record order (Free
// Pascal's TDbf puts a changed key behind the others of its value): walk that
// key's entries from the first, for as many leaves as a store may take. A run
// longer than that is left to the caller, who rebuilds the file in record
// order.
bool NdxFile::Impl::findAmongEqual(const unsigned char* k, uint32_t r, Path& pos) const
{
    constexpr uint32_t kLeaves = 512;
    seek(k, 0, pos);
    uint32_t budget = std::min(h.pages, kLeaves);
    for (;;) {
        const unsigned char* pg = walkPage(pos.page[pos.depth - 1]);
        const uint32_t n = keys(pg);
        for (uint32_t& j = pos.idx[pos.depth - 1]; j < n; ++j) {
            if (compareKeys(g, key(g, pg, j), k) != 0) return false;
            if (recno(g, pg, j) == r) return true;
        }
        if (budget == 0 || !nextLeaf(pos, budget)) return false;
    }
}

bool NdxFile::Impl::find(const unsigned char* k, uint32_t r, Path& pos) const
{
    seek(k, r, pos);
    const unsigned char* pg = page(pos.page[pos.depth - 1]);
    const uint32_t j = pos.idx[pos.depth - 1];
    return (j < keys(pg) && ndxpage::recno(g, pg, j) == r && compareKeys(g, ndxpage::key(g, pg, j), k) == 0) ||
           findAmongEqual(k, r, pos);
}

bool NdxFile::remove(std::string_view key, uint32_t recno)
{
    d->requireWritable(key);
    auto k = reinterpret_cast<const unsigned char*>(key.data());
    Path path;
    if (!d->find(k, recno, path)) return false;
    d->change([&] { d->removeAt(path); });
    return true;
}

bool NdxFile::move(std::string_view oldKey, std::string_view newKey, uint32_t recno, Placed& placed)
{
    d->requireWritable(oldKey);
    d->requireWritable(newKey);
    d->requireRecno(recno);
    auto from = reinterpret_cast<const unsigned char*>(oldKey.data());
    auto to = reinterpret_cast<const unsigned char*>(newKey.data());
    Path path;
    if (!d->find(from, recno, path)) return false;
    placed = d->change([&] {
        d->removeAt(path);
        d->seek(to, recno, path);
        return d->insertAt(path, to, recno);
    });
    return true;
}

void NdxFile::forEach(const std::function<bool(std::string_view, uint32_t)>& fn) const
{
    d->refresh();
    const Impl& m = *d;
    const Geometry& g = m.g;
    std::vector<uint8_t> visited(m.h.pages, 0);
    // Map the whole file in one go: far cheaper than a fault per page.
    ::madvise(m.map, static_cast<size_t>(m.h.pages) * kPage, MADV_POPULATE_READ);
    uint32_t stackPage[kMaxDepth], stackIdx[kMaxDepth];
    int depth = 0;
    auto push = [&](uint32_t p) {
        if (depth >= kMaxDepth) corrupt(m.path, "zu viele Ebenen");
        m.page(p); // range check
        if (visited[p]) corrupt(m.path, "Seite " + std::to_string(p) + " wird mehrfach verwendet");
        visited[p] = 1;
        stackPage[depth] = p;
        stackIdx[depth++] = 0;
    };
    push(m.h.root);
    while (depth > 0) {
        const unsigned char* pg = m.page(stackPage[depth - 1]);
        uint32_t n = m.keys(pg);
        if (!interior(pg)) {
            for (uint32_t i = 0; i < n; ++i) {
                std::string_view k(reinterpret_cast<const char*>(key(g, pg, i)), g.keyLength);
                uint32_t r = recno(g, pg, i);
                if (r == 0 || child(g, pg, i) != 0)
                    corrupt(m.path,
                            "Seite " + std::to_string(stackPage[depth - 1]) + " ist weder Blatt noch innere Seite");
                if (!fn(k, r)) return;
            }
            --depth;
            continue;
        }
        uint32_t& i = stackIdx[depth - 1];
        if (i > n) {
            --depth;
            continue;
        }
        push(child(g, pg, i++));
    }
}

void NdxFile::reload()
{
    Impl& m = *d;
    struct stat now, open;
    bool replaced = ::stat(m.path.c_str(), &now) == 0 && ::fstat(m.fd, &open) == 0 &&
                    (now.st_ino != open.st_ino || now.st_dev != open.st_dev);
    if (replaced || m.fd < 0) {
        // The file was replaced (a pack elsewhere): open the new one, whose
        // rule is found again.
        m.closeFile();
        m.openFile();
        return;
    }
    m.mapFile();
}

} // namespace table
