/*
 * Reads and writes the sync's keys in one section of an ini file through settings::IniFile,
 * converting between the file's Windows-1252 bytes and Unicode. writeOptions compares against a
 * fresh read and writes only the keys whose value differs.
 */
#include "sync/options.h"

#include "settings/inifile.h"
#include "widgets/codec.h"

namespace davsync {

namespace {

const std::string kSection = "Synchronisation";

// A missing key reads as the empty text.
QString read(const settings::IniFile& ini, const char* key)
{
    return widgets::fromCp1252(ini.readString(kSection, key, std::string()));
}

} // namespace

SyncOptions readOptions(const std::string& iniPath)
{
    const settings::IniFile ini(iniPath);
    SyncOptions o;
    o.server = read(ini, "Server");
    o.user = read(ini, "Benutzer");
    o.book = read(ini, "Adressbuch");
    // Runs of blanks give no empty entries, and an empty value gives an empty list.
    o.fingerprints = read(ini, "Zertifikate").split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return o;
}

void writeOptions(const std::string& iniPath, const SyncOptions& o)
{
    settings::IniFile ini(iniPath);
    const SyncOptions old = readOptions(iniPath);
    // Only what changed is written, so that a sync with nothing new leaves
    // the settings file alone.
    if (old.server != o.server) ini.writeString(kSection, "Server", widgets::toCp1252(o.server));
    if (old.user != o.user) ini.writeString(kSection, "Benutzer", widgets::toCp1252(o.user));
    if (old.book != o.book) ini.writeString(kSection, "Adressbuch", widgets::toCp1252(o.book));
    if (old.fingerprints != o.fingerprints)
        ini.writeString(kSection, "Zertifikate", widgets::toCp1252(o.fingerprints.join(QLatin1Char(' '))));
}

} // namespace davsync
