// Table::pack() and Table::rewrite(): the table written anew (for the pack
// without its deleted records), and every index built anew, written beside
// the old files and renamed over them.
//
// Order, so that a process killed at any point leaves a table that opens:
//   1. the new .dbf and the new .ndx files under temporary names, all
//      synced once the last is written;
//   2. the new .dbf taken for this process alone, so that no other process
//      opens it once it has the table's name until this one closes it;
//   3. a Change on the old .dbf (incomplete flag set);
//   4. the index files renamed over the old ones, and the folder synced
//      (killed or a power cut here: the old .dbf, its flag synced by the
//      Change, has its indexes rebuilt on the next open; failed here: the
//      Change rebuilds them from the old .dbf at once);
//   5. the .dbf renamed over the old one (it was written with the flag
//      clear), and the folder synced: the pack is done. Leftover temporary
//      files are removed on the next open.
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

void Table::Impl::rewrite(const Fill& fill, long expected, const Progress& progress, bool reopen)
{
    DbfFile& old = *dbf;
    const std::string path = old.path();
    std::vector<std::string> temps;
    int newFd = -1;
    bool replaced = false;
    try {
        lock::WriteGuard guard(old.fd(), path, old.writable());
        syncLocked(false);
        removeLeftovers();
        DbfWriter writer(path, old.fields());
        temps.push_back(writer.tempPath());
        // Work counted in records: the table once, then once per index.
        const long total = expected * static_cast<long>(1 + indexes.size());
        const std::vector<uint32_t>* kept = fill(writer, old, total);
        // The files are synced together at the end: the disk writes each
        // one while the next is being made.
        writer.complete();
        if (progress) progress(expected, total);
        // The keys come from the old file where the records are known there,
        // else from the new one.
        std::unique_ptr<DbfFile> fresh;
        if (!kept) {
            fresh = std::make_unique<DbfFile>(writer.tempPath(), false);
            fresh->reload();
        }
        std::vector<std::unique_ptr<NdxBuilder>> builders;
        std::vector<std::string> ndxTemps;
        KeySorter keys(1, false);
        for (const auto& ix : indexes) {
            temps.push_back(files::indexTempPath(ix.path));
            builders.push_back(buildIndex(ix, kept, &keys, fresh.get()));
            ndxTemps.push_back(builders.back()->tempPath());
            if (progress) progress(expected * static_cast<long>(ndxTemps.size() + 1), total);
        }
        fresh.reset();
        writer.finish(false);
        for (auto& b : builders) b->finish(false);
        newFd = fileio::open(writer.tempPath().c_str(), O_RDWR | O_CLOEXEC);
        if (newFd < 0 || !lock::openMode(newFd, true))
            throw TableError(TableError::Kind::Io,
                             "Die neue Tabellendatei " + quotedPath(writer.tempPath()) +
                                 " kann nicht geöffnet werden: " + osErrorText(errno) + ".",
                             path);
        {
            Change change(*this);
            for (size_t i = 0; i < indexes.size(); ++i) {
                if (fileio::rename(ndxTemps[i].c_str(), indexes[i].path.c_str()) != 0)
                    throw TableError(TableError::Kind::Io,
                                     "Die Indexdatei " + quotedPath(indexes[i].path) +
                                         " kann nicht ersetzt werden: " + osErrorText(errno) + ".",
                                     indexes[i].path);
                change.replacedIndex(i);
            }
            // The new index files on the disk under their names before the
            // table file takes its name: a power cut in between leaves the
            // old table file, flagged, whose indexes the next open rebuilds,
            // never the new one beside old indexes.
            syncFolder();
            if (fileio::rename(writer.tempPath().c_str(), path.c_str()) != 0)
                throw TableError(TableError::Kind::Io,
                                 "Die Tabellendatei " + quotedPath(path) +
                                     " kann nicht ersetzt werden: " + osErrorText(errno) + ".",
                                 path);
            change.committedByReplace();
        }
        replaced = true;
        // The last rename reaches the disk with the folder. The work is done
        // either way: a failure here is not reported as a failure.
        try {
            syncFolder();
        } catch (const TableError&) {
        }
    } catch (const TableError&) {
        if (!replaced) {
            if (newFd >= 0) fileio::close(newFd);
            for (const auto& t : temps) fileio::unlink(t.c_str());
            // The Change has put the files back: the table stays open as it was.
            toFirst();
            rowsChanged();
            moved();
            throw;
        }
    }
    auto leaveClosed = [this] {
        closeFiles();
        state = State::Inactive;
        rows.clear();
        cur = -1;
        stateChanged();
        rowsChanged();
        moved();
    };
    closeFiles();
    // Records are numbered anew: nothing read of the old file holds.
    fieldCache.index = -2;
    if (!reopen) {
        fileio::close(newFd);
        leaveClosed();
        return;
    }
    // The new files, still for this process alone.
    try {
        dbf = std::make_unique<DbfFile>(path, newFd, true);
        openedExclusive = true;
        lock::WriteGuard guard(dbf->fd(), path, true);
        loadLocked();
    } catch (const TableError&) {
        // Done on disk; the table could not be read again here and stays
        // closed, to be opened anew.
        leaveClosed();
        return;
    }
    toFirst();
    rowsChanged();
    moved();
}

PackResult Table::pack(const Progress& progress)
{
    if (!d->dbf)
        return {packresult::kBadHandle,
                TableError(TableError::Kind::Invalid,
                           "Die Tabelle " + quotedPath(d->tableName) + " ist nicht geöffnet.", d->tableName)};
    if (!d->openedExclusive)
        return {packresult::kNotExclusive,
                TableError(TableError::Kind::Locked,
                           "Die Tabelle " + quotedPath(d->dbf->path()) + " ist nicht exklusiv geöffnet.",
                           d->dbf->path())};
    cancel();
    try {
        d->requireWritable();
    } catch (const TableError& e) {
        return {packresult::kIoError, e};
    }
    std::vector<uint32_t> kept;
    try {
        d->rewrite(
            [&](DbfWriter& writer, const DbfFile& dbf, long total) -> const std::vector<uint32_t>* {
                const uint32_t count = dbf.count();
                kept.reserve(count);
                for (uint32_t r = 1; r <= count; ++r) {
                    if (progress && r % 4096 == 0) progress(r, total);
                    if (dbf.deleted(r)) continue;
                    writer.appendRaw(
                        std::string_view(reinterpret_cast<const char*>(dbf.record(r)), dbf.recordLength()));
                    kept.push_back(r);
                }
                return &kept;
            },
            d->dbf->count(), progress, true);
    } catch (const TableError& e) {
        return {packresult::kIoError, e};
    }
    return {};
}

void Table::rewrite(const std::function<void(DbfWriter& writer, const DbfFile& current)>& fill, long expected,
                    const Progress& progress)
{
    d->requireOpen();
    if (!d->openedExclusive)
        throw TableError(TableError::Kind::Invalid,
                         "Die Tabelle " + quotedPath(d->dbf->path()) + " ist nicht exklusiv geöffnet.", d->dbf->path());
    cancel();
    d->requireWritable();
    d->rewrite(
        [&](DbfWriter& writer, const DbfFile& current, long) -> const std::vector<uint32_t>* {
            fill(writer, current);
            return nullptr;
        },
        expected, progress, false);
}

} // namespace table
