#include "scan.h"

#include "dbf_file.h"
#include "error.h"
#include "fileio.h"
#include "table_impl.h"

#include <cerrno>
#include <cstring>

namespace table {

namespace {
// Bytes read at a time: copying stretches of the file is far cheaper than
// touching its pages one by one through the mapping (see readLiveFlags).
constexpr size_t kStretch = 1u << 20;

// The length of a character field's text: without its trailing fill of
// blanks (or NULs). The fields are wide and mostly fill, so eight blanks
// are passed over at a time.
size_t textLength(const char* p, size_t n)
{
    constexpr uint64_t kBlanks = 0x2020202020202020ull;
    while (n >= 8) {
        uint64_t word;
        std::memcpy(&word, p + n - 8, 8);
        if (word != kBlanks) break;
        n -= 8;
    }
    while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == '\0')) --n;
    return n;
}
} // namespace

RecordScan::RecordScan(const Table& t, std::vector<int> fields)
    : table_(t), fields_(std::move(fields)), decoded_(fields_.size()), texts_(fields_.size())
{
    const DbfFile* dbf = t.d->dbf.get();
    const int known = dbf ? static_cast<int>(dbf->fields().size()) : 0;
    for (int& f : fields_)
        if (f >= known) f = -1;
    if (dbf) {
        count_ = dbf->count();
        length_ = dbf->recordLength();
    }
}

void RecordScan::read()
{
    const DbfFile& dbf = *table_.d->dbf;
    const size_t records = std::min<size_t>(std::max<size_t>(kStretch / length_, 1), count_ - recno_);
    stretch_.resize(records * length_);
    const uint64_t from = dbfDataEnd(dbf.layout(), recno_);
    for (size_t done = 0; done < stretch_.size();) {
        const ssize_t got =
            fileio::pread(dbf.fd(), stretch_.data() + done, stretch_.size() - done, static_cast<off_t>(from + done));
        if (got <= 0) {
            const int e = got < 0 ? errno : 0;
            throw TableError(TableError::Kind::Io,
                             "Die Tabellendatei " + quotedPath(dbf.path()) + " kann nicht gelesen werden: " +
                                 (got < 0 ? osErrorText(e) : std::string("sie ist kürzer als ihr Kopf angibt")) + ".",
                             dbf.path());
        }
        done += static_cast<size_t>(got);
    }
    held_ = records;
    used_ = 0;
}

bool RecordScan::next()
{
    if (!table_.d->dbf || recno_ >= count_) return false;
    if (used_ == held_) read();
    record_ = stretch_.data() + used_ * length_;
    ++used_;
    ++recno_;
    const auto& defs = table_.d->dbf->fields();
    for (size_t i = 0; i < fields_.size(); ++i) {
        if (fields_[i] < 0) {
            texts_[i] = {};
            continue;
        }
        const FieldDef& f = defs[static_cast<size_t>(fields_[i])];
        if (f.type == 'C') {
            // As decodeField gives a character field, without a copy: the
            // stored text without its trailing fill.
            const char* text = reinterpret_cast<const char*>(record_) + f.offset;
            texts_[i] = std::string_view(text, textLength(text, static_cast<size_t>(f.width)));
        } else {
            decoded_[i] = decodeField(f, record_ + f.offset);
            texts_[i] = decoded_[i];
        }
    }
    return true;
}

} // namespace table
