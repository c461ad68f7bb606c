// The table's side of the sync: the address records by record number, their
// catalogue fields as Unicode texts, and RES1 for the UID. Works in record
// number order while it lives and gives the table back in the order, and on
// the record, it had.
#pragma once

#include "sync/error.h"
#include "sync/fields.h"

#include <QString>

#include <array>
#include <functional>
#include <string>

namespace table {
class Table;
}

namespace davsync {

class Records {
public:
    explicit Records(table::Table& table);
    ~Records();
    Records(const Records&) = delete;
    Records& operator=(const Records&) = delete;

    // Live records, rows in record number order.
    long count() const;
    long recNoAt(long row) const;
    Fields fieldsAt(long row) const;
    QString res1At(long row) const;
    bool hasRes1() const { return res1_ >= 0; }
    // The live record's row, -1 when it is deleted or was never there.
    long rowOf(long recNo) const;

    // The text a field of the table would hold for `text`: letters without
    // a Windows-1252 form in their nearest one, cut to the field's width,
    // without trailing blanks; a birthday that is no date gives the empty
    // text.
    QString storable(int field, const QString& text) const;
    Fields storable(const Fields& fields) const;

    // Stores the fields (only those in `mask`) into a live record; returns
    // the record's fields as now stored. Throws SyncError(Local).
    Fields write(long recNo, const Fields& fields, const std::array<bool, kFieldCount>& mask);
    // Appends a record with these fields and RES1 (may be empty); returns
    // its record number.
    long append(const Fields& fields, const std::array<bool, kFieldCount>& mask, const QString& res1);
    void setRes1(long recNo, const QString& uid);
    // Marks the record deleted.
    void remove(long recNo);
    // Makes what was stored durable (before the state names it).
    void settle();

    // Called once, before the first change of the table through this
    // object (write, append, setRes1, remove); what it throws stops the
    // change before it starts.
    void setBeforeChange(std::function<void()> hook) { beforeChange_ = std::move(hook); }
    // Runs that call now, unless it ran already.
    void aboutToChange();

private:
    void fill(const Fields& fields, const std::array<bool, kFieldCount>& mask);
    void post();

    table::Table& table_;
    std::array<int, kFieldCount> column_{};
    int res1_ = -1;
    std::string oldIndex_;
    long oldRecNo_ = 0;
    std::function<void()> beforeChange_;
    bool changing_ = false;
};

// The grid title of a catalogue field ("Telefon"), for the user's texts.
QString fieldTitle(int field);

} // namespace davsync
