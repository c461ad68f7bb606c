/*
 * Merges the written fields of a record into the record now in the file, field by field, using the
 * offsets and widths from the field definitions.
 */
#include "merge.h"

namespace table {

FieldMerge mergeFields(const std::vector<FieldDef>& fields, const std::string& now, const std::string& base,
                       const std::string& mine, const std::vector<bool>& writes)
{
    FieldMerge m{now, -1};
    for (size_t i = 0; i < fields.size() && i < writes.size(); ++i) {
        if (!writes[i]) continue;
        const size_t at = static_cast<size_t>(fields[i].offset), w = static_cast<size_t>(fields[i].width);
        // Only the first conflict is recorded. A field where now equals base or mine is no
        // conflict, and mine is written over the field either way.
        if (m.conflict < 0 && now.compare(at, w, base, at, w) != 0 && now.compare(at, w, mine, at, w) != 0)
            m.conflict = static_cast<int>(i);
        m.record.replace(at, w, mine, at, w);
    }
    return m;
}

} // namespace table
