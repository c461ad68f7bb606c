// The settings file: read by parsing the whole file each time, written by
// rewriting it beside itself and renaming the new file over the old one.
// Every file call goes through the table engine's file layer, so that tests
// can make a write fail or record what reaches the disk.
#include "settings/inifile.h"

#include "table/cp1252.h"
#include "table/fileio.h"
#include "table/files.h"
#include "table/message.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace settings {

namespace {

constexpr std::size_t kMaxText = 2047;

// One line of the file with its own line ending, so that lines the program
// does not touch are written back byte for byte.
struct Line {
    std::string text;   // without the ending
    std::string ending; // "\r\n", "\n" or "" (last line without one)
};

std::string trim(std::string_view s)
{
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return std::string(s.substr(b, e - b));
}

bool sameName(std::string_view a, std::string_view b) { return table::cp1252::upper(a) == table::cp1252::upper(b); }

// The section name of a "[name]" line, or nothing for any other line.
std::optional<std::string> sectionOf(const std::string& line)
{
    std::string t = trim(line);
    if (t.empty() || t.front() != '[') return std::nullopt;
    std::size_t close = t.find(']');
    if (close == std::string::npos) close = t.size();
    return trim(std::string_view(t).substr(1, close - 1));
}

// The key of a "key=value" line, or nothing for a line without "=".
std::optional<std::string> keyOf(const std::string& line)
{
    std::size_t eq = line.find('=');
    if (eq == std::string::npos) return std::nullopt;
    return trim(std::string_view(line).substr(0, eq));
}

std::vector<Line> splitLines(const std::string& bytes)
{
    std::vector<Line> lines;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t nl = bytes.find('\n', pos);
        Line l;
        if (nl == std::string::npos) {
            l.text = bytes.substr(pos);
            pos = bytes.size();
        } else {
            std::size_t end = nl;
            if (end > pos && bytes[end - 1] == '\r') {
                --end;
                l.ending = "\r\n";
            } else {
                l.ending = "\n";
            }
            l.text = bytes.substr(pos, end - pos);
            pos = nl + 1;
        }
        lines.push_back(std::move(l));
    }
    return lines;
}

// The whole file, or nothing when it cannot be read (missing, no ordinary
// file, or otherwise).
std::optional<std::string> readAll(const std::string& path)
{
    // Without waiting: a pipe or a device under its name never hangs the program.
    const int fd = table::fileio::openRegular(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string bytes;
    char buffer[16384];
    for (;;) {
        const ssize_t n = table::fileio::pread(fd, buffer, sizeof buffer, static_cast<off_t>(bytes.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            table::fileio::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    table::fileio::close(fd);
    return bytes;
}

// Position of a section's header line, or -1.
long findSection(const std::vector<Line>& lines, const std::string& section)
{
    for (std::size_t i = 0; i < lines.size(); ++i) {
        auto s = sectionOf(lines[i].text);
        if (s && sameName(*s, section)) return static_cast<long>(i);
    }
    return -1;
}

// The value of a key, or nothing when the section or the key is missing.
std::optional<std::string> lookup(const std::string& bytes, const std::string& section, const std::string& key)
{
    std::vector<Line> lines = splitLines(bytes);
    long s = findSection(lines, section);
    if (s < 0) return std::nullopt;
    for (std::size_t i = s + 1; i < lines.size(); ++i) {
        if (sectionOf(lines[i].text)) break;
        auto k = keyOf(lines[i].text);
        if (k && sameName(*k, key)) return lines[i].text.substr(lines[i].text.find('=') + 1);
    }
    return std::nullopt;
}

std::string absolutePath(const std::string& path)
{
    std::error_code ec;
    auto abs = std::filesystem::absolute(path, ec);
    return ec ? path : abs.string();
}

// Why a write failed, as the user reads it after the path.
constexpr int kNotRegular = -1;     // no ordinary file under the name
constexpr int kWriteProtected = -2; // a file without write permission
std::string reason(int error)
{
    switch (error) {
    case kNotRegular: return "ist keine gewöhnliche Datei";
    case kWriteProtected:
    case EROFS:
    case EACCES:
    case EPERM: return "schreibgeschützt";
    case ENOSPC:
    case EDQUOT: return "Kein Platz auf dem Datenträger";
    default: return table::osErrorText(error);
    }
}

[[noreturn]] void fail(const std::string& path, int error)
{
    throw WriteError("nach " + absolutePath(path) + " kann nicht geschrieben werden: " + reason(error));
}

// Writes bytes to path safely: a temporary file in the same folder, synced,
// then renamed over path, then the folder synced. Every call goes through
// the engine's file layer. Returns 0, or why it failed (an errno value or
// one of the codes above), leaving the old file as it was.
int replaceFile(const std::string& path, const std::string& bytes)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path target(path);
    // A settings file that is a link: write the file it points to.
    if (fs::is_symlink(target, ec)) {
        fs::path resolved = fs::weakly_canonical(target, ec);
        if (ec) return ec.value();
        target = resolved;
    }
    fs::path dir = target.parent_path();

    // A file that is there must be one this program may change: the rename
    // would replace a write-protected file as well. A file without any write
    // permission counts as write-protected also for the superuser, as the
    // read-only attribute does on Windows.
    struct stat st {};
    mode_t mode = 0644;
    if (::stat(target.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) return kNotRegular;
        if ((st.st_mode & 0222) == 0) return kWriteProtected;
        if (table::fileio::access(target.c_str(), W_OK) != 0) return errno;
        mode = st.st_mode & 07777;
    } else if (errno != ENOENT) {
        return errno;
    }

    std::string tmp;
    const int fd = table::files::createTemp((dir / (target.filename().string() + ".XXXXXX")).string(), mode, tmp);
    if (fd < 0) return errno;
    int error = ::fchmod(fd, mode) == 0 ? 0 : errno;
    if (!error && !table::fileio::writeAll(fd, bytes.data(), bytes.size())) error = errno;
    if (!error && table::fileio::fsync(fd) != 0) error = errno;
    if (table::fileio::close(fd) != 0 && !error) error = errno;
    if (!error && table::fileio::rename(tmp.c_str(), target.c_str()) != 0) error = errno;
    if (error) {
        table::fileio::unlink(tmp.c_str());
        return error;
    }
    // The new name on the disk: the call returns with the value stored.
    if (!table::fileio::syncFolder(dir.string())) return errno;
    return 0;
}

// Writes one value into the lines: replaced in place, or appended at the
// end of its section, or with a new section at the end of the file.
void setValue(std::vector<Line>& lines, const std::string& section, const std::string& key, const std::string& value,
              const std::string& eol)
{
    // A line break in a value would split the entry; blanks take its place.
    std::string v = value;
    for (char& c : v)
        if (c == '\r' || c == '\n') c = ' ';

    long s = findSection(lines, section);
    if (s < 0) {
        if (!lines.empty() && lines.back().ending.empty()) lines.back().ending = eol;
        lines.push_back({"[" + section + "]", eol});
        lines.push_back({key + "=" + v, eol});
        return;
    }
    std::size_t lastEntry = s;
    for (std::size_t i = s + 1; i < lines.size(); ++i) {
        if (sectionOf(lines[i].text)) break;
        if (!trim(lines[i].text).empty()) lastEntry = i;
        auto k = keyOf(lines[i].text);
        if (k && sameName(*k, key)) {
            std::string& t = lines[i].text;
            t = t.substr(0, t.find('=') + 1) + v;
            return;
        }
    }
    if (lines[lastEntry].ending.empty()) lines[lastEntry].ending = eol;
    lines.insert(lines.begin() + lastEntry + 1, Line{key + "=" + v, eol});
}

} // namespace

IniFile::IniFile(std::string path, std::string screenSuffix)
    : path_(std::move(path)), screenSuffix_(std::move(screenSuffix))
{}

bool IniFile::exists() const
{
    std::error_code ec;
    return std::filesystem::is_regular_file(path_, ec);
}

std::string IniFile::readString(const std::string& section, const std::string& key, const std::string& def) const
{
    auto bytes = readAll(path_);
    if (!bytes) return def;
    auto value = lookup(*bytes, section, key);
    if (!value) return def;
    if (value->size() > kMaxText) value->resize(kMaxText);
    return *value;
}

int32_t IniFile::readInteger(const std::string& section, const std::string& key, int32_t def) const
{
    int32_t v = 0;
    return parseInteger(readString(section, key, ""), v) ? v : def;
}

bool IniFile::readBool(const std::string& section, const std::string& key, bool def) const
{
    return readInteger(section, key, def ? 1 : 0) != 0;
}

void IniFile::writeString(const std::string& section, const std::string& key, const std::string& value)
{
    Changes one;
    one.set(TextKey{{section}, key, {}}, value);
    write(one);
}

void IniFile::write(const Changes& changes)
{
    std::string bytes;
    // Any failure to tell whether the file is there (a loop of links, a
    // folder that cannot be searched) is a failed write, like the rest.
    std::error_code ec;
    const auto status = std::filesystem::status(path_, ec);
    if (ec && status.type() != std::filesystem::file_type::not_found) fail(path_, ec.value());
    if (std::filesystem::exists(status)) {
        if (!std::filesystem::is_regular_file(status)) fail(path_, kNotRegular);
        auto old = readAll(path_);
        if (!old) fail(path_, errno); // unreadable: rewriting it would lose its contents
        bytes = std::move(*old);
    }
    std::vector<Line> lines = splitLines(bytes);
    // New lines take the file's own line ending; a new file gets CR LF.
    std::string eol = "\r\n";
    for (const Line& l : lines)
        if (!l.ending.empty()) {
            eol = l.ending;
            break;
        }
    for (const Changes::Entry& e : changes.entries()) setValue(lines, sectionName(e.section), e.key, e.value, eol);

    std::string out;
    out.reserve(bytes.size() + 64);
    for (const Line& l : lines) out += l.text + l.ending;
    if (const int error = replaceFile(path_, out)) fail(path_, error);
}

void IniFile::write(const TextKey& key, const std::string& value)
{
    Changes one;
    one.set(key, value);
    write(one);
}

void IniFile::write(const IntKey& key, int32_t value)
{
    Changes one;
    one.set(key, value);
    write(one);
}

void IniFile::write(const FlagKey& key, bool value)
{
    Changes one;
    one.set(key, value);
    write(one);
}

std::string IniFile::sectionName(const Section& section) const
{
    return section.perScreen ? section.base + screenSuffix_ : section.base;
}

std::string IniFile::read(const TextKey& key) const { return readString(sectionName(key.section), key.name, key.def); }

int32_t IniFile::read(const IntKey& key) const { return readInteger(sectionName(key.section), key.name, key.def); }

bool IniFile::read(const FlagKey& key) const { return readBool(sectionName(key.section), key.name, key.def); }

void Changes::set(const TextKey& key, const std::string& value) { entries_.push_back({key.section, key.name, value}); }

void Changes::set(const IntKey& key, int32_t value) { set(TextKey{key.section, key.name, {}}, std::to_string(value)); }

void Changes::set(const FlagKey& key, bool value) { set(TextKey{key.section, key.name, {}}, value ? "1" : "0"); }

void IniFile::writeInteger(const std::string& section, const std::string& key, int32_t value)
{
    writeString(section, key, std::to_string(value));
}

void IniFile::writeBool(const std::string& section, const std::string& key, bool value)
{
    writeString(section, key, value ? "1" : "0");
}

bool parseInteger(const std::string& text, int32_t& out)
{
    std::string t = text;
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) t = "$" + t.substr(2);

    std::size_t i = 0;
    while (i < t.size() && t[i] == ' ') ++i;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
        negative = t[i] == '-';
        ++i;
    }
    bool hex = false;
    if (i < t.size() && (t[i] == '$' || t[i] == 'x' || t[i] == 'X')) {
        hex = true;
        ++i;
    }
    if (i == t.size()) return false; // no digits

    uint64_t magnitude = 0;
    for (; i < t.size(); ++i) {
        char c = t[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        magnitude = magnitude * (hex ? 16 : 10) + digit;
        if (magnitude > 0xFFFFFFFFull) return false;
    }
    if (hex) {
        // Hexadecimal names the 32 bits: $FFFFFFFF is -1.
        uint32_t bits = static_cast<uint32_t>(magnitude);
        if (negative) bits = 0u - bits;
        out = static_cast<int32_t>(bits);
        return true;
    }
    int64_t value = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    if (value < INT32_MIN || value > INT32_MAX) return false;
    out = static_cast<int32_t>(value);
    return true;
}

} // namespace settings
