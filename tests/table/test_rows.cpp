// The blocked row list against a plain vector: inserts and erases at random
// places, enough to split blocks and empty them again, on rows built one by
// one and on rows adopted whole from a listing.
#include "table/rows.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using table::Rows;
using table::WordBuffer;

// Rows holding 0, 1, ..., n - 1 the way the table builds them: appended one
// by one, or listed into a buffer (with room to spare) and adopted.
Rows makeRows(size_t n, bool adopted)
{
    Rows rows;
    if (!adopted) {
        for (uint32_t i = 0; i < n; ++i) rows.push_back(i);
        return rows;
    }
    WordBuffer buf(n + 7);
    for (uint32_t i = 0; i < n; ++i) buf.data()[i] = i;
    rows.adopt(std::move(buf), n);
    return rows;
}

void expectSame(const Rows& rows, const std::vector<uint32_t>& model)
{
    ASSERT_EQ(rows.size(), model.size());
    for (size_t i = 0; i < model.size(); ++i) ASSERT_EQ(rows.at(i), model[i]) << i;
}

} // namespace

TEST(Rows, MatchesAVectorThroughSplitsAndEmptiedBlocks)
{
    for (bool adopted : {false, true}) {
        SCOPED_TRACE(adopted ? "adopted" : "appended");
        const size_t n = 3 * Rows::kBlock + 5;
        Rows rows = makeRows(n, adopted);
        std::vector<uint32_t> model(n);
        for (uint32_t i = 0; i < n; ++i) model[i] = i;
        std::mt19937 rng(99);
        for (int step = 0; step < 40000; ++step) {
            // Phases: grow (blocks split), then shrink (blocks empty out).
            const bool grow = (step / 10000) % 2 == 0;
            if ((rng() % 4 != 0) == grow || model.empty()) {
                size_t at = model.empty() ? 0 : rng() % (model.size() + 1);
                if (step % 3 == 0) at = model.size() / 2; // one place, so that its block splits
                const uint32_t v = 1000000u + static_cast<uint32_t>(step);
                rows.insert(at, v);
                model.insert(model.begin() + static_cast<long>(at), v);
            } else {
                size_t at = rng() % model.size();
                rows.erase(at);
                model.erase(model.begin() + static_cast<long>(at));
            }
            if (step % 5000 == 0) {
                ASSERT_NO_FATAL_FAILURE(expectSame(rows, model)) << "step " << step;
            }
        }
        expectSame(rows, model);
        const uint32_t probe = model[model.size() / 3];
        EXPECT_EQ(rows.find(probe), model.size() / 3);
        EXPECT_EQ(rows.find(7777777u), Rows::npos);
        while (!model.empty()) {
            rows.erase(0);
            model.erase(model.begin());
        }
        EXPECT_TRUE(rows.empty());
        rows.insert(0, 5);
        EXPECT_EQ(rows.at(0), 5u);
    }
}

// A listing large enough for the buffer of its own mapping: the numbers
// stay where they were listed, survive a move of the rows (a kept order),
// and the first changes of a packed block (at its end, between two blocks,
// at the very end) keep every neighbour.
TEST(Rows, LargeAdoptedListingIsUsedInPlace)
{
    const size_t n = 700000;
    Rows rows = makeRows(n, true);
    std::vector<uint32_t> model(n);
    for (uint32_t i = 0; i < n; ++i) model[i] = i;
    Rows kept = std::move(rows);
    for (size_t at : {size_t(0), Rows::kBlock, Rows::kBlock - 1, n / 2, n}) {
        kept.insert(at, 9000000u + static_cast<uint32_t>(at));
        model.insert(model.begin() + static_cast<long>(at), 9000000u + static_cast<uint32_t>(at));
    }
    auto eraseAt = [&](size_t at) {
        kept.erase(at);
        model.erase(model.begin() + static_cast<long>(at));
    };
    eraseAt(1);
    eraseAt(5 * Rows::kBlock);
    eraseAt(model.size() - 1); // the last row, as it is after the two above
    expectSame(kept, model);
    const uint32_t probe = model[model.size() - 2];
    EXPECT_EQ(kept.find(probe), model.size() - 2);
    kept.clear();
    EXPECT_TRUE(kept.empty());
}

// The engine's asserts are on in the tests: a row beyond the end, which the
// cursor never asks for, stops the program with the broken condition named.
TEST(RowsDeathTest, ARowBeyondTheEndStopsWithTheCondition)
{
    Rows rows = makeRows(3, false);
    EXPECT_DEATH(rows.at(3), "assertion failed: row < size_");
    EXPECT_DEATH(rows.erase(3), "assertion failed: row < size_");
    EXPECT_DEATH(rows.insert(5, 1), "assertion failed: row <= size_");
}
