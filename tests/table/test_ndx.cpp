// The .ndx B-tree: inserts, moves and removals against a model, the
// builder, expressions and key rules, and a file another process changes.
#include "table/coding.h"
#include "table/error.h"
#include "table/files.h"
#include "table/ndx.h"

#include "fault_support.h"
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

// ---- maintenance against a model ---------------------------------------------

struct RandomCase {
    uint16_t keyLength;
    int operations;
    int distinctKeys; // small: many equal keys
    unsigned seed;
};

class NdxRandom : public NdxTest, public ::testing::WithParamInterface<RandomCase> {};

TEST_P(NdxRandom, InsertsMovesAndRemovesMatchTheModel)
{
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
TEST_F(NdxTest, ListingAndRuleSurviveAFailedRead)
{
    const uint16_t len = 100;
    kt_test::NdxEntries entries;
    for (uint32_t r = 1; r <= 3000; ++r)
        entries.emplace_back(key(r == 2999 ? "Z\xfc" : "K" + std::to_string(r), len), r);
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

TEST_F(NdxTest, ManyEqualKeysKeepRecordOrderAndStayReachable)
{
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

TEST_F(NdxTest, BuilderWritesWhatInsertsWouldHold)
{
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

TEST_F(NdxTest, BuilderRefusesUnorderedEntriesAndLeavesTheOldFile)
{
    auto f = create("x.ndx", 10);
    f->insert(key("ALT", 10), 1);
    {
        NdxBuilder b(file("x.ndx"), "UPPER(NAME)", 10);
        b.add(key("B", 10), 2);
        EXPECT_THROW(b.add(key("A", 10), 3), TableError);
        EXPECT_THROW(b.add(key("B", 10), 1), TableError);
    } // not finished: the temporary file goes, the old file stays
    EXPECT_FALSE(std::filesystem::exists(table::files::indexTempPath(file("x.ndx"))));
    EXPECT_EQ(entries(*NdxFile::open(file("x.ndx"), false)), (std::vector<Entry>{{key("ALT", 10), 1}}));

    NdxBuilder later(file("x.ndx"), "UPPER(NAME)", 10);
    later.add(key("NEU", 10), 1);
    later.finish(false);
    EXPECT_TRUE(std::filesystem::exists(later.tempPath()));
    EXPECT_EQ(entries(*NdxFile::open(file("x.ndx"), false)), (std::vector<Entry>{{key("ALT", 10), 1}}));
}

TEST_F(NdxTest, NumericKeysAreOrderedAsNumbers)
{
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

TEST_F(NdxTest, ExpressionGivesFieldAndKeyRule)
{
    struct Case {
        const char* expression;
        const char* field;
        bool upper;
        const char* text;
        const char* key;
    };
    const Case cases[] = {
        {"UPPER(NAME)", "NAME", true, "m\xfcller", "M\xdcLLER    "},
        {"upper( vorname )", "VORNAME", true,
         "stra\xdf"
         "e",
         "STRA\xdf"
         "E    "},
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
        EXPECT_THROW(f->insert(key("X", 10), 1), TableError); // opened read-only
    }
}

// The key rule: from the expression, from what a file written here records,
// else from the keys another engine wrote. verify() judges by that rule.
TEST_F(NdxTest, KeyRuleFromExpressionRecordAndKeys)
{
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
        const char* key; // of "Müller"
        bool sound;
    };
    const Case cases[] = {
        {"plain field", foreign("NAME", {"M\xfcller", "Meier"}), Rule::Plain, "M\xfcller    ", true},
        {"UPPER() folding a-z only", foreign("UPPER(NAME)", {"ADLER", "M\xfcLLER"}), Rule::UpperAscii, "M\xfcLLER    ",
         true},
        {"UPPER() folding Windows-1252", foreign("UPPER(NAME)", {"ADLER", "M\xdcLLER"}), Rule::Upper1252,
         "M\xdcLLER    ", true},
        {"keys that do not tell", foreign("upper(name)", {"ADLER", "MEIER"}), Rule::Upper1252, "M\xdcLLER    ", true},
        {"written here, a-z only",
         [&] { NdxBuilder(path, "UPPER(NAME)", 10, NdxFile::KeyType::Character, Rule::UpperAscii).finish(); },
         Rule::UpperAscii, "M\xfcLLER    ", true},
        {"written here", [&] { NdxBuilder(path, "UPPER(NAME)", 10).finish(); }, Rule::Upper1252, "M\xdcLLER    ", true},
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

// Reads counted in bytes, to see how much of a file a look took.
class CountingLayer : public table::fileio::FileSystem {
public:
    CountingLayer() { table::fileio::install(this); }
    ~CountingLayer() override { table::fileio::install(nullptr); }
    ssize_t pread(int fd, void* buf, size_t n, off_t at) override
    {
        bytes += n;
        return FileSystem::pread(fd, buf, n, at);
    }
    size_t bytes = 0;
};

// Another engine's large UPPER() file (thousands of pages) tells its rule
// from a sample of its pages, read in a small part of the file, and the
// sample still finds the a-z fold where small umlauts stand only at the
// very end of the order or in one key of a hundred.
TEST_F(NdxTest, KeyRuleOfALargeFileFromASample)
{
    using Rule = NdxFile::KeyRule;
    const std::string path = file("big.ndx");
    struct Case {
        const char* what;
        std::function<std::string(int)> text; // the key of entry i
        Rule rule;
    };
    const Case cases[] = {
        {"a-z only, small umlauts in one key of a hundred, spread over the order",
         [](int i) { return "K" + std::to_string(100000 + i) + (i % 100 == 37 ? "\xfc" : "E"); }, Rule::UpperAscii},
        {"a-z only, small umlauts only where a key begins",
         [](int i) { return (i % 20000 == 5 ? "\xe4RZTE" : "K") + std::to_string(i); }, Rule::UpperAscii},
        {"Windows-1252", [](int i) { return (i % 3 ? "M\xdcLLER" : "J\xc4GER") + std::to_string(i); }, Rule::Upper1252},
        {"keys that do not tell", [](int i) { return "K" + std::to_string(i); }, Rule::Upper1252},
    };
    const int n = 100000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NdxEntries entries;
        for (int i = 0; i < n; ++i) entries.emplace_back(key(c.text(i), 10), uint32_t(i + 1));
        writeForeignNdx(path, "UPPER(NAME)", 10, entries);
        const uintmax_t size = std::filesystem::file_size(path);
        auto f = NdxFile::open(path, true);
        {
            CountingLayer reads;
            EXPECT_EQ(f->keyRule(), c.rule);
            EXPECT_LT(reads.bytes, size / 4);
        }
        // The first insert of a text with a small umlaut keys it by that rule.
        const std::string muller = key(c.rule == Rule::UpperAscii ? "M\xfcLLER" : "M\xdcLLER", 10);
        EXPECT_EQ(f->makeKey("M\xfcller"), muller);
        f->insert(f->makeKey("M\xfcller"), uint32_t(n + 1));
        entries.emplace_back(muller, uint32_t(n + 1));
        std::sort(entries.begin(), entries.end());
        std::vector<uint32_t> want, listed;
        for (const auto& e : entries) want.push_back(e.second);
        f->recordNumbers(listed);
        EXPECT_EQ(listed, want);
        // The whole file, listed first, gives the same rule.
        auto g = NdxFile::open(path, false);
        g->recordNumbers(listed);
        EXPECT_EQ(g->keyRule(), c.rule);
        EXPECT_TRUE(g->verify().empty());
    }
}

// ---- another process changes the file ----------------------------------------------------

TEST_F(NdxTest, ReloadSeesChangesAndReplacement)
{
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

TEST_F(NdxTest, TwoHandlesTakingTurnsKeepOneSoundFile)
{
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

} // namespace
