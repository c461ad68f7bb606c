/*
 * Keeps the sync's memory of each card in a JSON file beside the table. load parses it with
 * QJsonDocument and checks the version and the required members, toJson writes it by hand, and
 * write replaces the file through a temp file, fsync, rename and a folder sync. liveRecordNumbers
 * and renumber let the entries follow a renumbering of the live records to 1, 2, 3 and so on: the
 * live numbers are taken before the renumbering, and each entry's number becomes its rank among
 * them.
 */
#include "sync/state.h"

#include "table/catalogue.h"
#include "table/fileio.h"
#include "table/files.h"
#include "table/table.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>

namespace davsync {

namespace {

constexpr int kVersion = 1;

QString fileName(const std::string& path) { return QString::fromStdString(path); }

SyncError localError(const QString& text) { return SyncError(SyncError::Kind::Local, text); }

QString fieldName(int i)
{
    return QString::fromLatin1(table::catalogue::kCatalogue[size_t(i)].data(),
                               qsizetype(table::catalogue::kCatalogue[size_t(i)].size()));
}

// A JSON string of UTF-8 text: quotes, backslashes and control characters
// escaped, the rest as it is.
void appendEscaped(QByteArray& out, const QByteArray& utf8)
{
    out += '"';
    for (const char c : utf8) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(static_cast<unsigned char>(c)));
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

void appendJson(QByteArray& out, const QString& text) { appendEscaped(out, text.toUtf8()); }
// Bytes from the server: what is no valid UTF-8 is replaced, as a reader
// of the file would otherwise refuse it.
void appendJson(QByteArray& out, const QByteArray& bytes) { appendEscaped(out, QString::fromUtf8(bytes).toUtf8()); }

} // namespace

std::string statePathFor(const std::string& tablePath)
{
    const std::string dir = table::files::directoryOf(tablePath);
    // Only the file name's last dot counts, so a dot in a folder name is untouched: /data/adr.dbf
    // gives /data/adr.sync, and a name without a dot just gets .sync added.
    std::string base = tablePath.substr(dir.size());
    const auto dot = base.rfind('.');
    if (dot != std::string::npos) base.resize(dot);
    return dir + base + ".sync";
}

SyncState SyncState::load(const std::string& path)
{
    SyncState s;
    QFile f(fileName(path));
    // A missing file is no error: the empty state means the sync starts from the beginning.
    if (!f.exists()) return s;
    if (!f.open(QIODevice::ReadOnly))
        throw localError(
            QStringLiteral("Die Datei %1 kann nicht gelesen werden: %2").arg(fileName(path), f.errorString()));
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &error);
    const QJsonObject root = doc.object();
    // A parse error, a root that is no object or another version rejects the whole file; nothing
    // is repaired or guessed.
    if (error.error != QJsonParseError::NoError || !doc.isObject() ||
        root.value(QLatin1String("version")).toInt() != kVersion)
        throw localError(QStringLiteral("Die Datei %1 ist beschädigt oder von einer anderen Version; sie wird nicht "
                                        "verändert. Ohne sie beginnt die Synchronisation von vorn, wenn sie "
                                        "beiseitegelegt wird.")
                             .arg(fileName(path)));
    s.book = root.value(QLatin1String("book")).toString();
    s.token = root.value(QLatin1String("token")).toString().toUtf8();
    for (const QJsonValue& v : root.value(QLatin1String("entries")).toArray()) {
        const QJsonObject o = v.toObject();
        StateEntry e;
        e.uid = o.value(QLatin1String("uid")).toString();
        // JSON numbers come as doubles; a missing recno gives 0.
        e.recNo = long(o.value(QLatin1String("recno")).toDouble());
        e.uidInRes1 = o.value(QLatin1String("res1")).toBool();
        e.href = o.value(QLatin1String("href")).toString();
        e.etag = o.value(QLatin1String("etag")).toString().toUtf8();
        const QJsonObject fields = o.value(QLatin1String("fields")).toObject();
        // Absent fields read as empty, which matches toJson leaving empty fields out.
        for (int i = 0; i < kFieldCount; ++i) e.fields[size_t(i)] = fields.value(fieldName(i)).toString();
        e.card = o.value(QLatin1String("card")).toString().toUtf8();
        if (e.uid.isEmpty() || e.href.isEmpty())
            throw localError(
                QStringLiteral("Die Datei %1 ist beschädigt (ein Eintrag ohne UID oder Adresse).").arg(fileName(path)));
        s.entries.push_back(std::move(e));
    }
    return s;
}

void SyncState::save(const std::string& path) const { write(path, toJson()); }

void SyncState::write(const std::string& path, const QByteArray& bytes)
{
    namespace fio = table::fileio;
    const std::string dir = table::files::directoryOf(path);
    std::string temp;
    // The temp file lies in the same folder as the target, so the rename replaces the state in one
    // step; mode 0600 lets only the owner read and write it.
    int fd = table::files::createTemp(path + ".XXXXXX", 0600, temp);
    // error keeps the first failing errno. Each later step runs only while it is 0, except close,
    // which runs on any open descriptor.
    int error = fd < 0 ? errno : 0;
    if (!error && !fio::writeAll(fd, bytes.constData(), size_t(bytes.size()))) error = errno;
    if (!error && fio::fsync(fd) != 0) error = errno;
    if (fd >= 0 && fio::close(fd) != 0 && !error) error = errno;
    if (!error && fio::rename(temp.c_str(), path.c_str()) != 0) error = errno;
    // The folder is synced too, so that the rename itself is durable.
    if (!error && !fio::syncFolder(dir)) error = errno;
    if (error) {
        // A leftover temp file is removed; before the rename, the old state file stays untouched.
        if (!temp.empty()) fio::unlink(temp.c_str());
        throw localError(QStringLiteral("Der Stand der Synchronisation kann nicht nach %1 geschrieben werden: %2")
                             .arg(fileName(path), QString::fromLocal8Bit(std::strerror(error))));
    }
}

// Written by hand rather than through QJsonDocument: a sync saves the state
// as it goes, and with 10,000 cards that way took a second per save.
QByteArray SyncState::toJson() const
{
    QByteArray out;
    size_t estimate = 128;
    // Size guess: 256 bytes per entry plus its card and a tenth more for escapes, so appending
    // seldom reallocates.
    for (const StateEntry& e : entries) estimate += 256 + size_t(e.card.size()) * 11 / 10;
    out.reserve(qsizetype(estimate));
    out += "{\"version\":" + QByteArray::number(kVersion) + ",\"book\":";
    appendJson(out, book);
    out += ",\"token\":";
    appendJson(out, token);
    out += ",\"entries\":[";
    bool first = true;
    for (const StateEntry& e : entries) {
        if (e.uid.isEmpty()) continue; // dropped during a sync
        out += first ? "{\"uid\":" : ",{\"uid\":";
        first = false;
        appendJson(out, e.uid);
        out += ",\"recno\":" + QByteArray::number(qint64(e.recNo));
        out += e.uidInRes1 ? ",\"res1\":true" : ",\"res1\":false";
        out += ",\"href\":";
        appendJson(out, e.href);
        out += ",\"etag\":";
        appendJson(out, e.etag);
        out += ",\"fields\":{";
        bool firstField = true;
        for (int i = 0; i < kFieldCount; ++i) {
            // Empty fields are left out to keep the file small; load reads them back as empty.
            if (e.fields[size_t(i)].isEmpty()) continue;
            if (!firstField) out += ',';
            firstField = false;
            appendJson(out, fieldName(i));
            out += ':';
            appendJson(out, e.fields[size_t(i)]);
        }
        out += "},\"card\":";
        appendJson(out, e.card);
        out += '}';
    }
    out += "]}";
    return out;
}

std::vector<long> liveRecordNumbers(const table::Table& table)
{
    std::vector<long> live;
    live.reserve(size_t(table.rowCount()));
    for (long row = 0; row < table.rowCount(); ++row) live.push_back(table.rowRecNo(row));
    // Sorted for the binary search in renumber, since rows need not be in record number order.
    std::sort(live.begin(), live.end());
    return live;
}

void renumberStateFile(const std::string& path, const std::vector<long>& liveBefore)
{
    // Without a state file there is nothing to renumber.
    if (!QFile::exists(fileName(path))) return;
    SyncState s = SyncState::load(path);
    s.renumber(liveBefore);
    s.save(path);
}

void SyncState::renumber(const std::vector<long>& liveBefore)
{
    for (StateEntry& e : entries) {
        const auto it = std::lower_bound(liveBefore.begin(), liveBefore.end(), e.recNo);
        // The new number is the 1-based rank among the live numbers before: with 2, 5 and 9 live,
        // record 5 becomes 2. A number not among them, or one of 0 or less, becomes 0.
        e.recNo = (e.recNo > 0 && it != liveBefore.end() && *it == e.recNo) ? long(it - liveBefore.begin()) + 1 : 0;
    }
}

} // namespace davsync
