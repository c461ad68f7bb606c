// Writing a new .ndx file bottom-up in one sequential pass: leaves are filled
// completely as the entries come, and each finished page hands its highest
// entry to the level above. Interior pages keep room for one more key, so
// that the first insert after a rebuild splits its leaf only and not every
// page up to the root. Each level holds back its last full page, so that at
// the end the last page of a level can borrow a child from it instead of
// being left with a single one.
#include "fileio.h"
#include "ndx.h"

#include "files.h"
#include "message.h"
#include "ndx_impl.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace table {

using namespace ndxpage;

struct NdxBuilder::Impl {
    std::string path;
    std::string temp;
    NdxFile::Header h;
    Geometry g;
    int fd = -1;
    bool completed = false; // every page written, not yet synced
    bool finished = false;

    std::vector<unsigned char> out; // pages not yet written, page 0 first
    uint64_t written = 0;           // bytes of the file written so far
    uint32_t next = 1;              // number of the next page

    unsigned char leaf[kPage] = {};
    uint32_t leafCount = 0;
    bool anyLeaf = false;
    std::string lastKey;
    uint32_t lastRec = 0;

    // Children waiting for their interior page, E bytes each (page, record
    // number and key of the child's highest entry).
    struct Level {
        std::vector<unsigned char> buf, held;
        uint32_t count = 0, heldCount = 0, pages = 0;
    };
    std::vector<Level> levels = std::vector<Level>(kMaxDepth + 1);

    [[noreturn]] void ioError(const std::string& what, const std::string& name) const
    {
        throw TableError(TableError::Kind::Io,
                         "Die Indexdatei " + quotedPath(name) + " " + what + ": " + osErrorText(errno) + ".", path);
    }

    void flushOut()
    {
        if (!fileio::writeAll(fd, out.data(), out.size())) ioError("kann nicht geschrieben werden", temp);
        fileio::startWriteback(fd, static_cast<off_t>(written), static_cast<off_t>(out.size()));
        written += out.size();
        out.clear();
    }

    uint32_t emit(const unsigned char* pg)
    {
        if (next == 0xFFFFFFFFu)
            throw TableError(TableError::Kind::Invalid, "Die Indexdatei " + quotedPath(path) + " wird zu groß.", path);
        out.insert(out.end(), pg, pg + kPage);
        if (out.size() >= (1u << 20)) flushOut();
        return next++;
    }

    void flushLeaf()
    {
        setCount(leaf, leafCount);
        uint32_t p = emit(leaf);
        anyLeaf = true;
        if (leafCount > 0)
            addChild(1, p, recno(g, leaf, leafCount - 1), key(g, leaf, leafCount - 1));
        else
            addChild(1, p, 0, leaf + 4 + 8); // the empty root of an empty index
        std::memset(leaf, 0, kPage);
        leafCount = 0;
    }

    void addChild(int l, uint32_t page, uint32_t rec, const unsigned char* k)
    {
        Level& L = levels[l];
        const uint32_t cap = g.interiorMax >= 3 ? g.interiorMax : g.interiorMax + 1u;
        if (L.buf.empty()) {
            L.buf.resize(cap * g.entrySize);
            L.held.resize(cap * g.entrySize);
        }
        if (L.count == cap) {
            if (L.heldCount) writeInterior(l, L.held.data(), L.heldCount);
            std::swap(L.buf, L.held);
            L.heldCount = L.count;
            L.count = 0;
        }
        fillEntry(g, L.buf.data() + L.count * g.entrySize, page, rec, k);
        ++L.count;
    }

    // Writes an interior page over c children; the last becomes the last pointer.
    void writeInterior(int l, const unsigned char* children, uint32_t c)
    {
        unsigned char pg[kPage];
        const unsigned char* last = children + (c - 1) * g.entrySize;
        storeNode(g, pg, children, c - 1, coding::load32(last));
        ++levels[l].pages;
        uint32_t p = emit(pg);
        addChild(l + 1, p, coding::load32(last + 4), last + 8);
    }
};

NdxBuilder::NdxBuilder(std::string path, std::string expression, uint16_t keyLength, NdxFile::KeyType type,
                       NdxFile::KeyRule rule)
    : d(std::make_unique<Impl>())
{
    Impl& m = *d;
    m.path = std::move(path);
    m.temp = files::indexTempPath(m.path);
    if (keyLength == 0 || keyLength > kMaxKeyLength || (type == NdxFile::KeyType::Numeric && keyLength != 8))
        throw TableError(TableError::Kind::Invalid,
                         "Ungültige Schlüssellänge für die Indexdatei " + quotedPath(m.path) + ".", m.path);
    m.h.keyLength = keyLength;
    m.h.entrySize = entrySizeFor(keyLength);
    m.h.keysPerPage = static_cast<uint16_t>((kPage - 4) / m.h.entrySize);
    m.h.keyType = type;
    m.h.expression = std::move(expression);
    if (type == NdxFile::KeyType::Character && parseExpression(m.h.expression).upper) m.h.ruleMark = ruleLetter(rule);
    m.g = Geometry::of(m.h);
    m.fd = fileio::open(m.temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (m.fd < 0) m.ioError("kann nicht angelegt werden", m.temp);
    files::lockTemp(m.fd);
    m.out.assign(kPage, 0); // the header, written last
}

NdxBuilder::~NdxBuilder()
{
    if (d->fd >= 0) {
        fileio::forgetWriteback(d->fd);
        fileio::close(d->fd);
    }
    if (!d->finished) fileio::unlink(d->temp.c_str());
}

std::string NdxBuilder::tempPath() const { return d->temp; }

void NdxBuilder::add(std::string_view key, uint32_t recno)
{
    Impl& m = *d;
    auto k = reinterpret_cast<const unsigned char*>(key.data());
    if (key.size() != m.h.keyLength || recno == 0)
        throw TableError(TableError::Kind::Invalid,
                         "Der Schlüssel passt nicht zur Indexdatei " + quotedPath(m.path) + ".", m.path);
    if (!m.lastKey.empty()) {
        int c = compareKeys(m.g, reinterpret_cast<const unsigned char*>(m.lastKey.data()), k);
        if (c > 0 || (c == 0 && m.lastRec > recno))
            throw TableError(TableError::Kind::Invalid,
                             "Die Schlüssel für " + quotedPath(m.path) + " kommen nicht in Reihenfolge.", m.path);
    }
    m.lastKey.assign(key);
    m.lastRec = recno;
    if (m.leafCount == m.g.leafMax) m.flushLeaf();
    writeEntry(m.g, m.leaf, m.leafCount++, 0, recno, k);
}

void NdxBuilder::complete()
{
    Impl& m = *d;
    if (m.completed || m.finished || m.fd < 0) return;
    if (m.leafCount > 0 || !m.anyLeaf) m.flushLeaf();
    uint32_t root = 0;
    for (int l = 1; l < kMaxDepth; ++l) {
        Impl::Level& L = m.levels[l];
        if (L.pages == 0 && L.heldCount == 0 && L.count == 1) {
            root = coding::load32(L.buf.data());
            break;
        }
        if (L.heldCount) {
            if (L.count < 2) {
                // Borrow the held page's last child so no page is left with one.
                const uint32_t E = m.g.entrySize;
                std::memmove(L.buf.data() + E, L.buf.data(), L.count * E);
                std::memcpy(L.buf.data(), L.held.data() + (L.heldCount - 1) * E, E);
                --L.heldCount;
                ++L.count;
            }
            m.writeInterior(l, L.held.data(), L.heldCount);
            L.heldCount = 0;
        }
        m.writeInterior(l, L.buf.data(), L.count);
        L.count = 0;
    }
    m.h.root = root;
    m.h.pages = m.next;
    m.flushOut();
    unsigned char hdr[kPage];
    writeHeader(hdr, m.h);
    if (fileio::fs().pwrite(m.fd, hdr, kPage, 0) != static_cast<ssize_t>(kPage))
        m.ioError("kann nicht geschrieben werden", m.temp);
    m.completed = true;
}

void NdxBuilder::finish(bool replace)
{
    Impl& m = *d;
    if (m.finished || m.fd < 0) return;
    complete();
    fileio::forgetWriteback(m.fd);
    if (fileio::fsync(m.fd) != 0) m.ioError("kann nicht geschrieben werden", m.temp);
    // Renamed while still open and locked, so that no clean-up of leftovers
    // takes it for one; after the fsync nothing is left for close to report.
    if (replace && fileio::rename(m.temp.c_str(), m.path.c_str()) != 0) m.ioError("kann nicht ersetzt werden", m.path);
    fileio::close(m.fd);
    m.fd = -1;
    m.finished = true;
}

} // namespace table
