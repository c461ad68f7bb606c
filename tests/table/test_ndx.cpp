// The .ndx B-tree: maintenance against a model, the builder, files of other
// engines, damaged files, and an independent reader.
#include "table/coding.h"
#include "table/error.h"
#include "table/ndx.h"

#include "fault_support.h"
#include "ndx_support.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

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

using table::NdxBuilder;
using table::NdxFile;
using table::TableError;
using Entry = std::pair<std::string, uint32_t>;
using Model = std::multiset<Entry>;

namespace {

class NdxTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/kt_ndx_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string file(const std::string& name) const { return dir_ + "/" + name; }

    // A new, empty index file made by the builder, opened for writing.
    std::unique_ptr<NdxFile> create(const std::string& name, uint16_t keyLength,
                                    const std::string& expr = "UPPER(NAME)") {
        NdxBuilder b(file(name), expr, keyLength);
        b.finish();
        return NdxFile::open(file(name), true);
    }

    std::string dir_;
};

std::string key(const std::string& text, size_t len) {
    std::string k = text.substr(0, len);
    k.resize(len, ' ');
    return k;
}

std::vector<Entry> entries(const NdxFile& f) {
    std::vector<Entry> out;
    f.forEach([&](std::string_view k, uint32_t r) {
        out.emplace_back(std::string(k), r);
        return true;
    });
    return out;
}

uint64_t fileSize(const std::string& path) { return std::filesystem::file_size(path); }

std::vector<unsigned char> readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

void expectSound(const NdxFile& f, const Model& model) {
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
    const uint64_t used = uint64_t(f.header().pages) * NdxFile::kPageSize;
    const uint64_t size = fileSize(f.path());
    ASSERT_GE(size, used);
    EXPECT_LE(size - used, uint64_t(128) * NdxFile::kPageSize);
    auto bytes = readAll(f.path());
    EXPECT_TRUE(std::all_of(bytes.begin() + std::ptrdiff_t(used), bytes.end(),
                            [](unsigned char c) { return c == 0; }));
}


void writeAll(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// ---- maintenance against a model ---------------------------------------------

struct RandomCase {
    uint16_t keyLength;
    int operations;
    int distinctKeys;  // small: many equal keys
    unsigned seed;
};

class NdxRandom : public NdxTest, public ::testing::WithParamInterface<RandomCase> {};

TEST_P(NdxRandom, InsertsMovesAndRemovesMatchTheModel) {
    const RandomCase c = GetParam();
    auto f = create("r.ndx", c.keyLength);
    Model model;
    std::vector<Entry> live;
    std::mt19937 rng(c.seed);
    uint32_t nextRec = 1;
    for (int op = 0; op < c.operations; ++op) {
        // Inserts outweigh removes in the first half, removes in the second,
        // so the tree grows several levels and shrinks back.
        bool growing = op < c.operations / 2;
        bool insert = live.empty() || rng() % 100 < (growing ? 70u : 30u);
        if (insert) {
            std::string text = "K" + std::to_string(rng() % c.distinctKeys);
            if (rng() % 5 == 0) text = "";
            Entry e{key(text, c.keyLength), nextRec++};
            f->insert(e.first, e.second);
            model.insert(e);
            live.push_back(e);
        } else if (rng() % 4 == 0) {
            // A key changed: the entry moves in one change of the file.
            size_t i = rng() % live.size();
            Entry moved{key("K" + std::to_string(rng() % c.distinctKeys), c.keyLength), live[i].second};
            NdxFile::Placed placed;
            ASSERT_TRUE(f->move(live[i].first, moved.first, moved.second, placed)) << "op " << op;
            model.erase(model.find(live[i]));
            auto at = model.insert(moved);
            // The neighbours it names are its neighbours in index order.
            if (placed.before) {
                ASSERT_NE(at, model.begin()) << "op " << op;
                EXPECT_EQ(placed.before, std::prev(at)->second) << "op " << op;
            }
            if (placed.after) {
                ASSERT_NE(std::next(at), model.end()) << "op " << op;
                EXPECT_EQ(placed.after, std::next(at)->second) << "op " << op;
            }
            live[i] = moved;
        } else {
            size_t i = rng() % live.size();
            ASSERT_TRUE(f->remove(live[i].first, live[i].second)) << "op " << op;
            model.erase(model.find(live[i]));
            live[i] = live.back();
            live.pop_back();
        }
        if (op % 500 == 499) {
            expectSound(*f, model);
            if (HasFatalFailure()) return;
        }
    }
    expectSound(*f, model);
    EXPECT_FALSE(f->remove(key("nicht da", c.keyLength), 1));
    // Remove everything: the tree ends as an empty root leaf.
    for (auto& e : live) ASSERT_TRUE(f->remove(e.first, e.second));
    expectSound(*f, {});
    f->insert(key("NEU", c.keyLength), 7);
    expectSound(*f, {{key("NEU", c.keyLength), 7}});
}

INSTANTIATE_TEST_SUITE_P(Shapes, NdxRandom,
                         ::testing::Values(RandomCase{100, 6000, 400, 1},  // 4 keys per page
                                           RandomCase{100, 4000, 3, 2},    // mostly equal keys
                                           RandomCase{40, 6000, 1000, 3},  // 10 keys per page
                                           RandomCase{3, 20000, 5000, 4}), // 42 keys per page
                         [](const auto& info) {
                             return "key" + std::to_string(info.param.keyLength) + "_seed" +
                                    std::to_string(info.param.seed);
                         });

// The listing reads the file in runs of pages; a read that fails takes the
// bytes from the mapping instead, and so does the search for the key rule.
TEST_F(NdxTest, ListingAndRuleSurviveAFailedRead) {
    const uint16_t len = 100;
    kt_test::NdxEntries entries;
    for (uint32_t r = 1; r <= 3000; ++r) entries.emplace_back(key(r == 2999 ? "Z\xfc" : "K" + std::to_string(r), len), r);
    kt_test::writeForeignNdx(file("f.ndx"), "UPPER(NAME)", len, entries);
    std::sort(entries.begin(), entries.end());
    std::vector<uint32_t> want;
    for (const auto& e : entries) want.push_back(e.second);
    kt_test::FaultLayer faults;
    for (long n : {1, 2}) {
        SCOPED_TRACE(n);
        auto f = NdxFile::open(file("f.ndx"), false);
        faults.arm(kt_test::FaultLayer::Mode::FailOnce, n);
        std::vector<uint32_t> listed;
        f->recordNumbers(listed);
        EXPECT_TRUE(faults.fired());
        EXPECT_EQ(listed, want);
        EXPECT_EQ(f->keyRule(), NdxFile::KeyRule::UpperAscii);
        auto g = NdxFile::open(file("f.ndx"), false);
        faults.arm(kt_test::FaultLayer::Mode::FailOnce, n);
        EXPECT_EQ(g->keyRule(), NdxFile::KeyRule::UpperAscii);
        EXPECT_TRUE(faults.fired());
        faults.disarm();
    }
}

TEST_F(NdxTest, ManyEqualKeysKeepRecordOrderAndStayReachable) {
    const uint16_t len = 100;
    auto f = create("blank.ndx", len);
    const std::string blank(len, ' ');
    std::vector<uint32_t> recs(5000);
    for (uint32_t i = 0; i < recs.size(); ++i) recs[i] = i + 1;
    std::shuffle(recs.begin(), recs.end(), std::mt19937(7));
    Model model;
    for (uint32_t r : recs) {
        f->insert(blank, r);
        model.insert({blank, r});
    }
    f->insert(key("A", len), 9000);
    model.insert({key("A", len), 9000});
    expectSound(*f, model);
    // Each removal finds its one entry among thousands with the same key.
    for (size_t i = 0; i < recs.size(); i += 2) {
        ASSERT_TRUE(f->remove(blank, recs[i]));
        model.erase({blank, recs[i]});
    }
    EXPECT_FALSE(f->remove(blank, recs[0]));
    expectSound(*f, model);
}

// ---- builder ---------------------------------------------------------------------

TEST_F(NdxTest, BuilderWritesWhatInsertsWouldHold) {
    // Sizes around full pages and full interior pages (4 keys per page).
    for (int n : {0, 1, 4, 5, 16, 20, 21, 25, 26, 101, 1000}) {
        SCOPED_TRACE(n);
        const uint16_t len = 100;
        Model model;
        std::mt19937 rng(n);
        for (int i = 0; i < n; ++i) model.insert({key("N" + std::to_string(rng() % 50), len), uint32_t(i + 1)});
        auto inserted = create("ins.ndx", len);
        for (auto& e : model) inserted->insert(e.first, e.second);
        std::filesystem::remove(file("built.ndx"));
        NdxBuilder b(file("built.ndx"), "UPPER(NAME)", len);
        for (auto& e : model) b.add(e.first, e.second);
        EXPECT_FALSE(std::filesystem::exists(file("built.ndx")));
        b.finish();
        EXPECT_FALSE(std::filesystem::exists(b.tempPath()));
        auto built = NdxFile::open(file("built.ndx"), true);
        expectSound(*built, model);
        EXPECT_EQ(entries(*built), entries(*inserted));
        // Leaves are filled: at most one partly filled leaf per level.
        EXPECT_LE(built->header().pages, 2u + uint32_t(n) / 4 + uint32_t(n) / 12 + 6);
        // And the built file takes further changes.
        built->insert(key("N0", len), 5000);
        model.insert({key("N0", len), 5000});
        if (n > 0) {
            ASSERT_TRUE(built->remove(model.begin()->first, model.begin()->second));
            model.erase(model.begin());
        }
        expectSound(*built, model);
    }
}

TEST_F(NdxTest, BuilderRefusesUnorderedEntriesAndLeavesTheOldFile) {
    auto f = create("x.ndx", 10);
    f->insert(key("ALT", 10), 1);
    {
        NdxBuilder b(file("x.ndx"), "UPPER(NAME)", 10);
        b.add(key("B", 10), 2);
        EXPECT_THROW(b.add(key("A", 10), 3), TableError);
        EXPECT_THROW(b.add(key("B", 10), 1), TableError);
    }  // not finished: the temporary file goes, the old file stays
    EXPECT_FALSE(std::filesystem::exists(file("x.ndx.tmp")));
    EXPECT_EQ(entries(*NdxFile::open(file("x.ndx"), false)), (std::vector<Entry>{{key("ALT", 10), 1}}));

    NdxBuilder later(file("x.ndx"), "UPPER(NAME)", 10);
    later.add(key("NEU", 10), 1);
    later.finish(false);
    EXPECT_TRUE(std::filesystem::exists(later.tempPath()));
    EXPECT_EQ(entries(*NdxFile::open(file("x.ndx"), false)), (std::vector<Entry>{{key("ALT", 10), 1}}));
}

TEST_F(NdxTest, NumericKeysAreOrderedAsNumbers) {
    std::vector<double> values{-5.5, -1, 0, 0.25, 2, 10, 100, 2451545};
    NdxBuilder b(file("n.ndx"), "PLZ", 8, NdxFile::KeyType::Numeric);
    for (size_t i = 0; i < values.size(); ++i) {
        std::string k(8, '\0');
        table::coding::storeDouble(reinterpret_cast<unsigned char*>(k.data()), values[i]);
        b.add(k, uint32_t(i + 1));
    }
    b.finish();
    auto f = NdxFile::open(file("n.ndx"), true);
    EXPECT_TRUE(f->verify().empty());
    std::vector<double> got;
    f->forEach([&](std::string_view k, uint32_t) {
        got.push_back(table::coding::loadDouble(reinterpret_cast<const unsigned char*>(k.data())));
        return true;
    });
    EXPECT_EQ(got, values);
    // Inserted in numeric order, not byte order (negative doubles sort
    // backwards as bytes).
    f->insert(f->makeKey("-3"), 20);
    f->insert(f->makeKey("1e7"), 21);
    auto all = entries(*f);
    ASSERT_EQ(all.size(), values.size() + 2);
    EXPECT_EQ(all[1].second, 20u);
    EXPECT_EQ(all.back().second, 21u);
    EXPECT_TRUE(f->verify().empty());
}

// ---- expressions and keys ------------------------------------------------------------

TEST_F(NdxTest, ExpressionGivesFieldAndKeyRule) {
    struct Case {
        const char* expression;
        const char* field;
        bool upper;
        const char* text;
        const char* key;
    };
    const Case cases[] = {
        {"UPPER(NAME)", "NAME", true, "m\xfcller", "M\xdcLLER    "},
        {"upper( vorname )", "VORNAME", true, "stra\xdf" "e", "STRA\xdf" "E    "},
        {"NAME", "NAME", false, "m\xfcller", "m\xfcller    "},
        {"e_mail", "E_MAIL", false, "sehr langer text", "sehr lange"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        NdxBuilder b(file("e.ndx"), c.expression, 10);
        b.finish();
        auto f = NdxFile::open(file("e.ndx"), false);
        EXPECT_EQ(f->header().expression, c.expression);
        EXPECT_EQ(f->fieldName(), c.field);
        EXPECT_EQ(f->upperKeys(), c.upper);
        EXPECT_EQ(f->makeKey(c.text), c.key);
        EXPECT_THROW(f->insert(key("X", 10), 1), TableError);  // opened read-only
    }
}

// The key rule: from the expression, from what a file written here records,
// else from the keys another engine wrote. verify() judges by that rule.
TEST_F(NdxTest, KeyRuleFromExpressionRecordAndKeys) {
    using Rule = NdxFile::KeyRule;
    const std::string path = file("r.ndx");
    auto foreign = [&](const char* expression, std::vector<const char*> keys) {
        return [=] {
            kt_test::NdxEntries e;
            for (size_t i = 0; i < keys.size(); ++i) e.emplace_back(key(keys[i], 10), uint32_t(i + 1));
            kt_test::writeForeignNdx(path, expression, 10, e);
        };
    };
    // Sorted last: "ZüRICH" on the last leaf, far beyond the first read.
    std::vector<std::string> manyStrings;
    for (int i = 0; i < 15000; ++i) manyStrings.push_back("K" + std::to_string(10000 + i));
    manyStrings.push_back("Z\xfcRICH");
    std::vector<const char*> manyKeys;
    for (const auto& k : manyStrings) manyKeys.push_back(k.c_str());
    struct Case {
        const char* what;
        std::function<void()> make;
        Rule rule;
        const char* key;  // of "Müller"
        bool sound;
    };
    const Case cases[] = {
        {"plain field", foreign("NAME", {"M\xfcller", "Meier"}), Rule::Plain, "M\xfcller    ", true},
        {"UPPER() folding a-z only", foreign("UPPER(NAME)", {"ADLER", "M\xfcLLER"}), Rule::UpperAscii,
         "M\xfcLLER    ", true},
        {"UPPER() folding Windows-1252", foreign("UPPER(NAME)", {"ADLER", "M\xdcLLER"}), Rule::Upper1252,
         "M\xdcLLER    ", true},
        {"keys that do not tell", foreign("upper(name)", {"ADLER", "MEIER"}), Rule::Upper1252,
         "M\xdcLLER    ", true},
        {"written here, a-z only", [&] { NdxBuilder(path, "UPPER(NAME)", 10, NdxFile::KeyType::Character, Rule::UpperAscii).finish(); },
         Rule::UpperAscii, "M\xfcLLER    ", true},
        {"written here", [&] { NdxBuilder(path, "UPPER(NAME)", 10).finish(); }, Rule::Upper1252,
         "M\xdcLLER    ", true},
        {"a-z only, with a key not folded", foreign("UPPER(NAME)", {"M\xfcLLER", "Meier"}), Rule::UpperAscii,
         "M\xfcLLER    ", false},
        {"Windows-1252, with a key not folded", foreign("UPPER(NAME)", {"ADLER", "zander"}), Rule::Upper1252,
         "M\xdcLLER    ", false},
        {"a-z only, told only by the last of 600 pages", foreign("UPPER(NAME)", manyKeys), Rule::UpperAscii,
         "M\xfcLLER    ", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        // The listing of the order finds the rule on its way, or leaves it
        // to be found when first needed.
        for (bool listedFirst : {false, true}) {
            auto f = NdxFile::open(path, true);
            if (listedFirst) {
                std::vector<uint32_t> numbers;
                f->recordNumbers(numbers);
            }
            EXPECT_EQ(f->keyRule(), c.rule);
            EXPECT_EQ(f->makeKey("M\xfcller"), c.key);
            EXPECT_EQ(f->verify().empty(), c.sound);
        }
    }
}

// ---- another process changes the file ----------------------------------------------------

TEST_F(NdxTest, ReloadSeesChangesAndReplacement) {
    const uint16_t len = 100;
    auto writer = create("s.ndx", len);
    auto reader = NdxFile::open(file("s.ndx"), false);
    Model model;
    for (uint32_t r = 1; r <= 200; ++r) {
        writer->insert(key("K" + std::to_string(r % 17), len), r);
        model.insert({key("K" + std::to_string(r % 17), len), r});
    }
    reader->reload();
    expectSound(*reader, model);

    NdxBuilder b(file("s.ndx"), "UPPER(NAME)", len);
    b.add(key("NEU", len), 1);
    b.finish();
    reader->reload();
    EXPECT_EQ(entries(*reader), (std::vector<Entry>{{key("NEU", len), 1}}));

    // Replaced by a damaged file: the reload fails, and so does every later
    // use, until a sound file is back.
    auto good = readAll(file("s.ndx"));
    auto bad = good;
    bad.resize(700);
    writeAll(file("bad.ndx"), bad);
    std::filesystem::rename(file("bad.ndx"), file("s.ndx"));
    EXPECT_THROW(reader->reload(), TableError);
    EXPECT_THROW(entries(*reader), TableError);
    EXPECT_THROW(writer->reload(), TableError);
    EXPECT_THROW(writer->insert(key("X", len), 2), TableError);
    EXPECT_FALSE(reader->verify().empty());
    writeAll(file("good.ndx"), good);
    std::filesystem::rename(file("good.ndx"), file("s.ndx"));
    reader->reload();
    EXPECT_EQ(entries(*reader), (std::vector<Entry>{{key("NEU", len), 1}}));
}

TEST_F(NdxTest, TwoHandlesTakingTurnsKeepOneSoundFile) {
    // As two programs sharing the table do, one change at a time; the header
    // each one holds is read again when the other has moved root or size.
    const uint16_t len = 100;
    auto a = create("t.ndx", len);
    auto b = NdxFile::open(file("t.ndx"), true);
    Model model;
    std::mt19937 rng(9);
    for (uint32_t r = 1; r <= 400; ++r) {
        NdxFile& f = (r / 7) % 2 ? *a : *b;
        Entry e{key("K" + std::to_string(rng() % 50), len), r};
        f.insert(e.first, e.second);
        model.insert(e);
        if (r % 3 == 0) {
            auto victim = std::next(model.begin(), long(rng() % model.size()));
            ASSERT_TRUE(((r / 5) % 2 ? *b : *a).remove(victim->first, victim->second));
            model.erase(victim);
        }
    }
    expectSound(*a, model);
    expectSound(*b, model);
}

// ---- a file of another engine ---------------------------------------------------------------

// Plain key expression, record number 0 in interior entries, keys per page as
// the format computes, and equal keys running across a leaf boundary.
std::vector<unsigned char> foreignFile() {
    using table::coding::store16;
    using table::coding::store32;
    const uint16_t len = 10, entry = 20;
    std::vector<unsigned char> f(4 * 512, 0);
    unsigned char* h = f.data();
    store32(h + 0, 3);  // root
    store32(h + 4, 4);  // pages
    store32(h + 8, 7);  // writer's own value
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

TEST_F(NdxTest, ForeignFileIsWalkedAndMaintained) {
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
    ASSERT_TRUE(f->remove(key("Meier", 10), 5));  // the highest entry of the left leaf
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
TEST_F(NdxTest, ForeignRunOfEqualKeysIsSearchedByRecordNumber) {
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
        if (n > 4 || table::coding::load32(pg + 4) != 0) continue;  // an interior page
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
    EXPECT_TRUE(f->remove(blank, 2990));   // near the start of the run
    EXPECT_FALSE(f->remove(blank, 10));    // 700 leaves further on
    EXPECT_EQ(entries(*f).size(), model.size() - 1);
}

// ---- damaged files ----------------------------------------------------------------------

// A sound file of three levels (100-byte keys, 4 per page) to damage.
std::vector<unsigned char> soundFile(const std::string& path) {
    NdxBuilder b(path, "UPPER(NAME)", 100);
    for (uint32_t r = 1; r <= 60; ++r) b.add(key("K" + std::to_string(100 + r), 100), r);
    b.finish();
    return readAll(path);
}

// Entries of 127 bytes (key length 119): the last pointer of a full interior
// page would lie past its page, here past the end of the file.
std::vector<unsigned char> oddEntrySizeFile() {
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
        if (p == 5) break;  // the last pointer would lie past the page
        store32(root + 4 + (p - 1) * entry, p);
        std::memcpy(root + 4 + (p - 1) * entry + 8, key("K" + std::to_string(p), len).data(), len);
    }
    return f;
}

TEST_F(NdxTest, DamagedFilesGiveCorruptionErrorsNamingTheFile) {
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
        {"entry size not a multiple of 4, pages beyond", [](Bytes& b) {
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

TEST_F(NdxTest, MissingFileIsReportedAsMissing) {
    try {
        NdxFile::open(file("fehlt.ndx"), false);
        FAIL();
    } catch (const TableError& e) {
        EXPECT_EQ(e.kind(), TableError::Kind::Missing);
        EXPECT_EQ(e.path(), file("fehlt.ndx"));
    }
}

// ---- an independent reader ------------------------------------------------------------------

TEST_F(NdxTest, IndexDumpReadsOurFile) {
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
void writeNameTable(const std::string& path, const std::vector<std::string>& names) {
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

std::vector<std::string> readNameTable(const std::string& path) {
    auto b = readAll(path);
    uint32_t n = table::coding::load32(&b[4]);
    std::vector<std::string> names;
    for (uint32_t i = 0; i < n; ++i) names.emplace_back(reinterpret_cast<const char*>(&b[65 + i * 21 + 1]), 20);
    return names;
}

std::vector<std::string> runLines(const std::string& cmd) {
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

TEST_F(NdxTest, TDbfReadsAndMaintainsOurFile) {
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
