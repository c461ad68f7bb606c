#include "files.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>

namespace table::files {

namespace {

bool sameIgnoringCase(const char* a, const std::string& b) {
    size_t n = std::strlen(a);
    if (n != b.size()) return false;
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

} // namespace

std::string directoryOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string resolve(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) return path;
    std::string dir = directoryOf(path);
    std::string base = path.substr(dir.size());
    if (base.empty()) return path;
    std::unique_ptr<DIR, int (*)(DIR*)> dp(::opendir(dir.empty() ? "." : dir.c_str()), ::closedir);
    if (!dp) return path;
    // Several names may differ only in case; take the first in byte order so
    // that the choice does not depend on the directory's internal order.
    std::string found;
    while (dirent* e = ::readdir(dp.get())) {
        if (sameIgnoringCase(e->d_name, base) && (found.empty() || found > e->d_name))
            found = e->d_name;
    }
    return found.empty() ? path : dir + found;
}

} // namespace table::files
