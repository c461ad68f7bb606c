// The file an export writes: written in large blocks, with the place of
// every record's end in the block, so that a failure can say how many
// addresses reached the file. Every call goes through the table engine's
// file layer. Shared by the text, vCard and CSV exports.
#pragma once

#include "exchange/export.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace exporting {

class ExportFile {
public:
    // Creates or empties the file at `path`. A folder, a device or a pipe
    // under the name is refused (ExportError) without writing. `total`: the
    // addresses to come, for the failure message.
    ExportFile(std::string path, long total);
    // Standard output (or another open descriptor, not closed here): no
    // checks of the file kind, no sync. `name` names it in messages.
    ExportFile(int fd, std::string name, long total);
    ~ExportFile();
    ExportFile(const ExportFile&) = delete;
    ExportFile& operator=(const ExportFile&) = delete;

    std::string& buffer() { return buffer_; }
    // The line just appended to buffer() is complete: CR LF and endRecord().
    void endLine()
    {
        buffer_ += "\r\n";
        endRecord();
    }
    // The address just appended to buffer() is complete.
    void endRecord()
    {
        recordEnds_.push_back(buffer_.size());
        if (buffer_.size() >= kBlock) flush();
    }

    // Everything on disk, the file closed, and still at its name, which is
    // on the disk as well. For a descriptor: everything written.
    void finish();

private:
    static constexpr size_t kBlock = 256 * 1024;

    void flush();
    [[noreturn]] void fail(int error);

    std::string path_;
    long total_;
    int fd_ = -1;
    bool stream_ = false;
    std::string buffer_;
    std::vector<size_t> recordEnds_;
    long recordsWritten_ = 0;
};

// Writes `rows` records to the target: `prologue` first (a header line, not
// counted), then `append(buffer, row)` for each row, progress every 1024.
// Returns the rows written.
long writeRecords(long rows, const ExportTarget& target, const Progress& progress, const std::string& prologue,
                  const std::function<void(std::string& out, long row)>& append);

inline std::unique_ptr<ExportFile> openExportFile(const ExportTarget& target, long total)
{
    return target.fd >= 0 ? std::make_unique<ExportFile>(target.fd, target.path, total)
                          : std::make_unique<ExportFile>(target.path, total);
}

} // namespace exporting
