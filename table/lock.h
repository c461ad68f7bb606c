// Operating-system locks on the table file (open file description locks,
// so that two opens in one process also exclude each other).
//
// Two single bytes far beyond any data serve as lock points:
//   the open-mode byte: a shared lock for every shared open, an exclusive
//                       lock for an exclusive open;
//   the write byte:     held exclusively for the few milliseconds of one
//                       change, so that changes of several processes never
//                       interleave;
//   the mark byte:      held shared by every open that has changed the
//                       table since its changes were last synced (the
//                       table file's change flag is its own), so that a
//                       flag found set with nobody holding it tells of a
//                       change cut short by a kill or a power cut.
// The locks vanish with the process, so a killed process leaves none behind.
#pragma once

#include <string>

namespace table::lock {

// False when another open of the file holds a conflicting lock.
bool openMode(int fd, bool exclusive);
void releaseOpenMode(int fd);

// Waits for the write lock; throws TableError(Io) when it cannot be taken.
// A table open for reading only takes it shared: it waits for writers but
// excludes none.
// Taking it again before letting go is a bug (the inner release would drop
// the outer hold), asserted.
void acquireWrite(int fd, const std::string& path, bool writable);
void releaseWrite(int fd);
// Whether this process holds the write lock through `fd` (for asserts).
bool writeHeld(int fd);

// The mark byte: taken and let go without waiting (nobody holds it
// exclusively); whether another open than `fd`'s holds it.
bool takeMark(int fd);
void releaseMark(int fd);
bool markHeldElsewhere(int fd);

// Holds the write lock for a scope.
class WriteGuard {
public:
    WriteGuard(int fd, const std::string& path, bool writable) : fd_(fd) { acquireWrite(fd, path, writable); }
    ~WriteGuard() { releaseWrite(fd_); }
    WriteGuard(const WriteGuard&) = delete;
    WriteGuard& operator=(const WriteGuard&) = delete;

private:
    int fd_;
};

} // namespace table::lock
