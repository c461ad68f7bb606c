/*
 * Reads and writes the side file of deletion flags and checks it against a stamp of the table
 * file. stampOf gathers inode, size, nanosecond modification time and header bytes; settled tells
 * whether the coarse clock has passed that time; pathFor names the side file. save packs the flags
 * into bits after an 80-byte header that holds the stamp and an FNV-1a check value, then renames a
 * locked temporary file into place. load rejects the file unless its length, magic, stamp, count,
 * check value, deleted count and padding bits all agree.
 */
#include "flag_file.h"

#include "coding.h"
#include "fileio.h"
#include "files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

namespace table::flagfile {

namespace {

constexpr unsigned char kMagic[8] = {'K', 'T', 'D', 'E', 'L', 1, 0, 0};
constexpr size_t kHead = 80;

void store64(unsigned char* p, uint64_t v)
{
    coding::store32(p, static_cast<uint32_t>(v));
    coding::store32(p + 4, static_cast<uint32_t>(v >> 32));
}

// The low 32 bits come first, matching store64.
uint64_t load64(const unsigned char* p) { return uint64_t(coding::load32(p)) | uint64_t(coding::load32(p + 4)) << 32; }

uint64_t fnv(const unsigned char* p, size_t n, uint64_t h = 0xcbf29ce484222325ull)
{
    // FNV-1a: each byte is XORed in and then multiplied by the 64-bit prime; the default h is the
    // offset basis.
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
    return h;
}

uint64_t checkValue(const unsigned char* head, const unsigned char* bits, size_t nbits)
{
    // The header part covers bytes 0-71 only, leaving out the check value at 72, and the hash then
    // continues over the bits.
    return fnv(bits, nbits, fnv(head, 72));
}

uint64_t nanos(const timespec& t) { return uint64_t(t.tv_sec) * 1000000000ull + uint64_t(t.tv_nsec); }

void storeStamp(unsigned char* p, const Stamp& s)
{
    store64(p + 8, s.inode);
    store64(p + 16, s.size);
    store64(p + 24, s.mtime);
    // Magic and stamp fill bytes 0-63, which load compares in one memcmp.
    std::memcpy(p + 32, s.head, 32);
}

} // namespace

bool Stamp::operator==(const Stamp& o) const
{
    return inode == o.inode && size == o.size && mtime == o.mtime && std::memcmp(head, o.head, 32) == 0;
}

bool stampOf(int fd, const unsigned char head[32], Stamp& out)
{
    struct stat st;
    return ::fstat(fd, &st) == 0 && stampOf(st, head, out);
}

bool stampOf(const struct stat& st, const unsigned char head[32], Stamp& out)
{
    out.inode = static_cast<uint64_t>(st.st_ino);
    out.size = static_cast<uint64_t>(st.st_size);
    out.mtime = nanos(st.st_mtim);
    std::memcpy(out.head, head, 32);
    return true;
}

bool settled(const Stamp& s, bool wait)
{
    for (int i = 0; i < 100; ++i) {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
        // Strictly later: at an equal time, a write in the same clock tick could still carry the
        // same modification time.
        if (nanos(now) > s.mtime) return true;
        if (!wait) return false;
        // A 1 ms pause with 100 tries allows roughly 100 ms before giving up.
        timespec pause{0, 1000000};
        ::nanosleep(&pause, nullptr);
    }
    return false;
}

std::string pathFor(const std::string& dbfPath)
{
    const std::string dir = files::directoryOf(dbfPath);
    const size_t dot = dbfPath.find_last_of('.');
    // The dot must lie after the directory part: "a.b/Kontaktei.dbf" gives "a.b/Kontaktei.del",
    // "a.b/Name" gives "a.b/Name.del", and ".dbf" keeps its name and gives ".dbf.del".
    const std::string stem = dot != std::string::npos && dot > dir.size() ? dbfPath.substr(0, dot) : dbfPath;
    return stem + ".del";
}

bool load(const std::string& path, const Stamp& stamp, uint32_t count, std::vector<unsigned char>& live,
          uint32_t& deleted)
{
    const int fd = fileio::openRegular(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // Example: 10 records need 2 bytes of bits.
    const size_t nbits = (static_cast<size_t>(count) + 7) / 8;
    std::vector<unsigned char> buf(kHead + nbits + 1);
    size_t got = 0;
    while (got < buf.size()) {
        const ssize_t n = fileio::pread(fd, buf.data() + got, buf.size() - got, static_cast<off_t>(got));
        // End of file or a read error stops the loop; the length check below then rejects a short
        // read.
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    fileio::close(fd);
    // One byte more than the file should hold was asked for: a longer file
    // is not this table's.
    if (got != kHead + nbits) return false;
    const unsigned char* p = buf.data();
    unsigned char want[kHead] = {};
    std::memcpy(want, kMagic, 8);
    storeStamp(want, stamp);
    // The first 64 bytes hold magic and stamp, so a single memcmp checks both against the expected
    // stamp.
    if (std::memcmp(p, want, 64) != 0 || coding::load32(p + 64) != count) return false;
    if (load64(p + 72) != checkValue(p, p + kHead, nbits)) return false;
    const unsigned char* bits = p + kHead;
    std::vector<unsigned char> flags(static_cast<size_t>(count) + 1, 1);
    flags[0] = 0;
    uint32_t marked = 0;
    for (uint32_t r = 1; r <= count; ++r) {
        // Example: record 10 is bit 1 of byte 1.
        const unsigned char bit = (bits[(r - 1) / 8] >> ((r - 1) % 8)) & 1;
        // A set bit means deleted, so live is its inverse.
        flags[r] = bit ^ 1;
        marked += bit;
    }
    if (marked != coding::load32(p + 68)) return false;
    // Bits beyond the last record are zero in a file written here.
    if (count % 8 && bits[nbits - 1] >> (count % 8)) return false;
    live = std::move(flags);
    deleted = marked;
    return true;
}

bool save(const std::string& path, const Stamp& stamp, const std::vector<unsigned char>& live, uint32_t deleted)
{
    // live[0] is a placeholder, so the record count is size - 1; an empty vector means no records.
    const uint32_t count = live.empty() ? 0 : static_cast<uint32_t>(live.size() - 1);
    const size_t nbits = (static_cast<size_t>(count) + 7) / 8;
    // Zero-filled, so the padding bits after the last record stay zero as load requires.
    std::vector<unsigned char> out(kHead + nbits, 0);
    unsigned char* p = out.data();
    std::memcpy(p, kMagic, 8);
    storeStamp(p, stamp);
    coding::store32(p + 64, count);
    coding::store32(p + 68, deleted);
    unsigned char* bits = p + kHead;
    for (uint32_t r = 1; r <= count; ++r)
        if (!live[r]) bits[(r - 1) / 8] |= static_cast<unsigned char>(1u << ((r - 1) % 8));
    store64(p + 72, checkValue(p, bits, nbits));

    std::string temp;
    const int fd = files::createTemp(files::copyTempPattern(path), 0644, temp);
    if (fd < 0) return false;
    // The lock, held while the file is written, keeps removeLeftover in another open from deleting
    // it.
    files::lockTemp(fd);
    bool ok = fileio::writeAll(fd, out.data(), out.size());
    fileio::close(fd);
    // The rename comes only after a full write and close, so readers see either the old file or
    // the whole new one.
    ok = ok && fileio::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) fileio::unlink(temp.c_str());
    return ok;
}

} // namespace table::flagfile
