// The two-way sync of the address table with one CardDAV address book.
//
// Each address on the server is remembered in the sync state with the fields
// as last synced. A sync lists what changed on the server (by sync token or
// ETags) and compares each record with its remembered fields, then:
//  - changed on one side only: the change goes to the other side;
//  - changed on both: merged field by field against the remembered fields;
//    where both changed the same field to different texts the user is asked
//    once for the address (keep mine, keep the server's, both: mine in the
//    field and the server's text added to ZUSATZ);
//  - deleted on one side and changed on the other: kept (brought back here,
//    or uploaded again);
//  - deleted on one side only: deleted on the other (here marked deleted, so
//    it can still be brought back until the clean-up).
// New records get a UID at their first sync, in RES1 where RES1 is empty and
// in the state alone otherwise. Cards are written with If-None-Match: * or
// If-Match; a 412 makes the sync fetch the card again and merge once more.
//
// Interrupted syncs (no network, a server that goes away, a kill): the state
// is saved every second or so and at the end, always after the table's
// changes are durable, and a new card's UID and href are in the state before
// it is uploaded; the next sync carries on from there without doubling
// anything. The sync token is kept only when the whole sync went through.
#pragma once

#include "sync/carddav.h"
#include "sync/mapping.h"

#include <QList>

#include <functional>
#include <string>

namespace table {
class Table;
}

namespace davsync {

enum class Resolution { Local, Server, Both };

class SyncUi {
public:
    virtual ~SyncUi() = default;
    // How far the sync is: `done` of `total` cards; total 0 while listing.
    virtual void progress(int done, int total) { (void)done, (void)total; }
    // The same fields of one address were changed here and on the server.
    // `fields` are the catalogue numbers in conflict.
    virtual Resolution conflict(const Fields& mine, const Fields& server, const QList<int>& fields) = 0;
};

struct SyncReport {
    int uploaded = 0;     // cards new or changed on the server
    int downloaded = 0;   // records new or changed here
    int deletedHere = 0;  // records marked deleted
    int deletedThere = 0; // cards deleted on the server
    int conflicts = 0;    // addresses the user was asked about
    int kept = 0;         // deleted on one side, changed on the other: kept
};

class Synchronizer {
public:
    // `table` is open; `statePath` the state file beside it.
    Synchronizer(table::Table& table, std::string statePath, CardDav& dav, QUrl book, const CardMapping& mapping,
                 SyncUi& ui);
    // Throws SyncError; what was done until then is kept in the table and
    // the state.
    SyncReport run();

    // How often the state is saved during a sync (milliseconds).
    void setSaveInterval(int milliseconds) { saveInterval_ = milliseconds; }
    // Called before each address is looked at (`step` of them done), for
    // tests that break off a sync in the middle.
    void setStepHook(std::function<void(int step)> hook) { hook_ = std::move(hook); }
    // Called once, before this sync first changes the table; what it throws
    // ends the sync with the table unchanged.
    void setBeforeTableChange(std::function<void()> hook) { beforeTableChange_ = std::move(hook); }

private:
    struct Run;
    table::Table& table_;
    std::string statePath_;
    CardDav& dav_;
    QUrl book_;
    const CardMapping& mapping_;
    SyncUi& ui_;
    int saveInterval_ = 1000;
    std::function<void(int)> hook_;
    std::function<void()> beforeTableChange_;
};

} // namespace davsync
