#include "backup/backup.h"

#include "backup/backup_files.h"
#include "table/catalogue.h"
#include "table/error.h"
#include "table/fileio.h"
#include "table/lock.h"
#include "table/table.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace backup {

namespace fs = std::filesystem;
using table::TableError;

namespace {

constexpr const char* kFolder = "Sicherungen";
constexpr const char* kInfoFile = "Sicherung.txt";
constexpr const char* kPartial = ".entsteht-"; // a backup being written
constexpr const char* kGoing = ".entfernt-";   // a backup being removed

std::string stamp(const char* format, std::time_t t)
{
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, format, &tm);
    return buf;
}

// A finished backup's name: yyyy-MM-dd_HH-mm-ss with an optional _N.
bool finishedName(const std::string& n)
{
    if (n.size() < 19 || n[4] != '-' || n[10] != '_') return false;
    return std::all_of(n.begin(), n.end(), [](char c) { return (c >= '0' && c <= '9') || c == '-' || c == '_'; });
}

// The table of a folder opened for reading (its index files built anew
// where one is missing or damaged, as at the program's start).
void openTable(table::Table& t, const std::string& folder, bool exclusive)
{
    t.setTableName((fs::path(folder) / table::catalogue::kTableFile).string());
    table::catalogue::setIndexFiles(t, table::catalogue::kIndexFiles);
    t.setExclusive(exclusive);
    t.open();
}

Info readInfo(const fs::path& dir)
{
    Info info;
    info.name = dir.filename().string();
    std::ifstream in(dir / kInfoFile);
    for (std::string line; std::getline(in, line);) {
        auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "datum")
            info.date = value;
        else if (key == "adressen")
            info.addresses = std::atol(value.c_str());
        else if (key == "anlass")
            info.reason = value;
    }
    info.bytes = files::folderBytes(dir.string());
    return info;
}

// Removes a folder: first renamed out of the list, so that a crash halfway
// leaves no half backup under a finished name.
void removeBackup(const fs::path& dir)
{
    const fs::path going = dir.parent_path() / (std::string(kGoing) + dir.filename().string());
    std::error_code ec;
    fs::rename(dir, going, ec);
    if (ec) return;
    files::syncFolder(dir.parent_path().string());
    fs::remove_all(going, ec);
}

// Folders left by a backup or a removal cut short.
void removeLeftovers(const fs::path& root)
{
    std::error_code ec;
    std::vector<fs::path> left;
    for (const auto& e : fs::directory_iterator(root, ec)) {
        const std::string n = e.path().filename().string();
        if (n.rfind(kPartial, 0) == 0 || n.rfind(kGoing, 0) == 0) left.push_back(e.path());
    }
    for (const auto& p : left) {
        // One still being written by a running process stays.
        const std::string n = p.filename().string();
        const auto dash = n.rfind('-');
        const long pid = n.rfind(kPartial, 0) == 0 && dash != std::string::npos ? std::atol(n.c_str() + dash + 1) : 0;
        if (pid > 0 && pid != ::getpid() && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM)) continue;
        fs::remove_all(p, ec);
    }
}

// Copies the table's files into `into` while no change runs: the table
// file's write lock is held shared, which makes every writer wait.
void copyTable(const std::string& dataFolder, const fs::path& into)
{
    const std::vector<files::Source> sources = files::tableFiles(dataFolder);
    const int fd = table::fileio::openRegular(sources.front().path.c_str(), O_RDONLY);
    if (fd < 0)
        throw TableError(TableError::Kind::Io, "Die Tabelle „" + sources.front().path +
                                                   "“ kann nicht gelesen werden: " + files::reason(errno));
    struct Close {
        int fd;
        ~Close() { table::fileio::close(fd); }
    } close{fd};
    table::lock::WriteGuard guard(fd, sources.front().path, false);
    for (size_t i = 0; i < sources.size(); ++i)
        files::copySynced(sources[i].path, (into / sources[i].name).string(), i == 0);
}

} // namespace

std::string folderOf(const std::string& dataFolder) { return (fs::path(dataFolder) / kFolder).string(); }

std::string make(const std::string& dataFolder, const std::string& reason)
{
    const fs::path root = folderOf(dataFolder);
    std::error_code ec;
    if (!fs::is_directory(root)) {
        fs::create_directories(root, ec);
        if (ec)
            throw TableError(TableError::Kind::Io, "Der Ordner für die Sicherungen „" + root.string() +
                                                       "“ kann nicht angelegt werden: " + files::reason(ec.value()));
        files::syncFolder(dataFolder);
    }
    removeLeftovers(root);

    // The space rule: the new copy alone may not take more than a tenth of
    // what is free; older backups make room for it afterwards.
    uint64_t needed = 0;
    for (const auto& f : files::tableFiles(dataFolder)) needed += fs::file_size(f.path, ec);
    const fs::space_info space = fs::space(root, ec);
    const uint64_t allowed = ec ? UINT64_MAX : space.available / 10;
    if (needed > allowed)
        throw TableError(TableError::Kind::Io, "Für eine Sicherung der Tabelle ist zu wenig Platz frei: sie braucht " +
                                                   std::to_string(needed / 1024 + 1) +
                                                   " KB, ein Zehntel des freien Platzes sind " +
                                                   std::to_string(allowed / 1024) + " KB. Es wurde nichts geändert.");

    const std::time_t now = std::time(nullptr);
    // Within one second the names count on from the highest made, so that a
    // name the pruning freed is not taken again by a newer backup.
    const std::string base = stamp("%Y-%m-%d_%H-%M-%S", now);
    int last = 0;
    for (const auto& e : fs::directory_iterator(root, ec)) {
        const std::string n = e.path().filename().string();
        if (!finishedName(n) || n.compare(0, base.size(), base) != 0) continue;
        last = std::max(last, n.size() == base.size() ? 1 : std::atoi(n.c_str() + base.size() + 1));
    }
    const std::string name = last == 0 ? base : base + "_" + std::to_string(last + 1);
    const fs::path partial = root / (std::string(kPartial) + name + "-" + std::to_string(::getpid()));
    fs::create_directory(partial, ec);
    if (ec)
        throw TableError(TableError::Kind::Io, "Die Sicherung „" + partial.string() +
                                                   "“ kann nicht angelegt werden: " + files::reason(ec.value()));
    try {
        copyTable(dataFolder, partial);
        // The copy must open and agree with itself before it counts.
        long addresses = 0;
        {
            table::Table copy;
            openTable(copy, partial.string(), true);
            const std::vector<std::string> problems = copy.verify();
            if (!problems.empty())
                throw TableError(TableError::Kind::Corrupt,
                                 "Die Sicherung stimmt nicht mit der Tabelle überein: " + problems.front());
            addresses = copy.recordCount();
            copy.close();
        }
        files::writeSynced((partial / kInfoFile).string(), "datum=" + stamp("%d.%m.%Y %H:%M:%S", now) + "\nadressen=" +
                                                               std::to_string(addresses) + "\nanlass=" + reason + "\n");
        files::syncFolder(partial.string());
        fs::rename(partial, root / name, ec);
        if (ec)
            throw TableError(TableError::Kind::Io, "Die Sicherung „" + (root / name).string() +
                                                       "“ kann nicht angelegt werden: " + files::reason(ec.value()));
        files::syncFolder(root.string());
    } catch (...) {
        fs::remove_all(partial, ec);
        throw;
    }

    // Only now, with the new one whole: the oldest go while more than ten
    // are kept or they take more than a tenth of the free space.
    std::vector<Info> all = list(dataFolder);
    uint64_t total = 0;
    for (const Info& i : all) total += i.bytes;
    while (all.size() > 1 && (all.size() > static_cast<size_t>(kKeep) || total > allowed)) {
        total -= all.back().bytes;
        removeBackup(root / all.back().name);
        all.pop_back();
    }
    return name;
}

std::vector<Info> list(const std::string& dataFolder)
{
    std::vector<Info> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folderOf(dataFolder), ec))
        if (e.is_directory() && finishedName(e.path().filename().string())) out.push_back(readInfo(e.path()));
    std::sort(out.begin(), out.end(), [](const Info& a, const Info& b) {
        // Names sort by time; "_10" after "_9" by length first.
        if (a.name.size() != b.name.size() && a.name.compare(0, 19, b.name, 0, 19) == 0)
            return a.name.size() > b.name.size();
        return a.name > b.name;
    });
    return out;
}

std::string restore(const std::string& dataFolder, const std::string& name)
{
    const fs::path from = fs::path(folderOf(dataFolder)) / name;
    if (!finishedName(name) || !fs::is_directory(from))
        throw TableError(TableError::Kind::Missing, "Eine Sicherung „" + name + "“ gibt es nicht.");
    {
        // The backup is checked first: a damaged one replaces nothing.
        table::Table copy;
        openTable(copy, from.string(), false);
        const std::vector<std::string> problems = copy.verify();
        if (!problems.empty())
            throw TableError(TableError::Kind::Corrupt,
                             "Die Sicherung „" + name + "“ ist beschädigt: " + problems.front());
    }
    // No other program may have the table open while its files are replaced.
    table::Table current;
    openTable(current, dataFolder, true);
    const std::string saved = make(dataFolder, "Wiederherstellen");

    // Each file of the backup is written beside its original under a hidden
    // name and synced; then the index files take their names, the table
    // file last, so that a crash halfway leaves the old table with index
    // files the next open finds out of step and builds anew.
    const std::vector<files::Source> sources = files::tableFiles(from.string());
    std::vector<files::Source> targets;
    try {
        targets = files::tableFiles(dataFolder);
    } catch (const TableError&) {
    }
    std::vector<std::pair<std::string, std::string>> renames; // temporary, final
    std::error_code ec;
    try {
        for (const files::Source& s : sources) {
            std::string final = (fs::path(dataFolder) / s.name).string();
            for (const files::Source& t : targets)
                if (fs::path(t.path).filename().string().size() == s.name.size() &&
                    std::equal(s.name.begin(), s.name.end(), t.name.begin(),
                               [](char a, char b) { return std::toupper(a) == std::toupper(b); }))
                    final = t.path;
            const std::string temp = (fs::path(dataFolder) / ("." + s.name + ".zurueck")).string();
            fs::remove(temp, ec);
            files::copySynced(s.path, temp);
            renames.emplace_back(temp, final);
        }
        files::syncFolder(dataFolder);
    } catch (...) {
        for (const auto& r : renames) fs::remove(r.first, ec);
        throw;
    }
    std::rotate(renames.begin(), renames.begin() + 1, renames.end()); // the table file last
    for (const auto& [temp, final] : renames)
        if (table::fileio::rename(temp.c_str(), final.c_str()) != 0)
            throw TableError(TableError::Kind::Io,
                             "Die Datei „" + final + "“ kann nicht ersetzt werden: " + files::reason(errno) +
                                 " Die bisherige Tabelle ist als Sicherung „" + saved + "“ erhalten.");
    files::syncFolder(dataFolder);
    return saved;
}

} // namespace backup
