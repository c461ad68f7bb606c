#include "fileio.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace table::fileio {

int FileSystem::open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
int FileSystem::close(int fd) { return ::close(fd); }
ssize_t FileSystem::pread(int fd, void* buf, size_t n, off_t at) { return ::pread(fd, buf, n, at); }
ssize_t FileSystem::pwrite(int fd, const void* buf, size_t n, off_t at) { return ::pwrite(fd, buf, n, at); }
ssize_t FileSystem::write(int fd, const void* buf, size_t n) { return ::write(fd, buf, n); }
int FileSystem::ftruncate(int fd, off_t size) { return ::ftruncate(fd, size); }
int FileSystem::fallocate(int fd, off_t at, off_t n) { return ::posix_fallocate(fd, at, n); }
int FileSystem::fsync(int fd) { return ::fsync(fd); }
int FileSystem::rename(const char* from, const char* to) { return std::rename(from, to); }
int FileSystem::unlink(const char* path) { return ::unlink(path); }
int FileSystem::access(const char* path, int mode) { return ::access(path, mode); }

namespace {
FileSystem systemLayer;
FileSystem* current = &systemLayer;
} // namespace

FileSystem& fs() { return *current; }
void install(FileSystem* layer) { current = layer ? layer : &systemLayer; }

namespace {

// Repeats a write call over short writes and EINTR until all n bytes are out.
template <typename Call>
bool allOf(const void* buf, size_t n, Call call) {
    const char* p = static_cast<const char*>(buf);
    off_t done = 0;
    while (n > 0) {
        ssize_t w = call(p, n, done);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (w == 0) {
            errno = EIO;
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
        done += w;
    }
    return true;
}

} // namespace

bool pwriteAll(int fd, const void* buf, size_t n, off_t at) {
    return allOf(buf, n, [&](const char* p, size_t k, off_t done) { return fs().pwrite(fd, p, k, at + done); });
}

bool writeAll(int fd, const void* buf, size_t n) {
    return allOf(buf, n, [&](const char* p, size_t k, off_t) { return fs().write(fd, p, k); });
}

} // namespace table::fileio
