/*
 * Reads dBase tables and changes them in place. parseDbfHeader checks a header and builds the
 * layout; decodeField and encodeField convert between the stored field bytes and texts, with dates
 * shown as dd.MM.yyyy and stored as yyyyMMdd, and numbers right-aligned. DbfFile keeps the
 * descriptor, a read-only shared mapping with spare room, a copy of the 32-byte head, and the
 * layout; reload() reads the header again and rejects a layout that another program has changed.
 * Every write goes through put(), which requires the write lock and the mark, and which saves the
 * bytes it overwrites while undo is on. A change runs mark(), writes, commit() and unmark();
 * beginUndo, undoData, undoHead and endUndo bracket it so that it can be rolled back.
 */
#include "dbf_file.h"
#include "fileio.h"

#include "check.h"
#include "coding.h"
#include "cp1252.h"
#include "error.h"
#include "lock.h"
#include "message.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

namespace table {

namespace {

using Kind = TableError::Kind;

// Throws TableError(Corrupt) with a message that names the file.
[[noreturn]] void corrupt(const std::string& path, const std::string& what)
{
    throw TableError(Kind::Corrupt, "Die Tabellendatei " + quotedPath(path) + " ist beschädigt: " + what + ".", path);
}

// The only version bytes that are read; any other one makes the file count as corrupt.
bool isVersion(unsigned char v) { return v == 0x03 || v == 0x83 || v == 0x04 || v == 0x30 || v == 0xF5; }

bool allBlank(const unsigned char* p, int n)
{
    for (int i = 0; i < n; ++i)
        if (p[i] != ' ') return false;
    return true;
}

// Trailing spaces and NULs are always cut, leading spaces only when left is true, so character
// fields keep their leading blanks.
std::string trimmed(std::string_view s, bool left)
{
    size_t b = 0, e = s.size();
    if (left)
        while (b < e && s[b] == ' ') ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\0')) --e;
    return std::string(s.substr(b, e - b));
}

// Uses the Gregorian leap rule: 29 February is valid in year 2000 but not in year 1900.
bool validDate(int y, int m, int d)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= days[m - 1] + (m == 2 && leap ? 1 : 0);
}

bool digits(std::string_view s)
{
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Called only after digits() has passed, on at most four digits, so it cannot overflow.
int toInt(std::string_view s)
{
    int v = 0;
    for (char c : s) v = v * 10 + (c - '0');
    return v;
}

[[noreturn]] void invalid(const std::string& message) { throw TableError(Kind::Invalid, message); }

// A number text (optional sign, digits with at most one decimal point or
// comma) written with exactly `decimals` digits after the point, rounded half
// away from zero. Digit by digit, so that a number of any width keeps every
// digit. False when the text is no number.
bool formatNumber(std::string_view t, int decimals, std::string& out)
{
    size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    std::string whole, fraction;
    bool point = false;
    for (; i < t.size(); ++i) {
        const char c = t[i];
        if (c == '.' || c == ',') {
            if (point) return false;
            point = true;
        } else if (c >= '0' && c <= '9') {
            (point ? fraction : whole).push_back(c);
        } else {
            return false;
        }
    }
    // A sign or a point on its own is not a number; ".5" is, with an empty whole part.
    if (whole.empty() && fraction.empty()) return false;
    const size_t keep = static_cast<size_t>(decimals);
    // Rounding looks only at the first dropped digit. Example: "-1,995" with 2 decimals gives
    // whole "1" and fraction "995"; the dropped '5' rounds up, so digits "199" become "200" and
    // the result is "-2.00".
    const bool roundUp = fraction.size() > keep && fraction[keep] >= '5';
    fraction.resize(keep, '0');
    std::string digits = whole + fraction;
    if (roundUp) {
        size_t k = digits.size();
        while (k > 0 && digits[k - 1] == '9') digits[--k] = '0';
        // When every digit was 9 the carry adds a new leading digit. Example: "99.96" with 1
        // decimal becomes digits "999", which turns into "1000", so the result is "100.0".
        if (k == 0)
            digits.insert(digits.begin(), '1');
        else
            ++digits[k - 1];
    }
    // intDigits is 0 when there was no whole part and no carry: ".5" with 1 decimal gives "0.5".
    const size_t intDigits = digits.size() - keep;
    size_t lead = 0;
    while (lead + 1 < intDigits && digits[lead] == '0') ++lead;
    out.clear();
    // The minus sign is dropped when every kept digit is zero: "-0.001" with 2 decimals becomes
    // "0.00".
    if (negative && digits.find_first_not_of('0') != std::string::npos) out.push_back('-');
    if (intDigits == 0) out.push_back('0');
    out.append(digits, lead, intDigits - lead);
    if (keep > 0) out.append(".").append(digits, intDigits, keep);
    return true;
}

} // namespace

// ---- header -----------------------------------------------------------------

DbfLayout parseDbfHeader(const unsigned char* p, size_t size, const std::string& path)
{
    using coding::load16;
    using coding::load32;
    // At least the 32-byte head is needed before any field is looked at.
    if (size < 32) corrupt(path, "die Datei ist kürzer als der Dateikopf");
    DbfLayout l;
    l.version = p[0];
    if (!isVersion(l.version)) corrupt(path, "unbekannte Versionskennung " + std::to_string(l.version));
    l.count = load32(p + 4);
    l.headerLength = load16(p + 8);
    l.recordLength = load16(p + 10);
    l.incomplete = p[14] != 0;
    l.counter = load32(p + 16);
    l.deleted = load32(p + 20);
    // The stored deleted count is trusted only when its check value matches and it does not exceed
    // the record count.
    l.deletedKnown = load32(p + 24) == deletedCheck(l.counter, l.count, l.deleted) && l.deleted <= l.count;
    // 65 is the smallest header possible: 32 bytes of head, one descriptor and the terminator.
    if (l.headerLength < 65) corrupt(path, "die Kopflänge ist zu klein");
    if (l.headerLength > size) corrupt(path, "die Datei ist kürzer als der Dateikopf");
    size_t pos = 32;
    int offset = 1;
    while (true) {
        if (pos >= l.headerLength) corrupt(path, "das Ende der Feldliste fehlt");
        // The field list ends at the first 0x0D; any bytes between it and headerLength are not
        // read.
        if (p[pos] == 0x0D) break;
        if (pos + 32 > l.headerLength) corrupt(path, "das Ende der Feldliste fehlt");
        const unsigned char* f = p + pos;
        FieldDef fd;
        // A name ends at the first NUL or after 11 bytes; only printable ASCII other than the
        // space is allowed, and it is upper-cased.
        for (int i = 0; i < 11 && f[i] != 0; ++i) {
            unsigned char c = f[i];
            if (c <= 0x20 || c >= 0x7F) corrupt(path, "ein Feldname enthält unzulässige Zeichen");
            fd.name.push_back(static_cast<char>(cp1252::upper(c)));
        }
        if (fd.name.empty()) corrupt(path, "ein Feld hat keinen Namen");
        char type = static_cast<char>(f[11]);
        // Any other type letter is read as a character field, so its bytes are shown as text.
        fd.type = (type == 'C' || type == 'D' || type == 'N' || type == 'L' || type == 'F') ? type : 'C';
        fd.width = f[16];
        fd.decimals = f[17];
        if (fd.width == 0) corrupt(path, "das Feld " + fd.name + " hat die Breite 0");
        if (fd.type == 'D' && fd.width != 8) corrupt(path, "das Datumsfeld " + fd.name + " ist nicht 8 Zeichen breit");
        // Impossible decimals are set to 0 instead of rejecting the file.
        if ((fd.type == 'N' || fd.type == 'F') && fd.decimals >= fd.width) fd.decimals = 0;
        if (fd.type != 'N' && fd.type != 'F') fd.decimals = 0;
        fd.offset = offset;
        offset += fd.width;
        l.fields.push_back(std::move(fd));
        pos += 32;
    }
    if (l.fields.empty()) corrupt(path, "die Tabelle hat keine Felder");
    // The flag byte plus the field widths must equal the stored record length exactly.
    if (offset != l.recordLength)
        corrupt(path, "die Satzlänge " + std::to_string(l.recordLength) + " passt nicht zu den Feldern (" +
                          std::to_string(offset) + ")");
    return l;
}

// Mixes counter, count and deleted into one value. Setting the low bit makes the result odd, so
// bytes 24-27 left as zero never pass the check.
uint32_t deletedCheck(uint32_t counter, uint32_t count, uint32_t deleted)
{
    uint32_t h = 0x4B54u;
    for (uint32_t v : {counter, count, deleted}) h = (h ^ v) * 0x9E3779B1u;
    return h | 1u; // never 0, which other writers leave there
}

void stampDate(unsigned char* head)
{
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    // tm_year counts years since 1900, which is one of the two forms the header allows for the
    // year.
    head[1] = static_cast<unsigned char>(tm.tm_year);
    head[2] = static_cast<unsigned char>(tm.tm_mon + 1);
    head[3] = static_cast<unsigned char>(tm.tm_mday);
}

bool dbfSizeFits(const DbfLayout& l, uint64_t size)
{
    // Beyond the last record the file may hold up to recordLength - 1 extra bytes, and at least 1
    // for the 0x1A. Example: with a record length of 24, up to 23 extra bytes fit.
    uint64_t end = dbfDataEnd(l, l.count);
    return size >= end && size - end < std::max<uint64_t>(l.recordLength, 2);
}

// ---- field texts ------------------------------------------------------------

bool parseDate(std::string_view text, std::string& out)
{
    // Day and month take one or two digits, the year exactly four, and the result is yyyyMMdd; a
    // one-digit day or month is padded with a zero.
    auto p1 = text.find('.');
    if (p1 == std::string_view::npos) return false;
    auto p2 = text.find('.', p1 + 1);
    if (p2 == std::string_view::npos) return false;
    std::string_view d = text.substr(0, p1), m = text.substr(p1 + 1, p2 - p1 - 1), y = text.substr(p2 + 1);
    if (!digits(d) || !digits(m) || !digits(y) || d.size() > 2 || m.size() > 2 || y.size() != 4) return false;
    int yy = toInt(y), mm = toInt(m), dd = toInt(d);
    if (!validDate(yy, mm, dd)) return false;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", yy, mm, dd);
    out.assign(buf, 8);
    return true;
}

std::string decodeField(const FieldDef& f, const unsigned char* p)
{
    std::string_view raw(reinterpret_cast<const char*>(p), static_cast<size_t>(f.width));
    switch (f.type) {
    case 'D': {
        // Blank dates and all-zero dates both read as empty.
        if (allBlank(p, 8)) return {};
        if (digits(raw.substr(0, 8))) {
            if (raw == "00000000") return {};
            std::string s;
            s.append(raw.substr(6, 2)).append(".").append(raw.substr(4, 2)).append(".").append(raw.substr(0, 4));
            return s;
        }
        // Date bytes that are not eight digits are returned trimmed, as they stand.
        return trimmed(raw, true);
    }
    case 'N':
    case 'F': return trimmed(raw, true);
    case 'L': {
        unsigned char c = p[0];
        // T and Y in either case read as true, F and N as false; any other byte, the blank
        // included, reads as empty.
        if (c == 'T' || c == 't' || c == 'Y' || c == 'y') return "T";
        if (c == 'F' || c == 'f' || c == 'N' || c == 'n') return "F";
        return {};
    }
    // Character fields and unknown types keep their leading spaces.
    default: return trimmed(raw, false);
    }
}

void encodeField(const FieldDef& f, std::string_view text, unsigned char* out)
{
    const size_t w = static_cast<size_t>(f.width);
    // The field is blanked first, so an empty text leaves it all spaces.
    std::memset(out, ' ', w);
    switch (f.type) {
    case 'D': {
        std::string t = trimmed(text, true);
        if (t.empty()) return;
        std::string ymd;
        if (!parseDate(t, ymd))
            invalid("„" + messageText(t) + "“ ist kein gültiges Datum für das Feld " + f.name +
                    ". Bitte das Datum als TT.MM.JJJJ eingeben oder das Feld leer lassen.");
        std::memcpy(out, ymd.data(), 8);
        return;
    }
    case 'N':
    case 'F': {
        std::string t = trimmed(text, true);
        if (t.empty()) return;
        std::string number;
        if (!formatNumber(t, f.decimals, number))
            invalid("„" + messageText(t) + "“ ist keine Zahl; das Feld " + f.name + " nimmt nur Zahlen auf.");
        if (number.size() > w)
            invalid("Die Zahl „" + messageText(t) + "“ passt nicht in das Feld " + f.name + " (" +
                    std::to_string(f.width) + " Stellen" +
                    (f.decimals ? ", davon " + std::to_string(f.decimals) + " nach dem Komma" : std::string()) + ").");
        // Numbers are right-aligned. Example: width 8 with 2 decimals and the text "3,5" give
        // "3.50" after four spaces.
        std::memcpy(out + (w - number.size()), number.data(), number.size());
        return;
    }
    case 'L': {
        // The text is upper-cased, so "ja", "Ja" and "JA" all match.
        std::string t = cp1252::upper(trimmed(text, true));
        if (t.empty()) return;
        if (t == "T" || t == "Y" || t == "J" || t == "TRUE" || t == "WAHR" || t == "JA")
            out[0] = 'T';
        else if (t == "F" || t == "N" || t == "FALSE" || t == "FALSCH" || t == "NEIN")
            out[0] = 'F';
        else
            invalid("„" + messageText(t) + "“ ist kein Wahrheitswert für das Feld " + f.name + " (T oder F).");
        return;
    }
    default: {
        // Text longer than the field is cut to the width, and only the part that is kept is
        // checked for storable bytes.
        std::string_view t = text.substr(0, std::min(text.size(), w));
        for (unsigned char c : t)
            if (!cp1252::storable(c))
                invalid("Der Text für das Feld " + f.name + " enthält ein Zeichen, das nicht gespeichert werden kann.");
        std::memcpy(out, t.data(), t.size());
        return;
    }
    }
}

// ---- the open file ----------------------------------------------------------

namespace {
// Extra room mapped beyond the file, so that appended records can be read without remapping every
// time.
constexpr size_t kMapReserve = size_t(64) << 20;
} // namespace

DbfFile::DbfFile(const std::string& path, bool writable) : path_(path), writable_(writable)
{
    fd_ = fileio::openRegular(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fd_ < 0) {
        int e = errno;
        if (e == ENOENT)
            throw TableError(Kind::Missing, "Die Tabellendatei " + quotedPath(path) + " ist nicht vorhanden.", path);
        if (e == ENODEV)
            throw TableError(Kind::Io, "Die Tabellendatei " + quotedPath(path) + " ist keine gewöhnliche Datei.", path);
        throw TableError(
            Kind::Io, "Die Tabellendatei " + quotedPath(path) + " kann nicht geöffnet werden: " + osErrorText(e) + ".",
            path);
    }
}

DbfFile::~DbfFile()
{
    if (map_) ::munmap(const_cast<unsigned char*>(map_), mapLength_);
    if (fd_ >= 0) fileio::close(fd_);
}

void DbfFile::ioError(const char* what) const
{
    int e = errno;
    throw TableError(
        Kind::Io, "Die Tabellendatei " + quotedPath(path_) + " kann nicht " + what + " werden: " + osErrorText(e) + ".",
        path_);
}

uint64_t DbfFile::fileSize() const
{
    struct stat st;
    if (::fstat(fd_, &st) != 0) ioError("gelesen");
    return static_cast<uint64_t>(st.st_size);
}

// True while the path still names this very file (same inode and device); false after it is
// renamed over or removed, or when a stat fails.
bool DbfFile::stillInFolder() const
{
    struct stat here, there;
    if (::fstat(fd_, &here) != 0 || ::stat(path_.c_str(), &there) != 0) return false;
    return here.st_ino == there.st_ino && here.st_dev == there.st_dev;
}

void DbfFile::readHead(unsigned char head[32]) const
{
    ssize_t n = fileio::pread(fd_, head, 32, 0);
    if (n < 0) ioError("gelesen");
    if (n < 32) corrupt(path_, "die Datei ist kürzer als der Dateikopf");
    // Every read of the head also refreshes head_, which commit() and mark() then work from.
    std::memcpy(head_, head, 32);
}

void DbfFile::peekHead(unsigned char head[32]) const
{
    if (!map_) {
        readHead(head);
        return;
    }
    // The mapping is shared, so it shows the head as it is in the file now.
    std::memcpy(head, map_, 32);
    std::memcpy(head_, map_, 32);
}

void DbfFile::reload()
{
    unsigned char head[32];
    readHead(head);
    uint16_t hlen = coding::load16(head + 8);
    // At least 32 bytes, so the buffer holds the head even when the stored header length is
    // smaller; parseDbfHeader then rejects it.
    std::vector<unsigned char> buf(std::max<size_t>(hlen, 32));
    ssize_t n = fileio::pread(fd_, buf.data(), buf.size(), 0);
    if (n < 0) ioError("gelesen");
    // n can be less than hlen for a short file; parseDbfHeader receives the real size and reports
    // it.
    DbfLayout l = parseDbfHeader(buf.data(), static_cast<size_t>(n), path_);
    // On the first load there is nothing to compare against. Later, a different layout would make
    // every offset wrong, so it is treated as corruption.
    if (!layout_.fields.empty()) {
        bool same = l.headerLength == layout_.headerLength && l.recordLength == layout_.recordLength &&
                    l.fields.size() == layout_.fields.size();
        for (size_t i = 0; same && i < l.fields.size(); ++i)
            same = l.fields[i].name == layout_.fields[i].name && l.fields[i].width == layout_.fields[i].width;
        if (!same) corrupt(path_, "der Aufbau der Tabelle wurde von einem anderen Programm geändert");
    }
    uint64_t size = fileSize();
    uint64_t end = dbfDataEnd(l, l.count);
    // While the incomplete flag is set, the size may not match the count (a change was cut off
    // midway), so only the header is required to be present.
    if (!l.incomplete) {
        if (size < end) corrupt(path_, "die Datei ist kürzer, als ihr Kopf angibt (abgeschnitten)");
        if (!dbfSizeFits(l, size)) corrupt(path_, "die Datei ist länger, als ihr Kopf angibt");
    } else if (size < l.headerLength) {
        corrupt(path_, "die Datei ist kürzer als der Dateikopf");
    }
    layout_ = std::move(l);
    map(size);
}

void DbfFile::map(uint64_t needed)
{
    // Grows only when needed exceeds the current mapping. Example: for 800 MiB, needed/8 is 100
    // MiB, which is above the 64 MiB reserve, so 900 MiB are mapped.
    if (map_ && needed <= mapLength_) return;
    if (map_) {
        ::munmap(const_cast<unsigned char*>(map_), mapLength_);
        map_ = nullptr;
    }
    size_t len = static_cast<size_t>(needed) + std::max(kMapReserve, static_cast<size_t>(needed / 8));
    // The mapping is read-only; writes go through pwrite and show up in it because it is shared.
    void* p = ::mmap(nullptr, len, PROT_READ, MAP_SHARED, fd_, 0);
    if (p == MAP_FAILED) ioError("gelesen");
    map_ = static_cast<const unsigned char*>(p);
    mapLength_ = len;
}

uint32_t DbfFile::readLiveFlags(std::vector<unsigned char>& live) const
{
    // Read with pread a stretch at a time rather than through the mapping:
    // each flag lies on a page of its own, and touching a million pages
    // through a mapping costs far more than copying them, and keeps them
    // in this process.
    constexpr size_t kStretch = 1u << 20;
    const uint32_t count = layout_.count;
    // Indexed by record number starting at 1; slot 0 stays unused.
    live.assign(static_cast<size_t>(count) + 1, 0);
    std::vector<unsigned char> buf(kStretch);
    uint32_t deleted = 0;
    uint32_t r = 1;
    const uint64_t end = dbfDataEnd(layout_, count);
    for (uint64_t from = layout_.headerLength; from < end;) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(kStretch, end - from));
        const ssize_t got = fileio::pread(fd_, buf.data(), want, static_cast<off_t>(from));
        // A read that ends before the end of the records counts as an I/O error.
        if (got <= 0) ioError("gelesen");
        const uint64_t to = from + static_cast<uint64_t>(got);
        // Starts at the offset of record r, which carries over between stretches; only a record's
        // flag byte has to lie in the current stretch. Example: header 65, record length 100 put
        // record r's flag at 65 + 100 × (r − 1).
        for (uint64_t at = dbfDataEnd(layout_, r - 1); r <= count && at < to; ++r, at += layout_.recordLength) {
            const bool marked = buf[static_cast<size_t>(at - from)] == '*';
            live[r] = marked ? 0 : 1;
            deleted += marked ? 1 : 0;
        }
        from = to;
    }
    return deleted;
}

void DbfFile::put(const void* data, size_t n, uint64_t at)
{
    // Every write is part of a change: under the write lock, the table
    // marked as being changed.
    KT_ASSERT(lock::writeHeld(fd_) && marked_);
    // Bytes of the records written over are kept for undoData(); the head
    // is kept whole by beginUndo().
    if (undo_.on && at + n > 32 && at < undo_.size) {
        uint64_t from = std::max<uint64_t>(at, 32), to = std::min<uint64_t>(at + n, undo_.size);
        undo_.bytes.emplace_back(from, std::string(reinterpret_cast<const char*>(map_) + from, to - from));
    }
    if (!fileio::pwriteAll(fd_, data, n, static_cast<off_t>(at))) ioError("geschrieben");
}

void DbfFile::sync()
{
    if (fileio::fsync(fd_) != 0) ioError("auf den Datenträger geschrieben");
}

void DbfFile::mark()
{
    if (marked_) return;
    if (!lock::takeMark(fd_)) ioError("gesperrt");
    marked_ = true;
    if (head_[14]) return; // another open's mark, synced by it
    try {
        unsigned char b = 1;
        if (!fileio::pwriteAll(fd_, &b, 1, 14)) ioError("geschrieben");
        head_[14] = 1;
        layout_.incomplete = true;
        // The flag is synced before any data changes, so a crash in the middle leaves the table
        // marked; if this fails, the mark is given up again.
        sync();
    } catch (...) {
        unmark();
        throw;
    }
}

// The flag is set but nobody holds the mark, so a change was cut off before its unmark.
bool DbfFile::interrupted() const { return head_[14] && !marked_ && !lock::markHeldElsewhere(fd_); }

void DbfFile::unmark()
{
    if (!marked_) return;
    // The flag is cleared only when no other open still holds the mark.
    if (head_[14] && !lock::markHeldElsewhere(fd_)) {
        unsigned char b = 0;
        // Not cleared: the next open repairs a table that was whole, which
        // costs time and loses nothing.
        if (fileio::pwriteAll(fd_, &b, 1, 14)) {
            head_[14] = 0;
            layout_.incomplete = false;
        }
    }
    lock::releaseMark(fd_);
    marked_ = false;
}

void DbfFile::writeRecord(uint32_t recno, const unsigned char* data)
{
    KT_ASSERT(recno >= 1 && recno <= layout_.count);
    // Record recno starts where the first recno - 1 records end.
    put(data, layout_.recordLength, dbfDataEnd(layout_, recno - 1));
}

void DbfFile::writeFlag(uint32_t recno, char flag)
{
    KT_ASSERT(recno >= 1 && recno <= layout_.count);
    put(&flag, 1, dbfDataEnd(layout_, recno - 1));
}

void DbfFile::appendRecord(const unsigned char* data)
{
    std::vector<unsigned char> buf(data, data + layout_.recordLength);
    // Each append moves the 0x1A to just after the new record; the count in the header changes
    // only through commit() or writeCount().
    buf.push_back(0x1A);
    put(buf.data(), buf.size(), dbfDataEnd(layout_, layout_.count));
}

// Writes head bytes 1 to 27 in one put: the date, the count, the flag, the raised change counter,
// the deleted count and its check value. The version byte is left alone.
void DbfFile::commit(uint32_t count, uint32_t deleted)
{
    // The head as read under this write lock, so no second read is needed.
    unsigned char* head = head_;
    stampDate(head);
    coding::store32(head + 4, count);
    // The flag stays set while this open holds the mark.
    head[14] = marked_ ? 1 : head[14];
    const uint32_t counter = coding::load32(head + 16) + 1;
    coding::store32(head + 16, counter);
    coding::store32(head + 20, deleted);
    coding::store32(head + 24, deletedCheck(counter, count, deleted));
    put(head + 1, 27, 1);
    layout_.count = count;
    layout_.incomplete = head[14] != 0;
    layout_.counter = counter;
    layout_.deleted = deleted;
    layout_.deletedKnown = true;
    // The mapping must reach the end of the records plus the 0x1A.
    map(dbfDataEnd(layout_, count) + 1);
}

void DbfFile::writeCount(uint32_t count)
{
    unsigned char b[4];
    coding::store32(b, count);
    put(b, 4, 4);
    std::memcpy(head_ + 4, b, 4);
    layout_.count = count;
    map(dbfDataEnd(layout_, count) + 1);
}

void DbfFile::truncateTo(uint32_t count)
{
    // Cuts the file after count records and writes a new 0x1A there; the head count is not changed
    // here.
    uint64_t end = dbfDataEnd(layout_, count);
    if (fileio::ftruncate(fd_, static_cast<off_t>(end)) != 0) ioError("geschrieben");
    unsigned char eof = 0x1A;
    put(&eof, 1, end);
}

// ---- undo ---------------------------------------------------------------------

void DbfFile::beginUndo()
{
    // head_ is the head as read under this write lock (every change reads
    // it first) or as this object last wrote it.
    KT_ASSERT(!undo_.on && lock::writeHeld(fd_));
    if (::fstat(fd_, &undo_.stat) != 0) ioError("gelesen");
    undo_.on = true;
    undo_.size = static_cast<uint64_t>(undo_.stat.st_size);
    map(undo_.size);
    std::memcpy(undo_.head, head_, 32);
    // The field list is moved aside so that copying the layout does not copy it; reload()
    // guarantees that the fields never change.
    std::vector<FieldDef> fields = std::move(layout_.fields);
    undo_.layout = layout_;
    layout_.fields = std::move(fields);
    undo_.bytes.clear();
}

void DbfFile::undoData()
{
    KT_ASSERT(undo_.on);
    // Replayed newest first, so where saved ranges overlap, the oldest bytes are the ones that
    // stay.
    for (auto it = undo_.bytes.rbegin(); it != undo_.bytes.rend(); ++it)
        if (!fileio::pwriteAll(fd_, it->second.data(), it->second.size(), static_cast<off_t>(it->first)))
            ioError("wiederhergestellt");
    undo_.bytes.clear();
    // Records appended during the change are removed by cutting the file back to its size at
    // beginUndo().
    if (fileSize() > undo_.size && fileio::ftruncate(fd_, static_cast<off_t>(undo_.size)) != 0)
        ioError("wiederhergestellt");
}

void DbfFile::undoHead()
{
    // The mark stays: what was put back reaches the disk with the next sync.
    KT_ASSERT(undo_.on);
    // Keeps the flag set on disk while this open still holds the mark.
    if (marked_) undo_.head[14] = 1;
    if (!fileio::pwriteAll(fd_, undo_.head, 32, 0)) ioError("wiederhergestellt");
    std::memcpy(head_, undo_.head, 32);
    std::vector<FieldDef> fields = std::move(layout_.fields);
    layout_ = undo_.layout;
    layout_.fields = std::move(fields);
    layout_.incomplete = undo_.head[14] != 0;
    undo_.on = false;
}

void DbfFile::endUndo()
{
    // Keeps the change and drops the saved bytes.
    undo_.on = false;
    undo_.bytes.clear();
}

} // namespace table
