#include "app/export_text.h"

#include "table/fileio.h"
#include "table/files.h"
#include "table/message.h"
#include "table/table.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace exporting {

QStringList filterList()
{
    QStringList list;
    for (const ExportType& t : kTypes)
        list.append(QString::fromUtf8(t.label));
    return list;
}

const ExportType& typeOf(int filterIndex)
{
    if (filterIndex < 1 || filterIndex > int(kTypes.size()))
        return kTypes[0];
    return kTypes[size_t(filterIndex - 1)];
}

QString directoryPart(const QString& fileName)
{
    return fileName.left(fileName.lastIndexOf(QLatin1Char('/')) + 1);
}

namespace {

// The directory's real path and the name in upper case, or the file's
// identity when it exists.
struct Identity {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    QString place;
};

Identity identify(const std::string& path)
{
    Identity id;
    const std::string resolved = table::files::resolve(path);
    struct stat st {};
    if (::stat(resolved.c_str(), &st) == 0) {
        id.exists = true;
        id.dev = st.st_dev;
        id.ino = st.st_ino;
    }
    const QFileInfo info(QFile::decodeName(resolved.c_str()));
    const QString dir = QFileInfo(info.absolutePath()).canonicalFilePath();
    id.place = (dir.isEmpty() ? info.absolutePath() : dir) + QLatin1Char('/') + info.fileName().toUpper();
    return id;
}
} // namespace

bool isOwnFile(const table::Table& t, const std::string& path)
{
    const Identity target = identify(path);
    for (const std::string& own : t.openedFiles()) {
        const Identity o = identify(own);
        if ((target.exists && o.exists && target.dev == o.dev && target.ino == o.ino) ||
            target.place == o.place)
            return true;
    }
    return false;
}

std::string ownFileMessage(const std::string& path)
{
    return "Die Datei " + table::quotedPath(path) +
           " gehört zur Adresstabelle selbst und kann nicht das Ziel des Exports sein. "
           "Bitte wählen Sie einen anderen Dateinamen.";
}

namespace {

void appendLine(std::string& out, const table::Table& t, long row, const std::vector<int>& fields,
                char separator)
{
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out += separator;
        out += t.rowText(row, fields[i]);
    }
}

// What the user reads for a failed file call.
std::string reason(int error)
{
    return table::osErrorText(error) + ".";
}

// The refusal of a target that is no ordinary file.
[[noreturn]] void notAFile(const std::string& path)
{
    throw ExportError("Unter dem Namen " + table::quotedPath(path) +
                      " steht keine gewöhnliche Datei (sondern ein Ordner, ein Gerät oder eine Pipe); "
                      "sie kann nicht das Ziel des Exports sein. Bitte wählen Sie einen anderen Dateinamen.");
}

// The export file: written in large blocks, with the place of every line end
// in the block, so that a failure can say how many lines reached the file.
// Every call goes through the table engine's file layer.
class LineFile {
public:
    LineFile(std::string path, long total) : path_(std::move(path)), total_(total)
    {
        // A pipe or a device under the name is refused before it is opened
        // (emptying or writing it could hang or reach the device), and once
        // more after, in case one took the name in between; opening does
        // not wait for a reader of a pipe.
        struct stat st {};
        if (::stat(path_.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
            notAFile(path_);
        fd_ = table::fileio::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
        if (fd_ < 0 && (errno == ENXIO || errno == EISDIR))
            notAFile(path_);
        if (fd_ < 0)
            throw ExportError("Die Datei " + table::quotedPath(path_) + " kann nicht angelegt werden: " + reason(errno));
        if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))
            notAFile(path_);
        buffer_.reserve(kBlock + 4096);
    }
    ~LineFile()
    {
        if (fd_ >= 0)
            table::fileio::close(fd_);
    }
    LineFile(const LineFile&) = delete;
    LineFile& operator=(const LineFile&) = delete;

    std::string& buffer() { return buffer_; }
    // The line just appended to buffer() is complete.
    void endLine()
    {
        buffer_ += "\r\n";
        lineEnds_.push_back(buffer_.size());
        if (buffer_.size() >= kBlock)
            flush();
    }

    // Everything on disk, the file closed, and still at its name, which is
    // on the disk as well.
    void finish()
    {
        flush();
        if (table::fileio::fsync(fd_) != 0)
            fail(errno);
        struct stat opened {}, named {};
        if (::fstat(fd_, &opened) != 0 || ::stat(path_.c_str(), &named) != 0 ||
            opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) {
            throw ExportError("Die Datei " + table::quotedPath(path_) +
                              " ist während des Exports verschwunden oder ersetzt worden; "
                              "die Adressen stehen nicht darin.");
        }
        const int fd = fd_;
        fd_ = -1;
        if (table::fileio::close(fd) != 0)
            fail(errno);
        if (!table::fileio::syncFolder(table::files::directoryOf(path_)))
            fail(errno);
    }

private:
    static constexpr size_t kBlock = 256 * 1024;

    void flush()
    {
        size_t done = 0;
        while (done < buffer_.size()) {
            const ssize_t n = table::fileio::write(fd_, buffer_.data() + done, buffer_.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                const int error = n < 0 ? errno : EIO;
                for (size_t end : lineEnds_)
                    linesWritten_ += end <= done ? 1 : 0;
                fail(error);
            }
            done += size_t(n);
        }
        linesWritten_ += long(lineEnds_.size());
        lineEnds_.clear();
        buffer_.clear();
    }

    [[noreturn]] void fail(int error)
    {
        throw ExportError("In die Datei " + table::quotedPath(path_) + " kann nicht geschrieben werden: " + reason(error) +
                          " Die Datei enthält nur die ersten " + std::to_string(linesWritten_) + " von " +
                          std::to_string(total_) + " Adressen.");
    }

    std::string path_;
    long total_;
    int fd_ = -1;
    std::string buffer_;
    std::vector<size_t> lineEnds_;
    long linesWritten_ = 0;
};

} // namespace

long writeTextExport(const table::Table& t, const std::vector<int>& fields, char separator,
                     const std::string& path, const Progress& progress)
{
    const long rows = t.rowCount();
    LineFile file(path, rows);
    for (long row = 0; row < rows; ++row) {
        appendLine(file.buffer(), t, row, fields, separator);
        file.endLine();
        if (progress && (row & 1023) == 1023)
            progress(row + 1, rows);
    }
    file.finish();
    if (progress)
        progress(rows, rows);
    return rows;
}

} // namespace exporting
