#include "install.h"

#include "error.h"
#include "files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace table {

using Kind = TableError::Kind;

namespace {

std::string reason(int e) { return std::strerror(e); }

// The temporary names the table removes as leftovers on its next open.
std::string tempName(const std::string& target, bool tableFile) {
    return target + (tableFile ? ".kt-neu" : ".tmp");
}

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

// Copies `from` to a new file `to`, synced. In the kernel where it can.
void copyFile(const std::string& from, const std::string& to) {
    Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) {
        const int e = errno;
        throw TableError(e == ENOENT ? Kind::Missing : Kind::Io,
                         "Die Datei " + from + " kann nicht gelesen werden: " + reason(e) + ".", from);
    }
    struct stat st;
    if (::fstat(in.get(), &st) != 0)
        throw TableError(Kind::Io, "Die Datei " + from + " kann nicht gelesen werden: " + reason(errno) + ".", from);
    Fd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    auto writeError = [&](int e) {
        return TableError(Kind::Io, "Die Datei " + from + " kann nicht nach " + to + " kopiert werden: " + reason(e) + ".",
                          to);
    };
    if (out.get() < 0) throw writeError(errno);
    off_t left = st.st_size;
    bool kernel = true;
    std::vector<char> buffer;
    while (left > 0) {
        ssize_t n = -1;
        if (kernel) {
            n = ::copy_file_range(in.get(), nullptr, out.get(), nullptr, static_cast<size_t>(left), 0);
            if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
                kernel = false;
                continue;
            }
        } else {
            if (buffer.empty()) buffer.resize(1 << 20);
            n = ::read(in.get(), buffer.data(), std::min<size_t>(buffer.size(), static_cast<size_t>(left)));
            if (n > 0) {
                for (ssize_t done = 0; done < n;) {
                    ssize_t w = ::write(out.get(), buffer.data() + done, static_cast<size_t>(n - done));
                    if (w < 0 && errno == EINTR) continue;
                    if (w <= 0) throw writeError(w < 0 ? errno : ENOSPC);
                    done += w;
                }
            }
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw writeError(errno);
        if (n == 0) throw writeError(EIO); // the source became shorter
        left -= n;
    }
    if (::fsync(out.get()) != 0) throw writeError(errno);
    if (::close(out.release()) != 0) throw writeError(errno);
}

// Gives `from`'s synced data the new name `to`: a second name for the same
// file where the file system has them (nothing is copied; a later change
// through either name shows under both until one of them is replaced), a
// synced copy elsewhere.
void placeFile(const std::string& from, const std::string& to) {
    ::unlink(to.c_str()); // a leftover of an interrupted run
    {
        // What was written through the source reaches the disk first.
        Fd fd(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
        if (fd.get() >= 0) ::fsync(fd.get());
    }
    if (::link(from.c_str(), to.c_str()) == 0) return;
    const int e = errno;
    if (e == EEXIST || e == ENOENT || e == EACCES || e == EROFS || e == ENOSPC)
        throw TableError(e == ENOENT ? Kind::Missing : Kind::Io,
                         "Die Datei " + from + " kann nicht nach " + to + " kopiert werden: " + reason(e) + ".", to);
    copyFile(from, to);
}

} // namespace

void markIncomplete(const std::string& path) {
    Fd fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
    const unsigned char on = 1;
    if (fd.get() < 0 || ::pwrite(fd.get(), &on, 1, 14) != 1 || ::fsync(fd.get()) != 0)
        throw TableError(Kind::Io, "Die Tabellendatei " + path + " kann nicht geschrieben werden: " + reason(errno) + ".",
                         path);
}

void syncDirectory(const std::string& path) {
    const std::string dir = files::directoryOf(path);
    Fd fd(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0) ::fsync(fd.get());
}

namespace {

bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

} // namespace

void installTableFiles(const std::vector<FileCopy>& copies) {
    if (copies.empty()) return;
    std::vector<std::string> targets, temps;
    for (const FileCopy& c : copies) targets.push_back(files::resolve(c.target));
    const bool tableThere = exists(targets[0]);

    try {
        for (size_t i = 0; i < copies.size(); ++i) {
            temps.push_back(tempName(targets[i], i == 0));
            placeFile(files::resolve(copies[i].source), temps.back());
        }
        if (tableThere) markIncomplete(targets[0]);
    } catch (...) {
        for (const auto& t : temps) ::unlink(t.c_str());
        throw;
    }

    // From here on the old table is flagged: whatever happens, its next open
    // rebuilds the indexes from its records until the table copy replaces it.
    for (size_t k = 1; k <= copies.size(); ++k) {
        const size_t i = k % copies.size(); // the index files first, the table file last
        if (std::rename(temps[i].c_str(), targets[i].c_str()) != 0) {
            const int e = errno;
            for (size_t j = k; j <= copies.size(); ++j) ::unlink(temps[j % copies.size()].c_str());
            syncDirectory(targets[0]);
            throw TableError(Kind::Io, "Die Datei " + targets[i] + " kann nicht ersetzt werden: " + reason(e) + ".",
                             targets[i]);
        }
    }
    syncDirectory(targets[0]);
}

} // namespace table
