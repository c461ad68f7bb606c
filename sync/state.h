// What the last sync left behind, kept in a small file beside the table
// ("Kontaktei.sync" beside "Kontaktei.dbf"), so that the table's layout stays
// as other programs know it: the address book, its sync token, and for each
// address on the server its record number here, UID, href, ETag, the fields
// as last synced (the base of the field-wise merge) and the server's whole
// card (whose properties this program does not map are written back as they
// were).
//
// The file is JSON, written crash-safe: a temporary file, synced, renamed
// over the old one, the folder synced; a crash leaves the old state or the
// new one, never a mix.
#pragma once

#include "sync/error.h"
#include "sync/fields.h"

#include <QByteArray>
#include <QString>

#include <string>
#include <vector>

namespace table {
class Table;
}

namespace davsync {

struct StateEntry {
    QString uid;
    // The record's number in the table; 0 when the record is gone here
    // (deleted and cleaned up) and the server has yet to hear of it.
    long recNo = 0;
    // RES1 of the record holds the UID (only where RES1 was empty).
    bool uidInRes1 = false;
    QString href;
    // Empty while the card was made here and its upload is not confirmed.
    QByteArray etag;
    Fields fields;   // as last synced
    QByteArray card; // the server's card as last synced (UTF-8)
};

struct SyncState {
    QString book;     // the address book's URL
    QByteArray token; // sync-collection token, empty for none
    std::vector<StateEntry> entries;

    // Reads the file; a missing file is an empty state. Throws
    // SyncError(Local) for a file that cannot be read or is damaged.
    static SyncState load(const std::string& path);
    // Writes the file crash-safe, without the entries whose UID is empty
    // (dropped). Throws SyncError(Local); the old file is then as it was.
    void save(const std::string& path) const;
    // The file's bytes (JSON, UTF-8), and their crash-safe writing.
    QByteArray toJson() const;
    static void write(const std::string& path, const QByteArray& bytes);

    // After the clean-up removed the deleted records and numbered the rest
    // afresh in file order: `liveBefore` are the record numbers that were
    // live before it, ascending. An entry whose record was removed keeps
    // recNo 0, so that the next sync deletes the card on the server.
    void renumber(const std::vector<long>& liveBefore);
};

// For the clean-up: the record numbers live in the open table, ascending,
// taken right before its pack.
std::vector<long> liveRecordNumbers(const table::Table& table);
// After the pack: the state file at `path`, if there is one, renumbered
// (SyncState::renumber) and saved. Throws SyncError(Local).
void renumberStateFile(const std::string& path, const std::vector<long>& liveBefore);

// The state file that belongs to a table file: its name with ".sync".
std::string statePathFor(const std::string& tablePath);

} // namespace davsync
