// Deleted records listed and brought back, and a record written back to
// earlier bytes: what the undo of a store, an insert or a delete needs.
// Each is an ordinary change under the write lock, as post() and remove()
// are (table.cpp).
#include "table.h"

#include "change.h"
#include "error.h"
#include "lock.h"
#include "merge.h"
#include "message.h"
#include "table_impl.h"

namespace table {

namespace {

// Every refusal in this file throws a TableError of kind Invalid, so callers can tell a refused
// undo from a failed read or write.
[[noreturn]] void invalid(const std::string& message) { throw TableError(TableError::Kind::Invalid, message); }

} // namespace

std::vector<DeletedRecord> Table::deletedRecords(const std::vector<int>& fields) const
{
    std::vector<DeletedRecord> out;
    if (!d->dbf) return out;
    const DbfFile& dbf = *d->dbf;
    // live is indexed from 1, so its size less one is the last record it covers; records beyond
    // either it or the file's count are not looked at.
    const uint32_t count =
        std::min<uint32_t>(dbf.count(), static_cast<uint32_t>(d->live.size() ? d->live.size() - 1 : 0));
    out.reserve(d->deletedCount);
    for (uint32_t r = 1; r <= count; ++r) {
        if (d->live[r]) continue;
        DeletedRecord rec{static_cast<long>(r), {}};
        rec.texts.reserve(fields.size());
        const unsigned char* bytes = dbf.record(r);
        for (int f : fields) {
            // at() throws std::out_of_range for a field index the table does not have.
            const FieldDef& def = dbf.fields().at(static_cast<size_t>(f));
            rec.texts.push_back(decodeField(def, bytes + def.offset));
        }
        out.push_back(std::move(rec));
    }
    return out;
}

std::string Table::recordBytes(long recno) const
{
    // Returns no bytes when there is no file or recno lies outside 1..count; recall takes an empty
    // result as no deleted record.
    if (!d->dbf || recno < 1 || static_cast<uint32_t>(recno) > d->dbf->count()) return {};
    return std::string(reinterpret_cast<const char*>(d->dbf->record(static_cast<uint32_t>(recno))),
                       d->dbf->recordLength());
}

void Table::recall(long recno)
{
    d->requireOpen();
    std::string from = recordBytes(recno);
    // A first byte of '*' marks a deleted record; recall changes only that byte and goes through
    // replaceRecord, so it gets the same checks and key changes as any other undo.
    if (from.empty() || from[0] != '*') invalid("Die Adresse ist nicht (mehr) gelöscht.");
    std::string to = from;
    to[0] = ' ';
    replaceRecord(recno, from, to);
}

void Table::replaceRecord(long recno, const std::string& from, const std::string& to)
{
    d->requireOpen();
    d->endEdit(*this);
    DbfFile& dbf = *d->dbf;
    // Both byte strings must be exactly one record long; whether recno still lies in the file is
    // checked only under the lock, where the count holds still.
    if (from.size() != dbf.recordLength() || to.size() != dbf.recordLength() || recno < 1)
        invalid("Die Adresse passt nicht zur Tabelle.");
    d->requireWritable();
    const auto r = static_cast<uint32_t>(recno);
    RecordChange written{recno, {}, {}};
    {
        lock::WriteGuard guard(dbf.fd(), dbf.path(), dbf.writable());
        d->syncLocked(false);
        const uint32_t counterBefore = d->seenCounter;
        if (r > dbf.count()) invalid("Die Adresse ist nicht mehr in der Tabelle: sie wurde inzwischen aufgeräumt.");
        const std::string now(reinterpret_cast<const char*>(dbf.record(r)), dbf.recordLength());
        const bool wasLive = now[0] != '*';
        const bool flagChanges = from[0] != to[0];
        // The flag now in the file must agree with from's: if from says deleted (from[0] == '*')
        // but the record is live, another program has recalled it and nothing is written.
        if ((from[0] == '*') != !wasLive)
            invalid(wasLive ? "Die Adresse wurde inzwischen von einem anderen Programm wiederhergestellt; es wurde "
                              "nichts geändert."
                            : "Die Adresse wurde inzwischen von einem anderen Programm gelöscht; es wurde nichts "
                              "geändert.");
        // A flag changes only on the record it was meant for: one whose texts
        // another process changed (or a pack put in its place) stays as it is.
        if (flagChanges && now.compare(1, std::string::npos, from, 1, std::string::npos) != 0)
            invalid("Die Adresse wurde inzwischen von einem anderen Programm geändert; es wurde nichts geändert.");
        // A field is written only where from and to differ; mergeFields lays those fields over the
        // record as it is now, so changes made meanwhile to other fields stay.
        std::vector<bool> writes(dbf.fields().size());
        for (size_t i = 0; i < writes.size(); ++i) {
            const FieldDef& f = dbf.fields()[i];
            writes[i] = from.compare(static_cast<size_t>(f.offset), static_cast<size_t>(f.width), to,
                                     static_cast<size_t>(f.offset), static_cast<size_t>(f.width)) != 0;
        }
        FieldMerge m = mergeFields(dbf.fields(), now, from, to, writes);
        if (m.conflict >= 0) {
            const FieldDef& f = dbf.fields()[static_cast<size_t>(m.conflict)];
            invalid("Das Feld " + f.name + " wurde inzwischen von einem anderen Programm geändert (jetzt „" +
                    messageText(decodeField(f, reinterpret_cast<const unsigned char*>(now.data()) + f.offset)) +
                    "“); es wurde nichts geändert.");
        }
        std::string rec = std::move(m.record);
        // The merge covers the fields only; the flag byte at 0 is taken from to.
        rec[0] = to[0];
        const bool nowLive = rec[0] != '*';
        auto* bytes = reinterpret_cast<unsigned char*>(rec.data());
        // The row is looked up before the change, while the record still stands where it was; a
        // deleted record has no row, so oldRow is npos.
        size_t oldRow = wasLive ? d->rowOf(r) : Rows::npos;
        uint32_t deleted = d->deletedCount;
        // Live to deleted adds one to the count of deleted records, deleted to live takes one off,
        // never going below zero.
        if (wasLive && !nowLive) ++deleted;
        if (!wasLive && nowLive && deleted > 0) --deleted;
        bool rebuilt = false;
        NdxFile::Placed placed;
        {
            Change change(*d);
            change.writeRecord(r, bytes);
            // A deleted record keeps its keys until the pack, so its keys
            // change like those of any other.
            change.changeKeys(reinterpret_cast<const unsigned char*>(now.data()), bytes, r);
            rebuilt = change.rebuiltAny();
            placed = change.placed();
            change.commit(dbf.count(), deleted);
        }
        d->deletedCount = deleted;
        d->live[r] = nowLive ? 1 : 0;
        d->seenCounter = dbf.layout().counter;
        d->seenCount = dbf.count();
        d->forgetKeptRows();
        d->keepFieldCache(counterBefore, r);
        // After an index rebuild the row order is built anew; otherwise the record's row is
        // removed and, if it is live now, put back where lowerRow places it.
        if (rebuilt) {
            d->buildRows();
        } else {
            if (oldRow != Rows::npos) d->rows.erase(oldRow);
            if (nowLive) d->rows.insert(d->lowerRow(r, placed, bytes), r);
        }
        // The cursor stays on the record if it is live, else on its old row position: deleting the
        // last of 5 rows at row 4 leaves 4 rows and puts cur on 3.
        const long size = static_cast<long>(d->rows.size());
        if (nowLive)
            d->cur = static_cast<long>(d->rowOf(r));
        else if (oldRow != Rows::npos)
            d->cur = std::min(static_cast<long>(oldRow), size - 1);
        else
            d->cur = std::min(std::max(d->cur, 0L), size - 1);
        written.before = now;
        written.after = rec;
    }
    // These run after the guard's scope has closed, so listeners hear of the change with the
    // before and after bytes once the lock is given up.
    d->bof = d->eof = d->rows.empty();
    d->rowsChanged();
    d->moved();
    d->notify([&](TableListener* l) { l->recordChanged(written); });
}

} // namespace table
