// The engine's calls into the file system, all in one place, so that a test
// can put a layer between the engine and the disk that fails a chosen call
// (an I/O error on the N-th call, a full disk from the N-th call on, a medium
// that cannot be written), as the fault tests of SQLite and LevelDB do.
//
// Each function behaves like the system call of the same name: -1 with errno
// set on failure (fallocate returns the error number, as posix_fallocate).
// Reads through the engine's mappings do not pass here.
#pragma once

#include <sys/types.h>
#include <sys/uio.h>

#include <cstddef>
#include <string>

namespace table::fileio {

class FileSystem {
public:
    virtual ~FileSystem() = default;
    virtual int open(const char* path, int flags, mode_t mode);
    virtual int close(int fd);
    virtual ssize_t pread(int fd, void* buf, size_t n, off_t at);
    virtual ssize_t pwrite(int fd, const void* buf, size_t n, off_t at);
    virtual ssize_t pwritev(int fd, const struct iovec* iov, int n, off_t at);
    virtual ssize_t write(int fd, const void* buf, size_t n);
    virtual int ftruncate(int fd, off_t size);
    virtual int fallocate(int fd, off_t at, off_t n);
    virtual int fsync(int fd);
    virtual int rename(const char* from, const char* to);
    virtual int unlink(const char* path);
    virtual int access(const char* path, int mode);
    // Makes `to` share `from`'s data blocks (ioctl FICLONE, copy-on-write):
    // -1 with errno (EOPNOTSUPP, EXDEV, EINVAL, ...) where the file system
    // cannot.
    virtual int clone(int from, int to);
    // copy_file_range from the file positions of both; returns the bytes
    // copied.
    virtual ssize_t copyRange(int from, int to, size_t n);
};

// The layer in use; the system's own unless a test installed another.
FileSystem& fs();
// Installs a layer (nullptr: the system's own again). For tests.
void install(FileSystem* layer);

inline int open(const char* path, int flags, mode_t mode = 0) { return fs().open(path, flags, mode); }
inline int close(int fd) { return fs().close(fd); }
inline ssize_t pread(int fd, void* buf, size_t n, off_t at) { return fs().pread(fd, buf, n, at); }
inline ssize_t write(int fd, const void* buf, size_t n) { return fs().write(fd, buf, n); }
inline int ftruncate(int fd, off_t size) { return fs().ftruncate(fd, size); }
inline int fallocate(int fd, off_t at, off_t n) { return fs().fallocate(fd, at, n); }
inline int fsync(int fd) { return fs().fsync(fd); }
inline int rename(const char* from, const char* to) { return fs().rename(from, to); }
inline int unlink(const char* path) { return fs().unlink(path); }
inline int access(const char* path, int mode) { return fs().access(path, mode); }
inline int clone(int from, int to) { return fs().clone(from, to); }
inline ssize_t copyRange(int from, int to, size_t n) { return fs().copyRange(from, to, n); }

// Opens an existing ordinary file without waiting (a pipe or a device under
// its name would block the open or be reached by the writes): -1 with errno
// set on failure, ENODEV for anything but an ordinary file.
int openRegular(const char* path, int flags);

// Syncs a folder ("" for the working directory), so that the names made,
// renamed or removed in it reach the disk. False with errno set on failure.
bool syncFolder(const std::string& folder);

// Writes all n bytes at `at`, repeating short writes and EINTR; false with
// errno set when a write fails.
bool pwriteAll(int fd, const void* buf, size_t n, off_t at);
// The same for n pieces written one after the other from `at`; `iov` may
// be changed.
bool pwritevAll(int fd, struct iovec* iov, int n, off_t at);
// Writes all n bytes at the file position; false with errno set on failure.
bool writeAll(int fd, const void* buf, size_t n);

// Starts writing n bytes at `at` of a file to the disk without waiting, so
// that the disk works while the writer goes on and the fsync that follows
// finds little left to do. Only a hint: a failure shows at that fsync.
void startWriteback(int fd, off_t at, off_t n);
// Before closing an fd given to startWriteback: drops its pending hints.
void forgetWriteback(int fd);

} // namespace table::fileio
