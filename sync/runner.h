// One sync from start to end, shared by the command-line program and the
// window: the connection set up with the safety rules of Http, the address
// book found, the Synchronizer run.
#pragma once

#include "sync/engine.h"
#include "sync/http.h"

#include <QStringList>
#include <QUrl>

#include <functional>
#include <string>

namespace davsync {

struct RunRequest {
    QUrl url; // the server, or the address book itself
    QString user;
    QString password;
    QString book;             // the address book chosen before ("" for none)
    QStringList fingerprints; // certificates accepted before
    // Asked for a certificate that fails the system's check; empty: refused.
    std::function<bool(const CertificateInfo&)> askCertificate;
    int timeoutMs = 30000;
    // The data folder: a backup of the table is made there before the sync
    // first changes it ("" for none). One that fails ends the sync
    // (SyncError Backup) with the table unchanged.
    std::string backupFolder;
};

struct RunResult {
    SyncReport report;
    QUrl book;                // the address book synced
    QStringList fingerprints; // accepted ones, this run's included
};

// Sets up a connection for the request.
void configure(Http& http, const RunRequest& request, QStringList* accepted);

// The address book to sync: the one the URL names, else the chosen one
// among those found, else the only one. Throws SyncError (NotFound when
// several are there and none is chosen: the message names them).
AddressBook chooseBook(CardDav& dav, const RunRequest& request);

// Throws SyncError.
RunResult runSync(table::Table& table, const std::string& statePath, const RunRequest& request,
                  const CardMapping& mapping, SyncUi& ui);

// The check every caller makes of a URL the user typed: http or https, a
// host; "" when fine, else the German reason. A URL without a scheme gets
// https.
QString checkUrl(QUrl& url);

} // namespace davsync
