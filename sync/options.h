// The sync's settings in "adr.ini", section "Synchronisation": the server's
// address, the user name, the chosen address book and the fingerprints of
// certificates the user accepted. Never the password.
#pragma once

#include <QString>
#include <QStringList>

#include <string>

namespace davsync {

struct SyncOptions {
    QString server;           // "Server": the address the user gave
    QString user;             // "Benutzer"
    QString book;             // "Adressbuch": the URL of the chosen one, "" until chosen
    QStringList fingerprints; // "Zertifikate": SHA-256, separated by blanks
};

SyncOptions readOptions(const std::string& iniPath);
// Throws settings::WriteError.
void writeOptions(const std::string& iniPath, const SyncOptions& options);

} // namespace davsync
