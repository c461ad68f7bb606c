/*
 * Command-line front of make, list and restore: each command runs inside guarded, which catches
 * any std::exception, writes its message to err and returns exit code 1, or 0 when the command
 * finished.
 */
#include "backup/backup.h"

#include <exception>
#include <ostream>

namespace backup {

namespace {

template <typename F> int guarded(std::ostream& err, F f)
{
    try {
        f();
        return 0;
    } catch (const std::exception& e) {
        err << e.what() << '\n';
        return 1;
    }
}

} // namespace

int cliBackup(const std::string& dataFolder, std::ostream& out, std::ostream& err)
{
    return guarded(err, [&] { out << make(dataFolder, "Befehlszeile") << '\n'; });
}

int cliBackups(const std::string& dataFolder, std::ostream& out, std::ostream& err)
{
    return guarded(err, [&] {
        // One line per finished backup, newest first: name, date and address count separated by
        // TAB.
        for (const Info& i : list(dataFolder)) out << i.name << '\t' << i.date << '\t' << i.addresses << '\n';
    });
}

int cliRestore(const std::string& dataFolder, const std::string& name, std::ostream& out, std::ostream& err)
{
    return guarded(err, [&] {
        // The name printed afterwards is the backup that restore made of the table it replaced.
        const std::string saved = restore(dataFolder, name);
        out << "Sicherung " << name << " wiederhergestellt; die bisherige Tabelle ist die Sicherung " << saved << ".\n";
    });
}

} // namespace backup
