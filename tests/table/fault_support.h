// A file layer for the engine (table/fileio.h) that fails on purpose: the
// N-th call fails with an I/O error, or from the N-th call on the disk is
// full (every write that would grow a file fails), or the medium cannot be
// written at all.
#pragma once

#include "table/fileio.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace kt_test {

class FaultLayer : public table::fileio::FileSystem {
public:
    enum class Mode { Off, FailOnce, DiskFull, ReadOnly };

    FaultLayer() { table::fileio::install(this); }
    ~FaultLayer() override { table::fileio::install(nullptr); }
    FaultLayer(const FaultLayer&) = delete;
    FaultLayer& operator=(const FaultLayer&) = delete;

    // Counts calls from now on; call n (from 1) is the first to fail.
    void arm(Mode mode, long n, int err = EIO)
    {
        mode_ = mode;
        at_ = n;
        err_ = err;
        calls_ = 0;
        fired_ = false;
    }
    void disarm() { mode_ = Mode::Off; }
    bool fired() const { return fired_; }
    long calls() const { return calls_; }

    int open(const char* path, int flags, mode_t mode) override
    {
        if (mode_ == Mode::ReadOnly && (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC))) return fail(EROFS);
        if (hit(false)) return fail(err_);
        return FileSystem::open(path, flags, mode);
    }
    ssize_t pread(int fd, void* buf, size_t n, off_t at) override
    {
        if (hit(false)) return fail(err_);
        return FileSystem::pread(fd, buf, n, at);
    }
    ssize_t pwrite(int fd, const void* buf, size_t n, off_t at) override
    {
        if (hit(grows(fd, at + static_cast<off_t>(n)))) return fail(full());
        return FileSystem::pwrite(fd, buf, n, at);
    }
    ssize_t pwritev(int fd, const struct iovec* iov, int n, off_t at) override
    {
        off_t end = at;
        for (int i = 0; i < n; ++i) end += static_cast<off_t>(iov[i].iov_len);
        if (hit(grows(fd, end))) return fail(full());
        return FileSystem::pwritev(fd, iov, n, at);
    }
    ssize_t write(int fd, const void* buf, size_t n) override
    {
        if (hit(true)) return fail(full());
        return FileSystem::write(fd, buf, n);
    }
    int ftruncate(int fd, off_t size) override
    {
        if (hit(grows(fd, size))) return fail(full());
        return FileSystem::ftruncate(fd, size);
    }
    int fallocate(int fd, off_t at, off_t n) override
    {
        if (hit(grows(fd, at + n))) return full();
        return FileSystem::fallocate(fd, at, n);
    }
    int clone(int from, int to) override
    {
        if (hit(true)) return fail(full());
        return FileSystem::clone(from, to);
    }
    ssize_t copyRange(int from, int to, size_t n) override
    {
        if (hit(true)) return fail(full());
        return FileSystem::copyRange(from, to, n);
    }
    // Never syncs: the tests need no durability, and a pack's dozen syncs
    // per failure point would cost most of their time.
    int fsync(int) override
    {
        if (hit(false)) return fail(err_);
        return 0;
    }
    int rename(const char* from, const char* to) override
    {
        if (mode_ == Mode::ReadOnly) return fail(EROFS);
        if (hit(false)) return fail(err_);
        return FileSystem::rename(from, to);
    }
    int unlink(const char* path) override
    {
        if (mode_ == Mode::ReadOnly) return fail(EROFS);
        return FileSystem::unlink(path);
    }
    int access(const char* path, int mode) override
    {
        if (mode_ == Mode::ReadOnly && (mode & W_OK)) return fail(EROFS);
        return FileSystem::access(path, mode);
    }

private:
    static bool grows(int fd, off_t end)
    {
        struct stat st;
        return ::fstat(fd, &st) != 0 || end > st.st_size;
    }
    // Whether this call fails. `growing`: it would make a file longer.
    bool hit(bool growing)
    {
        if (mode_ != Mode::FailOnce && mode_ != Mode::DiskFull) return false;
        const long n = ++calls_;
        if (mode_ == Mode::FailOnce && n == at_) return fired_ = true;
        if (mode_ == Mode::DiskFull && n >= at_ && growing) return fired_ = true;
        return false;
    }
    int full() const { return mode_ == Mode::DiskFull ? ENOSPC : err_; }
    static int fail(int e)
    {
        errno = e;
        return -1;
    }

    Mode mode_ = Mode::Off;
    long at_ = 0;
    long calls_ = 0;
    int err_ = EIO;
    bool fired_ = false;
};

} // namespace kt_test
