// The blocked row list against a plain vector: inserts and erases at random
// places, enough to split blocks and empty them again.
#include "table/rows.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

TEST(Rows, MatchesAVectorThroughSplitsAndEmptiedBlocks) {
    table::Rows rows;
    std::vector<uint32_t> model;
    std::mt19937 rng(99);
    for (uint32_t i = 0; i < 3 * table::Rows::kBlock; ++i) {
        rows.push_back(i);
        model.push_back(i);
    }
    auto same = [&] {
        ASSERT_EQ(rows.size(), model.size());
        for (size_t i = 0; i < model.size(); ++i) ASSERT_EQ(rows.at(i), model[i]) << i;
    };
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
            ASSERT_NO_FATAL_FAILURE(same()) << "step " << step;
        }
    }
    same();
    const uint32_t probe = model[model.size() / 3];
    EXPECT_EQ(rows.find(probe), model.size() / 3);
    EXPECT_EQ(rows.find(7777777u), table::Rows::npos);
    while (!model.empty()) {
        rows.erase(0);
        model.erase(model.begin());
    }
    EXPECT_TRUE(rows.empty());
    rows.insert(0, 5);
    EXPECT_EQ(rows.at(0), 5u);
}
