// bulkAppend(): the target's table file written once, beside the old one,
// and its indexes rebuilt once by the open that follows.
//
// Order, so that a process killed at any point leaves a table that opens:
//   1. the new table file under the temporary name the table removes as a
//      leftover on its next open, synced, with the incomplete-change flag
//      set in its header;
//   2. renamed over the old table file, the directory synced (killed before
//      this: the old table is untouched);
//   3. the target opened: a table found flagged has every index file built
//      anew from its records (killed during the build: the next open does
//      it again).
#include "append_bulk.h"

#include "dbf.h"
#include "dbf_file.h"
#include "error.h"
#include "files.h"
#include "install.h"
#include "lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace table {

using Kind = TableError::Kind;

namespace {

// The table file a Table opens for its configured name.
std::string tablePath(const Table& t) {
    std::string path = files::resolve(t.tableName());
    const std::string dir = files::directoryOf(t.tableName());
    if (::access(path.c_str(), F_OK) != 0 && t.tableName().find('.', dir.size()) == std::string::npos)
        path = files::resolve(t.tableName() + ".dbf");
    return path;
}

[[noreturn]] void ioError(const std::string& what, const std::string& path) {
    const int e = errno;
    throw TableError(Kind::Io, "Die Tabellendatei " + path + " kann nicht " + what + " werden: " + std::strerror(e) + ".",
                     path);
}

// Whether the first `count` fields of both layouts are stored alike, so that
// a source record's bytes can be taken over as they are.
bool samePrefix(const std::vector<FieldDef>& a, const std::vector<FieldDef>& b, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (a[i].type != b[i].type || a[i].width != b[i].width || a[i].decimals != b[i].decimals ||
            a[i].offset != b[i].offset)
            return false;
    return true;
}

// Closes a table when the scope ends, also on an error.
struct Closer {
    Table& t;
    ~Closer() { t.close(); }
};

} // namespace

BulkAppendResult bulkAppend(Table& target, Table& source, ExistingRecords existing) {
    if (target.isOpen() || source.isOpen())
        throw TableError(Kind::Invalid, "Zum Anhängen müssen beide Tabellen geschlossen sein.", target.tableName());
    const std::string targetPath = tablePath(target);
    const std::string sourcePath = tablePath(source);
    if (targetPath == sourcePath)
        throw TableError(Kind::Invalid, "Eine Tabelle kann nicht an sich selbst angehängt werden.", sourcePath);

    BulkAppendResult result;
    const bool wasExclusive = target.exclusive();
    std::string temp;
    try {
        // The target for this process alone while its file is replaced.
        target.setExclusive(true);
        target.open();
        Closer closeTarget{target};
        if (::access(targetPath.c_str(), W_OK) != 0) ioError("geschrieben", targetPath);
        source.open();
        Closer closeSource{source};

        const std::vector<FieldDef> tfields = target.fields();
        const std::vector<FieldDef> sfields = source.fields();
        const size_t common = std::min(tfields.size(), sfields.size());
        const bool raw = samePrefix(tfields, sfields, common);

        DbfWriter writer(targetPath, tfields);
        temp = writer.tempPath();

        if (existing == ExistingRecords::Keep) {
            DbfFile old(targetPath, false);
            lock::WriteGuard guard(old.fd(), targetPath, false);
            old.reload();
            for (uint32_t r = 1; r <= old.count(); ++r) {
                writer.appendRaw(std::string_view(reinterpret_cast<const char*>(old.record(r)), old.recordLength()));
                if (old.deleted(r)) ++result.deleted;
            }
        }

        {
            DbfFile from(sourcePath, false);
            lock::WriteGuard guard(from.fd(), sourcePath, false);
            from.reload();
            int recordLength = 1;
            for (const FieldDef& f : tfields) recordLength += f.width;
            const size_t prefix = common == 0 ? 0 : static_cast<size_t>(sfields[common - 1].offset + sfields[common - 1].width);
            std::string record(static_cast<size_t>(recordLength), ' ');
            std::vector<std::string> texts(tfields.size());
            const long rows = source.rowCount();
            for (long row = 0; row < rows; ++row) {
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
        }
        writer.finish(false);
        markIncomplete(temp);
    } catch (...) {
        if (!temp.empty()) ::unlink(temp.c_str());
        target.setExclusive(wasExclusive);
        throw;
    }

    if (std::rename(temp.c_str(), targetPath.c_str()) != 0) {
        const int e = errno;
        ::unlink(temp.c_str());
        target.setExclusive(wasExclusive);
        errno = e;
        ioError("ersetzt", targetPath);
    }
    syncDirectory(targetPath);

    // The flagged table's indexes are built by its open.
    try {
        target.open();
        target.close();
    } catch (...) {
        target.setExclusive(wasExclusive);
        throw;
    }
    target.setExclusive(wasExclusive);
    return result;
}

} // namespace table
