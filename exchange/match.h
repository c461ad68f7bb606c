// Which addresses are the same person: name folding and the duplicate
// matcher, for the import (one incoming address against the table) and for a
// duplicate search over a whole table (a million addresses in a few
// seconds: keys are computed once per address and grouped by hashing, never
// compared pair by pair).
//
// Two addresses are duplicates when
//   - their names are equal (NAME and VORNAME, folded) and they share a
//     telephone number (any of TEL, HANDY, TELDIENST, FAX; digits compared,
//     a leading 0, +49 or 0049 folded), or
//   - their names are equal and they share an e-mail address (letter case
//     ignored), or
//   - their names differ by one letter (one letter changed, added or left
//     out) and they share a telephone number, or
//   - they have a name and all their fields are equal (folded as names are):
//     the same card imported twice, also one with neither number nor e-mail.
// An address without a name is never a duplicate.
//
// Everything works on the table's Windows-1252 bytes (std::string), which
// is what a walk over the table reads; the QString overloads convert.
#pragma once

#include "exchange/address.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace exchange {

// Folded for comparison: letters lower case, ä/Ä → ae, ö → oe, ü → ue,
// ß → ss, other accented letters their base letter (é → e), blanks and
// other white space left out. "Müller" = "Mueller" = "MÜLLER" → "mueller";
// "von der Heide" = "Von der Heide" → "vonderheide".
std::string foldName(std::string_view cp1252);
QString foldName(const QString& text);

// The digits of a telephone number with the German trunk and country
// prefixes folded: "+49 (0)30 123-45", "0049 30 12345" and "030/12345" all
// give "3012345". Other countries keep their "00" prefix ("+43 1 2" →
// "0043 12" → "004312"). "" when fewer than three digits remain.
std::string phoneKey(std::string_view text);
// Trimmed and lower case; "" when it holds no '@'.
std::string emailKey(std::string_view text);

// The keys of one address, computed once.
struct MatchKeys {
    std::string name;                // foldName(NAME) + '\x1f' + foldName(VORNAME); "" without a name
    std::vector<std::string> phones; // phoneKey of each number, no empties, no repeats
    std::vector<std::string> emails; // emailKey, no empties
    uint64_t whole = 0;              // hash of every exchanged field folded; 0: not known
    bool operator==(const MatchKeys&) const = default;
};

// From the table's bytes: NAME, VORNAME, the four number fields, E_MAIL
// (`whole` stays 0: the rule of equal fields does not apply).
MatchKeys matchKeys(std::string_view name, std::string_view vorname, const std::vector<std::string_view>& phones,
                    const std::vector<std::string_view>& emails);
MatchKeys matchKeys(const Address& a);
// From row `row` of an open table (texts read without moving the cursor).
MatchKeys matchKeys(const table::Table& t, long row);

enum class MatchKind {
    None,
    NameAndPhone, // equal names and a shared number
    NameAndEmail, // equal names and a shared e-mail address
    SimilarName,  // names one letter apart and a shared number
    SameFields,   // every field equal
};

// Whether a and b are duplicates, and by which rule (the first that holds,
// in the order above).
MatchKind compare(const MatchKeys& a, const MatchKeys& b);

// Whether two folded names differ by at most one letter (changed, added or
// left out).
bool withinOneEdit(std::string_view a, std::string_view b);

// An index of many addresses for finding the duplicates of one more: the
// import's way, built once over the table, then asked per card.
class DuplicateIndex {
public:
    // `id` is the caller's number of the address (a table row, a record
    // number). Keys are kept.
    void add(long id, MatchKeys keys);
    // The ids of the addresses that are duplicates of `keys`, each once, in
    // the order they were added, with the rule that matched.
    struct Hit {
        long id;
        MatchKind kind;
    };
    std::vector<Hit> find(const MatchKeys& keys) const;
    // Forgets an id (for a fill that changed its address: remove it and add
    // it again with its new keys).
    void remove(long id);
    size_t size() const;

    DuplicateIndex();
    ~DuplicateIndex();
    DuplicateIndex(DuplicateIndex&&) noexcept;
    DuplicateIndex& operator=(DuplicateIndex&&) noexcept;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The duplicate search over a whole table: groups of two or more
// addresses, each group the addresses linked by the rules above (a chain
// A~B, B~C makes one group). `keys[i]` belongs to the address with
// number i. Groups are ordered by their first member, members ascending.
struct DuplicateGroup {
    std::vector<long> members;
    // The pairs that linked the group, with their rule.
    struct Link {
        long a, b;
        MatchKind kind;
    };
    std::vector<Link> links;
};
std::vector<DuplicateGroup> findDuplicates(const std::vector<MatchKeys>& keys);

// Keys of every row of an open table in its active order (index i is row i),
// the same as matchKeys(t, row) for each row, but made in one pass over the
// table file (table::RecordScan) instead of row by row through the order.
std::vector<MatchKeys> tableKeys(const table::Table& t);

} // namespace exchange
