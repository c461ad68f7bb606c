/*
 * Builds a table for the benchmarks together with its .ndx index files, written directly rather
 * than through the table engine. makeForeignTable first checks a stamp file that records the
 * parameters. If they differ, it copies the table file from a generated data set and builds one
 * buffer of fixed-width keys per catalogue index, under the chosen case rule. It then sorts record
 * numbers by those keys and hands each order to writeNdx. writeNdx writes the leaf pages, then the
 * interior levels up to a single root, and finally the header page 0. The stamp is written last,
 * so an interrupted build is redone on the next call.
 */
#include "bench/foreign_index.h"

#include "bench/generate.h"

#include "table/catalogue.h"
#include "table/coding.h"
#include "table/cp1252.h"
#include "table/layout.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;
namespace cat = table::catalogue;

namespace bench {
namespace {

constexpr size_t kPage = 512;

// Writes one index file bottom-up: full leaves, interior entries with the
// highest key of each child and record number 0, the last child's pointer in
// entry n, as dBase III does.
void writeNdx(const std::string& path, const std::string& expression, const std::string& keys, size_t width,
              const std::vector<uint32_t>& order, ForeignShape shape)
{
    // An entry is an 8-byte prefix plus the key, rounded up to a multiple of 4. For width 30: (38
    // + 3) & ~3 = 40 bytes, so (512 − 8) / 40 = 12 entries fit on a page.
    const size_t entry = (8 + width + 3) & ~size_t(3);
    const size_t perPage = (kPage - 8) / entry;
    // The AsTdbf shape uses leaves of 3 entries and 2 children per interior page, which gives a
    // deep tree even for small tables.
    const size_t perLeaf = shape == ForeignShape::AsTdbf ? 3 : perPage;
    const size_t children = shape == ForeignShape::AsTdbf ? 2 : perPage;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + path);
    std::vector<unsigned char> page(kPage);
    // Page 0 is the header, written last, so tree pages are numbered from 1. put writes the
    // current page at next × 512 and returns its number.
    uint32_t next = 1;
    auto put = [&] {
        std::fseek(f, long(next) * long(kPage), SEEK_SET);
        std::fwrite(page.data(), 1, kPage, f);
        return next++;
    };
    // A level: the page numbers and the highest key (as a record index) of each.
    struct Node {
        uint32_t page;
        uint32_t high;
    };
    std::vector<Node> level;
    // The loop always makes at least one leaf, so an empty order gives a tree whose root is a
    // single empty leaf.
    for (size_t i = 0; i < order.size() || level.empty(); i += perLeaf) {
        std::fill(page.begin(), page.end(), 0);
        // n is the number of records left, capped at perLeaf. Ten records with perLeaf 3 give
        // leaves of 3, 3, 3 and 1.
        size_t n = std::min(perLeaf, order.size() - std::min(order.size(), i));
        table::coding::store32(page.data(), uint32_t(n));
        for (size_t j = 0; j < n; ++j) {
            unsigned char* e = page.data() + 4 + j * entry;
            // Record numbers are stored 1-based. Bytes 0–3 of a leaf entry, the child pointer,
            // stay 0.
            table::coding::store32(e + 4, order[i + j] + 1);
            std::memcpy(e + 8, keys.data() + size_t(order[i + j]) * width, width);
        }
        // high is the record index of the leaf's last, and therefore largest, key. The parent
        // copies that key from the keys buffer.
        level.push_back({put(), n ? order[i + n - 1] : 0});
        if (order.empty()) break;
    }
    while (level.size() > 1) {
        std::vector<Node> up;
        for (size_t i = 0; i < level.size(); i += children) {
            std::fill(page.begin(), page.end(), 0);
            size_t c = std::min(children, level.size() - i);
            // The count stored is c − 1. The last child's entry holds only a page pointer and no
            // key.
            table::coding::store32(page.data(), uint32_t(c - 1));
            for (size_t j = 0; j < c; ++j) {
                unsigned char* e = page.data() + 4 + j * entry;
                table::coding::store32(e, level[i + j].page);
                if (j + 1 < c) std::memcpy(e + 8, keys.data() + size_t(level[i + j].high) * width, width);
            }
            // The parent takes its last child's high, so each level carries the largest key of its
            // subtree upward.
            up.push_back({put(), level[i + c - 1].high});
        }
        level.swap(up);
    }
    std::fill(page.begin(), page.end(), 0);
    // The header holds the root page number at offset 0 and the next free page at 4. It then gives
    // the key width at 12, the entries per page at 14, the entry size at 18 and the expression
    // text from offset 24.
    table::coding::store32(page.data(), level[0].page);
    table::coding::store32(page.data() + 4, next);
    table::coding::store16(page.data() + 12, uint16_t(width));
    table::coding::store16(page.data() + 14, uint16_t(perPage));
    table::coding::store16(page.data() + 18, uint16_t(entry));
    std::memcpy(page.data() + 24, expression.data(), expression.size());
    std::fseek(f, 0, SEEK_SET);
    std::fwrite(page.data(), 1, kPage, f);
    // Checking fclose also catches write errors that only show up when the buffered data is
    // flushed.
    if (std::fclose(f) != 0) throw std::runtime_error("cannot write " + path);
}

} // namespace

void makeForeignTable(const std::string& dir, long count, ForeignRule rule, int deletedEvery, Data data,
                      ForeignShape shape)
{
    fs::path stamp = fs::path(dir) / "complete.stamp";
    // The stamp text encodes every parameter. For example, 1000 records with every tenth deleted,
    // UpperAscii, Sparse and AsTdbf give "1000/10/upper-a-z/sparse/tdbf".
    const std::string want = std::to_string(count) + "/" + std::to_string(deletedEvery) +
                             (rule == ForeignRule::Plain        ? "/plain"
                              : rule == ForeignRule::UpperAscii ? "/upper-a-z"
                                                                : "/upper-1252") +
                             (data == Data::Sparse ? "/sparse" : "") + (shape == ForeignShape::AsTdbf ? "/tdbf" : "");
    {
        std::ifstream in(stamp);
        std::string have;
        if (in && std::getline(in, have) && have == want) return;
    }
    // The stamp is removed before rebuilding, so a build that stops partway is never taken as
    // complete.
    fs::remove(stamp);
    const std::string from = dataDir((data == Data::Sparse ? "sparse-" : "engine-") + std::to_string(count) + "-" +
                                     std::to_string(deletedEvery));
    makeTable(from, count, deletedEvery, data);
    fs::copy_file(fs::path(from) / cat::kTableFile, fs::path(dir) / cat::kTableFile,
                  fs::copy_options::overwrite_existing);

    // Keys of every index in one buffer each, so that a million records sort
    // without small allocations.
    const std::vector<table::FieldDef> fields = table::addressFields();
    struct Keys {
        size_t field = 0, width = 0;
        std::string bytes;
    };
    std::vector<Keys> idx;
    for (const auto& ix : cat::kIndexFiles) {
        Keys k;
        while (fields[k.field].name != ix.field) ++k.field;
        k.width = size_t(fields[k.field].width);
        k.bytes.reserve(size_t(count) * k.width);
        idx.push_back(std::move(k));
    }
    for (long i = 0; i < count; ++i) {
        const auto rec = address(uint64_t(i), data);
        for (auto& k : idx) {
            std::string key = rec[k.field];
            // Each key is padded with spaces, or cut, to exactly the field width, so key i starts
            // at byte i × width.
            key.resize(k.width, ' ');
            if (rule == ForeignRule::UpperAscii)
                for (char& c : key)
                    if (c >= 'a' && c <= 'z') c = char(c - 32);
            if (rule == ForeignRule::Upper1252) key = table::cp1252::upper(key);
            k.bytes += key;
        }
    }
    std::vector<uint32_t> order(static_cast<size_t>(count));
    for (size_t n = 0; n < idx.size(); ++n) {
        const std::string& keys = idx[n].bytes;
        const size_t width = idx[n].width;
        std::iota(order.begin(), order.end(), 0u);
        std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
            int c = std::memcmp(keys.data() + a * width, keys.data() + b * width, width);
            // Equal keys are ordered by record index, so duplicates appear in record order.
            return c < 0 || (c == 0 && a < b);
        });
        const std::string field(cat::kIndexFiles[n].field);
        writeNdx((fs::path(dir) / cat::kIndexFiles[n].file).string(),
                 rule == ForeignRule::Plain ? field : "UPPER(" + field + ")", keys, width, order, shape);
        // Swapping with an empty string frees each index's key buffer once its file is written.
        std::string().swap(idx[n].bytes);
    }
    std::ofstream(stamp) << want << "\n";
}

} // namespace bench
