// The engine's own access to a dBase table file (layout in dbf.h): the
// header checked on read, the records read through a shared read-only
// mapping, and the few writes a change needs, each one pwrite.
#pragma once

#include "check.h"
#include "message.h"
#include "table.h"

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace table {

// What the header says, checked against itself (not yet against the size).
struct DbfLayout {
    unsigned char version = 0x03;
    uint32_t count = 0;
    uint16_t headerLength = 0;
    uint16_t recordLength = 0;
    bool incomplete = false;
    uint32_t counter = 0;
    // Records marked deleted, as the last change here counted them; only
    // when the check value fits counter and count (another writer that
    // changed the file without keeping these bytes is noticed).
    uint32_t deleted = 0;
    bool deletedKnown = false;
    std::vector<FieldDef> fields;
};

// Check value of the deleted-records count in header bytes 24-27.
uint32_t deletedCheck(uint32_t counter, uint32_t count, uint32_t deleted);

// Parses and checks a header held in `p` (`size` bytes available, at least
// the header length). Throws TableError(Corrupt) naming `path`.
DbfLayout parseDbfHeader(const unsigned char* p, size_t size, const std::string& path);

// Where the records end by the header (the 0x1A marker not included).
inline uint64_t dbfDataEnd(const DbfLayout& l, uint64_t count)
{
    return static_cast<uint64_t>(l.headerLength) + count * l.recordLength;
}

// Puts today's date into header bytes 1-3 (year - 1900, month, day).
void stampDate(unsigned char* head);

// Whether a file of `size` bytes fits the header's count: the records, then
// the end marker or other bytes fewer than a record (some writers put the
// end marker twice), which are left alone.
bool dbfSizeFits(const DbfLayout& l, uint64_t size);

// ---- field texts ----------------------------------------------------------
// The text of a stored field (see table.h).
std::string decodeField(const FieldDef& f, const unsigned char* field);
// Encodes a text into the field's bytes. Throws TableError(Invalid) with a
// German message for a text the field cannot take.
void encodeField(const FieldDef& f, std::string_view text, unsigned char* field);
// dd.MM.yyyy (day and month also with one digit) to YYYYMMDD; false when the
// text is no valid date.
bool parseDate(std::string_view text, std::string& yyyymmdd);

// An open table file.
class DbfFile {
public:
    // Opens the file. Throws TableError (Missing, Io) naming the file.
    // Requires: reload() before anything else, under the write lock, since
    // another process may be halfway through a change.
    DbfFile(const std::string& path, bool writable);
    // Takes over a descriptor already open on the file at `path` (the pack's
    // new table file, locked before it took the table's name).
    DbfFile(const std::string& path, int fd, bool writable) : path_(path), fd_(fd), writable_(writable) {}
    ~DbfFile();
    DbfFile(const DbfFile&) = delete;
    DbfFile& operator=(const DbfFile&) = delete;

    const std::string& path() const { return path_; }
    int fd() const { return fd_; }
    bool writable() const { return writable_; }
    const DbfLayout& layout() const { return layout_; }
    const std::vector<FieldDef>& fields() const { return layout_.fields; }
    uint32_t count() const { return layout_.count; }
    uint16_t recordLength() const { return layout_.recordLength; }
    // Header bytes 0-31 as last read or written here.
    const unsigned char* head() const { return head_; }

    // Requires: 1 <= recno <= count(). Points into the mapping.
    const unsigned char* record(uint32_t recno) const
    {
        KT_ASSERT(recno >= 1 && recno <= count());
        return map_ + layout_.headerLength + static_cast<uint64_t>(recno - 1) * layout_.recordLength;
    }
    bool deleted(uint32_t recno) const { return record(recno)[0] == '*'; }

    // Every record's deletion flag in file order: live[r] is 1 for record r
    // when it is not marked deleted (live[0] is 0). Returns how many are
    // marked. Reads the file a stretch at a time, not through the mapping,
    // so that a large table's pages do not stay in this process for their
    // flags.
    uint32_t readLiveFlags(std::vector<unsigned char>& live) const;

    // Reads and checks the header and the file size, and maps what has
    // grown. A file with the change flag set is accepted whatever its size
    // beyond the header (records appended or lost in a power cut): the
    // caller repairs it when interrupted(), counting the records from the
    // size before it reads one. Throws TableError(Corrupt) naming the file,
    // also when the layout changed since the last reload.
    void reload();
    // The 32 header bytes as they are on disk now. Every change reads them
    // first under the write lock; commit() writes on what was read.
    void readHead(unsigned char head[32]) const;
    // The same from the mapping (which shows every process's writes), with
    // no call into the system: for the check before each change.
    void peekHead(unsigned char head[32]) const;
    uint64_t fileSize() const;
    // Whether the file at path() is still the one open here (a pack in
    // another process may have put a new one in its place).
    bool stillInFolder() const;

    // ---- the change mark (the caller holds the write lock) ------------------
    // The change flag (header byte 14) marks the table as being changed. It
    // is set and synced before the first change after a quiet spell, stays
    // set while changes follow each other, and is cleared only after every
    // file has been synced. The open that set it, and every other open that
    // changes the table meanwhile, holds the mark lock (lock.h) until then.
    //
    // Sets the flag and syncs it, and takes the mark lock; nothing to write
    // when the flag is set already (another open holds it, synced).
    void mark();
    bool marked() const { return marked_; }
    // The flag is set and no open holds the mark: a change was cut short by
    // a kill or a power cut, and the table must be repaired.
    bool interrupted() const;
    // Lets go of the mark, clearing the flag unless another open holds the
    // mark as well. Requires: everything written has been synced.
    void unmark();
    // Syncs the file; throws TableError(Io) naming it on failure.
    void sync();

    // ---- writes (the caller holds the write lock) ---------------------------
    void writeRecord(uint32_t recno, const unsigned char* data);
    void writeFlag(uint32_t recno, char flag);
    // Writes a record after the last one, with the end marker; the header
    // count is raised by commit().
    void appendRecord(const unsigned char* data);
    // Writes count, date, change counter + 1 and the deleted-records count,
    // all in one write; the change flag stays as the mark has it.
    void commit(uint32_t count, uint32_t deleted);
    // Writes the header's record count alone (the repair, flag still set).
    void writeCount(uint32_t count);
    // Cuts the file after `count` records and puts the end marker there.
    void truncateTo(uint32_t count);

    // ---- undo of a change (the caller holds the write lock) ---------------
    // From beginUndo() on, every write keeps the bytes it overwrites, so that
    // a change that fails half way can put the file back: undoData() restores
    // the records and cuts off what was appended, undoHead() then writes the
    // header as it was (the change flag as the mark has it). Each throws TableError(Io)
    // when the file cannot be written. endUndo() forgets the kept bytes.
    // Requires for beginUndo(): the head read under the write lock (readHead()
    // or reload()); it is what undoHead() writes back.
    void beginUndo();
    // The file's status as beginUndo() found it.
    const struct stat& statAtUndo() const { return undo_.stat; }
    void undoData();
    void undoHead();
    void endUndo();

private:
    void map(uint64_t needed);
    void put(const void* data, size_t n, uint64_t at);
    [[noreturn]] void ioError(const char* what) const;

    std::string path_;
    int fd_ = -1;
    bool writable_ = false;
    bool marked_ = false;
    DbfLayout layout_;
    const unsigned char* map_ = nullptr;
    size_t mapLength_ = 0;
    mutable unsigned char head_[32] = {};
    // What beginUndo() kept.
    struct Undo {
        bool on = false;
        uint64_t size = 0;
        struct stat stat = {};
        unsigned char head[32] = {};
        DbfLayout layout; // fields left empty: they do not change
        std::vector<std::pair<uint64_t, std::string>> bytes;
    } undo_;
};

} // namespace table
