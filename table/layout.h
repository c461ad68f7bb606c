// The record layouts of the address table as field definitions, for creating
// tables (the shipped empty tables, test fixtures, benchmarks).
#pragma once

#include "catalogue.h"
#include "dbf.h"
#include "table.h"

#include <string>
#include <vector>

namespace table {

// The first `count` stored fields of the current layout, offsets filled in:
// all 19 by default, catalogue::kOldLayoutFields for the old layout.
inline std::vector<FieldDef> addressFields(size_t count = catalogue::kLayout.size())
{
    std::vector<FieldDef> fields;
    for (size_t i = 0; i < count && i < catalogue::kLayout.size(); ++i) {
        const auto& f = catalogue::kLayout[i];
        FieldDef def;
        def.name = std::string(f.name);
        def.type = f.type;
        def.width = f.width;
        fields.push_back(def);
    }
    return layoutFields(fields);
}

} // namespace table
