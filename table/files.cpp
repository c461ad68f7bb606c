/*
 * Finds files by name regardless of letter case, and creates, locks and sweeps away temporary
 * copies beside their targets. resolve splits a path with directoryOf and, only when the exact
 * name is absent, scans the directory with sameIgnoringCase. A writer builds a name with
 * copyTempPattern, creates it with createTemp and holds lockTemp on it. removeCopyLeftovers later
 * finds names of that shape, and removeLeftover deletes each one only when its lock can be taken,
 * so a file still held open by a writer stays.
 */
#include "files.h"

#include "fileio.h"
#include "lock.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace table::files {

namespace {

bool sameIgnoringCase(const char* a, const std::string& b)
{
    size_t n = std::strlen(a);
    if (n != b.size()) return false;
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        // Only ASCII letters are folded; any other byte, such as a Windows-1252 umlaut, must match
        // exactly.
        if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

} // namespace

std::string directoryOf(const std::string& path)
{
    auto slash = path.find_last_of('/');
    // The separator stays in the result, so dir + name rebuilds the path: "a/b.dbf" gives "a/",
    // "b.dbf" gives "".
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string resolve(const std::string& path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) return path;
    std::string dir = directoryOf(path);
    std::string base = path.substr(dir.size());
    // A path ending in "/" has no name to match.
    if (base.empty()) return path;
    std::unique_ptr<DIR, int (*)(DIR*)> dp(::opendir(dir.empty() ? "." : dir.c_str()), ::closedir);
    if (!dp) return path;
    // Several names may differ only in case; take the first in byte order so
    // that the choice does not depend on the directory's internal order.
    std::string found;
    while (dirent* e = ::readdir(dp.get())) {
        if (sameIgnoringCase(e->d_name, base) && (found.empty() || found > e->d_name)) found = e->d_name;
    }
    return found.empty() ? path : dir + found;
}

namespace {
constexpr char kCopyMark[] = ".kt-";
constexpr size_t kCopyRandom = 6; // the XXXXXX of mkstemp
} // namespace

bool lockTemp(int fd) { return lock::openMode(fd, true); }

void removeLeftover(const std::string& path)
{
    int fd = fileio::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return;
    if (lockTemp(fd)) fileio::unlink(path.c_str());
    fileio::close(fd);
}

std::string copyTempPattern(const std::string& target)
{
    const std::string dir = directoryOf(target);
    // Example: target "data/Adr.dbf" gives "data/.Adr.dbf.kt-XXXXXX"; the leading dot and the mark
    // are what removeCopyLeftovers looks for.
    return dir + "." + target.substr(dir.size()) + kCopyMark + "XXXXXX";
}

int createTemp(const std::string& pattern, mode_t mode, std::string& path)
{
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::mt19937_64 rng{std::random_device{}() ^ static_cast<uint64_t>(::getpid())};
    // x is where the six random letters start; a pattern shorter than six gives x = 0, the
    // comparison fails and the call ends with EINVAL.
    const size_t x = pattern.size() >= kCopyRandom ? pattern.size() - kCopyRandom : 0;
    if (pattern.compare(x, std::string::npos, std::string(kCopyRandom, 'X')) != 0) {
        errno = EINVAL;
        return -1;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = pattern;
        for (size_t i = x; i < name.size(); ++i) name[i] = kLetters[rng() % (sizeof kLetters - 1)];
        // O_EXCL makes a name that already exists fail with EEXIST, so a collision leads to a new
        // attempt instead of opening an existing file.
        const int fd = fileio::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            path = std::move(name);
            return fd;
        }
        // Any other error, such as a missing directory or no permission, ends the attempts at once
        // with errno kept.
        if (errno != EEXIST) return -1;
    }
    // After 100 collisions errno is still EEXIST from the last open.
    return -1;
}

void removeCopyLeftovers(const std::string& dir)
{
    std::unique_ptr<DIR, int (*)(DIR*)> dp(::opendir(dir.empty() ? "." : dir.c_str()), ::closedir);
    if (!dp) return;
    std::vector<std::string> found;
    const size_t mark = std::strlen(kCopyMark);
    while (dirent* e = ::readdir(dp.get())) {
        std::string name = e->d_name;
        // The shortest match is 12 characters: the dot, at least one name character, the
        // four-character mark and the six random ones.
        if (name.size() < 1 + mark + kCopyRandom + 1 || name[0] != '.') continue;
        if (name.compare(name.size() - kCopyRandom - mark, mark, kCopyMark) != 0) continue;
        // Names are collected first and removed after the scan, so nothing is deleted while the
        // directory is still being read.
        found.push_back(dir + name);
    }
    for (const auto& f : found) removeLeftover(f);
}

} // namespace table::files
