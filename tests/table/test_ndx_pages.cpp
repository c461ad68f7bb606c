// The copies of index pages that a table's index files keep between
// operations (table/ndx_impl.h): they follow every write, stay within their
// room, and let go of a block once it is used again.
#include "table/coding.h"
#include "table/ndx.h"
#include "table/ndx_impl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using table::NdxFile;

// Every copy of a page, in a block read or kept near the root, follows the
// page's writes; upper pages stop at their room within an operation, and
// the next trim starts them anew one level higher.
TEST(KeptPages, CopiesFollowWritesAndTheRoomIsKept)
{
    using table::ndxpage::KeptPages;
    constexpr uint32_t kBlock = KeptPages::kBlockPages;
    KeptPages kept;
    auto content = [](uint32_t p, unsigned char v) {
        std::vector<unsigned char> page(NdxFile::kPageSize, v);
        table::coding::store32(page.data(), p);
        return page;
    };
    auto read = [&](uint32_t first, unsigned char v) {
        unsigned char* room = kept.blockRoom();
        for (uint32_t i = 0; i < kBlock; ++i)
            std::memcpy(room + i * NdxFile::kPageSize, content(first + i, v).data(), NdxFile::kPageSize);
        return kept.takeBlock(first, kBlock, first + kBlock - 1);
    };
    auto holds = [&](uint32_t p, unsigned char v) {
        const unsigned char* at = kept.find(p);
        return at && std::memcmp(at, content(p, v).data(), NdxFile::kPageSize) == 0;
    };

    // One operation reads 400 blocks and passes every page as an upper one:
    // the room fills, and the pages beyond it stay copies in their blocks.
    for (uint32_t first = 1; first < 1 + 400 * kBlock; first += kBlock) {
        read(first, 1);
        for (uint32_t p = first; p < first + kBlock; ++p) kept.passed(p, 3);
    }
    ASSERT_TRUE(holds(17, 1));
    ASSERT_TRUE(holds(400 * kBlock, 1));
    kept.put(17, content(17, 2).data()); // in its block and among the upper pages
    EXPECT_TRUE(holds(17, 2));

    // The next operations read other blocks: their room is taken again.
    kept.trim();
    EXPECT_EQ(kept.find(17), nullptr) << "the upper pages outgrew their room and start anew";
    read(100001, 3);
    kept.passed(100001, 1); // one level counts as lower now
    kept.passed(100002, 2);
    for (int op = 0; op < 3; ++op) {
        kept.trim();
        for (uint32_t first = 200001; first < 200001 + 64 * kBlock; first += kBlock) read(first, 4);
    }
    kept.trim();
    EXPECT_EQ(kept.find(100001), nullptr) << "a lower page goes with its block";
    EXPECT_TRUE(holds(100002, 3)) << "an upper page stays";
    kept.put(100002, content(100002, 5).data());
    EXPECT_TRUE(holds(100002, 5));
    kept.clear();
    EXPECT_EQ(kept.find(100002), nullptr);
}
