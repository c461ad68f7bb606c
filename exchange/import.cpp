/*
 * Reads address files into Incoming lists, fits each address to the table, and stores it under a
 * duplicate rule. fileKind picks the reader. readVCardSource maps each card to an Address, and
 * readCsvSource maps each record through the chosen columns. Importer::import turns the table to
 * record-number order and builds a duplicate index of the table's keys once per Importer. It then
 * passes each address through Impl::store, which skips it, fills an existing one or adds it. When
 * many come at once, the new ones wait in Impl::pending and are appended at the end by flush. The
 * order and the current record are then restored, and every outcome lands in ImportReport.
 */
#include "exchange/import.h"

#include "exchange/mapping.h"
#include "exchange/match.h"
#include "exchange/vcard.h"

#include "table/table.h"
#include "widgets/codec.h"

#include <QDate>
#include <QSaveFile>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <optional>

namespace exchange {

// ---- reading files -----------------------------------------------------------------------

FileKind fileKind(QByteArrayView data)
{
    // Only the first 400 bytes are examined. UTF-16 data is decoded to UTF-8 first so that a
    // single prefix test serves every encoding.
    QByteArray head;
    // FF FE marks UTF-16 little endian and FE FF big endian; the two BOM bytes are skipped by the
    // slice below.
    if (data.size() >= 2 &&
        ((uchar(data[0]) == 0xFF && uchar(data[1]) == 0xFE) || (uchar(data[0]) == 0xFE && uchar(data[1]) == 0xFF))) {
        QStringDecoder d(uchar(data[0]) == 0xFF ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        head = QString(d.decode(data.sliced(2, std::min<qsizetype>(400, data.size() - 2)))).toUtf8();
    } else {
        head = data.first(std::min<qsizetype>(400, data.size())).toByteArray();
        // A UTF-8 byte order mark is removed so that trimmed() and the prefix test see the text
        // itself.
        if (head.startsWith("\xEF\xBB\xBF")) head = head.mid(3);
    }
    // trimmed() drops leading blank lines and toUpper() makes "begin:vcard" match; anything else,
    // empty data included, counts as CSV.
    return head.trimmed().toUpper().startsWith("BEGIN:VCARD") ? FileKind::VCard : FileKind::Csv;
}

Source readVCardSource(QByteArrayView data)
{
    Source s;
    const ReadResult r = readVCards(data);
    s.warnings = r.warnings;
    s.addresses.reserve(r.cards.size());
    // The source number is the 1-based card position, so an empty card still uses its number: if
    // card 3 is passed over, the next one is still "Karte 4".
    for (qsizetype i = 0; i < r.cards.size(); ++i) {
        Incoming in;
        const Contact c = contactOfCard(r.cards[i]);
        in.address = addressOfContact(c);
        in.uid = c.uid;
        in.source = QStringLiteral("Karte %1").arg(i + 1);
        // An empty address is dropped with a warning, unlike the CSV reader, which drops empty
        // records silently.
        if (in.address.isEmpty()) {
            s.warnings
                << QStringLiteral("%1 enthält keine Angaben für die Adressfelder und wird übergangen.").arg(in.source);
            continue;
        }
        s.addresses << std::move(in);
    }
    return s;
}

Source readCsvSource(QByteArrayView data, const CsvOptions* options)
{
    Source s;
    // Null options means separator, encoding and columns are detected from the data itself.
    const CsvOptions o = options ? *options : detectCsv(data);
    const QList<QStringList> records = parseCsv(data, o.separator, o.encoding);
    bool assigned = false;
    // If no column targets an address field, which includes having no columns at all, nothing is
    // read and one warning says so.
    for (const ColumnTarget& c : o.columns) assigned = assigned || c.kind != ColumnTarget::Kind::None;
    if (!assigned) {
        s.warnings << QStringLiteral(
            "Keiner Spalte der CSV-Datei ist ein Adressfeld zugeordnet; es wurde nichts gelesen.");
        return s;
    }
    const QStringList header = o.header ? records.value(0) : QStringList();
    // The record number counts the header line, so with a header the first data record is reported
    // as "Datensatz 2".
    for (qsizetype i = o.header ? 1 : 0; i < records.size(); ++i) {
        Incoming in;
        in.address = addressOfCsvRow(records[i], o.columns, header);
        in.source = QStringLiteral("Datensatz %1").arg(i + 1);
        if (in.address.isEmpty()) continue; // an empty record says nothing
        s.addresses << in;
    }
    return s;
}

Source readSource(QByteArrayView data)
{
    return fileKind(data) == FileKind::VCard ? readVCardSource(data) : readCsvSource(data);
}

// ---- fitting ------------------------------------------------------------------------------

namespace {

// The text fitted to Windows-1252 as typing does; a character without a
// near form is left out.
QString fitted(const QString& text)
{
    // Most texts are plain letters the table has already: nothing to fit.
    bool plain = true;
    for (QChar c : text)
        plain = plain && ((c.unicode() >= 0x20 && c.unicode() <= 0x7E) || (c.unicode() >= 0xC0 && c.unicode() <= 0xFF));
    if (plain) return text;
    widgets::Fitted f = widgets::fitToCp1252(text);
    // When the whole text fits, that result is used as it is. Otherwise each character is fitted
    // alone below and those without a form are dropped.
    if (f.complete) return f.text;
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A high surrogate with a following unit is fitted together with it as one character, and
        // i += n - 1 then skips the low half.
        qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const widgets::Fitted one = widgets::fitToCp1252(text.mid(i, n));
        if (one.complete)
            out += text[i] == QLatin1Char('\n') || text[i] == QLatin1Char('\r') ? QStringLiteral(" ") : one.text;
        i += n - 1;
    }
    // simplified() collapses the blanks left by line breaks and dropped characters into single
    // spaces and trims the ends.
    return out.simplified();
}

} // namespace

Address fitAddress(const Address& raw, QList<FieldChange>* changes)
{
    Address a;
    for (int i = 0; i < kFieldCount; ++i) {
        const Field field = Field(i);
        if (isReserve(field)) continue;
        // A change is recorded only when the stored text differs from the trimmed one, so blanks
        // around a text are not reported.
        const QString before = raw[field];
        const QString given = before.trimmed();
        QString after;
        if (field == Field::Gebdat) {
            // A birthday that is not a valid dd.MM.yyyy date is emptied, and that emptying is
            // reported as a change.
            if (!given.isEmpty() && QDate::fromString(given, QStringLiteral("dd.MM.yyyy")).isValid()) after = given;
        } else {
            after = fitted(given).trimmed();
            // The cut text is trimmed again so that it cannot end in a blank: width 5 turns "Anna
            // Maria" into "Anna " and then "Anna".
            if (after.size() > fieldWidth(field)) after = after.left(fieldWidth(field)).trimmed();
        }
        a[field] = after;
        if (after != given && changes) changes->append(FieldChange{field, before, after});
    }
    return a;
}

bool parsePolicy(QStringView text, DuplicatePolicy* policy)
{
    // On an unknown word *policy is left untouched.
    if (text == u"skip")
        *policy = DuplicatePolicy::Skip;
    else if (text == u"add")
        *policy = DuplicatePolicy::Add;
    else if (text == u"fill")
        *policy = DuplicatePolicy::Fill;
    else
        return false;
    return true;
}

// ---- the report ---------------------------------------------------------------------------------

QList<ReportEntry> ImportReport::changed() const
{
    QList<ReportEntry> out;
    // Added entries come before filled ones, each list in its own order.
    for (const ReportEntry& e : added + filled)
        if (!e.changes.isEmpty()) out << e;
    return out;
}

QString ImportReport::text() const
{
    QStringList lines;
    lines << QStringLiteral(
                 "%1 Adressen gelesen, %2 neu übernommen, %3 vorhandene ergänzt, %4 als Dubletten übergangen.")
                 .arg(read)
                 .arg(added.size())
                 .arg(filled.size())
                 .arg(skipped.size());
    // The failure follows the count line after a blank line; every section is separated the same
    // way.
    if (failed()) lines << QString() << failure;
    const QList<ReportEntry> changes = changed();
    if (!changes.isEmpty()) {
        lines << QString() << QStringLiteral("Gekürzt oder geändert:");
        for (const ReportEntry& e : changes) {
            lines << QStringLiteral("  %1 (%2):").arg(e.source, e.name);
            for (const FieldChange& c : e.changes)
                lines << QStringLiteral("    %1: \"%2\" → \"%3\"").arg(fieldTitle(c.field), c.before, c.after);
        }
    }
    if (!filled.isEmpty()) {
        lines << QString() << QStringLiteral("Vorhandene Adressen ergänzt:");
        for (const ReportEntry& e : filled) lines << QStringLiteral("  %1 (%2) → %3").arg(e.source, e.name, e.existing);
    }
    if (!skipped.isEmpty()) {
        lines << QString() << QStringLiteral("Als Dubletten übergangen:");
        for (const ReportEntry& e : skipped)
            lines << QStringLiteral("  %1 (%2) gleicht %3").arg(e.source, e.name, e.existing);
    }
    if (!warnings.isEmpty()) {
        lines << QString() << QStringLiteral("Hinweise beim Lesen:");
        for (const QString& w : warnings) lines << QStringLiteral("  ") + w;
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString ImportReport::save(const QString& path) const
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // save leaves an existing report file unchanged.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text().toUtf8()) < 0 || !file.commit())
        return QStringLiteral("Der Bericht kann nicht in \"%1\" gespeichert werden: %2").arg(path, file.errorString());
    return {};
}

// ---- storing ---------------------------------------------------------------------------------------

namespace {

// From this many new addresses, into a table of at most kBulkRatio times
// as many records, the new ones are appended in one pass: the pass writes
// the whole table anew, one by one costs about as much as kBulkRatio
// records of that.
constexpr long kBulkFrom = 200;
// Example: 200 new addresses into 3200 records gives 200 * 16 >= 3200, so they go in one pass;
// into 3201 records they go one by one.
constexpr long kBulkRatio = 16;

// The report's word on an import stopped at `source`.
QString stoppedAt(const QString& source, const char* why, qsizetype kept, qsizetype lost)
{
    // `kept` and `lost` are counts of addresses; the caller computes them so that addresses still
    // waiting count as lost.
    return QStringLiteral("Der Import wurde bei %1 abgebrochen: %2 Die Tabelle ist unversehrt; sie enthält die %3 bis "
                          "dahin übernommenen Adressen, die übrigen %4 wurden nicht übernommen.")
        .arg(source, widgets::messageText(why))
        .arg(kept)
        .arg(lost);
}

} // namespace

struct Importer::Impl {
    table::Table& t;
    // policy is used only when there is no question; forAll, once set by an answer for all,
    // overrides both.
    DuplicatePolicy policy = DuplicatePolicy::Skip;
    DuplicateQuestion question;
    std::optional<DuplicatePolicy> forAll;
    ImportProgress progress;
    Storing storing = Storing::Auto;
    ImportReport report;
    // Keys are held under table record numbers and under the negative ids of waiting addresses.
    // The index is built once per Importer, so later import calls compare against it.
    DuplicateIndex index;
    bool indexed = false;
    // The new addresses of this import call when they are stored at its end,
    // in the duplicate index under the numbers -1, -2, ... until then.
    bool deferring = false;
    std::vector<Address> pending;
    explicit Impl(table::Table& table) : t(table) {}

    // Waiting address 0 gets id -1 and address 1 gets -2; store inverts this with -id - 1.
    static long pendingId(size_t i) { return -long(i) - 1; }

    // The row of a record number: the rows are in record-number order while
    // importing.
    long rowOf(long recNo) const
    {
        // Binary search over rows that must be ascending by record number, which holds only while
        // the index name is empty. The result is -1 when no row has that number.
        long lo = 0, hi = t.rowCount() - 1;
        while (lo <= hi) {
            const long mid = (lo + hi) / 2;
            const long r = t.rowRecNo(mid);
            if (r == recNo) return mid;
            if (r < recNo)
                lo = mid + 1;
            else
                hi = mid - 1;
        }
        return -1;
    }

    void buildIndex()
    {
        if (indexed) return;
        const std::vector<MatchKeys> keys = tableKeys(t);
        // keys[row] is paired with the record number of the same row.
        for (size_t row = 0; row < keys.size(); ++row) index.add(t.rowRecNo(long(row)), keys[row]);
        indexed = true;
    }

    static QString nameOf(const Address& a)
    {
        const QString n = a[Field::Name], v = a[Field::Vorname];
        // "Müller, Anna" when both are given, only the one that is present otherwise, and empty
        // when both are empty.
        return v.isEmpty() ? n : n.isEmpty() ? v : n + QStringLiteral(", ") + v;
    }

    DuplicatePolicy decide(const Incoming& in, const Address& existing)
    {
        if (forAll) return *forAll;
        // Without a question callback the set policy decides. An answer with forAll is kept, so
        // later duplicates are not asked.
        if (!question) return policy;
        const DuplicateChoice c = question(in, existing);
        if (c.forAll) forAll = c.policy;
        return c.policy;
    }

    // A new address through the cursor.
    void append(const Address& a)
    {
        t.append();
        setRecord(t, a);
        // After post the cursor stays on the new record, and callers read its number through
        // t.recNo().
        t.post();
    }

    void store(const Incoming& in)
    {
        ReportEntry entry;
        entry.source = in.source;
        const Address a = fitAddress(in.address, &entry.changes);
        entry.name = nameOf(a);
        MatchKeys keys = matchKeys(a);
        // Only the first hit counts as the duplicate.
        const auto hits = index.find(keys);
        if (!hits.empty()) {
            const long id = hits.front().id;
            // A table record, or a new address not yet stored.
            Address* waiting = id < 0 ? &pending[size_t(-id - 1)] : nullptr;
            const long row = waiting ? -1 : rowOf(id);
            // A record number whose row is no longer found yields an empty existing address.
            const Address existing = waiting ? *waiting : row >= 0 ? addressOfRow(t, row) : Address();
            entry.existing = nameOf(existing);
            Incoming asked = in;
            // The question is shown the fitted address, the one that would be stored.
            asked.address = a;
            const DuplicatePolicy p = decide(asked, existing);
            // Fill against a table record whose row is gone has nothing to fill, so it is reported
            // as skipped.
            if (p == DuplicatePolicy::Skip || (p == DuplicatePolicy::Fill && row < 0 && !waiting)) {
                report.skipped << entry;
                return;
            }
            if (p == DuplicatePolicy::Fill) {
                Address merged = existing;
                QList<FieldChange> used;
                for (int i = 0; i < kFieldCount; ++i) {
                    const Field f = Field(i);
                    // Only fields empty in the existing address receive the new text; filled
                    // fields keep theirs.
                    if (isReserve(f) || !merged[f].isEmpty() || a[f].isEmpty()) continue;
                    merged[f] = a[f];
                    for (const FieldChange& c : entry.changes)
                        if (c.field == f) used << c;
                }
                // Only changes to fields that were actually taken over stay in the report.
                entry.changes = used;
                // When nothing was empty to fill, nothing is written, but the entry still counts
                // as filled.
                if (merged != existing) {
                    if (waiting) {
                        *waiting = merged;
                    } else {
                        t.moveToRow(row);
                        t.edit();
                        setRecord(t, merged);
                        t.post();
                    }
                    // The merged keys are added under the same id, so later addresses can also
                    // match on the filled fields.
                    index.add(id, matchKeys(merged));
                }
                report.filled << entry;
                return;
            }
        }
        // Add and no-match both end here. A deferred address gets a negative id; a direct one is
        // indexed by its new record number.
        if (deferring) {
            pending.push_back(a);
            index.add(pendingId(pending.size() - 1), std::move(keys));
        } else {
            append(a);
            index.add(t.recNo(), std::move(keys));
        }
        report.added << entry;
    }

    // The table's records of the waiting addresses: texts by table field.
    std::vector<std::vector<std::string>> records() const
    {
        std::array<int, kFieldCount> column{};
        for (int i = 0; i < kFieldCount; ++i)
            column[size_t(i)] = isReserve(Field(i)) ? -1 : t.fieldIndex(fieldName(Field(i)));
        std::vector<std::vector<std::string>> out;
        out.reserve(pending.size());
        for (const Address& a : pending) {
            // Columns with no address field stay empty strings.
            std::vector<std::string> texts(t.fields().size());
            for (int i = 0; i < kFieldCount; ++i)
                if (column[size_t(i)] >= 0) texts[size_t(column[size_t(i)])] = widgets::toCp1252(a.fields[size_t(i)]);
            out.push_back(std::move(texts));
        }
        return out;
    }

    // The waiting addresses into the table: in one pass when they are many
    // for the table's size (or asked so) and no other program has the table
    // open, else one by one. `total` is the work the progress counts, of
    // which `done` was done before. Sets the report's failure when they
    // cannot be stored; those not stored leave the report's added list.
    void flush(long done, long total)
    {
        if (pending.empty()) return;
        const long n = long(pending.size());
        // The size test is repeated against the table's present record count. Pending is filled
        // only while deferring, so Storing::OneByOne never reaches here with addresses.
        const bool many = storing == Storing::AtOnce || (n >= kBulkFrom && n * kBulkRatio >= t.recordCount());
        size_t stored = 0;
        bool onePass = false;
        try {
            long first = 0;
            if (many) {
                // onePass is true only while appendRecords runs, so a failure inside it gets the
                // message that none were stored.
                onePass = true;
                table::Progress told;
                if (progress)
                    told = [this, done, total](long part, long of) {
                        // Maps the pass's part/of onto the remaining work: done 1000, total 2000,
                        // part 250 of 500 gives 1500.
                        progress(done + (of > 0 ? long(double(total - done) * double(part) / double(of)) : 0), total);
                    };
                // A result of 0 makes the loop below append each address through the cursor.
                // Otherwise the pass's records are numbered first, first + 1, and so on.
                first = t.appendRecords(records(), told);
                onePass = false;
            }
            for (size_t i = 0; i < pending.size(); ++i) {
                if (first == 0) append(pending[i]);
                // Known by its record number from now on.
                const long recNo = first > 0 ? first + long(i) : t.recNo();
                index.add(recNo, matchKeys(pending[i]));
                // From here the address is indexed under its record number instead of its pending
                // id.
                index.remove(pendingId(i));
                ++stored;
            }
        } catch (const std::exception& e) {
            // Cancels a half-made record so that the cursor is back in browse state.
            if (t.state() == table::State::Edit || t.state() == table::State::Insert) t.cancel();
            const qsizetype lost = qsizetype(pending.size() - stored);
            // The waiting addresses are the last entries of report.added. Example: 10 waiting, 4
            // stored, 15 added gives 6 lost from index 9, whose source names where it stopped.
            const qsizetype firstLost = report.added.size() - lost;
            const QString where = report.added.value(firstLost).source;
            report.added.resize(firstLost);
            report.failure =
                onePass
                    ? QStringLiteral("Der Import ist fehlgeschlagen: %1 Die Tabelle ist unversehrt; keine der %2 neuen "
                                     "Adressen wurde übernommen.")
                          .arg(widgets::messageText(e.what()))
                          .arg(lost)
                    : stoppedAt(where, e.what(), report.added.size() + report.filled.size(), lost);
            // Ids of addresses never stored are removed so that later imports cannot match them.
            for (size_t i = stored; i < pending.size(); ++i) index.remove(pendingId(i));
        }
        pending.clear();
    }
};

Importer::Importer(table::Table& table) : d(std::make_unique<Impl>(table)) {}
Importer::~Importer() = default;

void Importer::setPolicy(DuplicatePolicy policy) { d->policy = policy; }

void Importer::setQuestion(DuplicateQuestion question) { d->question = std::move(question); }

void Importer::setProgress(ImportProgress progress) { d->progress = std::move(progress); }

void Importer::setStoring(Storing storing) { d->storing = storing; }

const ImportReport& Importer::report() const { return d->report; }

void Importer::import(const Source& source)
{
    // The warnings are added even when an earlier call has already failed.
    d->report.warnings << source.warnings;
    import(source.addresses);
}

void Importer::import(const QList<Incoming>& addresses)
{
    // read still counts after a failure; a failed report then imports nothing more.
    d->report.read += addresses.size();
    if (d->report.failed()) return;
    table::Table& t = d->t;
    // In record-number order while importing, so that the row of a record
    // is found by its number; the order and the current record come back.
    const std::string order = t.indexName();
    const long current = t.recNo();
    const long count = addresses.size();
    // New addresses kept for one pass at the end when they may be many; the
    // pass counts as much work as the reading then.
    d->deferring = d->storing == Storing::AtOnce ||
                   (d->storing == Storing::Auto && count >= kBulkFrom && count * kBulkRatio >= t.recordCount());
    const long total = d->deferring ? 2 * count : count;
    long done = 0;
    try {
        t.checkBrowseMode();
        // An empty index name gives the record-number order that rowOf needs.
        t.setIndexName("");
        d->buildIndex();
        for (const Incoming& in : addresses) {
            try {
                d->store(in);
            } catch (const std::exception& e) {
                if (t.state() == table::State::Edit || t.state() == table::State::Insert) t.cancel();
                // Waiting addresses are not counted as kept but as lost. Example: count 300, done
                // 120, 80 waiting gives 180 + 80 = 260 lost, the failing one included.
                d->report.failure =
                    stoppedAt(in.source, e.what(),
                              d->report.added.size() + d->report.filled.size() - qsizetype(d->pending.size()),
                              count - done + qsizetype(d->pending.size()));
                break;
            }
            ++done;
            // Progress is reported every 256 addresses.
            if (d->progress && (done & 255) == 0) d->progress(done, total);
        }
        if (d->report.failed()) {
            // A fill that failed ends the import before the waiting ones are stored.
            d->report.added.resize(d->report.added.size() - qsizetype(d->pending.size()));
            for (size_t i = 0; i < d->pending.size(); ++i) d->index.remove(Impl::pendingId(i));
            d->pending.clear();
        } else {
            d->flush(done, total);
        }
    } catch (const std::exception& e) {
        // Reached when checkBrowseMode, setIndexName or building the index throws.
        d->pending.clear();
        d->report.failure = QStringLiteral("Der Import ist fehlgeschlagen: %1").arg(widgets::messageText(e.what()));
    }
    try {
        // The cursor goes back only while the table is open and still in record-number order;
        // record number 0 counts as no current record.
        if (current > 0 && t.isOpen() && t.indexName().empty())
            if (const long row = d->rowOf(current); row >= 0) t.moveToRow(row);
        // The order is restored after a failure too.
        t.setIndexName(order);
    } catch (const std::exception& e) {
        // An earlier failure keeps its message, so the first reason is the one reported.
        if (!d->report.failed())
            d->report.failure = QStringLiteral("Der Import ist fehlgeschlagen: %1").arg(widgets::messageText(e.what()));
    }
    // The last call reports total on success and the work actually done on failure.
    if (d->progress) d->progress(d->report.failed() ? done : total, total);
}

} // namespace exchange
