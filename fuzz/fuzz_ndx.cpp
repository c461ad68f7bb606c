// Feeds arbitrary bytes to the index reader as an .ndx file: open, list,
// walk, check, and a few changes. Anything but TableError is a finding.
#include "fuzz/fuzz_support.h"
#include "table/error.h"
#include "table/ndx.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = fuzz::scratchFile("t.ndx");
    fuzz::writeFile(path, data, size);
    try {
        auto f = table::NdxFile::open(path, true);
        std::vector<uint32_t> order;
        f->recordNumbers(order);
        (void)f->keyRule();
        std::vector<std::pair<std::string, uint32_t>> seen;
        f->forEach([&](std::string_view k, uint32_t r) {
            seen.emplace_back(std::string(k), r);
            return seen.size() < 64;
        });
        f->verify();
        // Changes on what the walk found, and on keys it did not.
        for (size_t i = 0; i < seen.size(); i += 2) f->remove(seen[i].first, seen[i].second);
        for (uint32_t r = 1; r <= 40; ++r) f->insert(f->makeKey("K" + std::to_string(r % 7)), r);
        f->forEach([](std::string_view, uint32_t) { return true; });
        order.clear();
        f->recordNumbers(order);
        f->verify();
    } catch (const table::TableError&) {
    }
    return 0;
}
