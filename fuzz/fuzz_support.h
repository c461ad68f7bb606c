// The scratch file each fuzz target writes its input to before opening it.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz {

// A file named `name` in a private folder made once per process.
inline const std::string& scratchFile(const char* name)
{
    static const std::string path = [name] {
        char tmpl[] = "/tmp/kt_fuzz_XXXXXX";
        if (!::mkdtemp(tmpl)) std::abort();
        return std::string(tmpl) + "/" + name;
    }();
    return path;
}

inline void writeFile(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
}

} // namespace fuzz
