/*
 * Adapts the table to the sync. The constructor maps each catalogue field and RES1 to a column
 * (negative when the table lacks it) and clears any index, and the destructor restores that index
 * and tries to return to the record it found. Reads convert Windows-1252 to Unicode. Each change
 * (write, append, setRes1, remove) first runs the before-change hook once through aboutToChange;
 * write, append and setRes1 then edit the record, fill only the masked fields with their storable
 * text and post. settle makes what was stored durable.
 */
#include "sync/records.h"

#include "table/catalogue.h"
#include "table/error.h"
#include "table/table.h"
#include "widgets/codec.h"

#include <QDate>

namespace davsync {

namespace {

constexpr int kBirthday = 14; // GEBDAT in the catalogue

SyncError tableError(const std::exception& e)
{
    return SyncError(SyncError::Kind::Local, widgets::messageText(e.what()));
}

} // namespace

QString fieldTitle(int field)
{
    static const char* const titles[kFieldCount] = {"Anrede",      "Zusatz", "Name",   "Vorname", "Straße",
                                                    "Nr",          "PLZ",    "Ort",    "Telefon", "Handy",
                                                    "Tel. Dienst", "FAX",    "E-Mail", "Land",    "Geb.-Tag"};
    return QString::fromUtf8(titles[field]);
}

Records::Records(table::Table& table) : table_(table)
{
    for (int i = 0; i < kFieldCount; ++i)
        column_[size_t(i)] = table_.fieldIndex(table::catalogue::kCatalogue[size_t(i)]);
    res1_ = table_.fieldIndex("RES1");
    // Index name and current record are taken before the index is cleared, so the destructor can
    // restore both.
    oldIndex_ = table_.indexName();
    oldRecNo_ = table_.recNo();
    try {
        table_.checkBrowseMode();
        if (!oldIndex_.empty()) table_.setIndexName(std::string());
    } catch (const std::exception& e) {
        throw tableError(e);
    }
}

Records::~Records()
{
    try {
        // A record left in edit or insert by a failed change is cancelled, not posted, before the
        // index and the position are restored.
        if (table_.state() == table::State::Edit || table_.state() == table::State::Insert) table_.cancel();
        if (!oldIndex_.empty()) table_.setIndexName(oldIndex_);
        const long row = rowOf(oldRecNo_);
        if (row >= 0) table_.moveToRow(row);
    } catch (const std::exception&) {
        // Giving back the order is a courtesy; the records are stored.
    }
}

long Records::count() const { return table_.rowCount(); }
long Records::recNoAt(long row) const { return table_.rowRecNo(row); }

Fields Records::fieldsAt(long row) const
{
    Fields f;
    for (int i = 0; i < kFieldCount; ++i)
        if (column_[size_t(i)] >= 0) f[size_t(i)] = widgets::fromCp1252(table_.rowText(row, column_[size_t(i)]));
    return f;
}

QString Records::res1At(long row) const
{
    return res1_ >= 0 ? widgets::fromCp1252(table_.rowText(row, res1_)) : QString();
}

long Records::rowOf(long recNo) const
{
    // Rows are in record number order: a binary search.
    long lo = 0, hi = table_.rowCount() - 1;
    // A record number of 0 or less finds nothing. E.g. rows holding 3, 7 and 9 with recNo 7: lo 0,
    // hi 2, mid 1 holds 7, so row 1 is returned.
    while (lo <= hi && recNo > 0) {
        const long mid = (lo + hi) / 2;
        const long n = table_.rowRecNo(mid);
        if (n == recNo) return mid;
        if (n < recNo)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return -1;
}

QString Records::storable(int field, const QString& text) const
{
    const int column = column_[size_t(field)];
    if (column < 0) return QString();
    // A birthday is kept only when it is a valid dd.MM.yyyy date, e.g. 31.02.1990 gives the empty
    // text; it is neither fitted nor cut.
    if (field == kBirthday) {
        const QString t = text.trimmed();
        return QDate::fromString(t, QStringLiteral("dd.MM.yyyy")).isValid() ? t : QString();
    }
    // The text is fitted to Windows-1252 first and then cut in bytes, so the width counts bytes: a
    // width of 5 turns Müller into Mülle, and "Ab  cd" cut to 4 becomes "Ab" once the trailing
    // blanks go.
    std::string bytes = widgets::toCp1252(widgets::fitToCp1252(text).text);
    const size_t width = size_t(table_.fields()[size_t(column)].width);
    if (bytes.size() > width) bytes.resize(width);
    while (!bytes.empty() && bytes.back() == ' ') bytes.pop_back();
    return widgets::fromCp1252(bytes);
}

Fields Records::storable(const Fields& fields) const
{
    Fields out;
    for (int i = 0; i < kFieldCount; ++i) out[size_t(i)] = storable(i, fields[size_t(i)]);
    return out;
}

// Masked fields without a column are skipped; unmasked fields keep the record's current value.
void Records::fill(const Fields& fields, const std::array<bool, kFieldCount>& mask)
{
    for (int i = 0; i < kFieldCount; ++i)
        if (mask[size_t(i)] && column_[size_t(i)] >= 0)
            table_.setText(column_[size_t(i)], widgets::toCp1252(storable(i, fields[size_t(i)])));
}

void Records::post()
{
    // A failed post cancels the edit, so the table is not left in edit state, and is then reported
    // as SyncError(Local).
    try {
        table_.post();
    } catch (const std::exception& e) {
        table_.cancel();
        throw tableError(e);
    }
}

void Records::aboutToChange()
{
    // changing_ is set only after the hook returns, so a hook that throws runs again before the
    // next attempted change.
    if (changing_) return;
    if (beforeChange_) beforeChange_();
    changing_ = true;
}

Fields Records::write(long recNo, const Fields& fields, const std::array<bool, kFieldCount>& mask)
{
    // The row is looked up before the hook, so a record that is gone throws without the hook
    // running.
    const long row = rowOf(recNo);
    if (row < 0)
        throw SyncError(SyncError::Kind::Local, QStringLiteral("Der Datensatz %1 ist nicht mehr da.").arg(recNo));
    aboutToChange();
    try {
        table_.moveToRow(row);
        table_.edit();
        fill(fields, mask);
    } catch (const std::exception& e) {
        throw tableError(e);
    }
    post();
    // The answer is read back after posting, so it shows the texts as really stored, e.g. a name
    // cut to the column width.
    return fieldsAt(rowOf(recNo));
}

long Records::append(const Fields& fields, const std::array<bool, kFieldCount>& mask, const QString& res1)
{
    aboutToChange();
    try {
        table_.append();
        fill(fields, mask);
        // RES1 is set only when the table has that column and the UID is non-empty.
        if (res1_ >= 0 && !res1.isEmpty()) table_.setText(res1_, widgets::toCp1252(res1));
    } catch (const std::exception& e) {
        throw tableError(e);
    }
    post();
    return table_.recNo();
}

void Records::setRes1(long recNo, const QString& uid)
{
    const long row = rowOf(recNo);
    // Does nothing, and runs no hook, when the record is gone or the table has no RES1 column.
    if (row < 0 || res1_ < 0) return;
    aboutToChange();
    try {
        table_.moveToRow(row);
        table_.edit();
        table_.setText(res1_, widgets::toCp1252(uid));
    } catch (const std::exception& e) {
        throw tableError(e);
    }
    post();
}

void Records::remove(long recNo)
{
    const long row = rowOf(recNo);
    // A record that is already gone is ignored, and the hook does not run.
    if (row < 0) return;
    aboutToChange();
    try {
        table_.moveToRow(row);
        table_.remove();
    } catch (const std::exception& e) {
        throw tableError(e);
    }
}

void Records::settle()
{
    try {
        table_.settle(true);
    } catch (const std::exception& e) {
        throw tableError(e);
    }
}

} // namespace davsync
