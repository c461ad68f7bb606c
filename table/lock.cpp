#include "lock.h"

#include "check.h"
#include "error.h"
#include "message.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace table::lock {

namespace {

constexpr off_t kModeByte = off_t(1) << 62;
constexpr off_t kWriteByte = kModeByte + 1;
constexpr off_t kMarkByte = kModeByte + 2;

// A lock of one byte; open file description locks want l_pid 0.
struct flock oneByte(short type, off_t at)
{
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = at;
    fl.l_len = 1;
    fl.l_pid = 0;
    return fl;
}

int setLock(int fd, short type, off_t at, bool wait)
{
    struct flock fl = oneByte(type, at);
    int r;
    do {
        r = ::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl);
    } while (r != 0 && errno == EINTR);
    return r;
}

// The descriptors through which this process holds the write lock.
std::vector<int>& writeHolders()
{
    static std::vector<int> fds;
    return fds;
}

} // namespace

bool openMode(int fd, bool exclusive) { return setLock(fd, exclusive ? F_WRLCK : F_RDLCK, kModeByte, false) == 0; }

void releaseOpenMode(int fd) { setLock(fd, F_UNLCK, kModeByte, false); }

void acquireWrite(int fd, const std::string& path, bool writable)
{
    KT_ASSERT(!writeHeld(fd));
    if (setLock(fd, writable ? F_WRLCK : F_RDLCK, kWriteByte, true) != 0) {
        int e = errno;
        throw TableError(
            TableError::Kind::Io,
            "Die Tabellendatei " + quotedPath(path) + " kann nicht gesperrt werden: " + osErrorText(e) + ".", path);
    }
    writeHolders().push_back(fd);
}

void releaseWrite(int fd)
{
    setLock(fd, F_UNLCK, kWriteByte, false);
    std::erase(writeHolders(), fd);
}

bool writeHeld(int fd)
{
    const auto& fds = writeHolders();
    return std::find(fds.begin(), fds.end(), fd) != fds.end();
}

bool takeMark(int fd) { return setLock(fd, F_RDLCK, kMarkByte, false) == 0; }

void releaseMark(int fd) { setLock(fd, F_UNLCK, kMarkByte, false); }

bool markHeldElsewhere(int fd)
{
    struct flock fl = oneByte(F_WRLCK, kMarkByte);
    // When the question cannot be asked, assume none: the repair that
    // follows is sound in any case (it rebuilds from the table under the
    // write lock), only slower than needed.
    if (::fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
    return fl.l_type != F_UNLCK;
}

} // namespace table::lock
