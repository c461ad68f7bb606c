/*
 * Buffers formatted records, writes them in blocks of about kBlock bytes and keeps each record's
 * end offset, so that a failed write can still count the addresses that fully reached the file.
 * For a named file the constructor refuses anything but a regular file, both before and after
 * opening it. finish() then flushes, fsyncs, checks that the name still leads to the opened file,
 * closes it and syncs its folder. A stream descriptor is only flushed and never closed.
 * writeRecords drives the order: prologue, one append and endRecord per row, then finish.
 */
#include "exchange/export_file.h"

#include "exchange/export_text.h"

#include "table/fileio.h"
#include "table/files.h"
#include "table/message.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace exporting {

namespace {

// What the user reads for a failed file call.
std::string reason(int error) { return table::osErrorText(error) + "."; }

// The refusal of a target that is no ordinary file.
[[noreturn]] void notAFile(const std::string& path)
{
    throw ExportError("Unter dem Namen " + table::quotedPath(path) +
                      " steht keine gewöhnliche Datei (sondern ein Ordner, ein Gerät oder eine Pipe); "
                      "sie kann nicht das Ziel des Exports sein. Bitte wählen Sie einen anderen Dateinamen.");
}

} // namespace

ExportFile::ExportFile(std::string path, long total) : path_(std::move(path)), total_(total)
{
    // A pipe or a device under the name is refused before it is opened
    // (emptying or writing it could hang or reach the device), and once
    // more after, in case one took the name in between; opening does
    // not wait for a reader of a pipe.
    struct stat st {};
    // A name that does not exist yet fails stat and is simply created below.
    if (::stat(path_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) notAFile(path_);
    // O_NONBLOCK makes opening a pipe that has no reader fail with ENXIO instead of waiting.
    fd_ = table::fileio::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd_ < 0 && (errno == ENXIO || errno == EISDIR)) notAFile(path_);
    if (fd_ < 0)
        throw ExportError("Die Datei " + table::quotedPath(path_) + " kann nicht angelegt werden: " + reason(errno));
    // This check runs on the descriptor itself, so it catches a special file put under the name
    // between stat and open.
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) notAFile(path_);
    buffer_.reserve(kBlock + 4096);
}

ExportFile::ExportFile(int fd, std::string name, long total)
    : path_(std::move(name)), total_(total), fd_(fd), stream_(true)
{
    buffer_.reserve(kBlock + 4096);
}

ExportFile::~ExportFile()
{
    if (fd_ >= 0 && !stream_) table::fileio::close(fd_);
}

void ExportFile::finish()
{
    flush();
    if (stream_) return;
    if (table::fileio::fsync(fd_) != 0) fail(errno);
    struct stat opened {
    }, named{};
    // The device and inode of the open file must match what the name refers to now; otherwise the
    // data went to a file that is no longer at the name.
    if (::fstat(fd_, &opened) != 0 || ::stat(path_.c_str(), &named) != 0 || opened.st_dev != named.st_dev ||
        opened.st_ino != named.st_ino) {
        throw ExportError("Die Datei " + table::quotedPath(path_) +
                          " ist während des Exports verschwunden oder ersetzt worden; "
                          "die Adressen stehen nicht darin.");
    }
    // fd_ is cleared before close so the destructor never closes it a second time, even when close
    // fails and fail() throws.
    const int fd = fd_;
    fd_ = -1;
    if (table::fileio::close(fd) != 0) fail(errno);
    if (!table::fileio::syncFolder(table::files::directoryOf(path_))) fail(errno);
}

void ExportFile::flush()
{
    size_t done = 0;
    while (done < buffer_.size()) {
        const ssize_t n = stream_ ? ::write(fd_, buffer_.data() + done, buffer_.size() - done)
                                  : table::fileio::write(fd_, buffer_.data() + done, buffer_.size() - done);
        // Interrupted writes are retried; a write of zero bytes counts as EIO.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : EIO;
            // This counts only the records whose end was already written. With ends {100, 250,
            // 400} and done at 260, two more records are counted.
            for (size_t end : recordEnds_) recordsWritten_ += end <= done ? 1 : 0;
            fail(error);
        }
        done += size_t(n);
    }
    recordsWritten_ += long(recordEnds_.size());
    recordEnds_.clear();
    buffer_.clear();
}

void ExportFile::fail(int error)
{
    throw ExportError("In die Datei " + table::quotedPath(path_) + " kann nicht geschrieben werden: " + reason(error) +
                      " Die Datei enthält nur die ersten " + std::to_string(recordsWritten_) + " von " +
                      std::to_string(total_) + " Adressen.");
}

long writeRecords(long rows, const ExportTarget& target, const Progress& progress, const std::string& prologue,
                  const std::function<void(std::string& out, long row)>& append)
{
    const auto opened = openExportFile(target, rows);
    ExportFile& file = *opened;
    file.buffer() += prologue;
    for (long row = 0; row < rows; ++row) {
        append(file.buffer(), row);
        file.endRecord();
        if (progress && (row & 1023) == 1023) progress(row + 1, rows);
    }
    file.finish();
    if (progress) progress(rows, rows);
    return rows;
}

} // namespace exporting
