// Table::pack(): the table without its deleted records, and every index
// built anew, written beside the old files and renamed over them.
//
// Order, so that a process killed at any point leaves a table that opens:
//   1. the new .dbf and the new .ndx files under temporary names;
//   2. the incomplete-change flag set in the old .dbf;
//   3. the index files renamed over the old ones (killed here: the old .dbf,
//      still flagged, has its indexes rebuilt on the next open);
//   4. the .dbf renamed over the old one (it was written with the flag
//      clear); leftover temporary files are removed on the next open.
#include "dbf.h"
#include "error.h"
#include "files.h"
#include "lock.h"
#include "message.h"
#include "pack.h"
#include "table_impl.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace table {

int Table::pack() {
    if (!d->dbf) return packresult::kBadHandle;
    if (!d->openedExclusive) return packresult::kNotExclusive;
    cancel();
    DbfFile& dbf = *d->dbf;
    if (!dbf.writable()) return packresult::kIoError;
    const std::string path = dbf.path();
    std::vector<std::string> temps;
    try {
        {
            lock::WriteGuard guard(dbf.fd(), path, dbf.writable());
            d->syncLocked(false);
            const uint32_t count = dbf.count();
            DbfWriter writer(path, dbf.fields());
            temps.push_back(writer.tempPath());
            std::vector<uint32_t> kept;
            kept.reserve(count);
            for (uint32_t r = 1; r <= count; ++r) {
                if (dbf.deleted(r)) continue;
                writer.appendRaw(std::string_view(reinterpret_cast<const char*>(dbf.record(r)), dbf.recordLength()));
                kept.push_back(r);
            }
            writer.finish(false);
            std::vector<std::string> ndxTemps;
            for (const auto& ix : d->indexes) {
                temps.push_back(Impl::ndxTempPath(ix.path));
                ndxTemps.push_back(d->writeIndex(ix, d->indexEntries(ix, &kept), false));
            }
            dbf.setIncomplete(true);
            for (size_t i = 0; i < d->indexes.size(); ++i)
                if (std::rename(ndxTemps[i].c_str(), d->indexes[i].path.c_str()) != 0)
                    throw TableError(TableError::Kind::Io, "Die Indexdatei " + quotedPath(d->indexes[i].path) +
                                                               " kann nicht ersetzt werden.", d->indexes[i].path);
            if (std::rename(writer.tempPath().c_str(), path.c_str()) != 0)
                throw TableError(TableError::Kind::Io, "Die Tabellendatei " + quotedPath(path) + " kann nicht ersetzt werden.", path);
            // The renames reach the disk with the directory.
            const std::string dir = files::directoryOf(path);
            int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (dfd >= 0) {
                ::fsync(dfd);
                ::close(dfd);
            }
        }
        // The files were replaced: open them again, for this process alone.
        d->closeFiles();
        d->openFiles(true);
    } catch (const TableError&) {
        for (const auto& t : temps) ::unlink(t.c_str());
        // Whatever was left behind opens again: a flagged table is repaired.
        try {
            d->closeFiles();
            d->openFiles(true);
        } catch (const TableError&) {
            d->state = State::Inactive;
            d->rows.clear();
            d->cur = -1;
            d->stateChanged();
            d->rowsChanged();
            return packresult::kIoError;
        }
        d->toFirst();
        d->rowsChanged();
        d->moved();
        return packresult::kIoError;
    }
    d->toFirst();
    d->rowsChanged();
    d->moved();
    return packresult::kOk;
}

} // namespace table
