/*
 * Keeps a sorted list of number-tail keys for a table's records and fields, so that find()
 * compares in full only the few records whose numbers end in the searched digits. find() opens the
 * table, takes its lock, reloads the file and calls refresh(). refresh() either keeps the list in
 * hand, maps a fresh side file, or builds the list anew and saves it, reusing the entries of
 * records whose fingerprint is unchanged. changed() patches just one record's entries when the
 * stamp shows exactly one change. Impl's entries and prints pointers point either into its own
 * vectors or into the mapped side file.
 */
#include "phone/caller_index.h"

#include "phone/number.h"
#include "table/coding.h"
#include "table/dbf_file.h"
#include "table/error.h"
#include "table/fileio.h"
#include "table/files.h"
#include "table/lock.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <optional>

namespace phone {

namespace {

constexpr char kMagic[8] = {'K', 'T', 'R', 'U', 'F', 'N', 'R', '2'};
// Magic (8), stamp (40), entry count (4) and record count (4) add up to 56, the offset of the
// first entry.
constexpr size_t kHeader = 56;
// Six digits stay below 1,000,000, so their value fits in the 20 low bits that tailKey packs it
// into.
constexpr int kTailDigits = 6;
// Digits a number needs for its last six to be those of its international
// form without asking the library (see the header).
constexpr size_t kSafeDigits = kTailDigits + 4;

// Two uint32_t, 8 bytes. The side file holds entries as raw memory and find() reads them in place
// from the mapping, so this layout must not change. Sorting by tail first makes all records with
// one tail a single run. Sorting by recField second keeps one record's fields next to each other.
struct Entry {
    uint32_t tail;
    uint32_t recField; // record * 4 + field
    bool operator<(const Entry& o) const { return tail != o.tail ? tail < o.tail : recField < o.recField; }
};

// What the list was made from.
struct Stamp {
    uint64_t inode = 0, size = 0, mtime = 0;
    uint32_t count = 0, counter = 0;
    unsigned char date[3] = {};
    bool operator==(const Stamp& o) const
    {
        return inode == o.inode && size == o.size && mtime == o.mtime && count == o.count && counter == o.counter &&
               std::memcmp(date, o.date, 3) == 0;
    }
    // Writes the 40 stamp bytes little-endian whatever the host's byte order; bytes 35 to 39 stay
    // zero as the reserved part.
    void store(unsigned char* p) const
    {
        std::memset(p, 0, 40);
        for (int i = 0; i < 8; ++i) {
            p[i] = static_cast<unsigned char>(inode >> (8 * i));
            p[8 + i] = static_cast<unsigned char>(size >> (8 * i));
            p[16 + i] = static_cast<unsigned char>(mtime >> (8 * i));
        }
        table::coding::store32(p + 24, count);
        table::coding::store32(p + 28, counter);
        std::memcpy(p + 32, date, 3);
    }
    static Stamp load(const unsigned char* p)
    {
        Stamp s;
        for (int i = 7; i >= 0; --i) {
            s.inode = (s.inode << 8) | p[i];
            s.size = (s.size << 8) | p[8 + i];
            s.mtime = (s.mtime << 8) | p[16 + i];
        }
        s.count = table::coding::load32(p + 24);
        s.counter = table::coding::load32(p + 28);
        std::memcpy(s.date, p + 32, 3);
        return s;
    }
};

std::string_view fieldText(const table::DbfFile& file, uint32_t recno, const table::FieldDef& f)
{
    const char* p = reinterpret_cast<const char*>(file.record(recno)) + f.offset;
    size_t n = static_cast<size_t>(f.width);
    while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == '\0')) --n;
    return {p, n};
}

// Whether the text is digits written with blanks and / - ( ) . + only.
bool plainDigits(std::string_view text, size_t& digits)
{
    digits = 0;
    // Counts the digits and rejects any character other than the seven separators. strchr also
    // matches the string's terminating NUL, so a '\0' byte is rejected separately. Example: "030 /
    // 123-4567" is plain with 10 digits; "0171 12 34 ext 5" is not.
    for (const char c : text) {
        if (c >= '0' && c <= '9')
            ++digits;
        else if (!std::strchr(" /-().+", c) || c == '\0')
            return false;
    }
    return true;
}

std::string digitsOf(std::string_view text)
{
    std::string d;
    for (const char c : text)
        if (c >= '0' && c <= '9') d += c;
    return d;
}

} // namespace

// Takes the last digits, at most six, and puts their count in bits 20 and up and their value
// below. Example: "49301234567" gives 6 << 20 | 234567 = 6526023, and "42" gives 2 << 20 | 42 =
// 2097194. Because the count is kept, "007" and "7" get different keys. Text without digits gives
// 0. The input must hold digits only.
uint32_t tailKey(std::string_view digits)
{
    const size_t n = std::min<size_t>(digits.size(), kTailDigits);
    uint32_t value = 0;
    for (size_t i = digits.size() - n; i < digits.size(); ++i)
        value = value * 10 + static_cast<uint32_t>(digits[i] - '0');
    return static_cast<uint32_t>(n) << 20 | value;
}

struct CallerIndex::Impl {
    std::string path;
    std::string side;
    std::unique_ptr<table::DbfFile> file;
    std::optional<Stamp> stamp; // what the list was made from
    // The list and the records' fingerprints: built here, or in the side
    // file's mapping.
    std::vector<Entry> builtEntries;
    std::vector<uint64_t> builtPrints;
    // The list in use. These point into builtEntries and builtPrints or into the mapping,
    // whichever was loaded last. printed is the number of records the list covers, record 1 first.
    const Entry* entries = nullptr;
    size_t count = 0;
    const uint64_t* prints = nullptr;
    size_t printed = 0;
    const unsigned char* mapping = nullptr;
    size_t mappedBytes = 0;
    Source source = Source::Memory;
    size_t recomputed = 0;
    // Position of TEL, HANDY, TELDIENST and FAX (in kNumberFields order) in the table's field
    // list, or -1 when the table lacks that field; land works the same way for LAND.
    int fields[4] = {-1, -1, -1, -1};
    int land = -1;

    ~Impl() { unmap(); }

    void unmap()
    {
        if (mapping) ::munmap(const_cast<unsigned char*>(mapping), mappedBytes);
        mapping = nullptr;
    }

    // Keeps the open table while it is still the file in the folder. Otherwise it reopens the
    // table and drops the stamp, so refresh() cannot take the list in hand as current and update()
    // refuses until the next find().
    void openTable()
    {
        if (file && file->stillInFolder()) return;
        file.reset();
        file = std::make_unique<table::DbfFile>(path, false);
        stamp.reset();
    }

    // Fills a stamp from fstat (inode, size, modification time in nanoseconds) and from the
    // table's first 32 header bytes: record count at 4, change counter at 16, date at bytes 1 to
    // 3.
    Stamp current() const
    {
        struct stat st {};
        if (::fstat(file->fd(), &st) != 0)
            throw table::TableError(table::TableError::Kind::Io, "Die Tabellendatei kann nicht gelesen werden.", path);
        unsigned char head[32];
        file->readHead(head);
        Stamp s;
        s.inode = st.st_ino;
        s.size = static_cast<uint64_t>(st.st_size);
        s.mtime = static_cast<uint64_t>(st.st_mtim.tv_sec) * 1000000000ull + static_cast<uint64_t>(st.st_mtim.tv_nsec);
        s.count = table::coding::load32(head + 4);
        s.counter = table::coding::load32(head + 16);
        std::memcpy(s.date, head + 1, 3);
        return s;
    }

    void findFields()
    {
        const auto& defs = file->fields();
        auto indexOf = [&](std::string_view name) {
            for (size_t i = 0; i < defs.size(); ++i)
                if (defs[i].name == name) return static_cast<int>(i);
            return -1;
        };
        for (int i = 0; i < 4; ++i) fields[i] = indexOf(kNumberFields[i]);
        land = indexOf("LAND");
    }

    // Records the file holds whole (a table left half-changed may claim more).
    uint32_t records() const
    {
        // Example: a 161-byte header, 80-byte records and a 1,841-byte file give (1841 - 161) / 80
        // = 21 whole records, so a header claiming 22 yields 21.
        const auto& l = file->layout();
        const uint64_t size = file->fileSize();
        if (size <= l.headerLength || l.recordLength == 0) return 0;
        return static_cast<uint32_t>(std::min<uint64_t>(l.count, (size - l.headerLength) / l.recordLength));
    }

    std::string regionOf(uint32_t recno) const
    {
        return land < 0 ? std::string("DE") : regionForLand(fieldText(*file, recno, file->fields()[land]));
    }

    // What a record's entries depend on: its deletion flag, the four number
    // fields and LAND (FNV-1a over their bytes).
    uint64_t fingerprint(uint32_t recno) const
    {
        // Mixes byte 0, the deletion flag, first, so deleting or undeleting a record changes its
        // fingerprint. The constants are the 64-bit FNV-1a offset basis and prime. Fields the
        // table lacks are skipped.
        const unsigned char* rec = file->record(recno);
        uint64_t h = 1469598103934665603ull;
        auto mix = [&h](const unsigned char* p, size_t n) {
            for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
        };
        mix(rec, 1);
        const auto& defs = file->fields();
        for (const int f : {fields[0], fields[1], fields[2], fields[3], land})
            if (f >= 0) mix(rec + defs[f].offset, static_cast<size_t>(defs[f].width));
        return h;
    }

    // Maps the side file when its structure is whole; `fresh` tells whether
    // it was made from the table as it is now (`s`).
    bool loadSide(const Stamp& s, bool& fresh)
    {
        const int fd = table::fileio::openRegular(side.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        struct stat st {};
        bool ok = ::fstat(fd, &st) == 0 && static_cast<size_t>(st.st_size) >= kHeader;
        void* p = MAP_FAILED;
        if (ok) p = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
        table::fileio::close(fd);
        if (p == MAP_FAILED) return false;
        const auto* bytes = static_cast<const unsigned char*>(p);
        const size_t total = static_cast<size_t>(st.st_size);
        const uint32_t n = table::coding::load32(bytes + 48);
        const uint32_t m = table::coding::load32(bytes + 52);
        // Requires the magic and an exact length of 56 + 8n + 8m bytes. Any other file is
        // unmapped, and the list in hand stays. The size check above runs first, so bytes 48 to 55
        // always exist when they are read.
        ok = std::memcmp(bytes, kMagic, 8) == 0 &&
             total == kHeader + static_cast<size_t>(n) * sizeof(Entry) + static_cast<size_t>(m) * sizeof(uint64_t);
        if (!ok) {
            ::munmap(p, total);
            return false;
        }
        unmap();
        builtEntries = {};
        builtPrints = {};
        mapping = bytes;
        mappedBytes = total;
        entries = reinterpret_cast<const Entry*>(bytes + kHeader);
        count = n;
        prints = reinterpret_cast<const uint64_t*>(bytes + kHeader + static_cast<size_t>(n) * sizeof(Entry));
        printed = m;
        fresh = Stamp::load(bytes + 8) == s;
        return true;
    }

    // Appends the entries of live record r, its numbers read through the
    // library where their digits alone do not tell.
    void entriesOf(uint32_t r, std::vector<Entry>& out) const
    {
        const auto& defs = file->fields();
        std::string region;
        for (uint32_t f = 0; f < 4; ++f) {
            if (fields[f] < 0) continue;
            const std::string_view text = fieldText(*file, r, defs[fields[f]]);
            if (text.empty()) continue;
            size_t digits = 0;
            uint32_t tail;
            // Ten or more plain digits already end in the last six digits of the international
            // form. Example: "030 1234567" gives tailKey("0301234567"), the same key as
            // "+49301234567". Any other text goes through numberKey, which looks up the record's
            // region once.
            if (plainDigits(text, digits) && digits >= kSafeDigits) {
                tail = tailKey(digitsOf(text));
            } else {
                if (region.empty()) region = regionOf(r);
                tail = tailKey(digitsOf(numberKey(text, region)));
            }
            if (tail != 0) out.push_back({tail, r * 4 + f});
        }
    }

    // Makes record r's entries anew in the list in hand, when the table's
    // one change since the list was made is this record's (stored in place,
    // or appended); false leaves the list as it is, stale.
    bool update(uint32_t r)
    {
        if (!stamp) return false;
        const Stamp s = current();
        const uint32_t n = records();
        // Example: a stamp with count 100 and counter 41, then an append, gives count 101, counter
        // 42, r 101, printed 100.
        const bool appended = s.count == stamp->count + 1 && r == s.count && printed + 1 == r;
        // Patches only if the file is the same (inode), the counter went up by exactly one, and
        // the header count equals the whole records on disk. The change must also be either an
        // append of r as the new last record or a rewrite of a record the fingerprints already
        // cover.
        if (s.inode != stamp->inode || s.counter != stamp->counter + 1 || n != s.count ||
            !(appended || (s.count == stamp->count && r >= 1 && r <= printed)))
            return false;
        if (mapping) {
            builtEntries.assign(entries, entries + count);
            builtPrints.assign(prints, prints + printed);
            unmap();
        }
        // Erases r's old entries first, then inserts each new entry at its lower_bound, so the
        // list stays sorted for find(). A deleted record gets no entries, but its fingerprint is
        // still updated.
        std::erase_if(builtEntries, [r](const Entry& e) { return e.recField / 4 == r; });
        std::vector<Entry> mine;
        if (!file->deleted(r)) entriesOf(r, mine);
        for (const Entry& e : mine)
            builtEntries.insert(std::lower_bound(builtEntries.begin(), builtEntries.end(), e), e);
        if (appended) builtPrints.push_back(0);
        builtPrints[r - 1] = fingerprint(r);
        entries = builtEntries.data();
        count = builtEntries.size();
        prints = builtPrints.data();
        printed = builtPrints.size();
        recomputed = 1;
        // With the new stamp, refresh() takes this list as current. The side file is not rewritten
        // here and keeps its older stamp.
        stamp = s;
        return true;
    }

    // Makes the list from the table. The entries of a record whose
    // fingerprint is that of the list in hand are taken over; only changed
    // and new records are read through the library.
    void build()
    {
        // The list in hand, by record and field.
        std::vector<uint32_t> old(printed * 4, 0);
        // old holds the tail of the list in hand for each record and field, at index (r - 1) * 4 +
        // field, with 0 for no entry. Entries naming a record outside 1..printed are dropped.
        // Copies are needed because the pointers may point into the mapping, which is released
        // below.
        for (size_t i = 0; i < count; ++i) {
            const uint32_t r = entries[i].recField / 4;
            if (r >= 1 && r <= printed) old[(r - 1) * 4 + entries[i].recField % 4] = entries[i].tail;
        }
        std::vector<uint64_t> oldPrints(prints, prints + printed);

        const uint32_t n = records();
        std::vector<Entry> made;
        made.reserve(n * 2ull);
        std::vector<uint64_t> madePrints(n);
        recomputed = 0;
        for (uint32_t r = 1; r <= n; ++r) {
            const uint64_t print = fingerprint(r);
            madePrints[r - 1] = print;
            if (file->deleted(r)) continue;
            // An unchanged record has its old tails taken over without the library. Example: if
            // one of 10,000 records was edited, recomputed ends at 1. Deleted records get
            // fingerprints too, so printed equals the record count after a build.
            if (r <= oldPrints.size() && oldPrints[r - 1] == print) {
                for (uint32_t f = 0; f < 4; ++f)
                    if (const uint32_t tail = old[(r - 1) * 4 + f]) made.push_back({tail, r * 4 + f});
                continue;
            }
            ++recomputed;
            entriesOf(r, made);
        }
        std::sort(made.begin(), made.end());
        unmap();
        builtEntries = std::move(made);
        builtPrints = std::move(madePrints);
        entries = builtEntries.data();
        count = builtEntries.size();
        prints = builtPrints.data();
        printed = builtPrints.size();
    }

    // Writes the side file crash-safe; a failure leaves no file behind and
    // is no error (the list stays in memory).
    void saveSide(const Stamp& s) const
    {
        namespace fio = table::fileio;
        std::string temp;
        const int fd = table::files::createTemp(table::files::copyTempPattern(side), 0644, temp);
        if (fd < 0) return;
        table::files::lockTemp(fd);
        unsigned char head[kHeader];
        std::memcpy(head, kMagic, 8);
        s.store(head + 8);
        table::coding::store32(head + 48, static_cast<uint32_t>(count));
        table::coding::store32(head + 52, static_cast<uint32_t>(printed));
        bool ok = fio::writeAll(fd, head, kHeader) && fio::writeAll(fd, entries, count * sizeof(Entry)) &&
                  fio::writeAll(fd, prints, printed * sizeof(uint64_t)) && fio::fsync(fd) == 0;
        fio::close(fd);
        // The data is synced before the rename gives it the side file's name. After any failed
        // step the temporary file is removed and an existing side file stays as it was. The folder
        // sync below makes the rename itself persist.
        ok = ok && fio::rename(temp.c_str(), side.c_str()) == 0;
        if (!ok) {
            fio::unlink(temp.c_str());
            return;
        }
        fio::syncFolder(table::files::directoryOf(side));
    }

    // The list up to date with the table; the caller holds the read lock.
    void refresh()
    {
        const Stamp s = current();
        if (stamp && *stamp == s) {
            source = Source::Memory;
            return;
        }
        findFields();
        bool fresh = false;
        // A list in hand (this process's, stale now) is as good a start as
        // the side file, which another process may have made since.
        const bool inHand = stamp.has_value();
        // A fresh side file is used as is. A stale one that maps becomes the starting point for
        // build(); if none maps, the list in hand is the start. The result is Updated when build()
        // had entries to take over and Built when it started empty.
        if (loadSide(s, fresh) && fresh) {
            source = Source::SideFile;
        } else {
            const bool previous = inHand || mapping;
            build();
            saveSide(s);
            source = previous ? Source::Updated : Source::Built;
        }
        stamp = s;
    }
};

CallerIndex::CallerIndex(std::string dbfPath) : d(std::make_unique<Impl>())
{
    d->path = std::move(dbfPath);
    d->side = sideFilePath(d->path);
}

CallerIndex::~CallerIndex() = default;

// Cuts only the last extension off the name part and appends ".tel": "/data/adr.dbf" gives
// "/data/adr.tel", and "adr.old.dbf" gives "adr.old.tel".
std::string CallerIndex::sideFilePath(const std::string& dbfPath)
{
    const std::string dir = table::files::directoryOf(dbfPath);
    std::string name = dbfPath.substr(dir.size());
    if (const size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.erase(dot);
    return dir + name + ".tel";
}

CallerIndex::Source CallerIndex::lastSource() const { return d->source; }

size_t CallerIndex::lastRecomputed() const { return d->recomputed; }

void CallerIndex::changed(uint32_t recno)
{
    // No list in hand yet: the first find makes it.
    if (!d->stamp || !d->file) return;
    d->openTable();
    table::lock::WriteGuard guard(d->file->fd(), d->path, false);
    d->file->reload();
    // If update() refuses, the list stays under its old stamp, and the next find()'s refresh()
    // brings it up to date.
    if (d->update(recno)) d->source = Source::Memory;
}

std::vector<uint32_t> CallerIndex::find(std::string_view number)
{
    const std::string key = numberKey(number, "DE");
    if (key.empty()) return {};
    d->openTable();
    // The guard lasts until return, so refresh() and every lookup below run under it.
    table::lock::WriteGuard guard(d->file->fd(), d->path, false);
    d->file->reload();
    d->refresh();

    const uint32_t tail = tailKey(digitsOf(key));
    const Entry* begin = d->entries;
    const Entry* end = begin + d->count;
    // recField 0 sorts below every real entry, so lower_bound lands on the first entry with this
    // tail.
    const Entry* it = std::lower_bound(begin, end, Entry{tail, 0});
    const uint32_t records = d->records();
    const auto& defs = d->file->fields();
    std::vector<uint32_t> found;
    for (; it != end && it->tail == tail; ++it) {
        const uint32_t recno = it->recField / 4;
        const int field = d->fields[it->recField % 4];
        // The list can name records the file no longer holds whole, fields the table lacks, or
        // deleted records; all of these are skipped. A record's entries are adjacent within one
        // tail, so a record already found is not compared again.
        if (recno == 0 || recno > records || field < 0 || d->file->deleted(recno)) continue;
        if (!found.empty() && found.back() == recno) continue;
        // Six equal digits only make a candidate: the full key, read in the record's own region,
        // must equal the searched one. Example: "030 1234567" in a German record and "+49 30
        // 1234567" in an Austrian one both give "+49301234567".
        if (numberKey(fieldText(*d->file, recno, defs[field]), d->regionOf(recno)) == key) found.push_back(recno);
    }
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

} // namespace phone
