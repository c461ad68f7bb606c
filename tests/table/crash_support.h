// Power cuts replayed from a recording, as the crash-consistency tools ALICE
// and CrashMonkey do. A file layer (table/fileio.h) records every change made
// to the files of one folder -- names made, renamed and removed, bytes
// written, sizes set -- and every sync; from the recording come the states a
// power cut can leave of that folder:
//
//  - what a sync made durable is there: the data written to a file before an
//    fsync of that file; the names made, renamed or removed in the folder
//    before an fsync of the folder;
//  - of the rest, any part may have reached the disk: each write in pieces of
//    one 4 KiB page of its file, each piece on its own; the folder's names in
//    the order they were changed (the journalling file systems of Linux
//    commit a folder's changes in order), so a prefix of the pending ones.
//
// Writes go to a file, not to a name: a descriptor stands for the file it
// was opened on, and a rename moves a name. A hole in a file reads as zeros.
//
// States are taken at every point of the recording with everything up to
// there written (a killed process), and at each point before a sync and at
// the end, where the most is pending, with a bounded but adversarial choice:
// the names cut at each place with no pending data and with all of it; each
// piece left out and each piece alone with all names; a few seeded random
// choices. Each distinct state is
// written to a fresh folder and handed to a check, with the number of
// durability points (mark()) passed: every change made before the last of
// those must be there.
#pragma once

#include "table/fileio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

namespace kt_test {

// The files of a folder (regular files only): name -> bytes.
using FolderFiles = std::map<std::string, std::string>;

// A file's bytes, nothing when it cannot be read.
inline std::optional<std::string> fileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline FolderFiles readFolder(const std::filesystem::path& folder)
{
    FolderFiles files;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.is_regular_file()) files[e.path().filename().string()] = fileBytes(e.path()).value_or("");
    return files;
}

class CrashRecorder : public table::fileio::FileSystem {
    using FileKey = std::pair<dev_t, ino_t>;

public:
    struct Op {
        enum Kind { Create, Rename, Unlink, Write, Truncate, Extend, FileSync, FolderSync, Mark } kind;
        int file = -1;        // Create, the data ops, FileSync
        std::string name, to; // Create, Rename, Unlink
        off_t at = 0;         // Write: offset; Truncate, Extend: size
        std::string bytes;    // Write
        bool names() const { return kind == Create || kind == Rename || kind == Unlink; }
        bool data() const { return kind == Write || kind == Truncate || kind == Extend; }
    };
    // The folder as the disk holds it: names to files, files' bytes.
    struct Disk {
        std::map<std::string, int> names;
        std::map<int, std::string> data;
    };

    // Takes a snapshot of the folder and installs itself as the file layer.
    explicit CrashRecorder(const std::string& folder) : folder_(std::filesystem::canonical(folder))
    {
        std::map<FileKey, int> seen;
        for (const auto& e : std::filesystem::directory_iterator(folder_)) {
            struct stat st {};
            if (::lstat(e.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
            const std::string name = e.path().filename().string();
            auto [it, fresh] = seen.emplace(FileKey{st.st_dev, st.st_ino}, static_cast<int>(fileNames_.size()));
            if (fresh) {
                fileNames_.push_back(name);
                start_.data[it->second] = fileBytes(e.path()).value_or("");
                inoFile_[{st.st_dev, st.st_ino}] = it->second;
            }
            start_.names[name] = it->second;
        }
        live_ = start_.names;
        table::fileio::install(this);
    }
    ~CrashRecorder() override { stop(); }
    CrashRecorder(const CrashRecorder&) = delete;
    CrashRecorder& operator=(const CrashRecorder&) = delete;

    // A durability point: every change made so far must survive a power cut.
    void mark() { ops_.push_back({Op::Mark, -1, {}, {}, 0, {}}); }

    // Ends the recording and compares its outcome with the folder: a
    // difference is a change that went around the file layer (a write
    // through a mapping, a file made by another route), and the states
    // built from the recording would not be the real ones.
    void stop()
    {
        if (stopped_) return;
        stopped_ = true;
        table::fileio::install(nullptr);
        Disk all = start_;
        for (size_t i = 0; i < ops_.size(); ++i) apply(all, i, 0, std::string::npos);
        const FolderFiles real = readFolder(folder_);
        const FolderFiles recorded = filesOf(all);
        for (const auto& [name, bytes] : real) {
            auto it = recorded.find(name);
            if (it == recorded.end())
                problems_.push_back(name + " was made around the file layer");
            else if (it->second != bytes)
                problems_.push_back(name + " holds bytes that were not written through the file layer");
        }
        for (const auto& [name, bytes] : recorded)
            if (!real.count(name)) problems_.push_back(name + " was removed around the file layer");
    }

    const std::vector<Op>& ops() const { return ops_; }
    const Disk& start() const { return start_; }
    const std::vector<std::string>& problems() const { return problems_; }
    const std::string& fileName(int file) const { return fileNames_[static_cast<size_t>(file)]; }

    // Applies op i to a disk; for a write only its bytes [from, to) of the
    // file.
    void apply(Disk& d, size_t i, uint64_t from, uint64_t to) const
    {
        const Op& op = ops_[i];
        switch (op.kind) {
        case Op::Create:
            d.names[op.name] = op.file;
            d.data.try_emplace(op.file);
            break;
        case Op::Rename: {
            auto it = d.names.find(op.name);
            if (it == d.names.end()) break;
            const int file = it->second;
            d.names.erase(it);
            d.names[op.to] = file;
            break;
        }
        case Op::Unlink: d.names.erase(op.name); break;
        case Op::Write: {
            std::string& b = d.data[op.file];
            const uint64_t at = static_cast<uint64_t>(op.at);
            const uint64_t lo = std::max(from, at), hi = std::min(to, at + op.bytes.size());
            if (lo >= hi) break;
            if (b.size() < hi) b.resize(hi, '\0');
            std::copy(op.bytes.begin() + static_cast<long>(lo - at), op.bytes.begin() + static_cast<long>(hi - at),
                      b.begin() + static_cast<long>(lo));
            break;
        }
        case Op::Truncate: d.data[op.file].resize(static_cast<size_t>(op.at), '\0'); break;
        case Op::Extend: {
            std::string& b = d.data[op.file];
            if (b.size() < static_cast<size_t>(op.at)) b.resize(static_cast<size_t>(op.at), '\0');
            break;
        }
        default: break;
        }
    }

    static FolderFiles filesOf(const Disk& d)
    {
        FolderFiles files;
        for (const auto& [name, file] : d.names) {
            auto it = d.data.find(file);
            files[name] = it == d.data.end() ? std::string() : it->second;
        }
        return files;
    }

    std::string describe(size_t i) const
    {
        const Op& op = ops_[i];
        auto file = [&] { return op.file >= 0 ? fileName(op.file) : std::string("?"); };
        switch (op.kind) {
        case Op::Create: return "create " + op.name;
        case Op::Rename: return "rename " + op.name + " to " + op.to;
        case Op::Unlink: return "unlink " + op.name;
        case Op::Write: return "write " + file() + " " + std::to_string(op.bytes.size()) + "@" + std::to_string(op.at);
        case Op::Truncate: return "truncate " + file() + " to " + std::to_string(op.at);
        case Op::Extend: return "allocate " + file() + " to " + std::to_string(op.at);
        case Op::FileSync: return "fsync " + file();
        case Op::FolderSync: return "fsync folder";
        case Op::Mark: return "durability point";
        }
        return {};
    }

    // ---- the file layer ------------------------------------------------------

    int open(const char* path, int flags, mode_t mode) override
    {
        if (isFolder(path)) {
            const int fd = FileSystem::open(path, flags, mode);
            if (fd >= 0) folderFds_.insert(fd);
            return fd;
        }
        const auto name = nameIn(path);
        struct stat before {};
        const bool existed = name && ::lstat(path, &before) == 0;
        const int fd = FileSystem::open(path, flags, mode);
        if (fd < 0 || !name) return fd;
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return fd;
        int file;
        if (!existed) {
            file = newFile(*name);
            ops_.push_back({Op::Create, file, *name, {}, 0, {}});
            live_[*name] = file;
        } else if (auto it = live_.find(*name); it != live_.end()) {
            file = it->second;
        } else {
            problems_.push_back(*name + " was made around the file layer");
            return fd;
        }
        inoFile_[{st.st_dev, st.st_ino}] = file;
        if ((flags & O_TRUNC) && (flags & O_ACCMODE) != O_RDONLY) ops_.push_back({Op::Truncate, file, {}, {}, 0, {}});
        return fd;
    }
    int close(int fd) override
    {
        folderFds_.erase(fd);
        return FileSystem::close(fd);
    }
    ssize_t pwrite(int fd, const void* buf, size_t n, off_t at) override
    {
        const ssize_t r = FileSystem::pwrite(fd, buf, n, at);
        written(fd, at, static_cast<const char*>(buf), r);
        return r;
    }
    ssize_t pwritev(int fd, const struct iovec* iov, int n, off_t at) override
    {
        const ssize_t r = FileSystem::pwritev(fd, iov, n, at);
        if (r > 0) {
            std::string bytes;
            for (int i = 0; i < n && bytes.size() < static_cast<size_t>(r); ++i)
                bytes.append(static_cast<const char*>(iov[i].iov_base),
                             std::min(iov[i].iov_len, static_cast<size_t>(r) - bytes.size()));
            written(fd, at, bytes.data(), r);
        }
        return r;
    }
    ssize_t write(int fd, const void* buf, size_t n) override
    {
        const off_t at = position(fd);
        const ssize_t r = FileSystem::write(fd, buf, n);
        written(fd, at, static_cast<const char*>(buf), r);
        return r;
    }
    int ftruncate(int fd, off_t size) override
    {
        const int r = FileSystem::ftruncate(fd, size);
        if (r == 0) sized(fd, Op::Truncate, size);
        return r;
    }
    int fallocate(int fd, off_t at, off_t n) override
    {
        const int r = FileSystem::fallocate(fd, at, n);
        if (r == 0) sized(fd, Op::Extend, at + n);
        return r;
    }
    // Nothing needs to reach the disk here: the states are built from the
    // recording.
    int fsync(int fd) override
    {
        if (::fcntl(fd, F_GETFD) < 0) return -1;
        if (folderFds_.count(fd))
            ops_.push_back({Op::FolderSync, -1, {}, {}, 0, {}});
        else if (const int file = fileOf(fd); file >= 0)
            ops_.push_back({Op::FileSync, file, {}, {}, 0, {}});
        return 0;
    }
    int rename(const char* from, const char* to) override
    {
        const int r = FileSystem::rename(from, to);
        const auto a = nameIn(from), b = nameIn(to);
        if (r != 0 || (!a && !b)) return r;
        if (!a || !b) {
            problems_.push_back(std::string("a rename into or out of the folder: ") + from + " to " + to);
            return r;
        }
        ops_.push_back({Op::Rename, -1, *a, *b, 0, {}});
        if (auto it = live_.find(*a); it != live_.end()) {
            const int file = it->second;
            live_.erase(it);
            live_[*b] = file;
        }
        return r;
    }
    int unlink(const char* path) override
    {
        const int r = FileSystem::unlink(path);
        if (const auto name = nameIn(path); r == 0 && name) {
            ops_.push_back({Op::Unlink, -1, *name, {}, 0, {}});
            live_.erase(*name);
        }
        return r;
    }
    int clone(int from, int to) override
    {
        const int r = FileSystem::clone(from, to);
        if (r == 0) {
            struct stat st {};
            ::fstat(from, &st);
            std::string bytes(static_cast<size_t>(st.st_size), '\0');
            bytes.resize(static_cast<size_t>(std::max<ssize_t>(0, ::pread(from, bytes.data(), bytes.size(), 0))));
            sized(to, Op::Truncate, 0);
            written(to, 0, bytes.data(), static_cast<ssize_t>(bytes.size()));
        }
        return r;
    }
    ssize_t copyRange(int from, int to, size_t n) override
    {
        const off_t in = position(from), out = position(to);
        const ssize_t r = FileSystem::copyRange(from, to, n);
        if (r > 0) {
            std::string bytes(static_cast<size_t>(r), '\0');
            bytes.resize(static_cast<size_t>(std::max<ssize_t>(0, ::pread(from, bytes.data(), bytes.size(), in))));
            written(to, out, bytes.data(), static_cast<ssize_t>(bytes.size()));
        }
        return r;
    }

private:
    std::filesystem::path absolute(const char* path) const
    {
        std::filesystem::path p = std::filesystem::absolute(path).lexically_normal();
        if (!p.has_filename()) p = p.parent_path();
        return p;
    }
    bool isFolder(const char* path) const { return absolute(path) == folder_; }
    std::optional<std::string> nameIn(const char* path) const
    {
        const auto p = absolute(path);
        if (p.parent_path() != folder_) return std::nullopt;
        return p.filename().string();
    }
    int newFile(const std::string& name)
    {
        fileNames_.push_back(name);
        return static_cast<int>(fileNames_.size()) - 1;
    }
    // The file an fd was opened on (also a copy of the fd made elsewhere).
    int fileOf(int fd) const
    {
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
        auto it = inoFile_.find({st.st_dev, st.st_ino});
        return it == inoFile_.end() ? -1 : it->second;
    }
    static off_t position(int fd)
    {
        if (::fcntl(fd, F_GETFL) & O_APPEND) {
            struct stat st {};
            ::fstat(fd, &st);
            return st.st_size;
        }
        return ::lseek(fd, 0, SEEK_CUR);
    }
    void written(int fd, off_t at, const char* bytes, ssize_t n)
    {
        const int file = n > 0 ? fileOf(fd) : -1;
        if (file >= 0) ops_.push_back({Op::Write, file, {}, {}, at, std::string(bytes, static_cast<size_t>(n))});
    }
    void sized(int fd, Op::Kind kind, off_t size)
    {
        if (const int file = fileOf(fd); file >= 0) ops_.push_back({kind, file, {}, {}, size, {}});
    }

    std::filesystem::path folder_;
    Disk start_;
    std::map<std::string, int> live_; // the folder's names now
    std::map<FileKey, int> inoFile_;  // the files' identities
    std::set<int> folderFds_;
    std::vector<std::string> fileNames_; // by file: the name it was first seen under
    std::vector<Op> ops_;
    std::vector<std::string> problems_;
    bool stopped_ = false;
};

// The outcome of checking the crash states of a recording.
struct CrashReport {
    long states = 0;
    long failed = 0;
    std::vector<std::string> first; // the first failures, with their states
    std::string summary() const
    {
        std::string s = std::to_string(failed) + " of " + std::to_string(states) + " crash states fail";
        for (const auto& f : first) s += "\n  " + f;
        return s;
    }
};

// A layer that only skips syncs: the checks of the states need no
// durability, and a repair's syncs would cost most of their time.
class NoSyncLayer : public table::fileio::FileSystem {
public:
    NoSyncLayer() { table::fileio::install(this); }
    ~NoSyncLayer() override { table::fileio::install(nullptr); }
    int fsync(int fd) override { return ::fcntl(fd, F_GETFD) < 0 ? -1 : 0; }
};

// Where the states are written: memory where there is such a folder.
inline std::filesystem::path stateRoot()
{
    std::error_code ec;
    if (std::filesystem::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0) return "/dev/shm";
    return std::filesystem::temp_directory_path();
}

// Puts the temporary folders of a test in memory where it can: the states
// are many, and the disk is slow to take the writes of their making.
inline bool tempFoldersInMemory() { return ::setenv("TMPDIR", stateRoot().c_str(), 1) == 0; }

// Checks every distinct crash state of a stopped recording. `check` gets the
// folder holding the state and the number of durability points passed, and
// returns what is wrong ("" when the state is sound). `leftover` names the
// files the check removes unread (temporary files of an interrupted
// writer): states that differ only in their bytes count as one.
inline CrashReport checkCrashStates(const CrashRecorder& rec,
                                    const std::function<std::string(const std::string& dir, int synced)>& check,
                                    const std::function<bool(const std::string& name)>& leftover = {},
                                    unsigned seed = 1)
{
    using Op = CrashRecorder::Op;
    const auto& ops = rec.ops();
    const size_t n = ops.size();
    constexpr uint64_t kPage = 4096;
    constexpr size_t kNever = std::string::npos;

    // When each op became durable (the index of the sync), kNever if not.
    std::vector<size_t> durableAt(n, kNever);
    {
        std::map<int, size_t> nextFileSync;
        size_t nextFolderSync = kNever;
        for (size_t i = n; i-- > 0;) {
            const Op& op = ops[i];
            if (op.kind == Op::FileSync) nextFileSync[op.file] = i;
            if (op.kind == Op::FolderSync) nextFolderSync = i;
            if (op.names()) durableAt[i] = nextFolderSync;
            if (op.data()) {
                auto it = nextFileSync.find(op.file);
                durableAt[i] = it == nextFileSync.end() ? kNever : it->second;
            }
        }
    }
    // A data op in pieces: one per page of the file it writes.
    struct Piece {
        size_t op;
        uint64_t from, to;
    };
    std::vector<Piece> pieces;
    for (size_t i = 0; i < n; ++i) {
        if (!ops[i].data()) continue;
        if (ops[i].kind != Op::Write) {
            pieces.push_back({i, 0, std::string::npos});
            continue;
        }
        const uint64_t end = static_cast<uint64_t>(ops[i].at) + ops[i].bytes.size();
        for (uint64_t at = static_cast<uint64_t>(ops[i].at); at < end; at = (at / kPage + 1) * kPage)
            pieces.push_back({i, at, std::min(end, (at / kPage + 1) * kPage)});
    }

    CrashReport report;
    std::unordered_set<std::string> seen;
    NoSyncLayer noSync;
    const std::filesystem::path root = stateRoot();
    // One state: the cut after `cut` ops; of the pending pieces those
    // `chosen`, of the pending name changes the first `names`.
    auto visit = [&](size_t cut, const std::vector<size_t>& pending, const std::vector<char>& chosen, size_t names,
                     const std::string& how) {
        CrashRecorder::Disk d = rec.start();
        size_t p = 0, namesDone = 0, next = 0;
        int synced = 0;
        for (size_t i = 0; i < cut; ++i) {
            const Op& op = ops[i];
            if (op.kind == Op::Mark) ++synced;
            if (op.names()) {
                const bool durable = durableAt[i] < cut;
                if (durable || namesDone++ < names) rec.apply(d, i, 0, 0);
            }
            if (!op.data()) continue;
            for (; next < pieces.size() && pieces[next].op == i; ++next) {
                const bool durable = durableAt[i] < cut;
                const bool isPending = !durable && p < pending.size() && pending[p] == next;
                if (durable || (isPending && chosen[p])) rec.apply(d, i, pieces[next].from, pieces[next].to);
                if (isPending) ++p;
            }
        }
        const FolderFiles files = CrashRecorder::filesOf(d);
        std::string key = std::to_string(synced);
        for (const auto& [name, bytes] : files) {
            key += "|" + name;
            if (!leftover || !leftover(name))
                key += ":" + std::to_string(bytes.size()) + ":" + std::to_string(std::hash<std::string>{}(bytes));
        }
        if (!seen.insert(key).second) return;
        ++report.states;
        std::string templ = (root / "kt-crash-XXXXXX").string();
        const std::string dir = ::mkdtemp(templ.data());
        for (const auto& [name, bytes] : files) std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
        const std::string wrong = check(dir, synced);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
        if (wrong.empty()) return;
        ++report.failed;
        if (report.first.size() < 5)
            report.first.push_back("cut after " + std::to_string(cut) + " of " + std::to_string(n) + " ops" +
                                   (cut ? " (" + rec.describe(cut - 1) + ")" : std::string()) + ", " + how +
                                   ", durability points passed " + std::to_string(synced) + ": " + wrong);
    };

    std::mt19937 rng(seed);
    for (size_t cut = 0; cut <= n; ++cut) {
        std::vector<size_t> pending;
        for (size_t k = 0; k < pieces.size() && pieces[k].op < cut; ++k)
            if (durableAt[pieces[k].op] >= cut) pending.push_back(k);
        size_t pendingNames = 0;
        for (size_t i = 0; i < cut; ++i)
            if (ops[i].names() && durableAt[i] >= cut) ++pendingNames;
        const std::vector<char> all(pending.size(), 1), none(pending.size(), 0);
        // Killed here: everything written so far reached the disk.
        if (cut == 0 || ops[cut - 1].names() || ops[cut - 1].data())
            visit(cut, pending, all, pendingNames, "all written");
        const bool epochEnd = cut == n || ops[cut].kind == Op::FileSync || ops[cut].kind == Op::FolderSync;
        if (!epochEnd) continue;
        for (size_t m = 0; m <= pendingNames; ++m) {
            visit(cut, pending, none, m, "no pending data, " + std::to_string(m) + " pending name changes");
            visit(cut, pending, all, m, "all pending data, " + std::to_string(m) + " pending name changes");
        }
        for (size_t k = 0; k < pending.size(); ++k) {
            const Piece& pc = pieces[pending[k]];
            const std::string what = rec.describe(pc.op) + " bytes " + std::to_string(pc.from) + "..";
            std::vector<char> without = all, only = none;
            without[k] = 0;
            only[k] = 1;
            visit(cut, pending, without, pendingNames, "all pending data but " + what);
            visit(cut, pending, only, pendingNames, "of the pending data only " + what);
        }
        for (int r = 0; r < 4 && !pending.empty(); ++r) {
            std::vector<char> some(pending.size());
            for (auto& c : some) c = static_cast<char>(rng() & 1);
            visit(cut, pending, some, rng() % (pendingNames + 1), "random choice " + std::to_string(r));
        }
    }
    return report;
}

// The contents some files must have: before the first durability point
// (model[0]) and after each (model[s]); nothing for a missing file.
using FileModel = std::vector<std::map<std::string, std::optional<std::string>>>;

// Each file of the model is whole: as it was after the last durability point
// passed, or as it is after the next one; "" when so, else what is wrong.
inline std::string checkWholeFiles(const std::string& dir, int synced, const FileModel& model)
{
    const size_t s = std::min(static_cast<size_t>(synced), model.size() - 1);
    const auto& now = model[s];
    const auto& next = model[std::min(s + 1, model.size() - 1)];
    for (const auto& [name, expected] : now) {
        const auto got = fileBytes(dir + "/" + name);
        auto it = next.find(name);
        if (got == expected || (it != next.end() && got == it->second)) continue;
        if (!got) return name + " is missing";
        return name + " is neither as it was nor as it became (" + std::to_string(got->size()) + " bytes)";
    }
    return {};
}

} // namespace kt_test
