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
#include <cstring>
#include <fcntl.h>

namespace davsync {

namespace {

constexpr int kVersion = 1;

QString fileName(const std::string& path) { return QString::fromStdString(path); }

SyncError localError(const QString& text) { return SyncError(SyncError::Kind::Local, text); }

QString fieldName(int i) { return QString::fromLatin1(table::catalogue::kCatalogue[size_t(i)].data(),
                                                      qsizetype(table::catalogue::kCatalogue[size_t(i)].size())); }

} // namespace

std::string statePathFor(const std::string& tablePath) {
    const std::string dir = table::files::directoryOf(tablePath);
    std::string base = tablePath.substr(dir.size());
    const auto dot = base.rfind('.');
    if (dot != std::string::npos)
        base.resize(dot);
    return dir + base + ".sync";
}

SyncState SyncState::load(const std::string& path) {
    SyncState s;
    QFile f(fileName(path));
    if (!f.exists())
        return s;
    if (!f.open(QIODevice::ReadOnly))
        throw localError(QStringLiteral("Die Datei %1 kann nicht gelesen werden: %2").arg(fileName(path), f.errorString()));
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &error);
    const QJsonObject root = doc.object();
    if (error.error != QJsonParseError::NoError || !doc.isObject() || root.value(QLatin1String("version")).toInt() != kVersion)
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
        e.recNo = long(o.value(QLatin1String("recno")).toDouble());
        e.uidInRes1 = o.value(QLatin1String("res1")).toBool();
        e.href = o.value(QLatin1String("href")).toString();
        e.etag = o.value(QLatin1String("etag")).toString().toUtf8();
        const QJsonObject fields = o.value(QLatin1String("fields")).toObject();
        for (int i = 0; i < kFieldCount; ++i)
            e.fields[size_t(i)] = fields.value(fieldName(i)).toString();
        e.card = o.value(QLatin1String("card")).toString().toUtf8();
        if (e.uid.isEmpty() || e.href.isEmpty())
            throw localError(QStringLiteral("Die Datei %1 ist beschädigt (ein Eintrag ohne UID oder Adresse).")
                                 .arg(fileName(path)));
        s.entries.push_back(std::move(e));
    }
    return s;
}

void SyncState::save(const std::string& path) const {
    QJsonArray list;
    for (const StateEntry& e : entries) {
        QJsonObject fields;
        for (int i = 0; i < kFieldCount; ++i)
            if (!e.fields[size_t(i)].isEmpty())
                fields.insert(fieldName(i), e.fields[size_t(i)]);
        list.append(QJsonObject{{QLatin1String("uid"), e.uid},
                                {QLatin1String("recno"), double(e.recNo)},
                                {QLatin1String("res1"), e.uidInRes1},
                                {QLatin1String("href"), e.href},
                                {QLatin1String("etag"), QString::fromUtf8(e.etag)},
                                {QLatin1String("fields"), fields},
                                {QLatin1String("card"), QString::fromUtf8(e.card)}});
    }
    const QJsonObject root{{QLatin1String("version"), kVersion},
                           {QLatin1String("book"), book},
                           {QLatin1String("token"), QString::fromUtf8(token)},
                           {QLatin1String("entries"), list}};
    const QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Compact);

    namespace fio = table::fileio;
    const std::string dir = table::files::directoryOf(path);
    std::string temp;
    int fd = table::files::createTemp(path + ".XXXXXX", 0600, temp);
    int error = fd < 0 ? errno : 0;
    if (!error && !fio::writeAll(fd, bytes.constData(), size_t(bytes.size()))) error = errno;
    if (!error && fio::fsync(fd) != 0) error = errno;
    if (fd >= 0 && fio::close(fd) != 0 && !error) error = errno;
    if (!error && fio::rename(temp.c_str(), path.c_str()) != 0) error = errno;
    if (!error && !fio::syncFolder(dir)) error = errno;
    if (error) {
        if (!temp.empty())
            fio::unlink(temp.c_str());
        throw localError(QStringLiteral("Der Stand der Synchronisation kann nicht nach %1 geschrieben werden: %2")
                             .arg(fileName(path), QString::fromLocal8Bit(std::strerror(error))));
    }
}

std::vector<long> liveRecordNumbers(const table::Table& table) {
    std::vector<long> live;
    live.reserve(size_t(table.rowCount()));
    for (long row = 0; row < table.rowCount(); ++row)
        live.push_back(table.rowRecNo(row));
    std::sort(live.begin(), live.end());
    return live;
}

void renumberStateFile(const std::string& path, const std::vector<long>& liveBefore) {
    if (!QFile::exists(fileName(path)))
        return;
    SyncState s = SyncState::load(path);
    s.renumber(liveBefore);
    s.save(path);
}

void SyncState::renumber(const std::vector<long>& liveBefore) {
    for (StateEntry& e : entries) {
        const auto it = std::lower_bound(liveBefore.begin(), liveBefore.end(), e.recNo);
        e.recNo = (e.recNo > 0 && it != liveBefore.end() && *it == e.recNo) ? long(it - liveBefore.begin()) + 1 : 0;
    }
}

} // namespace davsync
