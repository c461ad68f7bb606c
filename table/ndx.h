// dBase III index files (.ndx): a B-tree of fixed-size keys in 512-byte pages.
//
// Header, page 0 (little-endian):
//
//   offset size meaning
//        0    4 root page number
//        4    4 total pages in the file, the header page included
//        8    4 differs by writer; ignored on read, written as 10 'C' 0 0
//               (numeric: 0 'N' 0 0), where Free Pascal's TDbf reads the
//               key type
//       12    2 key length (character: field width; numeric and date: 8)
//       14    2 keys per page = floor(508 / entry size)
//       16    2 key type: 0 character, 1 numeric or date (IEEE double)
//       18    2 entry size = 8 + key length, rounded up to a multiple of 4
//       23    1 unique flag
//       24    . key expression, NUL-terminated, e.g. "NAME" or "UPPER(NAME)"
//      504    8 files written here: "ktrule", the key rule's letter, 0
//               (no reader looks this far; see KeyRule)
//
// Node pages:
//
//        0    4 key count n
//   4+i*E     E entry i: left page (4), record number (4), key, NUL padding
//
//   Leaf:     left page 0 in every entry; record numbers from 1.
//   Interior: left page != 0, record number 0; the key is the highest key
//             of that child's subtree. Entry n holds only the rightmost
//             child's page number.
//             Interior pages written here also keep the record number of each
//             child's highest entry in a checked tail at the end of the page
//             (layout in ndx_page.h), where other readers do not look, so that
//             the descent can tell equal keys apart. On pages without a
//             valid tail (files of other engines) it looks up the highest
//             entry of each candidate child instead.
//
// Character keys are blank-padded to the key length and compared byte by
// byte. Entries with equal keys stand in record-number order. An entry is
// 8 + key length bytes rounded up to a multiple of 4, so with at most
// floor(508 / entry size) keys the last pointer of an interior page ends
// inside its page; a header that says otherwise is damage.
//
// Key rules. New files index UPPER(field) with the Windows-1252 upper case.
// Files of other engines keep their own rule (KeyRule): the plain field, or
// an UPPER() that folds a-z only and leaves umlauts as stored. Keys for
// insert, remove and seek are made by the file's rule, so its order stays
// the order that engine expects.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace table {

class WordBuffer;

class NdxFile {
public:
    static constexpr uint32_t kPageSize = 512;

    enum class KeyType : uint16_t { Character = 0, Numeric = 1 };

    // How a character index makes its keys from the field text.
    enum class KeyRule : uint8_t {
        Plain,      // the text as stored: expression "NAME"
        UpperAscii, // UPPER() folding a-z only, umlauts as stored: "MüLLER"
        Upper1252,  // UPPER() folding every Windows-1252 letter: "MÜLLER"
                    // (files written here, and Free Pascal's TDbf)
    };

    struct Header {
        uint32_t root = 0;
        uint32_t pages = 0;
        uint16_t keyLength = 0;
        uint16_t keysPerPage = 0;
        KeyType keyType = KeyType::Character;
        uint16_t entrySize = 0;
        bool unique = false;
        std::string expression;
        // The key rule a file written here records (0 when none is recorded).
        char ruleMark = 0;
    };

    // Opens an existing index file. Throws TableError (Missing, Io, Corrupt)
    // naming the file when it cannot be opened or its header does not make
    // sense (key length 0 or above 100-and-some, entry size that does not fit
    // the key length, root or page count beyond the file size, ...).
    static std::unique_ptr<NdxFile> open(const std::string& path, bool writable);

    // The field an index file's key expression names, read from its header
    // page alone and without any other check (for a file whose pages and
    // counts cannot be trusted, after a power cut); empty when that cannot
    // be read or names nothing.
    static std::string fieldNameIn(const std::string& path);

    virtual ~NdxFile();

    const std::string& path() const;
    const Header& header() const;

    // The field the expression names ("NAME" for both "NAME" and
    // "UPPER(NAME)"), in upper case.
    std::string fieldName() const;
    // True when the expression is UPPER(field): keys are upper-cased texts.
    bool upperKeys() const;

    // This file's key rule. Plain for a plain expression. For UPPER(field)
    // the rule a file written here records; else the keys tell: a key that
    // holds a lower-case letter beyond a-z (ü, é, ...) was folded a-z only,
    // otherwise Windows-1252 (where no key tells the two apart, both give the
    // same keys for everything stored so far). Found once: on the way while
    // recordNumbers reads every page, or at first need from the keys of
    // every page of a small file and of a sample of a large one (its last
    // leaf and runs of pages spread over it), so that neither the open nor
    // the first store reads a large file whole.
    KeyRule keyRule() const;
    // The rule as a byte map (256 entries): key byte of a text byte.
    const unsigned char* keyFold() const;

    // The key of a field text as this index stores it: blank-padded or cut to
    // the key length, each byte mapped by the key rule.
    std::string makeKey(std::string_view fieldText) const;

    // Compares makeKey(fieldText) with a key of this file (character keys
    // only) without making the key: -1, 0 or 1.
    int compareText(std::string_view fieldText, std::string_view key) const;

    // Where an insert put its entry: the record numbers of the entries next
    // to it in index order as far as its leaf shows them (0 for none).
    struct Placed {
        uint32_t before = 0;
        uint32_t after = 0;
    };

    // Adds an entry. Requires: key.size() == header().keyLength. Touches only
    // the pages on the key's path (and the new pages of a split).
    Placed insert(std::string_view key, uint32_t recno);
    // Removes the entry (key, recno). Returns false when it is not there,
    // or when a file whose equal keys are out of record order (another
    // engine's changes) does not show it within a few hundred leaves of
    // that key; the caller then rebuilds the file.
    bool remove(std::string_view key, uint32_t recno);
    // Moves the entry (oldKey, recno) to newKey: remove() and insert() as
    // one change of the file, whose pages are written together. False, with
    // nothing changed, where remove() gives false; else `placed` tells where
    // the entry went, as insert() does.
    bool move(std::string_view oldKey, std::string_view newKey, uint32_t recno, Placed& placed);

    // Calls fn(key, recno) for every entry in index order until fn returns
    // false. Throws TableError(Corrupt) on a page number out of range, a
    // cycle among pages, a key count above keys per page.
    void forEach(const std::function<bool(std::string_view key, uint32_t recno)>& fn) const;

    // Appends the record number of every entry to `out`, in index order:
    // forEach without the keys and without a call per entry, for listing the
    // order. Throws TableError(Corrupt) as forEach does.
    void recordNumbers(std::vector<uint32_t>& out) const;
    // The same into out[0, room), with room for the work kept by the caller
    // in `scratch` (about 8 bytes per entry; reused from one listing to the
    // next). Returns how many entries the index holds, room or not.
    size_t recordNumbers(uint32_t* out, size_t room, WordBuffer& scratch) const;

    // Syncs the file to the disk. Throws TableError(Io) naming it.
    void sync();

    // Re-reads the header and drops every cached page: another process has
    // changed the file.
    void reload();

    // Keeps the pages that inserts and removals read, from one to the next.
    // Only for an owner that calls reload() whenever another process may have
    // changed the file (the table does, by its change counter): until then
    // the kept pages are taken for what the file holds.
    void keepPages();

    // ---- undo of a change (the caller holds the table's write lock) -------
    // From beginUndo() on, the pages that inserts and removals write are kept
    // as they were, so that undo() can put them back (and the header's root
    // and page count); pages added since stay in the file, unused.
    // endUndo() forgets the kept pages.
    void beginUndo();
    void undo();
    void endUndo();

    // Structural check. Verifies: every page number in range and visited
    // once; key counts within keys per page; keys in non-decreasing order
    // across the whole tree, equal keys in record-number order where the file
    // is ours; every interior key equal to the highest key of its child's
    // subtree; all leaves at the same depth; every key as the file's key
    // rule makes it (no lower case in an UPPER() file folding Windows-1252,
    // no a-z in one folding a-z); and, when expected is given,
    // exactly one entry per (record number, key) pair of it. Returns the list
    // of problems found, empty when the file is sound.
    std::vector<std::string> verify(const std::vector<std::pair<std::string, uint32_t>>* expected = nullptr) const;

    NdxFile(const NdxFile&) = delete;
    NdxFile& operator=(const NdxFile&) = delete;

protected:
    NdxFile();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    friend class NdxBuilder;
};

// Writes a new index file bottom-up from entries given in index order (key,
// then record number, ascending). Replaces an existing file of that name only
// in finish(), through a temporary file renamed over it; until then nothing
// at `path` changes.
class NdxBuilder {
public:
    // An UPPER() file records `rule` in its header (see NdxFile::KeyRule);
    // the keys given to add() must follow it.
    NdxBuilder(std::string path, std::string expression, uint16_t keyLength,
               NdxFile::KeyType type = NdxFile::KeyType::Character,
               NdxFile::KeyRule rule = NdxFile::KeyRule::Upper1252);
    ~NdxBuilder();
    // Requires: key.size() == keyLength, entries in index order.
    void add(std::string_view key, uint32_t recno);
    // Writes the interior levels and the header: the file is whole but
    // perhaps not yet on the disk (the pack syncs all its files together at
    // the end, the disk writing meanwhile). No add() after it.
    void complete();
    // Completes, syncs and renames the file into
    // place. With replace=false the file is left at tempPath() and the caller
    // renames it (the pack renames all files together).
    void finish(bool replace = true);
    std::string tempPath() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace table
