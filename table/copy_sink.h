// Writers behind copyTable(): one per target kind, fed one record at a time as
// field texts (Table::rowText(), dates dd.MM.yyyy). Internal to the copies.
#pragma once

#include "table.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace table::copydetail {

class CopySink {
public:
    virtual ~CopySink() = default;
    // Throws TableError when the record cannot be stored; nothing of it is
    // written then.
    virtual void append(const std::vector<std::string>& texts) = 0;
    // Puts the finished files at the target name, replacing what is there.
    // Until then the target is untouched; a sink destroyed without finish()
    // removes everything it wrote.
    virtual void finish() = 0;
};

// expectedRows: how many records will come (the block size is chosen by it).
std::unique_ptr<CopySink> makeParadoxSink(const std::string& target, const std::vector<FieldDef>& fields,
                                          long expectedRows);
std::unique_ptr<CopySink> makeAsciiSink(const std::string& target, const std::vector<FieldDef>& fields);

// The schema file that belongs to a fixed-width text table: the data file's
// base name with the extension .sch, in the same directory.
std::string schemaPath(const std::string& dataPath);

// A file written under a temporary name beside its target and put in place by
// rename, so that a failed write never leaves half a file where a good one was.
// Every call goes through the file layer (fileio.h).
class TempFile {
public:
    explicit TempFile(std::string target);
    ~TempFile(); // removes the temporary file unless committed
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const std::string& path() const { return temp_; }
    const std::string& target() const { return target_; }
    int fd() const { return fd_; }
    // Appends bytes to the file (buffered). Throws TableError(Io).
    void write(std::string_view bytes);
    // Writes what is buffered, syncs the file, renames it over the target
    // and syncs the folder. Throws TableError(Io).
    void commit();
    // Throws TableError(Io): the target cannot be `what` ("geschrieben
    // werden"), for the reason `e`.
    [[noreturn]] void fail(const char* what, int e) const;

private:
    static constexpr size_t kBuffer = 256 * 1024;
    void flush();

    std::string target_;
    std::string temp_;
    int fd_ = -1; // kept open: it holds the lock that marks the file as in use
    bool committed_ = false;
    std::string buffer_;
};

// Syncs the folder of `path`, so that a file renamed into place there stays
// after a power cut. Throws TableError(Io).
void syncFolderOf(const std::string& path);

// "dd.MM.yyyy" to year, month, day; false for any other text or an
// impossible date.
bool parseDate(const std::string& text, int& year, int& month, int& day);

} // namespace table::copydetail
