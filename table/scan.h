// One read-only pass over the records of an open table in file order: the
// texts of some fields of every record, for work over a whole table (the
// duplicate search) that would otherwise read row by row through the active
// order. Reads the records the table knows of (its record count as last
// read) a stretch at a time, moves no cursor, touches no index and writes
// nothing.
#pragma once

#include "table/table.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace table {

class RecordScan {
public:
    // `fields`: positions in t.fields() (-1 gives the empty text). The table
    // must stay open while the scan is used.
    RecordScan(const Table& t, std::vector<int> fields);

    // Steps to the next record (the first at the first call); false after
    // the last one, and at once when the table is closed. Throws
    // TableError(Io) when the table file cannot be read.
    bool next();
    long recno() const { return static_cast<long>(recno_); }
    bool deleted() const { return record_ && record_[0] == '*'; }
    // The text of the i-th field asked for, as Table::rowText() gives it for
    // a row that is not being edited; valid until the next step.
    std::string_view text(size_t i) const { return texts_[i]; }

private:
    void read();

    const Table& table_;
    std::vector<int> fields_;
    uint32_t recno_ = 0;
    uint32_t count_ = 0;
    size_t length_ = 0;                  // of one record
    std::vector<unsigned char> stretch_; // records recno_ + 1 ... as read
    size_t held_ = 0, used_ = 0;         // records in stretch_, of them stepped over
    const unsigned char* record_ = nullptr;
    std::vector<std::string> decoded_; // fields other than character ones
    std::vector<std::string_view> texts_;
};

} // namespace table
