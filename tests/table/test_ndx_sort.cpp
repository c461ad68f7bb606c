// The key sort of the index builds against std::stable_sort on the same
// keys: character keys that differ early, late, only in their last byte or
// not at all (long blank runs), and numeric keys of every sign.
#include "table/coding.h"
#include "table/ndx_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using table::KeySorter;

// Sorts the keys with KeySorter and returns the numbers in sorted order.
std::vector<uint32_t> sorted(const std::vector<std::string>& keys, uint16_t length, bool numeric)
{
    KeySorter s(length, numeric);
    s.reserve(keys.size());
    for (const auto& k : keys) std::memcpy(s.add(), k.data(), length);
    s.sort();
    std::vector<uint32_t> out;
    for (size_t i = 0; i < s.size(); ++i) {
        EXPECT_EQ(0, std::memcmp(s.key(i), keys[s.number(i)].data(), length));
        out.push_back(s.number(i));
    }
    return out;
}

std::vector<uint32_t> model(const std::vector<std::string>& keys, bool numeric)
{
    std::vector<uint32_t> order(keys.size());
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        if (numeric)
            return table::coding::loadDouble(reinterpret_cast<const unsigned char*>(keys[a].data())) <
                   table::coding::loadDouble(reinterpret_cast<const unsigned char*>(keys[b].data()));
        return keys[a] < keys[b];
    });
    return order;
}

// A text blank-padded to the key length.
std::string key(std::string text, size_t length)
{
    text.resize(length, ' ');
    return text;
}

TEST(KeySort, CharacterKeysInByteOrderEqualOnesByNumber)
{
    std::mt19937 rng(7);
    struct Case {
        const char* what;
        uint16_t length;
        size_t count;
        int shape; // 0 random, 1 mostly blank, 2 common long prefix, 3 few values
    };
    for (const Case& c : {Case{"short random", 5, 1000, 0}, Case{"random", 100, 20000, 0},
                          Case{"mostly blank", 80, 30000, 1}, Case{"long common prefix", 100, 5000, 2},
                          Case{"few values", 13, 10000, 3}, Case{"tiny", 100, 3, 0}, Case{"empty", 10, 0, 0}}) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> keys;
        for (size_t i = 0; i < c.count; ++i) {
            std::string t;
            const size_t len = rng() % (c.length + 1u);
            for (size_t b = 0; b < len; ++b) t += static_cast<char>(rng() % 256);
            if (c.shape == 1 && rng() % 10 != 0) t.clear();
            if (c.shape == 2) t = std::string(c.length - 1, 'M') + static_cast<char>('A' + rng() % 3);
            if (c.shape == 3) t = std::string(1, static_cast<char>(0xC0 + rng() % 4));
            keys.push_back(key(t, c.length));
        }
        // std::string compares as unsigned bytes, as memcmp does.
        EXPECT_EQ(model(keys, false), sorted(keys, c.length, false));
    }
}

TEST(KeySort, NumericKeysAsNumbers)
{
    std::vector<double> values{3.5, -2, 0, -0.0, 1e9, -1e-9, 42, 3.5, -2, 0, 7, -1e300, 1e300};
    std::mt19937 rng(3);
    for (int i = 0; i < 500; ++i) values.push_back(static_cast<double>(static_cast<int>(rng() % 2001) - 1000) / 8);
    std::vector<std::string> keys;
    for (double v : values) {
        std::string k(8, '\0');
        table::coding::storeDouble(reinterpret_cast<unsigned char*>(k.data()), v);
        keys.push_back(k);
    }
    EXPECT_EQ(model(keys, true), sorted(keys, 8, true));
}

} // namespace
