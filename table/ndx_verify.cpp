// The structural check of an index file (what it verifies is listed at
// NdxFile::verify in ndx.h). It reports problems instead of throwing, and
// follows every page at most once, so a damaged file cannot make it loop.
#include "ndx.h"

#include "message.h"
#include "ndx_impl.h"

#include <algorithm>
#include <cstdio>

namespace table {

using namespace ndxpage;

namespace {

// Checks the tree of an index file by walking it depth-first from the root over the mapped pages,
// collecting each problem as a message instead of stopping. Verifier keeps state across the whole
// walk: a flag per page so that no page is followed twice, the level of the first leaf (which
// every other leaf must share), the previous leaf entry for the order check, and whether any
// interior page lacks record numbers. verify() refreshes the header, runs the walk and, when given
// the expected entries, reports those missing from the tree and those it holds too many.
constexpr size_t kMaxProblems = 100;

class Verifier {
public:
    // fold: the key rule's byte map, nullptr for numeric keys.
    Verifier(const unsigned char* map, const NdxFile::Header& h, const Geometry& g, bool collect,
             const unsigned char* fold)
        : map_(map), h_(h), g_(g), fold_(fold), visited_(h.pages, 0), collect_(collect)
    {}

    std::vector<std::string> problems;
    std::vector<std::pair<std::string, uint32_t>> entries;

    void run()
    {
        std::string maxKey;
        uint32_t maxRec = 0;
        // Record order problems wait in recordOrder_ until the walk ends, because foreign_ can
        // turn true at an interior page reached after the leaf that caused them.
        visit(h_.root, 0, maxKey, maxRec);
        // Equal keys in record order is a rule of our files only; files of
        // other engines (record number 0 in interior entries) may differ.
        if (!foreign_)
            for (auto& p : recordOrder_) problem(p);
    }

    void problem(const std::string& text)
    {
        // Past kMaxProblems messages further ones are dropped, but the walk goes on to its end.
        if (problems.size() < kMaxProblems) problems.push_back(text);
    }

    std::string show(std::string_view k) const
    {
        // The size check lets loadDouble read its 8 bytes only from a key that has them; character
        // keys lose trailing blanks before being quoted.
        if (g_.numeric && k.size() == 8) {
            char buf[40];
            std::snprintf(buf, sizeof buf, "%g", coding::loadDouble(reinterpret_cast<const unsigned char*>(k.data())));
            return buf;
        }
        std::string s(k);
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return "„" + messageText(s) + "“";
    }

private:
    static std::string at(uint32_t p) { return "Seite " + std::to_string(p); }

    // A key follows the rule when each byte maps to itself, so a byte the map would change marks a
    // key that was stored unfolded.
    bool followsRule(const unsigned char* k) const
    {
        for (uint16_t j = 0; j < g_.keyLength; ++j)
            if (fold_[k[j]] != k[j]) return false;
        return true;
    }

    // Checks the subtree at page p; returns whether it holds entries, and then
    // its highest entry.
    bool visit(uint32_t p, int depth, std::string& maxKey, uint32_t& maxRec)
    {
        // Page 0 is never a tree page, and a number at or past the header's count points beyond
        // the file.
        if (p == 0 || p >= h_.pages) {
            problem(at(p) + " liegt außerhalb der Datei");
            return false;
        }
        if (visited_[p]) {
            problem(at(p) + " wird mehrfach verwendet");
            return false;
        }
        // Marking the page before descending means a child pointing back to an ancestor is caught
        // as reused, which ends any cycle.
        visited_[p] = 1;
        if (depth >= kMaxDepth) {
            problem(at(p) + " liegt zu tief");
            return false;
        }
        const unsigned char* pg = map_ + static_cast<size_t>(p) * kPage;
        uint32_t n = count(pg);
        // With more keys than fit, reading the keys or children would go past the page, so its
        // subtree is not examined.
        if (n > g_.leafMax) {
            problem(at(p) + " hat " + std::to_string(n) + " Schlüssel, höchstens " + std::to_string(g_.leafMax) +
                    " passen");
            return false;
        }
        return interior(pg) ? visitInterior(p, pg, n, depth, maxKey, maxRec)
                            : visitLeaf(p, pg, n, depth, maxKey, maxRec);
    }

    bool visitLeaf(uint32_t p, const unsigned char* pg, uint32_t n, int depth, std::string& maxKey, uint32_t& maxRec)
    {
        // The first leaf reached sets the level that every later leaf must match.
        if (leafDepth_ < 0) leafDepth_ = depth;
        if (leafDepth_ != depth)
            problem(at(p) + " ist ein Blatt auf Ebene " + std::to_string(depth) + ", andere auf Ebene " +
                    std::to_string(leafDepth_));
        // Only the root may be an empty leaf, the case of an empty index.
        if (n == 0 && p != h_.root) problem(at(p) + " ist ein leeres Blatt");
        for (uint32_t i = 0; i < n; ++i) {
            std::string_view k(reinterpret_cast<const char*>(key(g_, pg, i)), g_.keyLength);
            uint32_t r = recno(g_, pg, i);
            std::string where = at(p) + ", Eintrag " + std::to_string(i) + ": ";
            if (child(g_, pg, i) != 0) problem(where + "Verweis auf eine Seite in einem Blatt");
            if (r == 0) problem(where + "Satznummer 0");
            if (fold_ && !followsRule(key(g_, pg, i)))
                problem(where + show(k) + " folgt nicht der Schlüsselregel der Datei");
            // Leaves are visited left to right, so prevKey_ may come from the previous leaf and
            // the check covers order across pages. Equal keys need rising record numbers: record 7
            // after record 9 with the same key is queued.
            if (havePrev_) {
                int c = compareKeys(g_, reinterpret_cast<const unsigned char*>(prevKey_.data()), key(g_, pg, i));
                if (c > 0)
                    problem(where + show(k) + " steht nach " + show(prevKey_));
                else if (c == 0 && prevRec_ >= r)
                    recordOrder_.push_back(where + "Satz " + std::to_string(r) + " steht nach Satz " +
                                           std::to_string(prevRec_) + " mit gleichem Schlüssel");
            }
            prevKey_.assign(k);
            prevRec_ = r;
            havePrev_ = true;
            if (collect_) entries.emplace_back(std::string(k), r);
        }
        // An empty leaf reports no highest entry, so its parent skips the separator check for it.
        if (n == 0) return false;
        maxKey.assign(reinterpret_cast<const char*>(key(g_, pg, n - 1)), g_.keyLength);
        maxRec = recno(g_, pg, n - 1);
        return true;
    }

    bool visitInterior(uint32_t p, const unsigned char* pg, uint32_t n, int depth, std::string& maxKey,
                       uint32_t& maxRec)
    {
        bool any = false;
        // Record numbers from the tail of our pages; unknown (0) elsewhere.
        bool tail = tailValid(g_, pg);
        if (!tail) foreign_ = true;
        // A page with n keys has n + 1 children; the last one has no separator key.
        for (uint32_t i = 0; i <= n; ++i) {
            uint32_t c = child(g_, pg, i);
            std::string where = at(p) + ", Eintrag " + std::to_string(i) + ": ";
            if (c == 0) {
                problem(where + "kein Verweis auf eine Seite");
                continue;
            }
            std::string childKey;
            uint32_t childRec = 0;
            bool has = visit(c, depth + 1, childKey, childRec);
            if (i < n) {
                std::string_view k(reinterpret_cast<const char*>(key(g_, pg, i)), g_.keyLength);
                uint32_t r = tail ? tailRecno(g_, pg, i) : 0;
                if (r == 0) foreign_ = true;
                // A separator must equal its child's highest key, and also its record number when
                // the page stores one (r not 0).
                if (has &&
                    (compareKeys(g_, key(g_, pg, i), reinterpret_cast<const unsigned char*>(childKey.data())) != 0 ||
                     (r != 0 && r != childRec)))
                    problem(where + show(k) + "/" + std::to_string(r) + " ist nicht der höchste Schlüssel von " +
                            at(c) + " (" + show(childKey) + "/" + std::to_string(childRec) + ")");
            }
            // Each later non-empty child replaces the maximum, so the last one gives the highest
            // entry of this subtree.
            if (has) {
                maxKey = std::move(childKey);
                maxRec = childRec;
                any = true;
            }
        }
        return any;
    }

    const unsigned char* map_;
    const NdxFile::Header& h_;
    const Geometry& g_;
    const unsigned char* fold_;
    std::vector<uint8_t> visited_;
    bool collect_;
    int leafDepth_ = -1;
    bool foreign_ = false;
    bool havePrev_ = false;
    std::string prevKey_;
    uint32_t prevRec_ = 0;
    std::vector<std::string> recordOrder_;
};

} // namespace

std::vector<std::string> NdxFile::verify(const std::vector<std::pair<std::string, uint32_t>>* expected) const
{
    try {
        // A header that cannot be read becomes the only problem reported.
        d->refresh();
    } catch (const TableError& e) {
        return {e.what()};
    }
    Verifier v(d->map, d->h, d->g, expected != nullptr, d->g.numeric ? nullptr : keyFold());
    v.run();
    if (expected) {
        auto have = std::move(v.entries);
        auto want = *expected;
        // Sorting lets set_difference compare the two lists as multisets: a pair found twice but
        // expected once shows up once as too many.
        std::sort(have.begin(), have.end());
        std::sort(want.begin(), want.end());
        std::vector<std::pair<std::string, uint32_t>> missing, extra;
        std::set_difference(want.begin(), want.end(), have.begin(), have.end(), std::back_inserter(missing));
        std::set_difference(have.begin(), have.end(), want.begin(), want.end(), std::back_inserter(extra));
        for (auto& e : missing) v.problem("Eintrag " + v.show(e.first) + "/" + std::to_string(e.second) + " fehlt");
        for (auto& e : extra) v.problem("Eintrag " + v.show(e.first) + "/" + std::to_string(e.second) + " ist zu viel");
    }
    return v.problems;
}

} // namespace table
