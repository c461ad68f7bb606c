// The folders of the install tests and what they compare: an old table
// (15 fields) under the address table's names and the filled new one under
// the shipped names, as the converter leaves them before its install; the
// converter's pairs of files; a table's rows and last record number.
#pragma once

#include "open_support.h"

#include "table/install.h"

#include <algorithm>

namespace kt_test {

namespace cat = table::catalogue;

// The address table of a folder, opened as the program opens it.
inline std::unique_ptr<table::Table> openIn(const std::string& dir, bool exclusive = false)
{
    auto t = std::make_unique<table::Table>();
    t->setTableName(dir + "/Kontaktei.dbf");
    t->setIndexFiles(indexNames(cat::kIndexFiles));
    t->setIndexName("NAME.NDX");
    t->setExclusive(exclusive);
    t->open();
    return t;
}

// What a state must keep of a table: its rows sorted, and the number of the
// last record in the file (a pack renumbers).
using Shape = std::vector<std::string>;
inline Shape shapeOf(const table::Table& t)
{
    Shape rows = rowsOf(t);
    long last = 0;
    for (long r = 0; r < t.rowCount(); ++r) last = std::max(last, t.rowRecNo(r));
    rows.push_back("#last record " + std::to_string(last));
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The converter's folder before the install, 25 addresses in each table.
inline void converterFolder(const TempDir& dir)
{
    auto old = makeTable(dir / "Kontaktei.dbf", addressLayout(cat::kOldLayoutFields));
    auto neu = makeTable(dir / std::string(cat::kNewTableFile), addressLayout(), cat::kNewIndexFiles, "Name_n.ndx");
    for (int i = 0; i < 25; ++i) {
        addRecord(*old, {{"NAME", "alt" + std::to_string(i)}, {"ORT", "Ort" + std::to_string(i % 5)}});
        addRecord(*neu, {{"NAME", "neu" + std::to_string(i)}, {"TEL", std::to_string(i)}});
    }
}

// The converter's pairs: the new files over the old names.
inline std::vector<table::FileCopy> newOverOld(const TempDir& dir)
{
    std::vector<table::FileCopy> copies{{dir / std::string(cat::kNewTableFile), dir / "Kontaktei.DBF"}};
    for (size_t i = 0; i < cat::kIndexFiles.size(); ++i)
        copies.push_back({dir / std::string(cat::kNewIndexFiles[i].file), dir / std::string(cat::kIndexFiles[i].file)});
    return copies;
}

// Whether a file is one of the shipped new table's.
inline bool isTemplate(const std::string& name)
{
    return name == cat::kNewTableFile || std::any_of(cat::kNewIndexFiles.begin(), cat::kNewIndexFiles.end(),
                                                     [&](const auto& f) { return f.file == name; });
}

} // namespace kt_test
