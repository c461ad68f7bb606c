// Shared by the .ndx tests: a fixture with a folder of its own, and the
// checks of a file against a model of its entries.
#pragma once

#include "table/ndx.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace kt_test {

using Entry = std::pair<std::string, uint32_t>;
using Model = std::multiset<Entry>;

class NdxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/kt_ndx_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string file(const std::string& name) const { return dir_ + "/" + name; }

    // A new, empty index file made by the builder, opened for writing.
    std::unique_ptr<table::NdxFile> create(const std::string& name, uint16_t keyLength,
                                           const std::string& expr = "UPPER(NAME)")
    {
        table::NdxBuilder b(file(name), expr, keyLength);
        b.finish();
        return table::NdxFile::open(file(name), true);
    }

    std::string dir_;
};

inline std::string key(const std::string& text, size_t len)
{
    std::string k = text.substr(0, len);
    k.resize(len, ' ');
    return k;
}

inline std::vector<Entry> entries(const table::NdxFile& f)
{
    std::vector<Entry> out;
    f.forEach([&](std::string_view k, uint32_t r) {
        out.emplace_back(std::string(k), r);
        return true;
    });
    return out;
}

inline uint64_t fileSize(const std::string& path) { return std::filesystem::file_size(path); }

inline std::vector<unsigned char> readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

inline void expectSound(const table::NdxFile& f, const Model& model)
{
    std::vector<Entry> want(model.begin(), model.end());
    auto problems = f.verify(&want);
    for (auto& p : problems) ADD_FAILURE() << p;
    ASSERT_TRUE(problems.empty());
    EXPECT_EQ(entries(f), want);
    // The listing of the order, which reads the file a run of pages at a
    // time, whatever the order of the pages in it: the same record numbers.
    std::vector<uint32_t> listed, walked;
    f.recordNumbers(listed);
    for (const Entry& e : want) walked.push_back(e.second);
    EXPECT_EQ(listed, walked);
    // The file grows by runs of pages: past the header's count there may be
    // a short stretch of unused pages, all zero.
    const uint64_t used = uint64_t(f.header().pages) * table::NdxFile::kPageSize;
    const uint64_t size = fileSize(f.path());
    ASSERT_GE(size, used);
    EXPECT_LE(size - used, uint64_t(128) * table::NdxFile::kPageSize);
    auto bytes = readAll(f.path());
    EXPECT_TRUE(std::all_of(bytes.begin() + std::ptrdiff_t(used), bytes.end(), [](unsigned char c) { return c == 0; }));
}

inline void writeAll(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

} // namespace kt_test
