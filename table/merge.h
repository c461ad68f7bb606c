// A record written over one that another process may have stored meanwhile:
// the rule a store in shared use follows, and the undo of a change with it.
#pragma once

#include "table.h"

#include <string>
#include <vector>

namespace table {

struct FieldMerge {
    std::string record; // `now` with the written fields of `mine`
    int conflict = -1;  // first field another process changed as well, -1 for none
};

// `base` is the record as this process last saw it, `mine` what it wants to
// write, `now` the record in the file. Only the fields marked in `writes` go
// over `now`; such a field that another process changed from `base` to a
// text other than `mine`'s is a conflict. The deletion flag is `now`'s.
FieldMerge mergeFields(const std::vector<FieldDef>& fields, const std::string& now, const std::string& base,
                       const std::string& mine, const std::vector<bool>& writes);

} // namespace table
