// The Paradox copy (.db without key), written through pxlib.
//
// Field types: C -> Alpha of the same width, D -> Date, N and F -> Number
// (a double), L -> Logical. The table is marked code page 1252. Our texts are
// Windows-1252 bytes already, so pxlib is given no encodings and copies the
// bytes as they are; every text is still cut to its field's width first,
// because pxlib, when it does convert, turns a text that is too long into no
// value at all.
#include "copy_sink.h"
#include "error.h"

// pxlib's header declares C functions without extern "C".
extern "C" {
#include <paradox.h>
}

#include <charconv>
#include <cstring>
#include <mutex>

namespace table::copydetail {
namespace {

[[noreturn]] void fail(const std::string& target, const std::string& what) {
    throw TableError(TableError::Kind::Io,
                     "Die Paradox-Tabelle \"" + target + "\" kann nicht geschrieben werden: " + what,
                     target);
}

[[noreturn]] void refuse(const std::string& target, const FieldDef& field, const std::string& text) {
    throw TableError(TableError::Kind::Invalid,
                     "Der Wert \"" + text + "\" des Feldes " + field.name +
                         " kann nicht in die Paradox-Tabelle \"" + target +
                         "\" übernommen werden.",
                     target);
}

std::string trimmed(const std::string& s) {
    size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(' ');
    return s.substr(b, e - b + 1);
}

// Collects pxlib's error messages, so that they reach the user in ours.
struct ErrorLog {
    std::string message;
};

void onPxError(pxdoc_t*, int type, const char* msg, void* data) {
    auto* log = static_cast<ErrorLog*>(data);
    if (type != PX_Warning && log->message.empty())
        log->message = msg && *msg ? msg : "pxlib";
}

class ParadoxSink : public CopySink {
public:
    ParadoxSink(const std::string& target, const std::vector<FieldDef>& fields)
        : file_(target), fields_(fields) {
        static std::once_flag booted;
        std::call_once(booted, [] { PX_boot(); });

        px_ = PX_new3(onPxError, nullptr, nullptr, nullptr, &log_);
        if (!px_) fail(target, "pxlib");

        const int n = static_cast<int>(fields_.size());
        // pxlib frees the field array and the names itself, so both come
        // from its own allocator.
        auto* pf = static_cast<pxfield_t*>(
            px_->malloc(px_, sizeof(pxfield_t) * (n > 0 ? n : 1), "copy fields"));
        if (!pf) fail(target, "zu wenig Speicher");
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
            fail(target, log_.message.empty() ? std::string("pxlib") : log_.message);
        open_ = true;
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
        if (PX_put_record(px_, record_.data()) < 0) fail(file_.target(), log_.message);
    }

    void finish() override {
        PX_close(px_);
        open_ = false;
        if (!log_.message.empty()) fail(file_.target(), log_.message);
        file_.commit();
    }

private:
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
    ErrorLog log_;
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
