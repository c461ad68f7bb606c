// Helpers shared by the copy and interoperability tests: temporary folders,
// address tables made through the engine, and the independent readers
// (python3-dbfread, dbf_dump, index_dump) run as child processes.
#pragma once

#include "table/catalogue.h"
#include "table/dbf.h"
#include "table/layout.h"
#include "table/table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <utility>
#include <vector>

namespace kt_test {

namespace fs = std::filesystem;

// Windows-1252 bytes of a UTF-8 literal (only characters up to U+00FF).
inline std::string cp(std::string_view utf8)
{
    std::string out;
    for (size_t i = 0; i < utf8.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            unsigned char c2 = static_cast<unsigned char>(utf8[++i]);
            out += static_cast<char>(((c & 0x1F) << 6) | (c2 & 0x3F));
        }
    }
    return out;
}

struct TempDir {
    fs::path path;
    TempDir()
    {
        std::string templ = (fs::temp_directory_path() / "kt-table-XXXXXX").string();
        path = ::mkdtemp(templ.data());
    }
    ~TempDir()
    {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    std::string operator/(const std::string& name) const { return (path / name).string(); }
    // Names of the files in the folder, sorted, with their contents.
    std::map<std::string, std::string> snapshot() const;
};

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A table file's bytes with its change flag (byte 14) cleared: the flag
// stays set from a change until the table settles, failed changes included,
// so it is no part of what a failed change must put back.
inline std::string tableBytes(const std::string& path)
{
    std::string b = readFile(path);
    if (b.size() > 14) b[14] = 0;
    return b;
}

inline void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::map<std::string, std::string> TempDir::snapshot() const
{
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(path))
        files[e.path().filename().string()] = e.is_regular_file() ? readFile(e.path().string()) : "<dir>";
    return files;
}

// Runs a shell command; returns its standard output, the exit status in *status.
inline std::string run(const std::string& command, int* status = nullptr)
{
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) {
        if (status) *status = -1;
        return out;
    }
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int rc = ::pclose(p);
    if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

inline std::string quote(const std::string& s)
{
    std::string r = "'";
    for (char c : s) {
        if (c == '\'')
            r += "'\\''";
        else
            r += c;
    }
    return r + "'";
}

inline bool haveTool(const std::string& name)
{
    int status = 0;
    run("command -v " + name + " >/dev/null 2>&1", &status);
    return status == 0;
}

// The Python that has Debian's dbfread (the system one), "" when none has.
inline std::string dbfreadPython()
{
    for (const char* py : {"/usr/bin/python3", "python3"}) {
        int status = 0;
        run(std::string(py) + " -c 'import dbfread' 2>/dev/null", &status);
        if (status == 0) return py;
    }
    return {};
}

// Records of a .dbf as dbfread sees them: one entry per record, the fields as
// Windows-1252 texts joined by '|', dates as dd.MM.yyyy. `deleted` gives the
// records marked deleted instead of the live ones.
inline std::vector<std::string> dbfreadRows(const std::string& py, const std::string& dbf, bool deleted = false)
{
    const std::string script =
        "import sys\n"
        "from dbfread import DBF\n"
        "t = DBF(sys.argv[1], encoding='cp1252', load=True)\n"
        "rows = t.deleted if sys.argv[2] == '1' else t.records\n"
        "def f(v):\n"
        "    if v is None: return ''\n"
        "    if hasattr(v, 'strftime'): return v.strftime('%d.%m.%Y')\n"
        "    return str(v)\n"
        "for r in rows:\n"
        "    sys.stdout.buffer.write(('|'.join(f(v) for v in r.values()) + '\\n').encode('cp1252'))\n";
    int status = 0;
    std::string out = run(py + " -c " + quote(script) + " " + quote(dbf) + " " + (deleted ? "1" : "0"), &status);
    EXPECT_EQ(status, 0) << "dbfread failed on " << dbf;
    std::vector<std::string> rows;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) rows.push_back(line);
    return rows;
}

// Field names of a .dbf as dbfread sees them, joined by ','.
inline std::string dbfreadFieldNames(const std::string& py, const std::string& dbf)
{
    return run(py + " -c " +
               quote("import sys\nfrom dbfread import DBF\n"
                     "print(','.join(DBF(sys.argv[1]).field_names), end='')") +
               " " + quote(dbf));
}

struct IndexEntry {
    std::string key; // as stored, blank-padded
    long recno = 0;
};

// `index_dump file x`: the entries in index order.
inline std::vector<IndexEntry> indexDump(const std::string& ndx, int* status = nullptr)
{
    std::string out = run("index_dump " + quote(ndx) + " x", status);
    std::vector<IndexEntry> entries;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        auto sp = line.rfind(' ');
        if (sp == std::string::npos) continue;
        entries.push_back({line.substr(0, sp), std::atol(line.c_str() + sp + 1)});
    }
    return entries;
}

// The current layout (19 fields) or its first `count` fields.
inline std::vector<table::FieldDef> addressLayout(size_t count = table::catalogue::kLayout.size())
{
    return table::addressFields(count);
}

template <size_t N> std::vector<std::string> indexNames(const std::array<table::catalogue::IndexFile, N>& files)
{
    std::vector<std::string> names;
    for (const auto& f : files) names.emplace_back(f.file);
    return names;
}

template <size_t N> std::vector<std::string> indexFields(const std::array<table::catalogue::IndexFile, N>& files)
{
    std::vector<std::string> fields;
    for (const auto& f : files) fields.emplace_back(f.field);
    return fields;
}

// Creates an empty table with index files (UPPER keys) and opens it.
inline std::unique_ptr<table::Table>
makeTable(const std::string& dbf, const std::vector<table::FieldDef>& fields,
          const std::array<table::catalogue::IndexFile, 11>& indexes = table::catalogue::kIndexFiles,
          const std::string& activeIndex = "Name.ndx")
{
    const std::string dir = fs::path(dbf).parent_path().string() + "/";
    std::vector<std::pair<std::string, std::string>> list;
    for (const auto& i : indexes) list.emplace_back(dir + std::string(i.file), std::string(i.field));
    table::createTable(dbf, fields, list);
    auto t = std::make_unique<table::Table>();
    t->setTableName(dbf);
    t->setIndexFiles(indexNames(indexes));
    t->setIndexName(activeIndex);
    t->open();
    return t;
}

// Inserts and posts one record; values by field name, texts in UTF-8.
inline void addRecord(table::Table& t, const std::vector<std::pair<std::string, std::string>>& values)
{
    t.insert();
    for (const auto& [name, text] : values) {
        int f = t.fieldIndex(name);
        ASSERT_GE(f, 0) << name;
        t.setText(f, cp(text));
    }
    t.post();
}

// The texts of every row in the active order, fields joined by '|'.
inline std::vector<std::string> rowsOf(const table::Table& t)
{
    std::vector<std::string> rows;
    for (long r = 0; r < t.rowCount(); ++r) {
        std::string line;
        for (size_t f = 0; f < t.fields().size(); ++f) {
            if (f) line += '|';
            line += t.rowText(r, static_cast<int>(f));
        }
        rows.push_back(line);
    }
    return rows;
}

// A dBase III file written byte by byte, as another program would: fields
// {name, type, width, decimals} and record bodies (flag byte included).
struct RawField {
    const char* name;
    char type;
    int width;
    int decimals;
};
inline std::string rawTable(const std::vector<RawField>& fields, const std::vector<std::string>& records)
{
    std::string h(32, '\0');
    int recordLength = 1;
    for (const auto& f : fields) recordLength += f.width;
    const int headerLength = 32 * static_cast<int>(fields.size()) + 33;
    h[0] = 0x03;
    h[4] = static_cast<char>(records.size());
    h[8] = static_cast<char>(headerLength & 0xFF);
    h[9] = static_cast<char>(headerLength >> 8);
    h[10] = static_cast<char>(recordLength & 0xFF);
    h[11] = static_cast<char>(recordLength >> 8);
    for (const auto& f : fields) {
        std::string d(32, '\0');
        std::copy(f.name, f.name + std::strlen(f.name), d.begin());
        d[11] = f.type;
        d[16] = static_cast<char>(f.width);
        d[17] = static_cast<char>(f.decimals);
        h += d;
    }
    h += '\x0D';
    for (const auto& r : records) h += r;
    return h + '\x1A';
}

} // namespace kt_test
