// Index files of other engines: one made byte by byte is walked and
// maintained, an independent reader (index_dump) reads ours, and Free
// Pascal's TDbf reads and maintains ours.
#include "table/coding.h"
#include "table/error.h"
#include "table/ndx.h"

#include "ndx_file_support.h"
#include "ndx_support.h"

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

// ---- a file of another engine ---------------------------------------------------------------

// Plain key expression, record number 0 in interior entries, keys per page as
// the format computes, and equal keys running across a leaf boundary.
std::vector<unsigned char> foreignFile()
{
    using table::coding::store16;
    using table::coding::store32;
    const uint16_t len = 10, entry = 20;
    std::vector<unsigned char> f(4 * 512, 0);
    unsigned char* h = f.data();
    store32(h + 0, 3); // root
    store32(h + 4, 4); // pages
    store32(h + 8, 7); // writer's own value
    store16(h + 12, len);
    store16(h + 14, 508 / entry);
    store16(h + 16, 0);
    store16(h + 18, entry);
    std::memcpy(h + 24, "NAME", 5);
    auto put = [&](int page, int i, uint32_t left, uint32_t rec, const char* k) {
        unsigned char* e = f.data() + page * 512 + 4 + i * entry;
        store32(e, left);
        store32(e + 4, rec);
        if (k) std::memcpy(e + 8, key(k, len).data(), len);
    };
    store32(f.data() + 1 * 512, 3);
    put(1, 0, 0, 1, "Adler");
    put(1, 1, 0, 2, "Meier");
    put(1, 2, 0, 5, "Meier");
    store32(f.data() + 2 * 512, 3);
    put(2, 0, 0, 7, "Meier");
    put(2, 1, 0, 9, "Meier");
    put(2, 2, 0, 3, "Zander");
    store32(f.data() + 3 * 512, 1);
    put(3, 0, 1, 0, "Meier");
    put(3, 1, 2, 0, nullptr);
    return f;
}

TEST_F(NdxTest, ForeignFileIsWalkedAndMaintained)
{
    writeAll(file("f.ndx"), foreignFile());
    auto f = NdxFile::open(file("f.ndx"), true);
    EXPECT_EQ(f->fieldName(), "NAME");
    EXPECT_FALSE(f->upperKeys());
    EXPECT_EQ(f->makeKey("Meier"), key("Meier", 10));
    Model model{{key("Adler", 10), 1}, {key("Meier", 10), 2}, {key("Meier", 10), 5},
                {key("Meier", 10), 7}, {key("Meier", 10), 9}, {key("Zander", 10), 3}};
    expectSound(*f, model);

    // Entries of the shared key land on the right side of the leaf boundary.
    for (uint32_t r : {8u, 3u, 6u, 10u}) {
        f->insert(key("Meier", 10), r);
        model.insert({key("Meier", 10), r});
    }
    ASSERT_TRUE(f->remove(key("Meier", 10), 7));
    ASSERT_TRUE(f->remove(key("Meier", 10), 5)); // the highest entry of the left leaf
    model.erase({key("Meier", 10), 7});
    model.erase({key("Meier", 10), 5});
    EXPECT_FALSE(f->remove(key("Meier", 10), 7));
    expectSound(*f, model);

    // Enough entries to split both levels; the file stays sound.
    std::mt19937 rng(3);
    for (uint32_t r = 100; r < 700; ++r) {
        Entry e{key(rng() % 3 ? "Meier" : "N" + std::to_string(rng() % 40), 10), r};
        f->insert(e.first, e.second);
        model.insert(e);
    }
    expectSound(*f, model);
    for (uint32_t r = 100; r < 700; r += 3) {
        auto it = std::find_if(model.begin(), model.end(), [&](const Entry& e) { return e.second == r; });
        ASSERT_TRUE(f->remove(it->first, r));
        model.erase(it);
    }
    expectSound(*f, model);
}

// Another engine's file with a run of 3,000 blank keys (750 leaves, no
// record numbers above the leaves): stores find their place in the run by
// record number, and an entry that engine put out of record order is still
// found near the run's start; one far from it is reported as not found, so
// that the table rebuilds the file instead of walking the whole run.
TEST_F(NdxTest, ForeignRunOfEqualKeysIsSearchedByRecordNumber)
{
    const uint16_t len = 100;
    const std::string blank(len, ' ');
    kt_test::NdxEntries start;
    for (uint32_t r = 1; r <= 3000; ++r) start.emplace_back(blank, r);
    for (uint32_t r = 3001; r <= 3040; ++r) start.emplace_back(key("N" + std::to_string(r), len), r);
    kt_test::writeForeignNdx(file("run.ndx"), "FAX", len, start);
    Model model(start.begin(), start.end());
    {
        auto f = NdxFile::open(file("run.ndx"), true);
        for (uint32_t r : {5000u, 1500u, 1u, 2999u}) {
            if (r <= 3000) {
                ASSERT_TRUE(f->remove(blank, r)) << r;
                model.erase({blank, r});
            }
            f->insert(blank, r == 5000 ? r : r + 5000);
            model.insert({blank, r == 5000 ? r : r + 5000});
            f->insert(key("N" + std::to_string(r), len), r);
            model.insert({key("N" + std::to_string(r), len), r});
        }
        expectSound(*f, model);
    }

    // The other engine's order: records 10 and 2990 trade places in the run.
    auto bytes = readAll(file("run.ndx"));
    std::vector<unsigned char*> at;
    for (size_t p = 512; p < bytes.size(); p += 512) {
        unsigned char* pg = bytes.data() + p;
        uint32_t n = table::coding::load32(pg);
        if (n > 4 || table::coding::load32(pg + 4) != 0) continue; // an interior page
        for (uint32_t i = 0; i < n; ++i) {
            unsigned char* e = pg + 4 + i * 108;
            uint32_t r = table::coding::load32(e + 4);
            if ((r == 10 || r == 2990) && std::memcmp(e + 8, blank.data(), len) == 0) at.push_back(e + 4);
        }
    }
    ASSERT_EQ(at.size(), 2u);
    std::swap_ranges(at[0], at[0] + 4, at[1]);
    writeAll(file("run.ndx"), bytes);
    auto f = NdxFile::open(file("run.ndx"), true);
    EXPECT_TRUE(f->remove(blank, 2990)); // near the start of the run
    EXPECT_FALSE(f->remove(blank, 10));  // 700 leaves further on
    EXPECT_EQ(entries(*f).size(), model.size() - 1);
}

// ---- an independent reader ------------------------------------------------------------------

TEST_F(NdxTest, IndexDumpReadsOurFile)
{
    if (::access("/usr/bin/index_dump", X_OK) != 0) GTEST_SKIP() << "index_dump not installed";
    const uint16_t len = 20;
    auto f = create("Name.ndx", len);
    std::mt19937 rng(5);
    for (uint32_t r = 1; r <= 700; ++r) f->insert(f->makeKey("name" + std::to_string(rng() % 90)), r);
    for (uint32_t r = 1; r <= 700; r += 4) {
        auto all = entries(*f);
        auto it = std::find_if(all.begin(), all.end(), [&](const Entry& e) { return e.second == r; });
        ASSERT_TRUE(f->remove(it->first, r));
    }
    std::vector<std::string> want;
    for (auto& [k, r] : entries(*f)) want.push_back(k + " " + std::to_string(r));
    ASSERT_GT(f->header().pages, 20u);

    std::string cmd = "index_dump '" + f->path() + "' x";
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::vector<std::string> got;
    char line[512];
    while (std::fgets(line, sizeof line, p)) {
        std::string s(line);
        if (!s.empty() && s.back() == '\n') s.pop_back();
        got.push_back(s);
    }
    EXPECT_EQ(::pclose(p), 0);
    EXPECT_EQ(got, want);
}

// ---- Free Pascal's TDbf, another engine that maintains .ndx files ------------------

// Walks t.dbf in the order of name.ndx, printing record numbers, then appends
// the given number of records, so TDbf inserts into our index file.
const char* const kTdbfProgram = R"(program tdbfcheck;
{$mode objfpc}{$H+}
uses SysUtils, db, dbf;
var T: TDbf; i: Integer;
begin
  T := TDbf.Create(nil);
  T.FilePath := ParamStr(1);
  T.TableName := 't.dbf';
  T.TableLevel := 3;
  T.Exclusive := True;
  T.Open;
  T.OpenIndexFile('name.ndx');
  T.IndexName := 'name.ndx';
  T.First;
  while not T.EOF do begin WriteLn(T.PhysicalRecNo); T.Next; end;
  for i := 1 to StrToInt(ParamStr(2)) do begin
    T.Append;
    T.FieldByName('NAME').AsString := 'Tdbf' + IntToStr(i mod 7);
    T.Post;
  end;
  T.Close;
  T.Free;
end.
)";

// A dBase III table with one field NAME C20.
void writeNameTable(const std::string& path, const std::vector<std::string>& names)
{
    using table::coding::store16;
    using table::coding::store32;
    std::vector<unsigned char> b(65, 0);
    b[0] = 0x03;
    b[1] = 126;
    b[2] = 12;
    b[3] = 15;
    store32(&b[4], uint32_t(names.size()));
    store16(&b[8], 65);
    store16(&b[10], 21);
    std::memcpy(&b[32], "NAME", 4);
    b[43] = 'C';
    b[48] = 20;
    b[64] = 0x0D;
    for (const std::string& n : names) {
        b.push_back(' ');
        std::string v = key(n, 20);
        b.insert(b.end(), v.begin(), v.end());
    }
    b.push_back(0x1A);
    writeAll(path, b);
}

std::vector<std::string> readNameTable(const std::string& path)
{
    auto b = readAll(path);
    uint32_t n = table::coding::load32(&b[4]);
    std::vector<std::string> names;
    for (uint32_t i = 0; i < n; ++i) names.emplace_back(reinterpret_cast<const char*>(&b[65 + i * 21 + 1]), 20);
    return names;
}

std::vector<std::string> runLines(const std::string& cmd)
{
    std::vector<std::string> lines;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return lines;
    char line[512];
    while (std::fgets(line, sizeof line, p)) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        lines.push_back(s);
    }
    if (::pclose(p) != 0) lines.insert(lines.begin(), "(failed)");
    return lines;
}

TEST_F(NdxTest, TDbfReadsAndMaintainsOurFile)
{
    if (::access("/usr/bin/fpc", X_OK) != 0) GTEST_SKIP() << "fpc not installed";
    {
        std::ofstream(file("tdbfcheck.pas")) << kTdbfProgram;
    }
    if (std::system(("cd '" + dir_ + "' && fpc -O1 tdbfcheck.pas > fpc.log 2>&1").c_str()) != 0)
        GTEST_SKIP() << "TDbf (fp-units-db) cannot be compiled";

    std::vector<std::string> names;
    std::mt19937 rng(11);
    for (int i = 0; i < 500; ++i) names.push_back(rng() % 5 ? "Name" + std::to_string(rng() % 60) : "");
    writeNameTable(file("t.dbf"), names);
    auto f = create("name.ndx", 20);
    std::vector<uint32_t> order(names.size());
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i + 1;
    std::shuffle(order.begin(), order.end(), rng);
    for (uint32_t r : order) f->insert(f->makeKey(names[r - 1]), r);

    // TDbf walks our tree in our order.
    std::vector<std::string> ours;
    for (auto& [k, r] : entries(*f)) ours.push_back(std::to_string(r));
    const std::string run = "'" + file("tdbfcheck") + "' '" + dir_ + "/' ";
    EXPECT_EQ(runLines(run + "0"), ours);

    // TDbf inserts into our file; it stays sound, and we keep maintaining it.
    ASSERT_NE(runLines(run + "200").front(), "(failed)");
    f->reload();
    names = readNameTable(file("t.dbf"));
    ASSERT_EQ(names.size(), 700u);
    Model model;
    for (uint32_t i = 0; i < names.size(); ++i) model.insert({f->makeKey(names[i]), i + 1});
    expectSound(*f, model);
    for (uint32_t r = 1; r <= names.size(); r += 3) {
        std::string k = f->makeKey(names[r - 1]);
        ASSERT_TRUE(f->remove(k, r));
        f->insert(k, r);
    }
    expectSound(*f, model);
}

} // namespace
