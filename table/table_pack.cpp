// Table::pack(): the table without its deleted records, and every index
// built anew, written beside the old files and renamed over them.
//
// Order, so that a process killed at any point leaves a table that opens:
//   1. the new .dbf and the new .ndx files under temporary names, all
//      synced once the last is written;
//   2. the new .dbf taken for this process alone, so that no other process
//      opens it once it has the table's name until this one closes it;
//   3. a Change on the old .dbf (incomplete flag set);
//   4. the index files renamed over the old ones (killed here: the old .dbf,
//      still flagged, has its indexes rebuilt on the next open; failed here:
//      the Change rebuilds them from the old .dbf at once);
//   5. the .dbf renamed over the old one (it was written with the flag
//      clear): the pack is done. Leftover temporary files are removed on the
//      next open.
// The table then works on the new files without letting go of the lock in
// between, so another process that opens meanwhile is refused, not mixed in.
#include "change.h"
#include "dbf.h"
#include "error.h"
#include "fileio.h"
#include "files.h"
#include "lock.h"
#include "message.h"
#include "ndx_sort.h"
#include "pack.h"
#include "table_impl.h"

#include <fcntl.h>

#include <algorithm>

namespace table {

int Table::pack(const Progress& progress) {
    if (!d->dbf) return packresult::kBadHandle;
    if (!d->openedExclusive) return packresult::kNotExclusive;
    cancel();
    DbfFile& dbf = *d->dbf;
    if (!dbf.writable() || !d->indexesWritable()) return packresult::kIoError;
    const std::string path = dbf.path();
    std::vector<std::string> temps;
    int newFd = -1;
    bool replaced = false;
    try {
        lock::WriteGuard guard(dbf.fd(), path, dbf.writable());
        d->syncLocked(false);
        d->removeLeftovers();
        const uint32_t count = dbf.count();
        DbfWriter writer(path, dbf.fields());
        temps.push_back(writer.tempPath());
        std::vector<uint32_t> kept;
        kept.reserve(count);
        // Work counted in records: the table once, then once per index.
        const long total = static_cast<long>(count) * static_cast<long>(1 + d->indexes.size());
        for (uint32_t r = 1; r <= count; ++r) {
            if (progress && r % 4096 == 0) progress(r, total);
            if (dbf.deleted(r)) continue;
            writer.appendRaw(std::string_view(reinterpret_cast<const char*>(dbf.record(r)), dbf.recordLength()));
            kept.push_back(r);
        }
        // The files are synced together at the end: the disk writes each
        // one while the next is being made.
        writer.complete();
        if (progress) progress(count, total);
        std::vector<std::unique_ptr<NdxBuilder>> builders;
        std::vector<std::string> ndxTemps;
        KeySorter keys(1, false);
        for (const auto& ix : d->indexes) {
            temps.push_back(Impl::ndxTempPath(ix.path));
            builders.push_back(d->buildIndex(ix, &kept, &keys));
            ndxTemps.push_back(builders.back()->tempPath());
            if (progress) progress(static_cast<long>(count) * static_cast<long>(ndxTemps.size() + 1), total);
        }
        writer.finish(false);
        for (auto& b : builders) b->finish(false);
        newFd = fileio::open(writer.tempPath().c_str(), O_RDWR | O_CLOEXEC);
        if (newFd < 0 || !lock::openMode(newFd, true))
            throw TableError(TableError::Kind::Io, "Die neue Tabellendatei " + quotedPath(writer.tempPath()) +
                                                       " kann nicht geöffnet werden.", path);
        {
            Change change(*d);
            for (size_t i = 0; i < d->indexes.size(); ++i) {
                if (fileio::rename(ndxTemps[i].c_str(), d->indexes[i].path.c_str()) != 0)
                    throw TableError(TableError::Kind::Io, "Die Indexdatei " + quotedPath(d->indexes[i].path) +
                                                               " kann nicht ersetzt werden.", d->indexes[i].path);
                change.replacedIndex(i);
            }
            if (fileio::rename(writer.tempPath().c_str(), path.c_str()) != 0)
                throw TableError(TableError::Kind::Io, "Die Tabellendatei " + quotedPath(path) + " kann nicht ersetzt werden.", path);
            change.committedByReplace();
        }
        replaced = true;
        // The renames reach the disk with the directory. The pack is done
        // either way: a failure here is not reported as a failed pack.
        const std::string dir = files::directoryOf(path);
        int dfd = fileio::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dfd >= 0) {
            fileio::fsync(dfd);
            fileio::close(dfd);
        }
    } catch (const TableError&) {
        if (!replaced) {
            if (newFd >= 0) fileio::close(newFd);
            for (const auto& t : temps) fileio::unlink(t.c_str());
            // The Change has put the files back: the table stays open as it was.
            d->toFirst();
            d->rowsChanged();
            d->moved();
            return packresult::kIoError;
        }
    }
    // The new files, still for this process alone.
    d->closeFiles();
    try {
        d->dbf = std::make_unique<DbfFile>(path, newFd, true);
        d->openedExclusive = true;
        lock::WriteGuard guard(d->dbf->fd(), path, true);
        d->loadLocked();
    } catch (const TableError&) {
        // The pack is done on disk; the table could not be read again here
        // and stays closed, to be opened anew.
        d->closeFiles();
        d->state = State::Inactive;
        d->rows.clear();
        d->cur = -1;
        d->stateChanged();
        d->rowsChanged();
        d->moved();
        return packresult::kOk;
    }
    d->toFirst();
    d->rowsChanged();
    d->moved();
    return packresult::kOk;
}

} // namespace table
