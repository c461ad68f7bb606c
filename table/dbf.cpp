/*
 * Writes new dBase III table files from scratch. layoutFields checks and normalises the field list
 * and gives each field its byte offset in the record. DbfWriter encodes each record, buffers it in
 * memory and writes it into a locked temporary file, starting just after the space left for the
 * header. The header itself is written last, by complete(), once the record count and the number
 * of deleted records are known. The calls go append/appendRaw, then optionally complete(), then
 * finish(), which syncs the file and renames it over the target; destroying an unfinished writer
 * removes the temporary file. createTable checks every index field first, then writes an empty
 * table followed by one empty index per entry.
 */
#include "dbf.h"
#include "fileio.h"

#include "coding.h"
#include "cp1252.h"
#include "dbf_file.h"
#include "error.h"
#include "files.h"
#include "message.h"
#include "ndx.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace table {

using Kind = TableError::Kind;

// Names are upper-cased first and then checked, so "name" and "NAME" count as the same duplicate.
// Offsets start at 1 because byte 0 of every record is the delete flag. Example: C 10, D, N 5 give
// offsets 1, 11 and 19, and a record length of 24.
std::vector<FieldDef> layoutFields(const std::vector<FieldDef>& fields)
{
    if (fields.empty()) throw TableError(Kind::Invalid, "Eine Tabelle braucht mindestens ein Feld.");
    std::vector<FieldDef> out;
    int offset = 1;
    for (const FieldDef& f : fields) {
        FieldDef g = f;
        g.name = cp1252::upper(f.name);
        // A name of at most 10 bytes leaves at least one NUL in the 11 name bytes of the field
        // descriptor.
        bool nameOk = !g.name.empty() && g.name.size() <= 10;
        for (unsigned char c : g.name)
            if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) nameOk = false;
        if (!nameOk) throw TableError(Kind::Invalid, "Ungültiger Feldname „" + messageText(f.name) + "“.");
        for (const FieldDef& o : out)
            if (o.name == g.name) throw TableError(Kind::Invalid, "Der Feldname " + g.name + " kommt doppelt vor.");
        bool ok = true;
        switch (g.type) {
        case 'C':
            ok = g.width >= 1 && g.width <= 254;
            g.decimals = 0;
            break;
        case 'D':
            // Date and logical widths are fixed by the format, so whatever width the caller gave
            // is replaced.
            g.width = 8;
            g.decimals = 0;
            break;
        case 'L':
            g.width = 1;
            g.decimals = 0;
            break;
        case 'N':
        case 'F':
            // dBase III itself stops at 20; other programs write wider number
            // fields, and a copy of their table keeps them.
            ok = g.width >= 1 && g.width <= 254 && g.decimals >= 0 && g.decimals < g.width;
            // Decimals must stay below the width: an N field of width 5 takes at most 4 decimals.
            break;
        default: ok = false;
        }
        if (!ok)
            throw TableError(Kind::Invalid,
                             "Das Feld " + g.name + " hat einen ungültigen Typ oder eine ungültige Breite.");
        g.offset = offset;
        offset += g.width;
        out.push_back(std::move(g));
    }
    // offset now equals the record length, which the header stores in 16 bits at offset 10.
    if (offset > 0xFFFF) throw TableError(Kind::Invalid, "Die Datensätze wären zu lang.");
    return out;
}

// ---- DbfWriter --------------------------------------------------------------------

struct DbfWriter::Impl {
    std::string path;
    std::string temp;
    std::vector<FieldDef> fields;
    // Starts at 1 for the flag byte; the constructor adds each field width to it.
    int recordLength = 1;
    int fd = -1;
    uint64_t written = 0; // bytes after the header, buffered ones included
    std::vector<unsigned char> buffer;
    long count = 0;
    uint32_t deleted = 0;
    bool completed = false; // every byte written, not yet synced
    bool finished = false;

    // 32 bytes of head, 32 per field descriptor and the 0x0D terminator. Example: 3 fields give
    // 129.
    uint16_t headerLength() const { return static_cast<uint16_t>(32 * fields.size() + 33); }

    // Names the file being made, not the temporary name it is written under.
    [[noreturn]] void ioError() const
    {
        // errno is taken before the message is built, because building it may change errno.
        int e = errno;
        throw TableError(
            Kind::Io,
            "Die Tabellendatei " + quotedPath(path) + " kann nicht geschrieben werden: " + osErrorText(e) + ".", path);
    }

    void put(const unsigned char* p, size_t n, uint64_t at)
    {
        if (!fileio::pwriteAll(fd, p, n, static_cast<off_t>(at))) ioError();
    }

    void flush()
    {
        if (buffer.empty()) return;
        // The buffer holds the last buffer.size() bytes counted in written. Example: header 129,
        // written 3000 and 1000 of them buffered gives file offset 2129.
        const uint64_t at = headerLength() + written - buffer.size();
        put(buffer.data(), buffer.size(), at);
        fileio::startWriteback(fd, static_cast<off_t>(at), static_cast<off_t>(buffer.size()));
        buffer.clear();
    }

    void add(const unsigned char* record)
    {
        // The tally comes from the flag byte, so raw records copied with '*' are counted too.
        if (record[0] == '*') ++deleted;
        buffer.insert(buffer.end(), record, record + recordLength);
        written += static_cast<uint64_t>(recordLength);
        ++count;
        // The buffer is flushed once it reaches 1 MiB.
        if (buffer.size() >= (1u << 20)) flush();
    }

    std::vector<unsigned char> header() const
    {
        std::vector<unsigned char> h(headerLength(), 0);
        h[0] = 0x03;
        stampDate(h.data());
        coding::store32(h.data() + 4, static_cast<uint32_t>(count));
        coding::store16(h.data() + 8, headerLength());
        coding::store16(h.data() + 10, static_cast<uint16_t>(recordLength));
        coding::store32(h.data() + 20, deleted);
        // The change counter bytes stay 0 in a new file, so the check value is computed with
        // counter 0 to match what parseDbfHeader recomputes on open.
        coding::store32(h.data() + 24, deletedCheck(0, static_cast<uint32_t>(count), deleted));
        h[29] = 0x57;
        for (size_t i = 0; i < fields.size(); ++i) {
            unsigned char* d = h.data() + 32 + 32 * i;
            // The rest of the 11 name bytes stays zero from the vector fill, giving the NUL
            // padding.
            std::memcpy(d, fields[i].name.data(), fields[i].name.size());
            d[11] = static_cast<unsigned char>(fields[i].type);
            d[16] = static_cast<unsigned char>(fields[i].width);
            d[17] = static_cast<unsigned char>(fields[i].decimals);
        }
        h[headerLength() - 1] = 0x0D;
        return h;
    }
};

DbfWriter::DbfWriter(std::string path, std::vector<FieldDef> fields) : d(std::make_unique<Impl>())
{
    d->path = files::resolve(path);
    d->temp = files::tableTempPath(d->path); // the table removes it when found on open
    d->fields = layoutFields(fields);
    for (const FieldDef& f : d->fields) d->recordLength += f.width;
    // O_TRUNC overwrites any leftover file that has the same temporary name.
    d->fd = fileio::open(d->temp.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (d->fd < 0) d->ioError();
    files::lockTemp(d->fd);
}

DbfWriter::~DbfWriter()
{
    if (d->fd >= 0) {
        fileio::forgetWriteback(d->fd);
        fileio::close(d->fd);
    }
    // After finish(false) the file stays at tempPath(), because finished is set; without finish it
    // is removed.
    if (!d->finished) fileio::unlink(d->temp.c_str());
}

void DbfWriter::append(const std::vector<std::string>& texts, bool deleted)
{
    // The record is pre-filled with spaces; fields without a text get an empty view and stay
    // blank.
    std::vector<unsigned char> rec(static_cast<size_t>(d->recordLength), ' ');
    rec[0] = deleted ? '*' : ' ';
    for (size_t i = 0; i < d->fields.size(); ++i) {
        const FieldDef& f = d->fields[i];
        // encodeField can throw here, before add(), so a rejected text leaves nothing of the
        // record in the buffer.
        encodeField(f, i < texts.size() ? std::string_view(texts[i]) : std::string_view(), rec.data() + f.offset);
    }
    d->add(rec.data());
}

void DbfWriter::appendRaw(std::string_view record)
{
    // Only the length is checked; the bytes are taken as they are.
    if (record.size() != static_cast<size_t>(d->recordLength))
        throw TableError(Kind::Invalid, "Der Datensatz passt nicht zum Aufbau der Tabelle " + quotedPath(d->path) + ".",
                         d->path);
    d->add(reinterpret_cast<const unsigned char*>(record.data()));
}

long DbfWriter::count() const { return d->count; }

std::string DbfWriter::tempPath() const { return d->temp; }

void DbfWriter::complete()
{
    // Repeated calls do nothing, and so do calls after finish().
    if (d->completed || d->finished || d->fd < 0) return;
    // The 0x1A end marker is added to the buffer so that it lands directly after the last record;
    // it is not part of the record count.
    d->buffer.push_back(0x1A);
    d->written += 1;
    d->flush();
    // The header is written last, because only now are the count and the deleted tally final.
    auto h = d->header();
    d->put(h.data(), h.size(), 0);
    d->completed = true;
}

void DbfWriter::finish(bool replace)
{
    if (d->finished || d->fd < 0) return;
    complete();
    fileio::forgetWriteback(d->fd);
    // fsync comes before the rename, so the name never points at a file whose data is not yet on
    // the disk.
    if (fileio::fsync(d->fd) != 0) d->ioError();
    // Renamed while still open and locked, so that no clean-up of leftovers
    // takes it for one; after the fsync nothing is left for close to report.
    if (replace && fileio::rename(d->temp.c_str(), d->path.c_str()) != 0) d->ioError();
    fileio::close(d->fd);
    d->fd = -1;
    d->finished = true;
}

// ---- createTable ------------------------------------------------------------------

void createTable(const std::string& dbfPath, const std::vector<FieldDef>& fields,
                 const std::vector<std::pair<std::string, std::string>>& indexes)
{
    std::vector<FieldDef> laid = layoutFields(fields);
    std::string dir = files::directoryOf(dbfPath);
    // Check every index before anything is written.
    std::vector<std::pair<std::string, const FieldDef*>> plan;
    for (const auto& [file, field] : indexes) {
        std::string upper = cp1252::upper(field);
        const FieldDef* fd = nullptr;
        for (const FieldDef& f : laid)
            if (f.name == upper) fd = &f;
        if (!fd || fd->type != 'C')
            throw TableError(Kind::Invalid, "Der Index " + quotedPath(file) +
                                                " nennt kein Textfeld der Tabelle: " + messageText(field) + ".");
        // An index name given without a directory is placed in the table's directory.
        std::string path = files::directoryOf(file).empty() ? dir + file : file;
        plan.emplace_back(files::resolve(path), fd);
    }
    // The table is written and renamed before any index, so if an index fails the new table is
    // already in place.
    DbfWriter writer(dbfPath, laid);
    writer.finish();
    for (const auto& [path, fd] : plan) {
        // The key expression is UPPER of the field, and the key length is the field width.
        NdxBuilder b(path, "UPPER(" + fd->name + ")", static_cast<uint16_t>(fd->width));
        b.finish();
    }
}

} // namespace table
