// The Paradox copy (.db without key), written through pxlib.
//
// Field types: C -> Alpha of the same width, D -> Date, N and F -> Number
// (a double), L -> Logical. The table is marked code page 1252. Our texts are
// Windows-1252 bytes already, so pxlib is given no encodings and copies the
// bytes as they are; every text is still cut to its field's width first,
// because pxlib, when it does convert, turns a text that is too long into no
// value at all.
//
// pxlib makes the file's header (fields, code page, table name, counts); the
// data blocks we write ourselves. pxlib's own way of adding a record reads
// and rewrites the block's head and the whole file header for every record
// and fills each new block with single-byte writes, which made the copy
// several times slower than the table's reading. Once pxlib has created the
// file we put our own stream functions in place (the stream is part of
// pxlib's public document structure), so that its header stays in memory
// until the end; the records are packed into data blocks here and written
// a megabyte at a time, and at the end pxlib writes the header once more
// with the final counts, which it derives from the number of records and of
// blocks as it does for its own blocks.
//
// A data block: its 6-byte head (next block, previous block, 1-based, 0 for
// none; (records in it - 1) * record size), then the records, then zeros.
// Block numbers are 16 bits wide: a table that needs more than 65535 blocks
// is written with the largest block size (32 KB), and refused beyond that.
#include "copy_sink.h"
#include "error.h"
#include "fileio.h"
#include "message.h"

// pxlib's header declares C functions without extern "C".
extern "C" {
#include <paradox.h>
}

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <mutex>
#include <sys/stat.h>

namespace table::copydetail {
namespace {

// pxlib's own messages are English; the user is told in German that it failed.
constexpr const char* kLibraryFailed = "die Paradox-Bibliothek meldet einen Fehler";

[[noreturn]] void fail(const std::string& target, const std::string& what)
{
    throw TableError(TableError::Kind::Io,
                     "Die Paradox-Tabelle " + quotedPath(target) + " kann nicht geschrieben werden: " + what + ".",
                     target);
}

[[noreturn]] void refuse(const std::string& target, const FieldDef& field, const std::string& text)
{
    throw TableError(TableError::Kind::Invalid,
                     "Der Wert „" + messageText(text) + "“ des Feldes " + field.name +
                         " kann nicht in die Paradox-Tabelle " + quotedPath(target) + " übernommen werden.",
                     target);
}

std::string trimmed(const std::string& s)
{
    size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(' ');
    return s.substr(b, e - b + 1);
}

// What pxlib's callbacks reach through the document's user data: whether it
// reported an error (its first message, kept for a debugger), and the state
// of our file stream.
struct Context {
    std::string message;

    int fd = -1;              // the temporary file's descriptor, once ours
    long pos = 0;             // the stream position
    long size = 0;            // the file size as written so far
    std::vector<char> header; // bytes [0, header.size()) of the file
    int writeError = 0;       // errno of the first failed write
};

Context& context(pxdoc_t* p) { return *static_cast<Context*>(p->errorhandler_user_data); }

void onPxError(pxdoc_t*, int type, const char* msg, void* data)
{
    auto* ctx = static_cast<Context*>(data);
    if (type != PX_Warning && ctx->message.empty()) ctx->message = msg && *msg ? msg : "pxlib";
}

size_t streamRead(pxdoc_t* p, pxstream_t*, size_t len, void* buffer)
{
    Context& c = context(p);
    char* out = static_cast<char*>(buffer);
    size_t done = 0;
    const long hsize = static_cast<long>(c.header.size());
    if (c.pos < hsize) {
        size_t n = std::min(len, static_cast<size_t>(hsize - c.pos));
        std::memcpy(out, c.header.data() + c.pos, n);
        done = n;
    }
    while (done < len) {
        ssize_t n = fileio::pread(c.fd, out + done, len - done, c.pos + static_cast<long>(done));
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    c.pos += static_cast<long>(done);
    return done;
}

size_t streamWrite(pxdoc_t* p, pxstream_t*, size_t len, void* buffer)
{
    Context& c = context(p);
    const char* in = static_cast<const char*>(buffer);
    size_t done = 0;
    const long hsize = static_cast<long>(c.header.size());
    if (c.pos < hsize) {
        size_t n = std::min(len, static_cast<size_t>(hsize - c.pos));
        std::memcpy(c.header.data() + c.pos, in, n);
        done = n;
    }
    while (done < len) {
        ssize_t n = fileio::fs().pwrite(c.fd, in + done, len - done, c.pos + static_cast<long>(done));
        if (n <= 0) {
            if (!c.writeError) c.writeError = n < 0 ? errno : ENOSPC;
            break;
        }
        done += static_cast<size_t>(n);
    }
    c.pos += static_cast<long>(done);
    c.size = std::max(c.size, c.pos);
    return done;
}

int streamSeek(pxdoc_t* p, pxstream_t*, long offset, int whence)
{
    Context& c = context(p);
    long base = whence == SEEK_CUR ? c.pos : whence == SEEK_END ? c.size : 0;
    if (base + offset < 0) return -1;
    c.pos = base + offset;
    return 0;
}

long streamTell(pxdoc_t* p, pxstream_t*) { return context(p).pos; }

constexpr size_t kBlockHead = 6;
constexpr long kMaxBlocks = 0xFFFF;
constexpr int kLargestBlockKb = 32;
constexpr size_t kFlushBytes = 1 << 20;

class ParadoxSink : public CopySink {
public:
    ParadoxSink(const std::string& target, const std::vector<FieldDef>& fields, long expectedRows)
        : file_(target), fields_(fields)
    {
        static std::once_flag booted;
        std::call_once(booted, [] { PX_boot(); });

        px_ = PX_new3(onPxError, nullptr, nullptr, nullptr, &ctx_);
        if (!px_) fail(target, kLibraryFailed);
        try {
            create(target, expectedRows);
        } catch (...) {
            // No destructor runs for a constructor that throws.
            release();
            throw;
        }
    }

    ~ParadoxSink() override
    {
        if (file_.fd() >= 0) fileio::forgetWriteback(file_.fd());
        release();
    }

private:
    void create(const std::string& target, long expectedRows)
    {
        const int n = static_cast<int>(fields_.size());
        // pxlib frees the field array and the names itself, so both come
        // from its own allocator.
        auto* pf = static_cast<pxfield_t*>(px_->malloc(px_, sizeof(pxfield_t) * (n > 0 ? n : 1), "copy fields"));
        if (!pf) fail(target, osErrorText(ENOMEM));
        for (int i = 0; i < n; ++i) {
            const FieldDef& f = fields_[i];
            pf[i].px_fname = PX_strdup(px_, f.name.c_str());
            pf[i].px_fdc = 0;
            switch (f.type) {
            case 'D':
                pf[i].px_ftype = pxfDate;
                pf[i].px_flen = 4;
                break;
            case 'N':
            case 'F':
                pf[i].px_ftype = pxfNumber;
                pf[i].px_flen = 8;
                break;
            case 'L':
                pf[i].px_ftype = pxfLogical;
                pf[i].px_flen = 1;
                break;
            default:
                pf[i].px_ftype = pxfAlpha;
                pf[i].px_flen = f.width > 255 ? 255 : f.width;
                break;
            }
        }
        if (PX_create_file(px_, pf, n, file_.path().c_str(), pxfFileTypNonIndexDB) < 0) fail(target, kLibraryFailed);
        open_ = true;
        if (!takeOverStream()) fail(target, kLibraryFailed);
        PX_set_value(px_, "codepage", 1252);
        base_ = target.substr(target.find_last_of('/') + 1);
        PX_set_parameter(px_, "tablename", base_.c_str());

        pxhead_t* h = px_->px_head;
        recordSize_ = static_cast<size_t>(PX_get_recordsize(px_));
        headerSize_ = static_cast<size_t>(h->px_headersize);
        if (!ctx_.message.empty() || recordSize_ == 0 || headerSize_ != ctx_.header.size())
            fail(target, kLibraryFailed);
        setBlockSize(h->px_maxtablesize);
        if (!fits(expectedRows) && h->px_maxtablesize < kLargestBlockKb) {
            h->px_maxtablesize = kLargestBlockKb;
            setBlockSize(kLargestBlockKb);
        }
        if (!fits(expectedRows)) tooMany();
        int offset = 0;
        for (int i = 0; i < n; ++i) {
            offsets_.push_back(offset);
            lengths_.push_back(pf[i].px_flen);
            offset += pf[i].px_flen;
        }
    }

    void release()
    {
        if (!px_) return;
        if (open_) PX_close(px_);
        PX_delete(px_);
        px_ = nullptr;
        open_ = false;
    }

public:
    void append(const std::vector<std::string>& texts) override
    {
        if (inBlock_ == perBlock_ || blocks_ == 0) {
            if (blocks_ == kMaxBlocks) tooMany();
            if (blocks_ > 0) closeBlock(blocks_ + 1);
            out_.resize(out_.size() + blockSize_, '\0');
            ++blocks_;
            inBlock_ = 0;
        }
        char* block = out_.data() + out_.size() - blockSize_;
        record_ = block + kBlockHead + inBlock_ * recordSize_;
        // Zero again: a record refused half way may have left bytes here.
        std::memset(record_, 0, recordSize_);
        for (size_t i = 0; i < fields_.size(); ++i) put(i, texts[i]);
        ++inBlock_;
        ++records_;
    }

    void finish() override
    {
        if (blocks_ > 0) closeBlock(0);
        flushBlocks();
        // The header once more, with the final counts (see the top).
        pxhead_t* h = px_->px_head;
        h->px_numrecords = static_cast<int>(records_);
        h->px_fileblocks = static_cast<unsigned int>(blocks_);
        if (PX_set_tablename(px_, base_.c_str()) < 0) ctx_.message = kLibraryFailed;
        PX_close(px_);
        open_ = false;
        if (!ctx_.message.empty() || ctx_.writeError) writeFailed();
        const auto& hd = ctx_.header;
        if (!fileio::pwriteAll(ctx_.fd, hd.data(), hd.size(), 0)) writeError(errno);
        fileio::forgetWriteback(ctx_.fd);
        ctx_.fd = -1;
        file_.commit();
    }

private:
    // Puts our stream functions in place of pxlib's file stream. pxlib has
    // written the header through its FILE; from here on everything goes
    // through the temporary file's own descriptor (and so through the file
    // layer), and the FILE is only closed by PX_close.
    bool takeOverStream()
    {
        pxstream_t* s = px_->px_stream;
        std::FILE* fp = s ? s->s.fp : nullptr;
        if (!s || s->type != pxfIOFile || !fp || std::fflush(fp) != 0) return false;
        ctx_.fd = file_.fd();
        struct stat st {};
        ::fstat(ctx_.fd, &st);
        ctx_.size = static_cast<long>(st.st_size);
        ctx_.pos = std::ftell(fp);
        const long hsize = std::min<long>(px_->px_head->px_headersize, ctx_.size);
        ctx_.header.resize(static_cast<size_t>(hsize));
        if (fileio::pread(ctx_.fd, ctx_.header.data(), ctx_.header.size(), 0) != hsize) {
            ctx_.fd = -1;
            ctx_.header.clear();
            return false;
        }
        s->read = streamRead;
        s->write = streamWrite;
        s->seek = streamSeek;
        s->tell = streamTell;
        return true;
    }

    void setBlockSize(int kb)
    {
        blockSize_ = static_cast<size_t>(kb) * 0x400;
        perBlock_ = (blockSize_ - kBlockHead) / recordSize_;
    }

    // Whether `rows` records fit into the blocks a file can number.
    bool fits(long rows) const
    {
        const auto per = static_cast<long>(perBlock_);
        return per > 0 && (rows + per - 1) / per <= kMaxBlocks;
    }

    [[noreturn]] void tooMany() const
    {
        throw TableError(TableError::Kind::Invalid,
                         "Die Paradox-Tabelle " + quotedPath(file_.target()) + " kann höchstens " +
                             std::to_string(kMaxBlocks * static_cast<long>(perBlock_)) +
                             " Datensätze dieser Länge aufnehmen; bitte wählen Sie einen anderen Dateityp.",
                         file_.target());
    }

    // Fills in the head of the last block, which is followed by `next`.
    void closeBlock(long next)
    {
        unsigned char* head = reinterpret_cast<unsigned char*>(out_.data() + out_.size() - blockSize_);
        const long self = blocks_;
        // An empty block says -record size, as pxlib's own do.
        const long size = (static_cast<long>(inBlock_) - 1) * static_cast<long>(recordSize_);
        for (long v : {next, self - 1, size}) {
            head[0] = static_cast<unsigned char>(v & 0xFF);
            head[1] = static_cast<unsigned char>((v >> 8) & 0xFF);
            head += 2;
        }
        if (next != 0 && out_.size() >= kFlushBytes) flushBlocks();
    }

    // Writes the finished blocks kept in out_ (all of them: the last one is
    // closed before).
    void flushBlocks()
    {
        if (out_.empty()) return;
        const size_t blocksHeld = out_.size() / blockSize_;
        const auto at = static_cast<off_t>(headerSize_ + (static_cast<size_t>(blocks_) - blocksHeld) * blockSize_);
        if (!fileio::pwriteAll(ctx_.fd, out_.data(), out_.size(), at)) writeError(errno);
        fileio::startWriteback(ctx_.fd, at, static_cast<off_t>(out_.size()));
        out_.clear();
    }

    [[noreturn]] void writeError(int e)
    {
        ctx_.writeError = e ? e : EIO;
        writeFailed();
    }

    [[noreturn]] void writeFailed()
    {
        if (ctx_.writeError) fail(file_.target(), osErrorText(ctx_.writeError));
        fail(file_.target(), kLibraryFailed);
    }

    void put(size_t i, const std::string& text)
    {
        char* at = record_ + offsets_[i];
        const int len = lengths_[i];
        const FieldDef& f = fields_[i];
        switch (f.type) {
        case 'D': {
            if (text.empty()) return; // all zero bytes: no value
            int y, m, d;
            if (!parseDate(text, y, m, d)) refuse(file_.target(), f, text);
            PX_put_data_long(px_, at, len, static_cast<int>(PX_GregorianToSdn(y, m, d) - 1721425));
            return;
        }
        case 'N':
        case 'F': {
            std::string t = trimmed(text);
            if (t.empty()) return;
            double v = 0;
            auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
            if (ec != std::errc() || end != t.data() + t.size()) refuse(file_.target(), f, text);
            PX_put_data_double(px_, at, len, v);
            return;
        }
        case 'L': {
            std::string t = trimmed(text);
            if (t.empty() || t == "?") return;
            char c = t[0];
            if (c == 'T' || c == 't' || c == 'Y' || c == 'y' || c == 'J' || c == 'j')
                PX_put_data_byte(px_, at, len, 1);
            else if (c == 'F' || c == 'f' || c == 'N' || c == 'n')
                PX_put_data_byte(px_, at, len, 0);
            else
                refuse(file_.target(), f, text);
            return;
        }
        default:
            // Alpha: the bytes as they are, NUL-padded (the block is zeroed),
            // as pxlib stores a text when it converts nothing.
            std::memcpy(at, text.data(), std::min(text.size(), static_cast<size_t>(len)));
            return;
        }
    }

    TempFile file_;
    std::vector<FieldDef> fields_;
    Context ctx_;
    pxdoc_t* px_ = nullptr;
    bool open_ = false;
    std::string base_;
    size_t recordSize_ = 0, headerSize_ = 0, blockSize_ = 0, perBlock_ = 0;
    // Blocks not yet written, the last one being filled; counts so far.
    std::vector<char> out_;
    size_t inBlock_ = 0;
    long blocks_ = 0, records_ = 0;
    char* record_ = nullptr; // the record being filled, inside out_
    std::vector<int> offsets_;
    std::vector<int> lengths_;
};

} // namespace

std::unique_ptr<CopySink> makeParadoxSink(const std::string& target, const std::vector<FieldDef>& fields,
                                          long expectedRows)
{
    return std::make_unique<ParadoxSink>(target, fields, expectedRows);
}

} // namespace table::copydetail
