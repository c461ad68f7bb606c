// Damaged index files: a corruption error naming the file for each kind of
// damage, and a missing file reported as missing.
#include "table/coding.h"
#include "table/error.h"
#include "table/ndx.h"

#include "ndx_file_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace kt_test;
using table::NdxBuilder;
using table::NdxFile;
using table::TableError;

namespace {

// ---- damaged files ----------------------------------------------------------------------

// A sound file of three levels (100-byte keys, 4 per page) to damage.
std::vector<unsigned char> soundFile(const std::string& path)
{
    NdxBuilder b(path, "UPPER(NAME)", 100);
    for (uint32_t r = 1; r <= 60; ++r) b.add(key("K" + std::to_string(100 + r), 100), r);
    b.finish();
    return readAll(path);
}

// Entries of 127 bytes (key length 119): the last pointer of a full interior
// page would lie past its page, here past the end of the file.
std::vector<unsigned char> oddEntrySizeFile()
{
    using table::coding::store16;
    using table::coding::store32;
    const uint16_t len = 119, entry = 127;
    std::vector<unsigned char> f(8 * 512, 0);
    store32(f.data(), 7);
    store32(f.data() + 4, 8);
    store16(f.data() + 12, len);
    store16(f.data() + 14, 508 / entry);
    store16(f.data() + 18, entry);
    std::memcpy(f.data() + 24, "UPPER(NAME)", 11);
    unsigned char* root = f.data() + 7 * 512;
    store32(root, 4);
    for (uint32_t p = 1; p <= 5; ++p) {
        unsigned char* leaf = f.data() + p * 512;
        store32(leaf, 1);
        store32(leaf + 8, p);
        std::memcpy(leaf + 12, key("K" + std::to_string(p), len).data(), len);
        if (p == 5) break; // the last pointer would lie past the page
        store32(root + 4 + (p - 1) * entry, p);
        std::memcpy(root + 4 + (p - 1) * entry + 8, key("K" + std::to_string(p), len).data(), len);
    }
    return f;
}

TEST_F(NdxTest, DamagedFilesGiveCorruptionErrorsNamingTheFile)
{
    using table::coding::load32;
    using table::coding::store16;
    using table::coding::store32;
    using Bytes = std::vector<unsigned char>;
    const std::string path = file("Name.ndx");
    const Bytes sound = soundFile(path);
    const uint32_t root = load32(sound.data());
    const uint32_t pages = load32(sound.data() + 4);
    auto rootChild = [&](Bytes& b, int i) { return b.data() + root * 512 + 4 + i * 108; };
    // A leaf page of the sound file (page 1 is the first leaf written).
    struct Damage {
        const char* what;
        std::function<void(Bytes&)> apply;
    };
    const Damage damages[] = {
        {"empty file", [](Bytes& b) { b.clear(); }},
        {"header cut", [](Bytes& b) { b.resize(300); }},
        {"pages cut", [](Bytes& b) { b.resize(b.size() - 512); }},
        {"key length 0", [](Bytes& b) { store16(b.data() + 12, 0); }},
        {"key length 300", [](Bytes& b) { store16(b.data() + 12, 300); }},
        {"entry size off", [](Bytes& b) { store16(b.data() + 18, 60); }},
        {"keys per page too many", [](Bytes& b) { store16(b.data() + 14, 20); }},
        {"keys per page 0", [](Bytes& b) { store16(b.data() + 14, 0); }},
        {"key type", [](Bytes& b) { store16(b.data() + 16, 9); }},
        {"numeric of length 100", [](Bytes& b) { store16(b.data() + 16, 1); }},
        {"root 0", [](Bytes& b) { store32(b.data(), 0); }},
        {"root beyond", [&](Bytes& b) { store32(b.data(), pages + 5); }},
        {"page count beyond", [&](Bytes& b) { store32(b.data() + 4, pages + 5); }},
        {"no expression", [](Bytes& b) { std::memset(b.data() + 24, 0, 100); }},
        {"child beyond", [&](Bytes& b) { store32(rootChild(b, 0), 99999); }},
        {"child is header", [&](Bytes& b) { store32(rootChild(b, 1), 0); }},
        {"interior page posing as leaf", [&](Bytes& b) { store32(rootChild(b, 0), 0); }},
        {"cycle to root", [&](Bytes& b) { store32(rootChild(b, 0), root); }},
        {"page used twice", [&](Bytes& b) { store32(rootChild(b, 1), load32(rootChild(b, 0))); }},
        {"leaf key count", [](Bytes& b) { store32(b.data() + 512, 1000); }},
        {"root key count", [&](Bytes& b) { store32(b.data() + root * 512, 5); }},
        {"entry size not a multiple of 4", [](Bytes& b) { b = oddEntrySizeFile(); }},
        {"entry size not a multiple of 4, pages beyond",
         [](Bytes& b) {
             b = oddEntrySizeFile();
             b.resize(b.size() + 512);
         }},
    };
    for (const Damage& dmg : damages) {
        SCOPED_TRACE(dmg.what);
        Bytes bytes = sound;
        dmg.apply(bytes);
        writeAll(path, bytes);
        try {
            auto f = NdxFile::open(path, true);
            // What opens must still fail on the walk, and the check must say so.
            EXPECT_FALSE(f->verify().empty());
            // The listing of the rows fails too, or (a page reached twice)
            // lists a record twice, which the table takes for an index to
            // rebuild.
            try {
                std::vector<uint32_t> numbers;
                f->recordNumbers(numbers);
                std::sort(numbers.begin(), numbers.end());
                EXPECT_NE(std::adjacent_find(numbers.begin(), numbers.end()), numbers.end()) << "listed as sound";
            } catch (const TableError& e) {
                EXPECT_EQ(e.kind(), TableError::Kind::Corrupt) << e.what();
                EXPECT_NE(std::string(e.what()).find(path), std::string::npos);
            }
            f->forEach([](std::string_view, uint32_t) { return true; });
            ADD_FAILURE() << "no error";
        } catch (const TableError& e) {
            EXPECT_EQ(e.kind(), TableError::Kind::Corrupt) << e.what();
            EXPECT_EQ(e.path(), path);
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos);
        }
        // Changes on a damaged file fail cleanly or stay within the file.
        try {
            auto f = NdxFile::open(path, true);
            for (uint32_t r = 1; r <= 60; ++r) f->remove(key("K" + std::to_string(100 + r), 100), r);
            for (uint32_t r = 1; r <= 60; ++r) f->insert(key("K" + std::to_string(r), 100), r);
        } catch (const TableError&) {
        }
    }
}

TEST_F(NdxTest, MissingFileIsReportedAsMissing)
{
    try {
        NdxFile::open(file("fehlt.ndx"), false);
        FAIL();
    } catch (const TableError& e) {
        EXPECT_EQ(e.kind(), TableError::Kind::Missing);
        EXPECT_EQ(e.path(), file("fehlt.ndx"));
    }
}

} // namespace
