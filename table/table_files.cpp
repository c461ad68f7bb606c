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
#include "table_impl.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <cerrno>

namespace table {

using Kind = TableError::Kind;

namespace {

std::string baseName(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

OpenIndex Table::Impl::openIndex(const std::string& name) {
    OpenIndex ix;
    std::string path = files::directoryOf(name).empty() ? files::directoryOf(dbf->path()) + name : name;
    ix.path = files::resolve(path);
    ix.upperName = cp1252::upper(baseName(name));
    ix.writable = dbf->writable() && fileio::access(ix.path.c_str(), W_OK) == 0;
    ix.ndx = NdxFile::open(ix.path, ix.writable);
    ix.ndx->keepPages();  // syncLocked() reloads every index after another process's change
    const NdxFile::Header& h = ix.ndx->header();
    std::string field = ix.ndx->fieldName();
    const auto& fs = dbf->fields();
    for (size_t i = 0; i < fs.size(); ++i)
        if (fs[i].name == field) ix.field = static_cast<int>(i);
    if (ix.field < 0)
        throw TableError(Kind::Corrupt, "Die Indexdatei " + quotedPath(ix.path) + " bezieht sich auf das Feld " + messageText(field) +
                                            ", das die Tabelle " + quotedPath(dbf->path()) + " nicht hat.", ix.path);
    const FieldDef& f = fs[static_cast<size_t>(ix.field)];
    ix.numeric = h.keyType == NdxFile::KeyType::Numeric;
    bool fits = ix.numeric ? (h.keyLength == 8 && f.type != 'C' && f.type != 'L') : h.keyLength == f.width;
    if (!fits)
        throw TableError(Kind::Corrupt, "Die Indexdatei " + quotedPath(ix.path) + " passt nicht zum Feld " + f.name +
                                            " der Tabelle (Schlüssellänge " + std::to_string(h.keyLength) +
                                            ", Feldbreite " + std::to_string(f.width) + ").", ix.path);
    ix.seekable = !ix.numeric && f.type == 'C';
    return ix;
}

int Table::Impl::findIndex(const std::string& name, const std::string& field) const {
    if (!name.empty()) {
        std::string upper = cp1252::upper(baseName(name));
        for (size_t i = 0; i < indexes.size(); ++i)
            if (indexes[i].upperName == upper || cp1252::upper(baseName(indexes[i].path)) == upper)
                return static_cast<int>(i);
        throw TableError(Kind::Missing, "Der Index " + quotedPath(name) + " gehört nicht zu den Indexdateien der Tabelle " +
                                            quotedPath(dbf->path()) + ".", dbf->path());
    }
    if (!field.empty()) {
        std::string upper = cp1252::upper(field);
        for (size_t i = 0; i < indexes.size(); ++i)
            if (dbf->fields()[static_cast<size_t>(indexes[i].field)].name == upper) return static_cast<int>(i);
        throw TableError(Kind::Missing, "Für das Feld " + messageText(field) + " ist keine Indexdatei der Tabelle " +
                                            quotedPath(dbf->path()) + " geöffnet.", dbf->path());
    }
    return -1;
}

void Table::Impl::openFiles(bool exclusiveMode) {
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
                throw TableError(Kind::Io, "Die Tabelle " + quotedPath(path) + " ist schreibgeschützt und kann deshalb nicht "
                                           "exklusiv geöffnet werden.", path);
            if (!lock::openMode(dbf->fd(), exclusiveMode)) {
                if (exclusiveMode)
                    throw TableError(Kind::Locked, "Die Tabelle " + quotedPath(path) + " wird von einem anderen Programm benutzt "
                                                   "und kann nicht exklusiv geöffnet werden.", path);
                throw TableError(Kind::Locked, "Die Tabelle " + quotedPath(path) + " ist von einem anderen Programm exklusiv "
                                               "geöffnet.", path);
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
                throw TableError(Kind::Io, "Die Tabelle " + quotedPath(path) + " wird fortlaufend von einem anderen Programm "
                                           "ersetzt und kann nicht geöffnet werden.", path);
        } catch (...) {
            closeFiles();
            throw;
        }
        closeFiles();
    }
}

void Table::Impl::loadLocked() {
    const std::string& path = dbf->path();
    dbf->reload();
    for (const std::string& name : indexFiles) indexes.push_back(openIndex(name));
    if (dbf->writable()) {
        removeLeftovers();
        if (dbf->layout().incomplete) repairLocked();
    }
    if (dbf->layout().incomplete && !dbf->writable())
        throw TableError(Kind::Corrupt, "Die Tabelle " + quotedPath(path) + " wurde bei einer Änderung unterbrochen und "
                                        "kann ohne Schreibrecht nicht wiederhergestellt werden.", path);
    active = findIndex(indexName, indexField);
    readLiveFlags();
    buildRows();
    seenCounter = dbf->layout().counter;
    seenCount = dbf->count();
}

std::vector<std::string> Table::openedFiles() const {
    std::vector<std::string> paths;
    if (!d->dbf) return paths;
    paths.push_back(d->dbf->path());
    for (const auto& ix : d->indexes) paths.push_back(ix.path);
    return paths;
}

void Table::Impl::closeFiles() {
    forgetKeptRows();
    indexes.clear();
    live.clear();
    listScratch = {};
    active = -1;
    fieldCache.index = -2;
    dbf.reset(); // closing the descriptor drops its locks
}

void Table::Impl::removeLeftovers() const {
    files::removeLeftover(dbfTempPath(dbf->path()));
    for (const auto& ix : indexes) files::removeLeftover(ndxTempPath(ix.path));
    files::removeCopyLeftovers(files::directoryOf(dbf->path()));
}

bool Table::Impl::indexesWritable() const {
    for (const auto& ix : indexes)
        if (!ix.writable) return false;
    return true;
}

void Table::Impl::requireWritable() const {
    if (!dbf->writable())
        throw TableError(Kind::Io, "Die Tabellendatei " + quotedPath(dbf->path()) + " ist schreibgeschützt; Änderungen können "
                                   "nicht gespeichert werden.", dbf->path());
    for (const auto& ix : indexes)
        if (!ix.writable)
            throw TableError(Kind::Io, "Die Indexdatei " + quotedPath(ix.path) + " ist schreibgeschützt; Änderungen können "
                                       "nicht gespeichert werden.", ix.path);
}

void Table::Impl::readLiveFlags() {
    const uint32_t count = dbf->count();
    const DbfLayout& l = dbf->layout();
    // While the header knows that no record is deleted, there is nothing to
    // read: at a million records the flags would cost most of the open.
    if (l.deletedKnown && l.deleted == 0 && !l.incomplete) {
        live.assign(static_cast<size_t>(count) + 1, 1);
        live[0] = 0;
        deletedCount = 0;
        return;
    }
    deletedCount = dbf->readLiveFlags(live);
}

void Table::Impl::buildRows() {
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

bool Table::Impl::listRows(const OpenIndex& ix) {
    const uint32_t count = dbf->count();
    // Room for one more than the records: an index that lists more fails
    // the count all the same.
    WordBuffer order(static_cast<size_t>(count) + 1);
    if (ix.ndx->recordNumbers(order.data(), order.capacity(), listScratch) != count) return false;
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

void Table::Impl::syncLocked(bool force) {
    unsigned char head[32];
    dbf->readHead(head);
    bool flag = head[14] != 0;
    uint32_t counter = coding::load32(head + 16);
    uint32_t count = coding::load32(head + 4);
    if (!force && !flag && counter == seenCounter && count == seenCount) return;
    fieldCache.index = -2;  // records may have changed whatever the counter says
    uint32_t current = cur >= 0 && static_cast<size_t>(cur) < rows.size() ? rows.at(static_cast<size_t>(cur)) : 0;
    forgetKeptRows();
    dbf->reload();
    for (auto& ix : indexes) ix.ndx->reload();
    // The lock is ours, so a change still marked under way was cut short.
    if (dbf->layout().incomplete && dbf->writable()) repairLocked();
    readLiveFlags();
    buildRows();
    seenCounter = dbf->layout().counter;
    seenCount = dbf->count();
    size_t row = current ? rowOf(current) : Rows::npos;
    long size = static_cast<long>(rows.size());
    if (row != Rows::npos) cur = static_cast<long>(row);
    else cur = size == 0 ? -1 : std::clamp(cur, 0L, size - 1);
}

void Table::Impl::repairLocked() {
    Change change(*this, Change::Kind::Repair);
    const DbfLayout& l = dbf->layout();
    uint32_t count = l.count;
    uint64_t size = dbf->fileSize();
    // A record appended whole is kept; a part of one is cut off.
    if (size >= dbfDataEnd(l, static_cast<uint64_t>(count) + 1)) {
        unsigned char flag = 0;
        if (fileio::pread(dbf->fd(), &flag, 1, static_cast<off_t>(dbfDataEnd(l, count))) == 1 &&
            (flag == ' ' || flag == '*'))
            ++count;
    }
    change.truncateTo(count);
    removeLeftovers();
    for (size_t i = 0; i < indexes.size(); ++i) change.rebuildIndex(i);
    uint32_t deleted = 0;
    for (uint32_t r = 1; r <= count; ++r) deleted += dbf->deleted(r) ? 1 : 0;
    change.commit(count, deleted);
}

std::vector<std::pair<std::string, uint32_t>> Table::Impl::indexEntries(const OpenIndex& ix,
                                                                       const std::vector<uint32_t>* kept) const {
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

void Table::Impl::rebuildIndex(OpenIndex& ix, const std::function<void()>& replaced) {
    ix.ndx->keyRule();  // found in the old file before its keys are replaced
    buildIndex(ix, nullptr)->finish(true);
    if (replaced) replaced();
    ix.ndx = NdxFile::open(ix.path, ix.writable);
    ix.ndx->keepPages();
}

std::vector<std::string> Table::Impl::verifyLocked() const {
    std::vector<std::string> problems;
    const std::string& path = dbf->path();
    if (dbf->layout().incomplete) problems.push_back(quotedPath(path) + ": eine Änderung ist als unvollständig markiert");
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
    if (dbf->layout().deletedKnown && dbf->layout().deleted != count - live)
        problems.push_back(quotedPath(path) + ": der Kopf zählt " + std::to_string(dbf->layout().deleted) +
                           " gelöschte Datensätze, die Datei hat " + std::to_string(count - live));
    if (live != rows.size())
        problems.push_back(quotedPath(path) + ": " + std::to_string(live) + " Datensätze, aber " + std::to_string(rows.size()) +
                           " Zeilen in der Reihenfolge");
    for (const auto& ix : indexes) {
        std::vector<std::pair<std::string, uint32_t>> expected;
        expected.reserve(count);
        for (uint32_t r = 1; r <= count; ++r) expected.emplace_back(keyOf(ix, dbf->record(r)), r);
        for (const std::string& p : ix.ndx->verify(&expected)) problems.push_back(quotedPath(ix.path) + ": " + p);
    }
    return problems;
}

std::vector<std::string> Table::verify() const {
    if (!d->dbf) return {"Die Tabelle ist nicht geöffnet."};
    lock::WriteGuard guard(d->dbf->fd(), d->dbf->path(), d->dbf->writable());
    d->syncLocked(false);
    return d->verifyLocked();
}

std::vector<std::string> Table::check(const Progress& progress) {
    d->requireOpen();
    checkBrowseMode();
    if (progress) progress(1, 1);
    return {};
}

void Table::settle(bool) {}

} // namespace table
