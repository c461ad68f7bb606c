// Opening and closing the files of a Table, the locks, re-reading after
// another process's change, the repair of a table left half-changed, and
// verify().
#include "change.h"
#include "coding.h"
#include "cp1252.h"
#include "error.h"
#include "fileio.h"
#include "files.h"
#include "lock.h"
#include "message.h"
#include "ndx_sort.h"
#include "table_impl.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>

namespace table {

using Kind = TableError::Kind;

namespace {

std::string baseName(const std::string& path)
{
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

std::string Table::Impl::indexPath(const std::string& name) const
{
    return files::resolve(files::directoryOf(name).empty() ? files::directoryOf(dbf->path()) + name : name);
}

bool Table::Impl::regularOrMissing(const std::string& name) const
{
    // A FIFO or a device under an index file's name is refused, not replaced.
    const std::string path = indexPath(name);
    struct stat st;
    return ::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode);
}

OpenIndex Table::Impl::openIndex(const std::string& name)
{
    OpenIndex ix;
    ix.path = indexPath(name);
    ix.upperName = cp1252::upper(baseName(name));
    ix.writable = dbf->writable() && fileio::access(ix.path.c_str(), W_OK) == 0;
    ix.ndx = NdxFile::open(ix.path, ix.writable);
    ix.ndx->keepPages(); // syncLocked() reloads every index after another process's change
    const NdxFile::Header& h = ix.ndx->header();
    std::string field = ix.ndx->fieldName();
    const auto& fs = dbf->fields();
    for (size_t i = 0; i < fs.size(); ++i)
        if (fs[i].name == field) ix.field = static_cast<int>(i);
    if (ix.field < 0)
        throw TableError(Kind::Corrupt,
                         "Die Indexdatei " + quotedPath(ix.path) + " bezieht sich auf das Feld " + messageText(field) +
                             ", das die Tabelle " + quotedPath(dbf->path()) + " nicht hat.",
                         ix.path);
    const FieldDef& f = fs[static_cast<size_t>(ix.field)];
    ix.numeric = h.keyType == NdxFile::KeyType::Numeric;
    bool fits = ix.numeric ? (h.keyLength == 8 && f.type != 'C' && f.type != 'L') : h.keyLength == f.width;
    if (!fits)
        throw TableError(Kind::Corrupt,
                         "Die Indexdatei " + quotedPath(ix.path) + " passt nicht zum Feld " + f.name +
                             " der Tabelle (Schlüssellänge " + std::to_string(h.keyLength) + ", Feldbreite " +
                             std::to_string(f.width) + ").",
                         ix.path);
    ix.seekable = !ix.numeric && f.type == 'C';
    return ix;
}

int Table::Impl::findIndex(const std::string& name, const std::string& field) const
{
    if (!name.empty()) {
        std::string upper = cp1252::upper(baseName(name));
        for (size_t i = 0; i < indexes.size(); ++i)
            if (indexes[i].upperName == upper || cp1252::upper(baseName(indexes[i].path)) == upper)
                return static_cast<int>(i);
        throw TableError(Kind::Missing,
                         "Der Index " + quotedPath(name) + " gehört nicht zu den Indexdateien der Tabelle " +
                             quotedPath(dbf->path()) + ".",
                         dbf->path());
    }
    if (!field.empty()) {
        std::string upper = cp1252::upper(field);
        for (size_t i = 0; i < indexes.size(); ++i)
            if (dbf->fields()[static_cast<size_t>(indexes[i].field)].name == upper) return static_cast<int>(i);
        throw TableError(Kind::Missing,
                         "Für das Feld " + messageText(field) + " ist keine Indexdatei der Tabelle " +
                             quotedPath(dbf->path()) + " geöffnet.",
                         dbf->path());
    }
    return -1;
}

void Table::Impl::openFiles(bool exclusiveMode)
{
    if (tableName.empty()) throw TableError(Kind::Missing, "Es ist kein Tabellenname angegeben.");
    std::string path = files::resolve(tableName);
    if (fileio::access(path.c_str(), F_OK) != 0 && baseName(tableName).find('.') == std::string::npos)
        path = files::resolve(tableName + ".dbf");
    bool writable = fileio::access(path.c_str(), W_OK) == 0 || errno == ENOENT;
    // A pack in another process may put a new table file in place between
    // the open and the lock: the file is opened again until the one locked
    // is the one in the folder.
    for (int attempt = 0;; ++attempt) {
        dbf = std::make_unique<DbfFile>(path, writable);
        try {
            if (exclusiveMode && !writable)
                throw TableError(Kind::Io,
                                 "Die Tabelle " + quotedPath(path) +
                                     " ist schreibgeschützt und kann deshalb nicht "
                                     "exklusiv geöffnet werden.",
                                 path);
            if (!lock::openMode(dbf->fd(), exclusiveMode)) {
                if (exclusiveMode)
                    throw TableError(Kind::Locked,
                                     "Die Tabelle " + quotedPath(path) +
                                         " wird von einem anderen Programm benutzt "
                                         "und kann nicht exklusiv geöffnet werden.",
                                     path);
                throw TableError(Kind::Locked,
                                 "Die Tabelle " + quotedPath(path) +
                                     " ist von einem anderen Programm exklusiv "
                                     "geöffnet.",
                                 path);
            }
            openedExclusive = exclusiveMode;
            bool replaced = false;
            {
                lock::WriteGuard guard(dbf->fd(), path, dbf->writable());
                replaced = !dbf->stillInFolder();
                if (!replaced) loadLocked();
            }
            if (!replaced) return;
            if (attempt >= 20)
                throw TableError(Kind::Io,
                                 "Die Tabelle " + quotedPath(path) +
                                     " wird fortlaufend von einem anderen Programm "
                                     "ersetzt und kann nicht geöffnet werden.",
                                 path);
        } catch (...) {
            closeFiles();
            throw;
        }
        closeFiles();
    }
}

void Table::Impl::loadLocked()
{
    const std::string& path = dbf->path();
    dbf->reload();
    const bool interrupted = dbf->interrupted();
    if (interrupted && !dbf->writable())
        throw TableError(Kind::Corrupt,
                         "Die Tabelle " + quotedPath(path) +
                             " wurde bei einer Änderung unterbrochen und "
                             "kann ohne Schreibrecht nicht wiederhergestellt werden.",
                         path);
    // Index files are derived data: where their fields are known, one that
    // cannot be used is made anew from the table instead of failing the open.
    std::vector<size_t> renew;
    for (size_t i = 0; i < indexFiles.size(); ++i) {
        std::string want = i < indexFields.size() ? cp1252::upper(indexFields[i]) : std::string();
        // Every index is rebuilt after a cut short change anyway: one whose
        // counts the cut left out of step is known by its expression.
        if (want.empty() && interrupted) want = NdxFile::fieldNameIn(indexPath(indexFiles[i]));
        std::string why;
        try {
            indexes.push_back(openIndex(indexFiles[i]));
            const OpenIndex& ix = indexes.back();
            const std::string& has = dbf->fields()[static_cast<size_t>(ix.field)].name;
            if (want.empty() || has == want || i >= indexFields.size()) continue;
            indexes.pop_back();
            why = "gehörte zum Feld " + messageText(has) + " statt " + messageText(want);
        } catch (const TableError& e) {
            if (want.empty() || !dbf->writable() || fieldIndexOf(want) < 0 || !regularOrMissing(indexFiles[i])) throw;
            why = e.kind() == Kind::Missing ? "fehlte" : "war nicht lesbar oder beschädigt";
        }
        indexes.push_back(freshIndex(indexFiles[i], want));
        renew.push_back(i);
        if (!interrupted)
            repairs.push_back("Die Indexdatei " + quotedPath(indexes.back().path) + " " + why +
                              "; sie wurde aus der Tabelle neu aufgebaut.");
    }
    if (dbf->writable()) {
        removeLeftovers();
        if (interrupted) {
            repairLocked();
            repairs.push_back(
                "Die Tabelle " + quotedPath(path) +
                " wurde bei einer Änderung unterbrochen (Absturz oder "
                "Stromausfall); sie wurde geprüft, und alle Indexdateien wurden aus der Tabelle neu aufgebaut.");
        } else if (!renew.empty()) {
            rebuildIndexes(renew);
        }
    }
    active = findIndex(indexName, indexField);
    readLiveFlags();
    buildRows();
    seenCounter = dbf->layout().counter;
    seenCount = dbf->count();
}

int Table::Impl::fieldIndexOf(const std::string& upperName) const
{
    const auto& fs = dbf->fields();
    for (size_t i = 0; i < fs.size(); ++i)
        if (fs[i].name == upperName) return static_cast<int>(i);
    return -1;
}

OpenIndex Table::Impl::freshIndex(const std::string& name, const std::string& field)
{
    // An empty file of the field's key, as the table's own files are made;
    // the caller fills it from the table inside a change. The mark first:
    // a power cut before the fill finds the table flagged and rebuilds it.
    dbf->mark();
    const FieldDef& f = dbf->fields()[static_cast<size_t>(fieldIndexOf(field))];
    const std::string path = indexPath(name);
    const bool numeric = f.type != 'C';
    NdxBuilder empty(path, numeric ? f.name : "UPPER(" + f.name + ")", static_cast<uint16_t>(numeric ? 8 : f.width),
                     numeric ? NdxFile::KeyType::Numeric : NdxFile::KeyType::Character);
    empty.finish(true);
    return openIndex(name);
}

void Table::Impl::rebuildIndexes(const std::vector<size_t>& which)
{
    {
        Change change(*this);
        const long total = static_cast<long>(which.size());
        for (size_t k = 0; k < which.size(); ++k) {
            if (repairProgress) repairProgress(static_cast<long>(k), total);
            change.rebuildIndex(which[k]);
        }
        if (repairProgress) repairProgress(total, total);
        uint32_t deleted = 0;
        for (uint32_t r = 1; r <= dbf->count(); ++r) deleted += dbf->deleted(r) ? 1 : 0;
        change.commit(dbf->count(), deleted);
    }
    settleLocked();
}

std::vector<std::string> Table::openedFiles() const
{
    std::vector<std::string> paths;
    if (!d->dbf) return paths;
    paths.push_back(d->dbf->path());
    for (const auto& ix : d->indexes) paths.push_back(ix.path);
    return paths;
}

void Table::Impl::closeFiles()
{
    flagsKnown = flagsSaved = false;
    forgetKeptRows();
    indexes.clear();
    live.clear();
    listScratch = {};
    active = -1;
    fieldCache.index = -2;
    dbf.reset(); // closing the descriptor drops its locks
}

void Table::Impl::removeLeftovers() const
{
    files::removeLeftover(files::tableTempPath(dbf->path()));
    for (const auto& ix : indexes) files::removeLeftover(files::indexTempPath(ix.path));
    files::removeCopyLeftovers(files::directoryOf(dbf->path()));
}

void Table::Impl::requireWritable() const
{
    if (!dbf->writable())
        throw TableError(Kind::Io,
                         "Die Tabellendatei " + quotedPath(dbf->path()) +
                             " ist schreibgeschützt; Änderungen können "
                             "nicht gespeichert werden.",
                         dbf->path());
    for (const auto& ix : indexes)
        if (!ix.writable)
            throw TableError(Kind::Io,
                             "Die Indexdatei " + quotedPath(ix.path) +
                                 " ist schreibgeschützt; Änderungen können "
                                 "nicht gespeichert werden.",
                             ix.path);
}

void Table::Impl::readLiveFlags()
{
    const uint32_t count = dbf->count();
    const DbfLayout& l = dbf->layout();
    const bool whole = !needsRepair && !dbf->interrupted();
    // The stamp is taken before the flags are read and only once the clock
    // has passed the file's time, so that a write while they are read shows.
    flagfile::Stamp at;
    flagsKnown = whole && flagfile::stampOf(dbf->fd(), dbf->head(), at) && flagfile::settled(at, false);
    flagsAt = at;
    flagsSaved = false;
    // While the header knows that no record is deleted, there is nothing to
    // read: at a million records the flags would cost most of the open.
    if (l.deletedKnown && l.deleted == 0 && whole) {
        live.assign(static_cast<size_t>(count) + 1, 1);
        live[0] = 0;
        deletedCount = 0;
        return;
    }
    const std::string side = flagfile::pathFor(dbf->path());
    if (flagsKnown && flagfile::load(side, at, count, live, deletedCount) &&
        (!l.deletedKnown || l.deleted == deletedCount)) {
        flagsSaved = true;
        return;
    }
    deletedCount = dbf->readLiveFlags(live);
    if (!flagsKnown) return;
    flagfile::Stamp after;
    flagsKnown = flagfile::stampOf(dbf->fd(), dbf->head(), after) && after == at;
    if (flagsKnown && dbf->writable()) flagsSaved = flagfile::save(side, at, live, deletedCount);
}

void Table::Impl::flagsBeforeWrite(const struct stat* st)
{
    if (!flagsKnown) return;
    flagfile::Stamp now;
    flagsKnown = (st ? flagfile::stampOf(*st, dbf->head(), now) : flagfile::stampOf(dbf->fd(), dbf->head(), now)) &&
                 now == flagsAt;
}

void Table::Impl::flagsAfterWrite()
{
    if (!flagsKnown) return;
    flagsSaved = false;
    flagsKnown = flagfile::stampOf(dbf->fd(), dbf->head(), flagsAt);
}

void Table::Impl::saveFlags()
{
    if (!dbf || !flagsKnown || flagsSaved || deletedCount == 0 || !dbf->writable() || dbf->marked()) return;
    flagfile::Stamp now;
    if (!flagfile::stampOf(dbf->fd(), dbf->head(), now) || !(now == flagsAt) || !flagfile::settled(now, true)) return;
    flagsSaved = flagfile::save(flagfile::pathFor(dbf->path()), now, live, deletedCount);
}

void Table::Impl::buildRows()
{
    rows.clear();
    const uint32_t count = dbf->count();
    if (live.size() != static_cast<size_t>(count) + 1) readLiveFlags();
    if (active < 0) {
        for (uint32_t r = 1; r <= count; ++r)
            if (live[r]) rows.push_back(r);
        return;
    }
    OpenIndex& ix = indexes[static_cast<size_t>(active)];
    if (listRows(ix)) return;
    rows.clear();
    if (dbf->writable() && ix.writable) {
        try {
            {
                Change change(*this);
                change.rebuildIndex(static_cast<size_t>(active));
                change.commit(count, deletedCount);
            }
            settleLocked();
            if (listRows(ix)) return;
        } catch (const TableError&) {
            // Not written (a full disk, say): the old file stays, to be
            // rebuilt at the next chance.
        }
        rows.clear();
    }
    // Not to be mended here: the order from the table itself.
    for (const auto& e : indexEntries(ix, nullptr))
        if (live[e.second]) rows.push_back(e.second);
}

bool Table::Impl::listRows(const OpenIndex& ix)
{
    const uint32_t count = dbf->count();
    // Room for one more than the records: an index that lists more fails
    // the count all the same.
    WordBuffer order(static_cast<size_t>(count) + 1);
    try {
        if (ix.ndx->recordNumbers(order.data(), order.capacity(), listScratch) != count) return false;
    } catch (const TableError& e) {
        // A page out of shape: the file is rebuilt like one that lists
        // the wrong records.
        if (e.kind() != Kind::Corrupt) throw;
        return false;
    }
    // As many entries as records, none beyond the table and none twice:
    // each record exactly once.
    std::vector<uint64_t> seen(static_cast<size_t>(count) / 64 + 1, 0);
    uint32_t* numbers = order.data();
    size_t kept = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t recno = numbers[i];
        if (recno > count) return false;
        uint64_t& word = seen[recno / 64];
        const uint64_t bit = uint64_t(1) << (recno % 64);
        if (word & bit) return false;
        word |= bit;
        numbers[kept] = recno;
        kept += live[recno];
    }
    rows.adopt(std::move(order), kept);
    return true;
}

void Table::Impl::syncLocked(bool force)
{
    unsigned char head[32];
    dbf->peekHead(head);
    uint32_t counter = coding::load32(head + 16);
    uint32_t count = coding::load32(head + 4);
    const bool broken = needsRepair || dbf->interrupted();
    if (!force && !broken && counter == seenCounter && count == seenCount) return;
    fieldCache.index = -2; // records may have changed whatever the counter says
    uint32_t current = cur >= 0 && static_cast<size_t>(cur) < rows.size() ? rows.at(static_cast<size_t>(cur)) : 0;
    forgetKeptRows();
    dbf->reload();
    for (auto& ix : indexes) ix.ndx->reload();
    // The lock is ours, so a change still marked under way that nobody
    // holds was cut short.
    if (broken && dbf->writable()) repairLocked();
    readLiveFlags();
    buildRows();
    seenCounter = dbf->layout().counter;
    seenCount = dbf->count();
    size_t row = current ? rowOf(current) : Rows::npos;
    long size = static_cast<long>(rows.size());
    if (row != Rows::npos)
        cur = static_cast<long>(row);
    else
        cur = size == 0 ? -1 : std::clamp(cur, 0L, size - 1);
}

void Table::Impl::repairLocked()
{
    {
        Change change(*this, Change::Kind::Repair);
        const DbfLayout& l = dbf->layout();
        // What the file holds, whatever the header says: after a power cut
        // the header may count records that never reached the disk, or not
        // yet count some that did. A record appended whole is kept; a part
        // of one is cut off.
        const uint64_t size = dbf->fileSize();
        const uint64_t whole = size > l.headerLength ? (size - l.headerLength) / l.recordLength : 0;
        uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(l.count, whole));
        auto flagOf = [&](uint32_t recno) {
            unsigned char flag = 0;
            if (fileio::pread(dbf->fd(), &flag, 1, static_cast<off_t>(dbfDataEnd(l, recno - 1))) != 1) flag = 0;
            return flag;
        };
        while (count < whole) {
            const unsigned char flag = flagOf(count + 1);
            if (flag != ' ' && flag != '*') break;
            ++count;
        }
        change.truncateTo(count);
        removeLeftovers();
        // A record whose first bytes never reached the disk reads as zeros
        // or as the old end marker: it is marked deleted, so that no blank
        // or torn address appears (its bytes stay until the clean-up).
        uint32_t deleted = 0;
        for (uint32_t r = 1; r <= count; ++r) {
            const unsigned char flag = dbf->record(r)[0];
            if (flag != ' ' && flag != '*') change.writeFlag(r, '*');
            deleted += flag == ' ' ? 0 : 1;
        }
        KeySorter keys(1, false);
        rebuildScratch = &keys;
        try {
            const long total = static_cast<long>(indexes.size());
            for (size_t i = 0; i < indexes.size(); ++i) {
                if (repairProgress) repairProgress(static_cast<long>(i), total);
                change.rebuildIndex(i);
            }
            if (repairProgress) repairProgress(total, total);
        } catch (...) {
            rebuildScratch = nullptr;
            throw;
        }
        rebuildScratch = nullptr;
        change.commit(count, deleted);
    }
    needsRepair = false;
    settleLocked();
}

void Table::Impl::settleLocked()
{
    if (!dbf->marked() || needsRepair) return;
    dbf->sync();
    for (auto& ix : indexes) ix.ndx->sync();
    // Index files replaced by a rebuild reach the disk with the folder.
    syncFolder();
    flagsBeforeWrite();
    dbf->unmark();
    flagsAfterWrite();
}

void Table::Impl::syncFolder() const
{
    if (!fileio::syncFolder(files::directoryOf(dbf->path())))
        throw TableError(Kind::Io,
                         "Der Ordner der Tabelle " + quotedPath(dbf->path()) +
                             " kann nicht auf den Datenträger "
                             "geschrieben werden: " +
                             osErrorText(errno) + ".",
                         dbf->path());
}

void Table::settle(bool now)
{
    if (!d->dbf || !d->dbf->marked()) return;
    // Called from inside a change of this table (a window's timer run by
    // the progress of an open's repair): the change settles when it is done.
    // Taking the write lock again would let go of the change's hold on it.
    if (lock::writeHeld(d->dbf->fd())) return;
    const auto at = std::chrono::steady_clock::now();
    if (!now && at - d->lastChange < std::chrono::seconds(1)) return;
    try {
        lock::WriteGuard guard(d->dbf->fd(), d->dbf->path(), d->dbf->writable());
        d->settleLocked();
    } catch (const TableError&) {
        // Tried again a second later; until then the flag stays set, and a
        // power cut meanwhile costs a repair at the next open.
        d->lastChange = at;
    }
}

std::vector<std::pair<std::string, uint32_t>> Table::Impl::indexEntries(const OpenIndex& ix,
                                                                        const std::vector<uint32_t>* kept) const
{
    std::vector<std::pair<std::string, uint32_t>> entries;
    const uint32_t n = kept ? static_cast<uint32_t>(kept->size()) : dbf->count();
    entries.reserve(n);
    for (uint32_t i = 1; i <= n; ++i) entries.emplace_back(keyOf(ix, dbf->record(kept ? (*kept)[i - 1] : i)), i);
    std::sort(entries.begin(), entries.end(), [&](const auto& a, const auto& b) {
        int c = compareKeys(ix, a.first, b.first);
        return c < 0 || (c == 0 && a.second < b.second);
    });
    return entries;
}

void Table::Impl::rebuildIndex(OpenIndex& ix, const std::function<void()>& replaced)
{
    ix.ndx->keyRule(); // found in the old file before its keys are replaced
    buildIndex(ix, nullptr, rebuildScratch)->finish(true);
    if (replaced) replaced();
    ix.ndx = NdxFile::open(ix.path, ix.writable);
    ix.ndx->keepPages();
}

std::vector<std::string> Table::Impl::tableProblems(bool* deletedWrong, bool* rowsWrong) const
{
    std::vector<std::string> problems;
    const std::string& path = dbf->path();
    if (needsRepair || dbf->interrupted())
        problems.push_back(quotedPath(path) + ": eine Änderung ist als unvollständig markiert");
    uint64_t size = dbf->fileSize();
    if (!dbfSizeFits(dbf->layout(), size))
        problems.push_back(quotedPath(path) + ": die Dateigröße " + std::to_string(size) + " passt nicht zum Kopf");
    const uint32_t count = dbf->count();
    size_t live = 0;
    for (uint32_t r = 1; r <= count; ++r) {
        unsigned char flag = dbf->record(r)[0];
        if (flag != ' ' && flag != '*')
            problems.push_back(quotedPath(path) + ": Datensatz " + std::to_string(r) + " hat keine gültige Löschmarke");
        else if (flag == ' ')
            ++live;
    }
    const bool countWrong = dbf->layout().deletedKnown && dbf->layout().deleted != count - live;
    if (deletedWrong)
        *deletedWrong = countWrong;
    else if (countWrong)
        problems.push_back(quotedPath(path) + ": der Kopf zählt " + std::to_string(dbf->layout().deleted) +
                           " gelöschte Datensätze, die Datei hat " + std::to_string(count - live));
    if (rowsWrong)
        *rowsWrong = live != rows.size();
    else if (live != rows.size())
        problems.push_back(quotedPath(path) + ": " + std::to_string(live) + " Datensätze, aber " +
                           std::to_string(rows.size()) + " Zeilen in der Reihenfolge");
    return problems;
}

std::vector<std::string> Table::Impl::indexProblems(const OpenIndex& ix) const
{
    const uint32_t count = dbf->count();
    std::vector<std::pair<std::string, uint32_t>> expected;
    expected.reserve(count);
    for (uint32_t r = 1; r <= count; ++r) expected.emplace_back(keyOf(ix, dbf->record(r)), r);
    std::vector<std::string> problems;
    try {
        for (const std::string& p : ix.ndx->verify(&expected)) problems.push_back(quotedPath(ix.path) + ": " + p);
    } catch (const TableError& e) {
        problems.push_back(e.what());
    }
    return problems;
}

std::vector<std::string> Table::Impl::verifyLocked() const
{
    std::vector<std::string> problems = tableProblems();
    for (const auto& ix : indexes)
        for (std::string& p : indexProblems(ix)) problems.push_back(std::move(p));
    return problems;
}

std::vector<std::string> Table::verify() const
{
    if (!d->dbf) return {"Die Tabelle ist nicht geöffnet."};
    lock::WriteGuard guard(d->dbf->fd(), d->dbf->path(), d->dbf->writable());
    d->syncLocked(false);
    return d->verifyLocked();
}

std::vector<std::string> Table::check(const Progress& progress)
{
    d->requireOpen();
    checkBrowseMode();
    Impl& m = *d;
    std::vector<std::string> told;
    {
        lock::WriteGuard guard(m.dbf->fd(), m.dbf->path(), m.dbf->writable());
        const long total = static_cast<long>(m.indexes.size()) + 1;
        if (progress) progress(0, total);
        if (m.dbf->writable() && (m.needsRepair || m.dbf->interrupted())) {
            m.syncLocked(true); // repairs it
            told.push_back("Die Tabelle " + quotedPath(m.dbf->path()) +
                           " war bei einer Änderung unterbrochen worden; "
                           "sie wurde wiederhergestellt, und alle Indexdateien wurden neu aufgebaut.");
        } else {
            m.syncLocked(false);
        }
        // Rows that disagree with the table are not the user's concern: the
        // order is read anew whenever the files change.
        bool countWrong = false, rowsWrong = false;
        const std::vector<std::string> unmended = m.tableProblems(&countWrong, &rowsWrong);
        if (progress) progress(1, total);
        std::vector<size_t> renew;
        for (size_t i = 0; i < m.indexes.size(); ++i) {
            std::vector<std::string> problems = m.indexProblems(m.indexes[i]);
            if (!problems.empty()) {
                renew.push_back(i);
                told.push_back("Die Indexdatei " + quotedPath(m.indexes[i].path) + " war fehlerhaft (" +
                               std::to_string(problems.size()) + " Fehler" + ", etwa: " + problems.front() +
                               "); sie wurde aus der Tabelle neu aufgebaut.");
            }
            if (progress) progress(static_cast<long>(i) + 2, total);
        }
        // The header's count of deleted records is written anew with any
        // rebuild; a wrong one alone takes a change of its own.
        if (!renew.empty() || countWrong) {
            m.requireWritable();
            m.rebuildIndexes(renew);
        }
        if (countWrong)
            told.push_back("Der Kopf der Tabelle zählte die gelöschten Datensätze falsch; die Zahl wurde berichtigt.");
        for (const std::string& p : unmended) told.push_back("Nicht behoben: " + p + ".");
        if (!renew.empty() || countWrong) m.syncLocked(true);
    }
    m.rowsChanged();
    m.moved();
    return told;
}

} // namespace table
