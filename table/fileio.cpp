#include "fileio.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>

namespace table::fileio {

int FileSystem::open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
int FileSystem::close(int fd) { return ::close(fd); }
ssize_t FileSystem::pread(int fd, void* buf, size_t n, off_t at) { return ::pread(fd, buf, n, at); }
ssize_t FileSystem::pwrite(int fd, const void* buf, size_t n, off_t at) { return ::pwrite(fd, buf, n, at); }
ssize_t FileSystem::pwritev(int fd, const struct iovec* iov, int n, off_t at) { return ::pwritev(fd, iov, n, at); }
ssize_t FileSystem::write(int fd, const void* buf, size_t n) { return ::write(fd, buf, n); }
int FileSystem::ftruncate(int fd, off_t size) { return ::ftruncate(fd, size); }
int FileSystem::fallocate(int fd, off_t at, off_t n) { return ::posix_fallocate(fd, at, n); }
int FileSystem::fsync(int fd) { return ::fsync(fd); }
int FileSystem::rename(const char* from, const char* to) { return std::rename(from, to); }
int FileSystem::unlink(const char* path) { return ::unlink(path); }
int FileSystem::access(const char* path, int mode) { return ::access(path, mode); }
int FileSystem::clone(int from, int to) { return ::ioctl(to, FICLONE, from); }
ssize_t FileSystem::copyRange(int from, int to, size_t n)
{
    return ::copy_file_range(from, nullptr, to, nullptr, n, 0);
}

namespace {
FileSystem systemLayer;
FileSystem* current = &systemLayer;
} // namespace

FileSystem& fs() { return *current; }
void install(FileSystem* layer) { current = layer ? layer : &systemLayer; }

namespace {

// Repeats a write call over short writes and EINTR until all n bytes are
// out; call(done) writes from byte `done` on.
template <typename Call> bool allOf(size_t n, Call call)
{
    size_t done = 0;
    while (done < n) {
        ssize_t w = call(done);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (w == 0) {
            errno = EIO;
            return false;
        }
        done += static_cast<size_t>(w);
    }
    return true;
}

} // namespace

bool pwriteAll(int fd, const void* buf, size_t n, off_t at)
{
    const char* p = static_cast<const char*>(buf);
    return allOf(n, [&](size_t done) { return fs().pwrite(fd, p + done, n - done, at + static_cast<off_t>(done)); });
}

bool pwritevAll(int fd, struct iovec* iov, int n, off_t at)
{
    size_t total = 0;
    for (int i = 0; i < n; ++i) total += iov[i].iov_len;
    size_t passed = 0; // bytes in front of iov[0]
    return allOf(total, [&](size_t done) {
        while (passed + iov->iov_len <= done) {
            passed += iov->iov_len;
            ++iov;
            --n;
        }
        const size_t into = done - passed;
        iov->iov_base = static_cast<char*>(iov->iov_base) + into;
        iov->iov_len -= into;
        passed = done;
        return fs().pwritev(fd, iov, n, at + static_cast<off_t>(done));
    });
}

bool writeAll(int fd, const void* buf, size_t n)
{
    const char* p = static_cast<const char*>(buf);
    return allOf(n, [&](size_t done) { return fs().write(fd, p + done, n - done); });
}

int openRegular(const char* path, int flags)
{
    const int fd = fs().open(path, flags | O_NONBLOCK, 0);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        fs().close(fd);
        errno = ENODEV;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool syncFolder(const std::string& folder)
{
    const int fd = fs().open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool ok = fs().fsync(fd) == 0;
    const int e = errno;
    fs().close(fd);
    errno = e;
    return ok;
}

namespace {

// Hands the write-back requests to a thread of their own: starting the
// write-back of a range waits whenever the disk's queue is full, and the
// writer is not to wait for the disk before its final fsync. The thread only
// passes the hints on; it never touches a file's contents.
class Writeback {
public:
    void start(int fd, off_t at, off_t n)
    {
        std::lock_guard<std::mutex> lock(m_);
        if (!running_) {
            std::thread([this] { run(); }).detach();
            running_ = true;
        }
        queue_.push_back({fd, at, n});
        wake_.notify_one();
    }

    // Drops what is queued for fd and waits while a hint for it is being
    // passed on, so that fd can be closed (and its number used again).
    void forget(int fd)
    {
        std::unique_lock<std::mutex> lock(m_);
        std::erase_if(queue_, [fd](const Range& r) { return r.fd == fd; });
        idle_.wait(lock, [&] { return busy_ != fd; });
    }

private:
    struct Range {
        int fd;
        off_t at, n;
    };

    void run()
    {
        std::unique_lock<std::mutex> lock(m_);
        for (;;) {
            wake_.wait(lock, [&] { return !queue_.empty(); });
            Range r = queue_.front();
            queue_.pop_front();
            busy_ = r.fd;
            lock.unlock();
            ::sync_file_range(r.fd, r.at, r.n, SYNC_FILE_RANGE_WRITE);
            lock.lock();
            busy_ = -1;
            idle_.notify_all();
        }
    }

    std::mutex m_;
    std::condition_variable wake_, idle_;
    std::deque<Range> queue_;
    int busy_ = -1;
    bool running_ = false;
};

// Never destroyed: the thread may still wait on it while the program ends.
// A child process made by fork has no such thread (and perhaps a copy of
// a locked mutex): it makes its own.
Writeback& writeback()
{
    static Writeback* w = nullptr;
    static pid_t owner = 0;
    if (!w || owner != ::getpid()) {
        w = new Writeback;
        owner = ::getpid();
    }
    return *w;
}

} // namespace

void startWriteback(int fd, off_t at, off_t n) { writeback().start(fd, at, n); }

void forgetWriteback(int fd) { writeback().forget(fd); }

} // namespace table::fileio
