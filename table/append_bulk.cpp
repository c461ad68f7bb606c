// bulkAppend() and Table::appendRecords(): the target's table file written
// once, beside the old one, with its records and the new ones, its index
// files built from it, and all of them put in place of the old files by the
// table's rewrite, as the pack does: a process killed at any point leaves
// the target either as it was or whole with all its records.
#include "append_bulk.h"

#include "dbf.h"
#include "dbf_file.h"
#include "error.h"
#include "fileio.h"
#include "files.h"
#include "lock.h"
#include "message.h"
#include "table.h"
#include "table_impl.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace table {

using Kind = TableError::Kind;

namespace {

// The table file a Table opens for its configured name.
std::string tablePath(const Table& t)
{
    std::string path = files::resolve(t.tableName());
    const std::string dir = files::directoryOf(t.tableName());
    if (fileio::access(path.c_str(), F_OK) != 0 && t.tableName().find('.', dir.size()) == std::string::npos)
        path = files::resolve(t.tableName() + ".dbf");
    return path;
}

[[noreturn]] void ioError(const std::string& what, const std::string& path)
{
    const int e = errno;
    throw TableError(
        Kind::Io, "Die Tabellendatei " + quotedPath(path) + " kann nicht " + what + " werden: " + osErrorText(e) + ".",
        path);
}

// Whether the first `count` fields of both layouts are stored alike, so that
// a source record's bytes can be taken over as they are.
bool samePrefix(const std::vector<FieldDef>& a, const std::vector<FieldDef>& b, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (a[i].type != b[i].type || a[i].width != b[i].width || a[i].decimals != b[i].decimals ||
            a[i].offset != b[i].offset)
            return false;
    return true;
}

// Every record of `current` into `writer` as it is, deleted ones included
// (their numbers stay); returns how many are marked deleted.
long keepRecords(DbfWriter& writer, const DbfFile& current)
{
    long deleted = 0;
    for (uint32_t r = 1; r <= current.count(); ++r) {
        writer.appendRaw(std::string_view(reinterpret_cast<const char*>(current.record(r)), current.recordLength()));
        if (current.deleted(r)) ++deleted;
    }
    return deleted;
}

// Closes a table when the scope ends, also on an error.
struct Closer {
    Table& t;
    ~Closer() { t.close(); }
};

} // namespace

BulkAppendResult bulkAppend(Table& target, Table& source, ExistingRecords existing, const Progress& progress)
{
    if (target.isOpen() || source.isOpen())
        throw TableError(Kind::Invalid,
                         "Zum Anhängen an die Tabelle " + quotedPath(target.tableName()) +
                             " müssen beide Tabellen geschlossen sein.",
                         target.tableName());
    const std::string targetPath = tablePath(target);
    const std::string sourcePath = tablePath(source);
    if (targetPath == sourcePath)
        throw TableError(Kind::Invalid,
                         "Die Tabelle " + quotedPath(sourcePath) + " kann nicht an sich selbst angehängt werden.",
                         sourcePath);

    BulkAppendResult result;
    const bool wasExclusive = target.exclusive();
    try {
        // The target for this process alone while its files are replaced.
        target.setExclusive(true);
        target.open();
        Closer closeTarget{target};
        if (fileio::access(targetPath.c_str(), W_OK) != 0) ioError("geschrieben", targetPath);
        source.open();
        Closer closeSource{source};

        const std::vector<FieldDef> tfields = target.fields();
        const std::vector<FieldDef> sfields = source.fields();
        const size_t common = std::min(tfields.size(), sfields.size());
        const bool raw = samePrefix(tfields, sfields, common);
        const long rows = source.rowCount();
        const long expected = rows + (existing == ExistingRecords::Keep ? target.recordCount() : 0);

        target.rewrite(
            [&](DbfWriter& writer, const DbfFile& current) {
                if (existing == ExistingRecords::Keep) result.deleted = keepRecords(writer, current);
                DbfFile from(sourcePath, false);
                lock::WriteGuard guard(from.fd(), sourcePath, false);
                from.reload();
                const size_t recordLength = static_cast<size_t>(current.recordLength());
                const size_t prefix =
                    common == 0 ? 0 : static_cast<size_t>(sfields[common - 1].offset + sfields[common - 1].width);
                std::string record(recordLength, ' ');
                std::vector<std::string> texts(tfields.size());
                const long total = expected * static_cast<long>(1 + target.indexFiles().size());
                for (long row = 0; row < rows; ++row) {
                    if (progress && row % 4096 == 0) progress(row, total);
                    const long recno = source.rowRecNo(row);
                    if (recno <= 0 || static_cast<uint32_t>(recno) > from.count()) continue;
                    const unsigned char* src = from.record(static_cast<uint32_t>(recno));
                    if (raw) {
                        // Flag byte and the common fields as stored; the rest stays blank.
                        std::memcpy(record.data() + 1, src + 1, prefix - (prefix > 0 ? 1 : 0));
                        record[0] = ' ';
                        writer.appendRaw(record);
                    } else {
                        for (size_t f = 0; f < common; ++f) {
                            texts[f] = decodeField(sfields[f], src + sfields[f].offset);
                            if (tfields[f].type == 'C' && texts[f].size() > static_cast<size_t>(tfields[f].width))
                                texts[f].resize(static_cast<size_t>(tfields[f].width));
                        }
                        writer.append(texts);
                    }
                    ++result.added;
                }
            },
            expected, progress);
    } catch (...) {
        target.setExclusive(wasExclusive);
        throw;
    }
    target.setExclusive(wasExclusive);
    return result;
}

long Table::appendRecords(const std::vector<std::vector<std::string>>& records, const Progress& progress)
{
    d->requireOpen();
    d->endEdit(*this);
    if (records.empty()) return 0;
    d->requireWritable();
    // Taken alone: a shared open's mode lock raised to the exclusive one,
    // which no other open of the table may hold meanwhile, and lowered
    // again at the end (a lock converted in place: nobody gets in between).
    const bool wasShared = !d->openedExclusive;
    if (wasShared && !lock::openMode(d->dbf->fd(), true)) return 0;
    d->openedExclusive = true;
    auto shareAgain = [this, wasShared] {
        if (!wasShared) return;
        d->openedExclusive = false;
        if (d->dbf) lock::openMode(d->dbf->fd(), false);
    };
    // The current record stays current.
    auto backToCurrent = [this](long recno) {
        if (!d->dbf || recno <= 0 || d->state != State::Browse) return;
        const size_t row = d->rowOf(static_cast<uint32_t>(recno));
        if (row == Rows::npos || static_cast<long>(row) == d->cur) return;
        d->cur = static_cast<long>(row);
        d->bof = d->eof = false;
        d->moved();
    };
    const long current = recNo();
    uint32_t first = 0;
    try {
        d->rewrite(
            [&](DbfWriter& writer, const DbfFile& old, long total) -> const std::vector<uint32_t>* {
                keepRecords(writer, old);
                first = old.count() + 1;
                for (size_t i = 0; i < records.size(); ++i) {
                    if (progress && i % 4096 == 0) progress(static_cast<long>(old.count() + i), total);
                    writer.append(records[i]);
                }
                return nullptr;
            },
            static_cast<long>(d->dbf->count() + records.size()), progress, true);
    } catch (...) {
        shareAgain();
        backToCurrent(current);
        throw;
    }
    shareAgain();
    if (!d->dbf) {
        // Done on disk, but the new files could not be read again at once:
        // opened anew as configured; closed still when that fails too.
        try {
            open();
        } catch (const TableError&) {
            return first;
        }
    }
    backToCurrent(current);
    for (uint32_t r = first; r > 0 && r <= d->dbf->count(); ++r) {
        const RecordChange added{static_cast<long>(r), {}, recordBytes(static_cast<long>(r))};
        d->notify([&](TableListener* l) { l->recordChanged(added); });
    }
    return first;
}

} // namespace table
