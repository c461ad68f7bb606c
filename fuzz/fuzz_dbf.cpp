// Feeds arbitrary bytes to the table reader as a .dbf file: open (which may
// repair a table marked half-changed), walk with every field's text, search,
// check, and a change. Anything but TableError is a finding.
#include "table/error.h"
#include "table/table.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const std::string& scratchFile() {
    static const std::string path = [] {
        char tmpl[] = "/tmp/fuzz_dbf_XXXXXX";
        if (!::mkdtemp(tmpl)) std::abort();
        return std::string(tmpl) + "/t.dbf";
    }();
    return path;
}

void writeFile(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = scratchFile();
    writeFile(path, data, size);
    table::Table t;
    t.setTableName(path);
    try {
        t.open();
        const int fields = static_cast<int>(t.fields().size());
        size_t total = 0;
        for (t.first(); !t.eof(); t.next())
            for (int f = 0; f < fields; ++f) total += t.text(f).size();
        for (long r = 0; r < t.rowCount(); ++r) total += t.rowText(r, fields - 1).size();
        t.locate(t.fields()[0].name, "A");
        t.verify();
        if (!t.isEmpty()) {
            t.first();
            t.edit();
            t.setText(0, "x");
            t.post();
            t.remove();
        }
        t.insert();
        t.post();
        t.verify();
        (void)total;
    } catch (const table::TableError&) {
    }
    return 0;
}
