#include "sync/engine.h"

#include "sync/records.h"
#include "sync/state.h"
#include "table/table.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QUuid>

#include <algorithm>

namespace davsync {

namespace {

constexpr int kZusatz = 1;         // ZUSATZ in the catalogue
constexpr int kRes1Width = 50;     // RES1's width in the shipped layout
constexpr int kMaxMergeRounds = 3; // 412s in a row before giving up

} // namespace

struct Synchronizer::Run {
    Synchronizer& s;
    Records records;
    SyncState state;
    std::array<bool, kFieldCount> mask{};
    QElapsedTimer sinceSave;
    qint64 lastSave = 0; // milliseconds the last save took
    QByteArray saved;    // the state as last saved (or loaded)
    SyncReport report;
    int done = 0;
    int total = 0;
    QHash<QString, Card> fetched;

    explicit Run(Synchronizer& owner) : s(owner), records(owner.table_)
    {
        records.setBeforeChange(s.beforeTableChange_);
        for (int i = 0; i < kFieldCount; ++i)
            mask[size_t(i)] = s.mapping_.maps(i) && !records.storable(i, QStringLiteral("x")).isEmpty();
        // GEBDAT gives "" for "x" (no date); it counts when the table has it.
        mask[14] = s.mapping_.maps(14) && s.table_.fieldIndex("GEBDAT") >= 0;
    }

    // ---- state -------------------------------------------------------------
    // A save costs time in proportion to the addresses; it is made at most
    // every interval, and then only when the last one took under a tenth
    // of the time since, so that a large state does not slow the sync.
    void save(bool force)
    {
        if (!force && sinceSave.isValid() && sinceSave.elapsed() < std::max<qint64>(s.saveInterval_, 10 * lastSave))
            return;
        QElapsedTimer took;
        took.start();
        QByteArray bytes = state.toJson();
        if (bytes != saved) { // a sync with nothing to do writes nothing
            records.settle(); // the table first: the state never names what is not on disk
            SyncState::write(s.statePath_, bytes);
            saved = std::move(bytes);
        }
        lastSave = took.elapsed();
        sinceSave.restart();
    }
    static void drop(StateEntry& e) { e.uid.clear(); }

    void step()
    {
        ++done;
        s.ui_.progress(done, total);
        save(false);
    }
    void beforeItem()
    {
        if (s.hook_) s.hook_(done);
    }

    // ---- fields ------------------------------------------------------------
    bool same(const Fields& a, const Fields& b) const
    {
        for (int i = 0; i < kFieldCount; ++i)
            if (mask[size_t(i)] && a[size_t(i)] != b[size_t(i)]) return false;
        return true;
    }
    // The server's address as this table would hold it.
    Fields serverFields(const QByteArray& card) const { return records.storable(s.mapping_.fieldsOf(card)); }
    // The card for `fields`: where a field holds what the table made of the
    // server's text, the server's own text goes back, so that letters the
    // table cannot hold and texts longer than its fields stay as they were.
    QByteArray outgoing(const Fields& fields, const QByteArray& serverCard, const QString& uid) const
    {
        Fields out = fields;
        if (!serverCard.isEmpty()) {
            const Fields original = s.mapping_.fieldsOf(serverCard);
            for (int i = 0; i < kFieldCount; ++i)
                if (records.storable(i, original[size_t(i)]) == fields[size_t(i)]) out[size_t(i)] = original[size_t(i)];
        }
        for (int i = 0; i < kFieldCount; ++i)
            if (!mask[size_t(i)])
                out[size_t(i)] = serverCard.isEmpty() ? QString() : s.mapping_.fieldsOf(serverCard)[size_t(i)];
        return s.mapping_.cardFor(out, serverCard, uid);
    }

    Fields localFields(const StateEntry& e) const
    {
        const long row = records.rowOf(e.recNo);
        return row >= 0 ? records.fieldsAt(row) : Fields{};
    }

    // ---- uploads -----------------------------------------------------------
    QByteArray confirmEtag(const QString& href, QByteArray etag)
    {
        if (etag.isEmpty()) etag = s.dav_.etagOf(s.book_, href);
        return etag;
    }

    // A card the server does not have (new here, or deleted there and
    // changed here).
    void uploadNew(StateEntry& e, const Fields& fields)
    {
        const QByteArray card = outgoing(fields, e.card, e.uid);
        QByteArray etag;
        try {
            etag = s.dav_.put(s.book_, e.href, card, {});
        } catch (const SyncError& err) {
            if (err.kind() != SyncError::Kind::Precondition) throw;
            // Someone made a card at this place meanwhile: merge with it.
            const QList<Card> now = s.dav_.fetch(s.book_, {e.href});
            if (now.isEmpty()) throw;
            merge(e, fields, now.first(), 1);
            return;
        }
        e.etag = confirmEtag(e.href, etag);
        e.card = card;
        e.fields = fields;
        ++report.uploaded;
    }

    // A change of a card the server has, under If-Match.
    void upload(StateEntry& e, const Fields& fields, int round)
    {
        const QByteArray card = outgoing(fields, e.card, e.uid);
        QByteArray etag;
        try {
            etag = s.dav_.put(s.book_, e.href, card, e.etag);
        } catch (const SyncError& err) {
            if (err.kind() != SyncError::Kind::Precondition || round >= kMaxMergeRounds) throw;
            const QList<Card> now = s.dav_.fetch(s.book_, {e.href});
            if (now.isEmpty())
                uploadNew(e, fields); // deleted there meanwhile, changed here: kept
            else
                merge(e, fields, now.first(), round + 1);
            return;
        }
        e.etag = confirmEtag(e.href, etag);
        e.card = card;
        e.fields = fields;
        ++report.uploaded;
    }

    // Changed on both sides: field by field against the fields last synced.
    void merge(StateEntry& e, const Fields& local, const Card& card, int round)
    {
        const Fields server = serverFields(card.data);
        Fields merged = local;
        QList<int> conflicts;
        for (int i = 0; i < kFieldCount; ++i) {
            if (!mask[size_t(i)]) continue;
            const QString& l = local[size_t(i)];
            const QString& sv = server[size_t(i)];
            const QString& b = e.fields[size_t(i)];
            if (l == sv || sv == b) continue;
            if (l == b)
                merged[size_t(i)] = sv;
            else
                conflicts << i;
        }
        if (!conflicts.isEmpty()) {
            ++report.conflicts;
            switch (s.ui_.conflict(local, server, conflicts)) {
            case Resolution::Local: break;
            case Resolution::Server:
                for (int i : conflicts) merged[size_t(i)] = server[size_t(i)];
                break;
            case Resolution::Both: {
                QStringList theirs;
                for (int i : conflicts)
                    theirs << (i == kZusatz ? server[size_t(i)]
                                            : fieldTitle(i) + QStringLiteral(": ") + server[size_t(i)]);
                QString& zusatz = merged[size_t(kZusatz)];
                zusatz = zusatz.isEmpty() ? theirs.join(QStringLiteral("; "))
                                          : zusatz + QStringLiteral(" | ") + theirs.join(QStringLiteral("; "));
                break;
            }
            }
        }
        if (!same(merged, local)) {
            merged = records.write(e.recNo, merged, mask);
            ++report.downloaded;
        }
        // The server's card as now seen is the base until ours is up.
        e.etag = card.etag;
        e.card = card.data;
        e.fields = server;
        if (!same(merged, server))
            upload(e, merged, round);
        else
            e.fields = merged;
    }

    QString res1For(const QString& uid) const
    {
        if (!records.hasRes1() || uid.isEmpty() || uid.size() > kRes1Width || records.storable(kZusatz, uid) != uid)
            return QString();
        return uid;
    }

    // The token for the next sync once this one wrote to the server. The
    // listing's token predates those writes, and a server that answers
    // with the difference between two states (Xandikos) would never report
    // a card made by this sync and deleted by someone else afterwards. So
    // the changes since that token are listed once more: when they are all
    // this sync's own, their token is the next one; when someone else
    // changed something meanwhile, none (the next sync compares ETags).
    QByteArray tokenAfterOwnChanges(const QByteArray& before)
    {
        const Listing after = s.dav_.list(s.book_, before);
        if (after.complete || after.token.isEmpty()) return {};
        QHash<QString, QByteArray> known;
        for (const StateEntry& e : state.entries)
            if (!e.uid.isEmpty()) known.insert(e.href, e.etag);
        for (const CardRef& c : after.cards)
            if (known.value(c.href) != c.etag) return {};
        for (const QString& href : after.removed)
            if (known.contains(href)) return {};
        return after.token;
    }

    SyncReport run();
};

Synchronizer::Synchronizer(table::Table& table, std::string statePath, CardDav& dav, QUrl book,
                           const CardMapping& mapping, SyncUi& ui)
    : table_(table), statePath_(std::move(statePath)), dav_(dav), book_(std::move(book)), mapping_(mapping), ui_(ui)
{}

SyncReport Synchronizer::run()
{
    Run r(*this);
    return r.run();
}

SyncReport Synchronizer::Run::run()
{
    state = SyncState::load(s.statePath_);
    const QString bookName = s.book_.toString(QUrl::RemoveUserInfo);
    if (state.book != bookName) {
        // Another address book: nothing of the old state applies to it.
        state = SyncState();
        state.book = bookName;
    } else {
        saved = state.toJson();
    }
    s.ui_.progress(0, 0);
    const Listing listing = s.dav_.list(s.book_, state.token);

    QHash<QString, size_t> byHref;
    for (size_t i = 0; i < state.entries.size(); ++i) byHref.insert(state.entries[i].href, i);

    // ---- the server's side -------------------------------------------------
    QSet<QString> removed;
    QStringList toFetch;
    QSet<QString> listed;
    for (const CardRef& c : listing.cards) {
        listed.insert(c.href);
        const auto it = byHref.constFind(c.href);
        if (it == byHref.constEnd() || state.entries[*it].etag != c.etag) toFetch << c.href;
    }
    if (listing.complete) {
        for (const StateEntry& e : state.entries)
            if (!e.etag.isEmpty() && !listed.contains(e.href)) removed.insert(e.href);
    } else {
        for (const QString& href : listing.removed)
            if (byHref.contains(href)) removed.insert(href);
    }
    for (Card& c : s.dav_.fetch(s.book_, toFetch)) fetched.insert(c.href, std::move(c));
    for (const QString& href : toFetch)
        if (!fetched.contains(href) && byHref.contains(href) && !state.entries[byHref[href]].etag.isEmpty())
            removed.insert(href); // gone between the listing and the fetch

    // ---- this side -----------------------------------------------------------
    QHash<QString, long> byRes1;
    for (long row = 0; row < records.count(); ++row) {
        const QString res1 = records.res1At(row);
        if (!res1.isEmpty()) byRes1.insert(res1, records.recNoAt(row));
    }
    QSet<long> claimed;
    for (StateEntry& e : state.entries) {
        if (e.uidInRes1) {
            // Renumbered by a clean-up this program did not see: RES1 knows.
            const long row = records.rowOf(e.recNo);
            if (row < 0 || records.res1At(row) != e.uid) e.recNo = byRes1.value(e.uid, row < 0 ? 0 : e.recNo);
        }
        if (e.recNo > 0 && records.rowOf(e.recNo) >= 0) claimed.insert(e.recNo);
    }
    QList<long> newHere;
    for (long row = 0; row < records.count(); ++row)
        if (!claimed.contains(records.recNoAt(row))) newHere << records.recNoAt(row);
    QStringList newThere;
    for (auto it = fetched.constBegin(); it != fetched.constEnd(); ++it)
        if (!byHref.contains(it.key())) newThere << it.key();
    std::sort(newThere.begin(), newThere.end());

    // A record here whose RES1 names the UID of a card new to the state:
    // the same address (a state that was lost, or a sync broken off after
    // the record was made). Its base is the server's card.
    if (!newThere.isEmpty()) {
        QHash<QString, QString> byUid;
        for (const QString& href : newThere) byUid.insert(s.mapping_.uidOf(fetched[href].data), href);
        for (qsizetype i = 0; i < newHere.size();) {
            const long recNo = newHere[i];
            const QString res1 = records.res1At(records.rowOf(recNo));
            const QString href = res1.isEmpty() ? QString() : byUid.value(res1);
            if (href.isEmpty() || !newThere.contains(href)) {
                ++i;
                continue;
            }
            const Card& c = fetched[href];
            state.entries.push_back(StateEntry{res1, recNo, true, href, c.etag, serverFields(c.data), c.data});
            byHref.insert(href, state.entries.size() - 1);
            fetched.remove(href);
            newThere.removeAll(href);
            newHere.removeAt(i);
        }
    }

    // Whether this sync changes the table: the hook runs now, before the
    // first write on either side. (A 412 that turns into a merge later may
    // still change it; Records runs the hook then.)
    bool changesHere = !fetched.isEmpty();
    for (long recNo : newHere)
        changesHere = changesHere || (records.hasRes1() && records.res1At(records.rowOf(recNo)).isEmpty());
    for (const QString& href : std::as_const(removed)) {
        const auto it = byHref.constFind(href);
        changesHere = changesHere || (it != byHref.constEnd() && records.rowOf(state.entries[*it].recNo) >= 0);
    }
    if (changesHere) records.aboutToChange();

    total = int(state.entries.size() + size_t(newHere.size()) + size_t(newThere.size()));

    // New records here get their UID and their place on the server in the
    // state before anything is uploaded, so that a sync broken off after an
    // upload does not upload them twice.
    for (long recNo : newHere) {
        StateEntry e;
        e.uid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        e.recNo = recNo;
        const long row = records.rowOf(recNo);
        if (records.hasRes1() && records.res1At(row).isEmpty()) {
            records.setRes1(recNo, e.uid);
            e.uidInRes1 = true;
        }
        e.href = s.book_.path(QUrl::FullyDecoded) + e.uid + QStringLiteral(".vcf");
        e.fields = records.fieldsAt(records.rowOf(recNo));
        state.entries.push_back(std::move(e));
    }
    if (!newHere.isEmpty()) save(true);

    // ---- each address the state knows -----------------------------------------
    for (StateEntry& e : state.entries) {
        beforeItem();
        const bool live = e.recNo > 0 && records.rowOf(e.recNo) >= 0;
        const Fields local = live ? localFields(e) : Fields{};
        const auto fit = fetched.constFind(e.href);
        const Card* card = fit == fetched.constEnd() ? nullptr : &*fit;
        const bool goneThere = removed.contains(e.href);

        if (e.etag.isEmpty()) {
            // Made here; whether its upload went through is not known yet.
            if (card) {
                e.etag = card->etag;
                e.card = card->data;
                card = nullptr;
            } else {
                if (live)
                    uploadNew(e, local);
                else
                    drop(e);
                step();
                continue;
            }
        }
        const bool changedHere = live && !same(local, e.fields);
        if (!live && goneThere) {
            drop(e);
        } else if (!live && !card) {
            try {
                s.dav_.remove(s.book_, e.href, e.etag);
                drop(e);
                ++report.deletedThere;
            } catch (const SyncError& err) {
                if (err.kind() != SyncError::Kind::Precondition) throw;
                // Changed there meanwhile: kept. The next listing shows the
                // new ETag, and the address comes back here then.
            }
        } else if (!live) {
            // Deleted here, changed there: the address comes back.
            e.recNo = records.append(serverFields(card->data), mask, e.uidInRes1 ? res1For(e.uid) : QString());
            e.fields = localFields(e);
            e.etag = card->etag;
            e.card = card->data;
            ++report.kept;
        } else if (goneThere && !changedHere) {
            records.remove(e.recNo);
            drop(e);
            ++report.deletedHere;
        } else if (goneThere) {
            // Deleted there, changed here: the address goes up again.
            uploadNew(e, local);
            ++report.kept;
        } else if (card && !changedHere) {
            e.fields = records.write(e.recNo, serverFields(card->data), mask);
            e.etag = card->etag;
            e.card = card->data;
            ++report.downloaded;
        } else if (card) {
            merge(e, local, *card, 1);
        } else if (changedHere) {
            upload(e, local, 1);
        }
        step();
    }

    // ---- cards new to this table ------------------------------------------------
    for (const QString& href : std::as_const(newThere)) {
        beforeItem();
        const Card& c = fetched[href];
        StateEntry e;
        e.uid = s.mapping_.uidOf(c.data);
        if (e.uid.isEmpty()) e.uid = href.section(QLatin1Char('/'), -1);
        const QString res1 = res1For(e.uid);
        e.recNo = records.append(serverFields(c.data), mask, res1);
        e.uidInRes1 = !res1.isEmpty();
        e.href = href;
        e.etag = c.etag;
        e.card = c.data;
        e.fields = localFields(e);
        state.entries.push_back(std::move(e));
        ++report.downloaded;
        step();
    }

    state.token = listing.token;
    if (!state.token.isEmpty() && report.uploaded + report.deletedThere > 0)
        state.token = tokenAfterOwnChanges(listing.token);
    save(true);
    return report;
}

} // namespace davsync
