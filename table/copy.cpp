// Whole-table copies (the export's table types) and the converter's append.
//
// The copy reads the source by rows (Table::rowText) and never moves its
// cursor, so the source stays on the record it stood on. Every target is
// written under a temporary name, synced and renamed into place at the end,
// and the folder synced: a copy that fails leaves the old target, if any, as
// it was, and a finished copy survives a power cut.
#include "copy.h"

#include "copy_sink.h"
#include "cp1252.h"
#include "dbf.h"
#include "error.h"
#include "fileio.h"
#include "files.h"
#include "message.h"
#include "table.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace table {

namespace copydetail {

TempFile::TempFile(std::string target) : target_(std::move(target))
{
    // What any new file gets: 0666 less the umask.
    fd_ = files::createTemp(files::copyTempPattern(target_), 0666, temp_);
    if (fd_ < 0) fail("angelegt werden", errno);
    files::lockTemp(fd_);
}

TempFile::~TempFile()
{
    if (!committed_) fileio::unlink(temp_.c_str());
    if (fd_ >= 0) fileio::close(fd_);
}

void TempFile::fail(const char* what, int e) const
{
    throw TableError(TableError::Kind::Io,
                     "Die Datei " + quotedPath(target_) + " kann nicht " + what + ": " + osErrorText(e) + ".", target_);
}

void TempFile::write(std::string_view bytes)
{
    buffer_.append(bytes);
    if (buffer_.size() >= kBuffer) flush();
}

void TempFile::flush()
{
    if (!fileio::writeAll(fd_, buffer_.data(), buffer_.size())) fail("geschrieben werden", errno);
    buffer_.clear();
}

void TempFile::commit()
{
    flush();
    // The data on the disk before the name: a power cut never leaves the
    // target empty or half written.
    if (fileio::fsync(fd_) != 0) fail("geschrieben werden", errno);
    if (fileio::rename(temp_.c_str(), target_.c_str()) != 0) fail("ersetzt werden", errno);
    committed_ = true;
    const int fd = fd_;
    fd_ = -1;
    if (fileio::close(fd) != 0) fail("geschrieben werden", errno);
    syncFolderOf(target_);
}

void syncFolderOf(const std::string& path)
{
    if (!fileio::syncFolder(files::directoryOf(path)))
        throw TableError(TableError::Kind::Io,
                         "Der Ordner der Datei " + quotedPath(path) +
                             " kann nicht auf den Datenträger geschrieben werden: " + osErrorText(errno) + ".",
                         path);
}

std::string schemaPath(const std::string& dataPath)
{
    const std::string dir = files::directoryOf(dataPath);
    std::string name = dataPath.substr(dir.size());
    auto dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return dir + name + ".sch";
}

bool parseDate(const std::string& text, int& year, int& month, int& day)
{
    if (text.size() != 10 || text[2] != '.' || text[5] != '.') return false;
    for (int i : {0, 1, 3, 4, 6, 7, 8, 9})
        if (text[i] < '0' || text[i] > '9') return false;
    day = (text[0] - '0') * 10 + (text[1] - '0');
    month = (text[3] - '0') * 10 + (text[4] - '0');
    year = std::atoi(text.c_str() + 6);
    if (year < 1 || month < 1 || month > 12 || day < 1) return false;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    int last = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
    return day <= last;
}

} // namespace copydetail

namespace {

using copydetail::CopySink;

// A file as the engine names it: the existing file whose name matches without
// regard to letter case, else the name as written.
std::string engineName(const std::string& path) { return files::resolve(path); }

struct Identity {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    std::string dir;  // real path of the directory
    std::string name; // last component, upper-cased
};

Identity identify(const std::string& path)
{
    Identity id;
    const std::string resolved = engineName(path);
    struct stat st {};
    if (::stat(resolved.c_str(), &st) == 0) {
        id.exists = true;
        id.dev = st.st_dev;
        id.ino = st.st_ino;
    }
    // With the file's symbolic links followed where the file exists, else the
    // directory's.
    std::string real;
    if (char* r = ::realpath(resolved.c_str(), nullptr)) {
        real = r;
        std::free(r);
    } else {
        std::string dir = files::directoryOf(resolved);
        std::string name = resolved.substr(dir.size());
        if (char* rd = ::realpath(dir.empty() ? "." : dir.c_str(), nullptr)) {
            real = std::string(rd) + "/" + name;
            std::free(rd);
        } else {
            real = resolved;
        }
    }
    id.dir = files::directoryOf(real);
    id.name = cp1252::upper(real.substr(id.dir.size()));
    return id;
}

bool sameFile(const Identity& a, const Identity& b)
{
    if (a.exists && b.exists && a.dev == b.dev && a.ino == b.ino) return true;
    return a.dir == b.dir && a.name == b.name;
}

void refuseOwnFiles(const Table& source, const std::vector<std::string>& targets)
{
    std::vector<Identity> own;
    for (const auto& f : source.openedFiles()) own.push_back(identify(f));
    for (const auto& target : targets) {
        Identity t = identify(target);
        for (const auto& o : own) {
            if (sameFile(t, o)) {
                throw TableError(TableError::Kind::Invalid,
                                 "Die Datei " + quotedPath(target) +
                                     " gehört zur Adresstabelle selbst und kann nicht "
                                     "das Ziel des Exports sein. Bitte wählen Sie einen "
                                     "anderen Dateinamen.",
                                 target);
            }
        }
    }
}

// A pipe, a device or a folder under the target's name: writing there could
// hang the program or reach the device, and a rename would replace it.
void refuseOtherKinds(const std::vector<std::string>& targets)
{
    for (const auto& target : targets) {
        struct stat st {};
        if (::stat(target.c_str(), &st) != 0 || S_ISREG(st.st_mode)) continue;
        throw TableError(TableError::Kind::Invalid,
                         "Unter dem Namen " + quotedPath(target) +
                             " steht keine gewöhnliche Datei (sondern ein Ordner, ein Gerät oder eine Pipe); "
                             "sie kann nicht das Ziel des Exports sein. Bitte wählen Sie einen anderen Dateinamen.",
                         target);
    }
}

void requireOpen(const Table& t)
{
    if (!t.isOpen())
        throw TableError(TableError::Kind::Invalid, "Die Tabelle " + quotedPath(t.tableName()) + " ist nicht geöffnet.",
                         t.tableName());
}

class DbaseSink : public CopySink {
public:
    DbaseSink(const std::string& target, const std::vector<FieldDef>& fields)
        : target_(target), writer_(target, layoutFields(fields))
    {}
    ~DbaseSink() override
    {
        if (!finished_) fileio::unlink(writer_.tempPath().c_str());
    }
    void append(const std::vector<std::string>& texts) override { writer_.append(texts); }
    void finish() override
    {
        writer_.finish(true);
        finished_ = true;
        copydetail::syncFolderOf(target_);
    }

private:
    std::string target_;
    DbfWriter writer_;
    bool finished_ = false;
};

} // namespace

long copyTable(Table& source, CopyKind kind, const std::string& target, const Progress& progress)
{
    requireOpen(source);
    // The name as the engine resolves it, so that an existing file that
    // differs only in letter case is replaced and not doubled.
    const std::string path = engineName(target);
    std::vector<std::string> written{path};
    if (kind == CopyKind::Ascii) written.push_back(copydetail::schemaPath(path));
    refuseOwnFiles(source, written);
    refuseOtherKinds(written);

    // Rule 1: the address being edited is stored first, with the texts its
    // controls still hold.
    source.checkBrowseMode();

    const auto& fields = source.fields();
    std::unique_ptr<CopySink> sink;
    switch (kind) {
    case CopyKind::Dbase: sink = std::make_unique<DbaseSink>(path, fields); break;
    case CopyKind::Paradox: sink = copydetail::makeParadoxSink(path, fields, source.rowCount()); break;
    case CopyKind::Ascii: sink = copydetail::makeAsciiSink(path, fields); break;
    }

    const long rows = source.rowCount();
    std::vector<std::string> texts(fields.size());
    for (long row = 0; row < rows; ++row) {
        if (progress && row % 4096 == 0) progress(row, rows);
        for (size_t f = 0; f < fields.size(); ++f) texts[f] = source.rowText(row, static_cast<int>(f));
        sink->append(texts);
    }
    sink->finish();
    if (progress) progress(rows, rows);
    return rows;
}

long appendTable(Table& target, Table& source)
{
    requireOpen(target);
    requireOpen(source);
    // Also two cursors on the same files: the table would grow while read.
    if (&target == &source || sameFile(identify(target.openedFiles().front()), identify(source.openedFiles().front())))
        throw TableError(TableError::Kind::Invalid, "Eine Tabelle kann nicht an sich selbst angehängt werden.",
                         source.tableName());
    source.checkBrowseMode();
    target.checkBrowseMode();

    const int common = static_cast<int>(std::min(target.fields().size(), source.fields().size()));
    // Counted once: the rows added to the target never become source rows.
    const long rows = source.rowCount();
    long added = 0;
    for (long row = 0; row < rows; ++row) {
        target.insert();
        try {
            for (int f = 0; f < common; ++f) target.setText(f, source.rowText(row, f));
            target.post();
        } catch (...) {
            target.cancel();
            throw;
        }
        ++added;
    }
    return added;
}

} // namespace table
