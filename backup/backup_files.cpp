/*
 * Carries out the file steps of a backup through the table's file layer. tableFiles finds the
 * table file and its index files by name regardless of case, copySynced and writeSynced write new
 * files and fsync them, syncFolder syncs a folder's entries, and folderBytes sums file sizes.
 * Every failure becomes TableError(Io) with a German text from reason, and the Fd guard closes
 * descriptors when a step throws.
 */
#include "backup/backup_files.h"

#include "table/catalogue.h"
#include "table/error.h"
#include "table/fileio.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace backup::files {

namespace fs = std::filesystem;
using table::TableError;
namespace io = table::fileio;

namespace {

// Only ASCII letters are raised, so the comparison needs no locale and umlauts stay as they are.
std::string upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// The path goes into the message and also, as the third argument, into the error itself.
[[noreturn]] void ioError(const std::string& what, const std::string& path, int error)
{
    throw TableError(TableError::Kind::Io, what + " „" + path + "“: " + reason(error), path);
}

// RAII for a file descriptor of the file layer.
struct Fd {
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0) io::close(fd);
    }
};

} // namespace

// Known errno values get a fixed German sentence; any other gives "Fehler" with its number.
std::string reason(int error)
{
    switch (error) {
    case ENOSPC: return "Der Datenträger ist voll.";
    case EDQUOT: return "Das Kontingent auf dem Datenträger ist erschöpft.";
    case EACCES:
    case EPERM: return "Keine Berechtigung.";
    case EROFS: return "Der Datenträger ist schreibgeschützt.";
    case ENOENT: return "Die Datei fehlt.";
    case EEXIST: return "Die Datei gibt es schon.";
    case EIO: return "Ein-/Ausgabefehler.";
    default: return std::string("Fehler ") + std::to_string(error) + ".";
    }
}

std::vector<Source> tableFiles(const std::string& folder)
{
    std::vector<std::string> wanted{std::string(table::catalogue::kTableFile)};
    for (const auto& ix : table::catalogue::kIndexFiles) wanted.emplace_back(ix.file);
    // One slot per wanted name, slot 0 for the table file, so the result keeps catalogue order
    // with the table file first, and only the first directory entry matching a name fills its
    // slot.
    std::vector<Source> found(wanted.size());
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        const std::string name = e.path().filename().string();
        for (size_t i = 0; i < wanted.size(); ++i)
            if (found[i].path.empty() && upper(name) == upper(wanted[i]) && e.is_regular_file())
                found[i] = {e.path().string(), name};
    }
    // Checked after the loop: a folder that could not be listed would otherwise look empty.
    if (ec) ioError("Der Ordner kann nicht gelesen werden:", folder, ec.value());
    // Missing index files are simply dropped; only the table file is required.
    if (found[0].path.empty())
        throw TableError(TableError::Kind::Missing,
                         "Im Ordner „" + folder + "“ gibt es keine Tabelle " + wanted[0] + ".", folder);
    std::vector<Source> out;
    for (auto& f : found)
        if (!f.path.empty()) out.push_back(std::move(f));
    return out;
}

void copySynced(const std::string& from, const std::string& to, bool clearFlag)
{
    Fd in, out;
    in.fd = io::openRegular(from.c_str(), O_RDONLY);
    if (in.fd < 0) ioError("Die Datei kann nicht gelesen werden:", from, errno);
    // O_EXCL makes the copy fail when the target already exists, so callers must remove any
    // leftover first.
    out.fd = io::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out.fd < 0) ioError("Die Sicherung kann nicht angelegt werden:", to, errno);
    std::vector<char> buf(1 << 20);
    off_t at = 0;
    for (;;) {
        ssize_t n = io::pread(in.fd, buf.data(), buf.size(), at);
        // An interrupted read is retried at the same offset.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ioError("Die Datei kann nicht gelesen werden:", from, errno);
        if (n == 0) break;
        // Only the first chunk holds the header, and n > 14 ensures byte 14 was actually read.
        if (clearFlag && at == 0 && n > 14) buf[14] = 0;
        if (!io::pwriteAll(out.fd, buf.data(), static_cast<size_t>(n), at))
            ioError("Die Sicherung kann nicht geschrieben werden:", to, errno);
        at += n;
    }
    if (io::fsync(out.fd) != 0) ioError("Die Sicherung kann nicht geschrieben werden:", to, errno);
    // The guard lets go of the descriptor first, so a failing close is reported once and not
    // repeated by the destructor.
    const int fd = out.fd;
    out.fd = -1;
    if (io::close(fd) != 0) ioError("Die Sicherung kann nicht geschrieben werden:", to, errno);
}

void writeSynced(const std::string& path, const std::string& text)
{
    Fd out;
    out.fd = io::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out.fd < 0) ioError("Die Datei kann nicht angelegt werden:", path, errno);
    // A short write and a failed fsync are reported alike; O_TRUNC replaced any earlier content on
    // open.
    if (!io::writeAll(out.fd, text.data(), text.size()) || io::fsync(out.fd) != 0)
        ioError("Die Datei kann nicht geschrieben werden:", path, errno);
}

void syncFolder(const std::string& folder)
{
    if (!io::syncFolder(folder)) ioError("Der Ordner kann nicht gesichert werden:", folder, errno);
}

uint64_t folderBytes(const std::string& folder)
{
    uint64_t n = 0;
    std::error_code ec;
    // Errors are ignored: an unreadable folder counts as 0 bytes, and subfolders are not counted.
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.is_regular_file(ec)) n += e.file_size(ec);
    return n;
}

} // namespace backup::files
