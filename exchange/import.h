// Addresses from outside into the table: reading a file (vCard or CSV, by
// content), fitting the texts to the fields, the duplicate rule, storing,
// and the report of all of it.
//
// Nothing is cut without a word: a text longer than its field, or holding
// letters that Windows-1252 lacks (mapped to their nearest form, as typing
// does), or a line break (made a blank), is listed in the report with the
// field, the text before and the text stored.
//
// Storing goes record by record through the table cursor, under the same
// locks as the window program, so another program may work on the table at
// the same time. A store that fails (disk full, an I/O error) ends the
// import there: the table stays whole (each store is complete or not there
// at all), holds the addresses stored before, and the report says how many
// and why it stopped.
//
// Many new addresses at once (a whole phone's address book into a table of
// about that size or smaller) are stored in one pass instead, when no other
// program has the table open at that moment: they are kept until the end of
// the import call and then appended together (Table::appendRecords), every
// index built once. A kill leaves the table without any of them or with
// all; a failure stores none of them and the report says so. Fills of
// existing addresses go through the cursor as they come in either way.
#pragma once

#include "exchange/address.h"
#include "exchange/csv.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace table {
class Table;
}

namespace exchange {

// One address to import, as read from a file.
struct Incoming {
    Address address; // not yet fitted
    QString uid;     // the card's UID, "" when none (CSV)
    QString source;  // where it came from, German: "Karte 3", "Zeile 12"
};

// What the reading of one file gave.
struct Source {
    QList<Incoming> addresses;
    QStringList warnings; // German; none of them stopped the reading
};

enum class FileKind { VCard, Csv };
// vCard when the data's first non-blank line is BEGIN:VCARD (letter case
// ignored, after a byte order mark), CSV otherwise.
FileKind fileKind(QByteArrayView data);

// Reads a vCard file.
Source readVCardSource(QByteArrayView data);
// Reads a CSV file: encoding, separator and columns as `options` says, or
// found by themselves (see csv.h) when options is null.
Source readCsvSource(QByteArrayView data, const CsvOptions* options = nullptr);
// By content, the CSV options found by themselves.
Source readSource(QByteArrayView data);

// One text changed to fit: the field, the text as read, the text stored.
struct FieldChange {
    Field field;
    QString before;
    QString after;
};

// The address as the table can store it: each text made one line and
// Windows-1252 as typing does (widgets::fitToCp1252), then cut to its
// field's width; GEBDAT checked as a date (an invalid one is emptied). Each
// text that changed is appended to `changes`. The reserve fields are emptied.
Address fitAddress(const Address& raw, QList<FieldChange>* changes);

enum class DuplicatePolicy {
    Skip, // a duplicate is not imported
    Add,  // imported anyway, as a further address
    Fill, // the empty fields of the existing address are filled from it
};
// "skip" | "add" | "fill"; false for anything else.
bool parsePolicy(QStringView text, DuplicatePolicy* policy);

// The answer to one duplicate; with forAll the same for every later one.
struct DuplicateChoice {
    DuplicatePolicy policy = DuplicatePolicy::Skip;
    bool forAll = false;
};
// Asked for a card that matches `existing` (the table's address), when the
// importer has a question and no answer for all yet.
using DuplicateQuestion = std::function<DuplicateChoice(const Incoming& incoming, const Address& existing)>;

// One address in the report.
struct ReportEntry {
    QString source;             // "Karte 3"
    QString name;               // "Müller, Anna" as stored
    QList<FieldChange> changes; // the texts that had to change
    QString existing;           // duplicates: the table's address it matched, "Müller, Anna"
};

struct ImportReport {
    long read = 0;              // addresses read from the files
    QList<ReportEntry> added;   // stored as new addresses
    QList<ReportEntry> filled;  // filled an existing address
    QList<ReportEntry> skipped; // left out as duplicates
    QStringList warnings;       // from reading the files
    QString failure;            // set when the import stopped early (German)

    bool failed() const { return !failure.isEmpty(); }
    // The addresses whose texts had to change, from added and filled.
    QList<ReportEntry> changed() const;
    // The report for the user, German, several lines: counts first, then the
    // changed texts (field, before, after), the duplicates, the warnings.
    QString text() const;
    // Writes text() to `path` as UTF-8; "" or a German message.
    QString save(const QString& path) const;
};

// Told of the work done: addresses handled of all.
using ImportProgress = std::function<void(long done, long total)>;

// How new addresses go into the table.
enum class Storing {
    Auto,     // at once where many come into a table not much larger, else one by one
    OneByOne, // each through the cursor as it comes
    AtOnce,   // all of an import() call at its end in one pass, when the
              // table can be held alone then; one by one otherwise
};

// Stores addresses into an open table.
class Importer {
public:
    // `table`: open, in browse state (a pending edit is stored first). The
    // table's current record is the same afterwards when it still exists.
    explicit Importer(table::Table& table);
    ~Importer();
    Importer(const Importer&) = delete;
    Importer& operator=(const Importer&) = delete;

    // What becomes of a duplicate when no question is set or it was
    // answered for all; Skip by default.
    void setPolicy(DuplicatePolicy policy);
    void setQuestion(DuplicateQuestion question);
    void setProgress(ImportProgress progress);
    // Auto by default.
    void setStoring(Storing storing);

    // Fits, compares and stores each address; several calls add to the same
    // report and compare with what earlier calls stored.
    void import(const QList<Incoming>& addresses);
    // Adds a file's warnings to the report, then imports its addresses.
    void import(const Source& source);
    const ImportReport& report() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace exchange
