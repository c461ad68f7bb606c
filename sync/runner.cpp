/*
 * Wires one sync run together. configure hands the request's server, credentials, timeout and
 * known fingerprints to Http, and wraps the certificate question so that newly accepted
 * fingerprints are collected. chooseBook picks among the address books that discovery returns.
 * runSync builds the Synchronizer, installs the backup hook when a folder is given and runs it.
 * checkUrl completes and checks a typed address before any of this.
 */
#include "sync/runner.h"

#include "backup/backup.h"
#include "widgets/codec.h"

namespace davsync {

void configure(Http& http, const RunRequest& request, QStringList* accepted)
{
    http.setOrigin(request.url);
    http.setCredentials({request.user, request.password});
    http.setTimeout(request.timeoutMs);
    http.setAcceptedFingerprints(request.fingerprints);
    // A certificate is accepted only when a question is set and answers yes; its fingerprint is
    // then appended to the list that RunResult hands back.
    http.setCertificateQuestion([ask = request.askCertificate, accepted](const CertificateInfo& info) {
        if (!ask || !ask(info)) return false;
        if (accepted) *accepted << info.fingerprint;
        return true;
    });
}

AddressBook chooseBook(CardDav& dav, const RunRequest& request)
{
    const QList<AddressBook> books = dav.discover(request.url);
    // A single book found is taken whatever request.book says.
    if (books.size() == 1) return books.first();
    QStringList names;
    for (const AddressBook& b : books) {
        // The chosen book matches by full URL, by path or by display name. If none matches, names
        // has collected them all for the message, and when no book was found at all the same error
        // comes with an empty list.
        if (!request.book.isEmpty() &&
            (b.url.toString() == request.book || b.url.path() == request.book || b.name == request.book))
            return b;
        names << QStringLiteral("%1 (%2)").arg(b.name, b.url.toString());
    }
    throw SyncError(SyncError::Kind::NotFound,
                    QStringLiteral("Auf dem Server gibt es mehrere Adressbücher: %1. Bitte eines wählen (mit der "
                                   "Adresse des Adressbuchs als Server-Adresse).")
                        .arg(names.join(QStringLiteral(", "))));
}

RunResult runSync(table::Table& table, const std::string& statePath, const RunRequest& request,
                  const CardMapping& mapping, SyncUi& ui)
{
    RunResult result;
    result.fingerprints = request.fingerprints;
    Http http;
    configure(http, request, &result.fingerprints);
    CardDav dav(http);
    const AddressBook book = chooseBook(dav, request);
    result.book = book.url;
    Synchronizer sync(table, statePath, dav, book.url, mapping, ui);
    if (!request.backupFolder.empty())
        sync.setBeforeTableChange([&folder = request.backupFolder] {
            try {
                backup::beforeChange(folder, "Synchronisation");
            } catch (const std::exception& e) {
                QString why = widgets::messageText(e.what());
                // The reason is set inside parentheses, so its own trailing full stop is dropped.
                if (why.endsWith(QLatin1Char('.'))) why.chop(1);
                throw SyncError(SyncError::Kind::Backup,
                                QStringLiteral("Vor dem Ändern der Tabelle kann keine Sicherung angelegt werden (%1). "
                                               "Die Synchronisation wurde angehalten; die Tabelle ist unverändert.")
                                    .arg(why));
            }
        });
    result.report = sync.run();
    return result;
}

QString checkUrl(QUrl& url)
{
    if (url.scheme().isEmpty() && !url.toString().isEmpty()) url = QUrl(QStringLiteral("https://") + url.toString());
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
        return QStringLiteral("Die Adresse „%1“ ist keine Server-Adresse (http:// oder https://).").arg(url.toString());
    if (url.path().isEmpty()) url.setPath(QStringLiteral("/"));
    return QString();
}

} // namespace davsync
