// installTableFiles(): real copies of the new table's files under temporary
// names beside the targets, synced, then renamed over the targets. Every
// file call goes through the file layer (fileio.h), so that a failure of
// any one of them can be tested and none is overlooked.
#include "install.h"

#include "error.h"
#include "fileio.h"
#include "files.h"
#include "message.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace table {

using Kind = TableError::Kind;

namespace {

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0) fileio::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Closes now; false with errno set when the close reports an error.
    bool close()
    {
        const int fd = fd_;
        fd_ = -1;
        return fileio::close(fd) == 0;
    }

private:
    int fd_;
};

[[noreturn]] void cannotRead(const std::string& path, int e)
{
    throw TableError(e == ENOENT ? Kind::Missing : Kind::Io,
                     "Die Datei " + quotedPath(path) + " kann nicht gelesen werden: " + osErrorText(e) + ".", path);
}

[[noreturn]] void cannotCopy(const std::string& from, const std::string& to, int e)
{
    throw TableError(Kind::Io,
                     "Die Datei " + quotedPath(from) + " kann nicht nach " + quotedPath(to) +
                         " kopiert werden: " + osErrorText(e) + ".",
                     to);
}

// Whether a clone or a kernel copy failed only because this file system
// (or kernel) does not copy that way: the next way is tried then.
bool notThisWay(int e)
{
    return e == EOPNOTSUPP || e == EXDEV || e == EINVAL || e == ENOSYS || e == ENOTTY || e == EBADF;
}

// Copies the rest of `in` from byte `done` on by reading and writing.
void copyByHand(int in, int out, off_t done, off_t size, const std::string& from, const std::string& to)
{
    std::vector<char> buffer(static_cast<size_t>(std::min<off_t>(size - done, off_t(1) << 20)));
    while (done < size) {
        const ssize_t n =
            fileio::pread(in, buffer.data(), std::min(buffer.size(), static_cast<size_t>(size - done)), done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) cannotRead(from, errno);
        if (n == 0) cannotCopy(from, to, EIO); // the source became shorter
        if (!fileio::pwriteAll(out, buffer.data(), static_cast<size_t>(n), done)) cannotCopy(from, to, errno);
        done += n;
    }
}

// Copies `from` to the new file `to`, synced: a clone of its blocks where
// the file system shares blocks copy-on-write, else a copy in the kernel,
// else by hand. Either way `to` is a file of its own: a later change of one
// never shows in the other.
void copyFile(const std::string& from, const std::string& to)
{
    // Not blocking: a pipe or a device under the name must not hang the copy.
    Fd in(fileio::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (in.get() < 0) cannotRead(from, errno);
    struct stat st;
    if (::fstat(in.get(), &st) != 0) cannotRead(from, errno);
    if (!S_ISREG(st.st_mode))
        throw TableError(Kind::Io, "Die Datei " + quotedPath(from) + " ist keine gewöhnliche Datei.", from);
    // A leftover of an interrupted run goes first.
    if (fileio::unlink(to.c_str()) != 0 && errno != ENOENT) cannotCopy(from, to, errno);
    Fd out(fileio::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (out.get() < 0) cannotCopy(from, to, errno);

    const off_t size = st.st_size;
    bool copied = size == 0;
    if (!copied) {
        copied = fileio::clone(in.get(), out.get()) == 0;
        if (!copied && !notThisWay(errno)) cannotCopy(from, to, errno);
    }
    off_t done = copied ? size : 0;
    while (done < size) {
        const ssize_t n = fileio::copyRange(in.get(), out.get(), static_cast<size_t>(size - done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && notThisWay(errno)) {
            copyByHand(in.get(), out.get(), done, size, from, to);
            break;
        }
        if (n < 0) cannotCopy(from, to, errno);
        if (n == 0) cannotCopy(from, to, EIO); // the source became shorter
        done += n;
    }
    if (fileio::fsync(out.get()) != 0 || !out.close()) cannotCopy(from, to, errno);
}

bool exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

} // namespace

void markIncomplete(const std::string& path)
{
    Fd fd(fileio::open(path.c_str(), O_WRONLY | O_CLOEXEC));
    const unsigned char on = 1;
    if (fd.get() < 0 || !fileio::pwriteAll(fd.get(), &on, 1, 14) || fileio::fsync(fd.get()) != 0 || !fd.close())
        throw TableError(Kind::Io,
                         "Die Tabellendatei " + quotedPath(path) +
                             " kann nicht geschrieben werden: " + osErrorText(errno) + ".",
                         path);
}

void installTableFiles(const std::vector<FileCopy>& copies)
{
    if (copies.empty()) return;
    std::vector<std::string> targets, temps;
    for (const FileCopy& c : copies) targets.push_back(files::resolve(c.target));
    const std::string folder = files::directoryOf(targets[0]);
    const bool tableThere = exists(targets[0]);

    try {
        for (size_t i = 0; i < copies.size(); ++i) {
            temps.push_back(i == 0 ? files::tableTempPath(targets[i]) : files::indexTempPath(targets[i]));
            copyFile(files::resolve(copies[i].source), temps.back());
        }
        if (tableThere) markIncomplete(targets[0]);
    } catch (...) {
        for (const auto& t : temps) fileio::unlink(t.c_str());
        throw;
    }

    // From here on the old table is flagged: whatever happens, its next open
    // rebuilds the indexes from its records until the table copy replaces it.
    for (size_t k = 1; k <= copies.size(); ++k) {
        const size_t i = k % copies.size(); // the index files first, the table file last
        if (fileio::rename(temps[i].c_str(), targets[i].c_str()) != 0) {
            const int e = errno;
            for (size_t j = k; j <= copies.size(); ++j) fileio::unlink(temps[j % copies.size()].c_str());
            fileio::syncFolder(folder);
            throw TableError(
                Kind::Io, "Die Datei " + quotedPath(targets[i]) + " kann nicht ersetzt werden: " + osErrorText(e) + ".",
                targets[i]);
        }
    }
    // The new names reach the disk: until then a power cut may bring back
    // the old table (whole, flagged, its indexes rebuilt at the next open).
    if (!fileio::syncFolder(folder))
        throw TableError(
            Kind::Io,
            "Die neuen Dateien der Tabelle " + quotedPath(targets[0]) +
                " sind an ihrem Platz, der Ordner kann aber nicht auf den Datenträger geschrieben werden: " +
                osErrorText(errno) + ".",
            targets[0]);
}

} // namespace table
