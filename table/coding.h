// Byte order for the on-disk formats.
//
// dBase .dbf and .ndx files are little-endian throughout. Paradox numbers are
// big-endian, but those go through pxlib and never pass here. All loads and
// stores of multi-byte integers in the engine use these helpers, so that no
// other file casts a pointer into a file buffer.
#pragma once

#include <cstdint>
#include <cstring>

namespace table::coding {

inline uint16_t load16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t load32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
inline void store16(unsigned char* p, uint16_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
inline void store32(unsigned char* p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}
inline double loadDouble(const unsigned char* p)
{
    uint64_t bits = static_cast<uint64_t>(load32(p)) | (static_cast<uint64_t>(load32(p + 4)) << 32);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}
inline void storeDouble(unsigned char* p, double d)
{
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    store32(p, static_cast<uint32_t>(bits));
    store32(p + 4, static_cast<uint32_t>(bits >> 32));
}

} // namespace table::coding
