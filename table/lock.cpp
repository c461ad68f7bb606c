#include "lock.h"

#include "error.h"
#include "message.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

namespace table::lock {

namespace {

constexpr off_t kModeByte = off_t(1) << 62;
constexpr off_t kWriteByte = kModeByte + 1;

int setLock(int fd, short type, off_t at, bool wait) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = at;
    fl.l_len = 1;
    fl.l_pid = 0;
    int r;
    do {
        r = ::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl);
    } while (r != 0 && errno == EINTR);
    return r;
}

} // namespace

bool openMode(int fd, bool exclusive) {
    return setLock(fd, exclusive ? F_WRLCK : F_RDLCK, kModeByte, false) == 0;
}

void releaseOpenMode(int fd) { setLock(fd, F_UNLCK, kModeByte, false); }

void acquireWrite(int fd, const std::string& path, bool writable) {
    if (setLock(fd, writable ? F_WRLCK : F_RDLCK, kWriteByte, true) != 0) {
        int e = errno;
        throw TableError(TableError::Kind::Io,
                         "Die Tabellendatei " + quotedPath(path) + " kann nicht gesperrt werden: " + osErrorText(e) + ".", path);
    }
}

void releaseWrite(int fd) { setLock(fd, F_UNLCK, kWriteByte, false); }

} // namespace table::lock
