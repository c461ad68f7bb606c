// Feeds arbitrary bytes to the table reader as a .dbf file: open (which may
// repair a table marked half-changed), walk with every field's text, search,
// check, and a change. Anything but TableError is a finding.
#include "fuzz/fuzz_support.h"
#include "table/error.h"
#include "table/table.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = fuzz::scratchFile("t.dbf");
    fuzz::writeFile(path, data, size);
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
