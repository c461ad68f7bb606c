// Opening the address table of a test folder the way the program does:
// "Kontaktei.dbf" with its eleven index files and their fields (so that one
// that cannot be used is rebuilt), NAME.NDX active.
#pragma once

#include "table_support.h"

namespace kt_test {

inline std::unique_ptr<table::Table> openAddressTable(const TempDir& dir, bool exclusive = false)
{
    auto t = std::make_unique<table::Table>();
    t->setTableName(dir / "Kontaktei.dbf");
    t->setIndexFiles(indexNames(table::catalogue::kIndexFiles));
    t->setIndexFields(indexFields(table::catalogue::kIndexFiles));
    t->setIndexName("NAME.NDX");
    t->setExclusive(exclusive);
    t->open();
    return t;
}

} // namespace kt_test
