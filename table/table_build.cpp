// Index files built from the table file, as the pack, the repair and the
// rebuild of a damaged index make them: the keys of every record cut and
// folded into one flat buffer, sorted there, and written bottom-up.
#include "dbf_file.h"
#include "ndx_sort.h"
#include "table_impl.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace table {

std::unique_ptr<NdxBuilder> Table::Impl::buildIndex(const OpenIndex& ix, const std::vector<uint32_t>* kept,
                                                    KeySorter* scratch, const DbfFile* from) const
{
    const DbfFile& source = from ? *from : *dbf;
    const NdxFile::Header& h = ix.ndx->header();
    const size_t n = kept ? kept->size() : source.count();
    const size_t K = h.keyLength;
    std::optional<KeySorter> own;
    KeySorter& keys = scratch ? *scratch : own.emplace(h.keyLength, ix.numeric);
    keys.reset(h.keyLength, ix.numeric);
    keys.reserve(n);
    const FieldDef& f = source.fields()[static_cast<size_t>(ix.field)];
    const size_t take = std::min(K, static_cast<size_t>(f.width));
    const unsigned char* fold = ix.numeric ? nullptr : ix.ndx->keyFold();
    // Fields are mostly fill blanks: eight of them at a time.
    constexpr uint64_t kBlanks = 0x2020202020202020u;
    const uint64_t foldedBlanks = fold ? kBlanks / 0x20 * fold[static_cast<unsigned char>(' ')] : 0;
    auto recordAt = [&](size_t i) { return source.record(kept ? (*kept)[i] : static_cast<uint32_t>(i + 1)); };
    for (size_t i = 0; i < n; ++i) {
        const unsigned char* record = recordAt(i);
        // A later record's field on its way while this one is cut.
        __builtin_prefetch(recordAt(std::min(i + 6, n - 1)) + f.offset);
        unsigned char* k = keys.add();
        if (ix.numeric) {
            std::memcpy(k, keyOf(ix, record).data(), K);
            continue;
        }
        const unsigned char* p = record + f.offset;
        size_t b = 0;
        for (; b + 8 <= take; b += 8) {
            uint64_t w;
            std::memcpy(&w, p + b, 8);
            if (w == kBlanks)
                std::memcpy(k + b, &foldedBlanks, 8);
            else
                for (size_t j = b; j < b + 8; ++j) k[j] = fold[p[j]];
        }
        for (; b < take; ++b) k[b] = fold[p[b]];
        for (; b < K; ++b) k[b] = fold[static_cast<unsigned char>(' ')];
    }
    keys.sort();
    auto builder = std::make_unique<NdxBuilder>(ix.path, h.expression, h.keyLength, h.keyType, ix.ndx->keyRule());
    for (size_t i = 0; i < n; ++i) {
        keys.prefetch(i + 8);
        builder->add(std::string_view(reinterpret_cast<const char*>(keys.key(i)), K), keys.number(i) + 1);
    }
    builder->complete();
    return builder;
}

} // namespace table
