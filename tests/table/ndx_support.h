// Index files as other engines write them, made byte by byte: no record of
// the key rule, record number 0 in interior entries, no record-number tail.
// The format is simple enough that the tests need no other engine for it.
#pragma once

#include "table/coding.h"
#include "table/cp1252.h"
#include "table/ndx.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kt_test {

using KeyRule = table::NdxFile::KeyRule;
using NdxEntries = std::vector<std::pair<std::string, uint32_t>>;

// The key of a text under a rule, blank-padded or cut to len.
inline std::string ruleKey(std::string_view text, size_t len, KeyRule rule)
{
    std::string k(text.substr(0, std::min(len, text.size())));
    k.resize(len, ' ');
    for (char& ch : k) {
        auto c = static_cast<unsigned char>(ch);
        if (rule == KeyRule::UpperAscii && c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 32);
        if (rule == KeyRule::Upper1252) c = table::cp1252::upper(c);
        ch = static_cast<char>(c);
    }
    return k;
}

// Splits n items into as few groups of at most cap as needed, as even as
// possible.
inline std::vector<size_t> groupSizes(size_t n, size_t cap)
{
    size_t groups = std::max<size_t>(1, (n + cap - 1) / cap);
    std::vector<size_t> sizes(groups, n / groups);
    for (size_t i = 0; i < n % groups; ++i) ++sizes[i];
    return sizes;
}

// Writes a character index file of the given entries (sorted here, by key
// bytes and record number), as a tree of as many levels as they need.
inline void writeForeignNdx(const std::string& path, const std::string& expression, uint16_t keyLength,
                            NdxEntries entries)
{
    using table::coding::store16;
    using table::coding::store32;
    std::sort(entries.begin(), entries.end());
    const uint32_t E = (8u + keyLength + 3u) & ~3u, perPage = 508 / E;
    std::vector<std::vector<unsigned char>> pages(1, std::vector<unsigned char>(512, 0));
    struct Child {
        uint32_t page;
        std::string maxKey;
    };
    auto entryAt = [&](std::vector<unsigned char>& pg, uint32_t i) { return pg.data() + 4 + i * E; };
    std::vector<Child> level;
    size_t next = 0;
    for (size_t n : groupSizes(entries.size(), perPage)) {
        std::vector<unsigned char> pg(512, 0);
        store32(pg.data(), static_cast<uint32_t>(n));
        for (uint32_t i = 0; i < n; ++i, ++next) {
            store32(entryAt(pg, i) + 4, entries[next].second);
            std::memcpy(entryAt(pg, i) + 8, entries[next].first.data(), keyLength);
        }
        pages.push_back(pg);
        level.push_back({static_cast<uint32_t>(pages.size() - 1), n ? entries[next - 1].first : std::string()});
    }
    while (level.size() > 1) {
        std::vector<Child> up;
        size_t at = 0;
        for (size_t n : groupSizes(level.size(), perPage + 1)) {
            std::vector<unsigned char> pg(512, 0);
            store32(pg.data(), static_cast<uint32_t>(n - 1));
            for (uint32_t i = 0; i < n; ++i) {
                store32(entryAt(pg, i), level[at + i].page);
                if (i + 1 < n) std::memcpy(entryAt(pg, i) + 8, level[at + i].maxKey.data(), keyLength);
            }
            at += n;
            pages.push_back(pg);
            up.push_back({static_cast<uint32_t>(pages.size() - 1), level[at - 1].maxKey});
        }
        level = std::move(up);
    }
    unsigned char* h = pages[0].data();
    store32(h, level[0].page);
    store32(h + 4, static_cast<uint32_t>(pages.size()));
    store32(h + 8, static_cast<uint32_t>(entries.size() + 1)); // as dBase writes it
    store16(h + 12, keyLength);
    store16(h + 14, static_cast<uint16_t>(perPage));
    store16(h + 18, static_cast<uint16_t>(E));
    std::memcpy(h + 24, expression.data(), expression.size());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const auto& pg : pages) out.write(reinterpret_cast<const char*>(pg.data()), 512);
}

} // namespace kt_test
