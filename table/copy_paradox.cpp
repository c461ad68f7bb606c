// The Paradox copy (.db without key), written through pxlib.
//
// Field types: C -> Alpha of the same width, D -> Date, N and F -> Number
// (a double), L -> Logical. The table is marked code page 1252. Our texts are
// Windows-1252 bytes already, so pxlib is given no encodings and copies the
// bytes as they are; every text is still cut to its field's width first,
// because pxlib, when it does convert, turns a text that is too long into no
// value at all.
//
// Speed: pxlib writes through a stream of function pointers, and its default
// file stream asks the C library for the position before and after every
// write -- down to single bytes when it fills a new data block -- which costs
// a few system calls per byte written. Once pxlib has created the file we put
// our own stream functions in place (the stream is part of pxlib's public
// document structure): the position is kept in memory, the header stays in
// memory until the end, and data blocks go to the file with pread/pwrite.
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

[[noreturn]] void fail(const std::string& target, const std::string& what) {
    throw TableError(TableError::Kind::Io,
                     "Die Paradox-Tabelle " + quotedPath(target) + " kann nicht geschrieben werden: " + what + ".",
                     target);
}

[[noreturn]] void refuse(const std::string& target, const FieldDef& field, const std::string& text) {
    throw TableError(TableError::Kind::Invalid,
                     "Der Wert „" + messageText(text) + "“ des Feldes " + field.name +
                         " kann nicht in die Paradox-Tabelle " + quotedPath(target) + " übernommen werden.",
                     target);
}

std::string trimmed(const std::string& s) {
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

    int fd = -1;                // the temporary file's descriptor, once ours
    long pos = 0;               // the stream position
    long size = 0;              // the file size as written so far
    std::vector<char> header;   // bytes [0, header.size()) of the file
    int writeError = 0;         // errno of the first failed write
};

Context& context(pxdoc_t* p) { return *static_cast<Context*>(p->errorhandler_user_data); }

void onPxError(pxdoc_t*, int type, const char* msg, void* data) {
    auto* ctx = static_cast<Context*>(data);
    if (type != PX_Warning && ctx->message.empty())
        ctx->message = msg && *msg ? msg : "pxlib";
}

size_t streamRead(pxdoc_t* p, pxstream_t*, size_t len, void* buffer) {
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

size_t streamWrite(pxdoc_t* p, pxstream_t*, size_t len, void* buffer) {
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

int streamSeek(pxdoc_t* p, pxstream_t*, long offset, int whence) {
    Context& c = context(p);
    long base = whence == SEEK_CUR ? c.pos : whence == SEEK_END ? c.size : 0;
    if (base + offset < 0) return -1;
    c.pos = base + offset;
    return 0;
}

long streamTell(pxdoc_t* p, pxstream_t*) { return context(p).pos; }

class ParadoxSink : public CopySink {
public:
    ParadoxSink(const std::string& target, const std::vector<FieldDef>& fields)
        : file_(target), fields_(fields) {
        static std::once_flag booted;
        std::call_once(booted, [] { PX_boot(); });

        px_ = PX_new3(onPxError, nullptr, nullptr, nullptr, &ctx_);
        if (!px_) fail(target, kLibraryFailed);

        const int n = static_cast<int>(fields_.size());
        // pxlib frees the field array and the names itself, so both come
        // from its own allocator.
        auto* pf = static_cast<pxfield_t*>(
            px_->malloc(px_, sizeof(pxfield_t) * (n > 0 ? n : 1), "copy fields"));
        if (!pf) fail(target, osErrorText(ENOMEM));
        for (int i = 0; i < n; ++i) {
            const FieldDef& f = fields_[i];
            pf[i].px_fname = PX_strdup(px_, f.name.c_str());
            pf[i].px_fdc = 0;
            switch (f.type) {
            case 'D': pf[i].px_ftype = pxfDate; pf[i].px_flen = 4; break;
            case 'N':
            case 'F': pf[i].px_ftype = pxfNumber; pf[i].px_flen = 8; break;
            case 'L': pf[i].px_ftype = pxfLogical; pf[i].px_flen = 1; break;
            default: pf[i].px_ftype = pxfAlpha; pf[i].px_flen = f.width > 255 ? 255 : f.width; break;
            }
        }
        if (PX_create_file(px_, pf, n, file_.path().c_str(), pxfFileTypNonIndexDB) < 0)
            fail(target, kLibraryFailed);
        open_ = true;
        takeOverStream();
        PX_set_value(px_, "codepage", 1252);
        std::string base = target.substr(target.find_last_of('/') + 1);
        PX_set_parameter(px_, "tablename", base.c_str());

        record_.resize(static_cast<size_t>(PX_get_recordsize(px_)));
        int offset = 0;
        for (int i = 0; i < n; ++i) {
            offsets_.push_back(offset);
            lengths_.push_back(pf[i].px_flen);
            offset += pf[i].px_flen;
        }
    }

    ~ParadoxSink() override {
        if (px_) {
            if (open_) PX_close(px_);
            PX_delete(px_);
        }
    }

    void append(const std::vector<std::string>& texts) override {
        std::fill(record_.begin(), record_.end(), '\0');
        for (size_t i = 0; i < fields_.size(); ++i) put(i, texts[i]);
        if (PX_put_record(px_, record_.data()) < 0 || ctx_.writeError) writeFailed();
    }

    void finish() override {
        PX_close(px_);
        open_ = false;
        if (!ctx_.message.empty() || ctx_.writeError) writeFailed();
        if (ctx_.fd >= 0) {
            const auto& h = ctx_.header;
            if (!fileio::pwriteAll(ctx_.fd, h.data(), h.size(), 0)) ctx_.writeError = errno;
            ctx_.fd = -1;
            if (ctx_.writeError) writeFailed();
        }
        file_.commit();
    }

private:
    // Puts our stream functions in place of pxlib's file stream. pxlib has
    // written the header through its FILE; from here on everything goes
    // through the temporary file's own descriptor (and so through the file
    // layer), and the FILE is only closed by PX_close.
    void takeOverStream() {
        pxstream_t* s = px_->px_stream;
        std::FILE* fp = s ? s->s.fp : nullptr;
        if (!s || s->type != pxfIOFile || !fp || std::fflush(fp) != 0) return;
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
            return;
        }
        s->read = streamRead;
        s->write = streamWrite;
        s->seek = streamSeek;
        s->tell = streamTell;
    }

    [[noreturn]] void writeFailed() {
        if (ctx_.writeError) fail(file_.target(), osErrorText(ctx_.writeError));
        fail(file_.target(), kLibraryFailed);
    }

    void put(size_t i, const std::string& text) {
        char* at = record_.data() + offsets_[i];
        const int len = lengths_[i];
        const FieldDef& f = fields_[i];
        switch (f.type) {
        case 'D': {
            if (text.empty()) return;   // all zero bytes: no value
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
        default: {
            if (text.empty()) return;
            std::string cut = text.substr(0, static_cast<size_t>(len));
            PX_put_data_alpha(px_, at, len, cut.data());
            return;
        }
        }
    }

    TempFile file_;
    std::vector<FieldDef> fields_;
    Context ctx_;
    pxdoc_t* px_ = nullptr;
    bool open_ = false;
    std::vector<char> record_;
    std::vector<int> offsets_;
    std::vector<int> lengths_;
};

} // namespace

std::unique_ptr<CopySink> makeParadoxSink(const std::string& target,
                                          const std::vector<FieldDef>& fields) {
    return std::make_unique<ParadoxSink>(target, fields);
}

} // namespace table::copydetail
