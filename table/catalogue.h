// The address table's record layout, its eleven index files, and the address
// field catalogue: the one numbering (0..14) of the fields the program shows,
// shared by the grid, the column switches, the settings keys, the exports and
// the large displays.
#pragma once

#include "table/table.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace table::catalogue {

struct StoredField {
    std::string_view name;
    char type; // 'C' or 'D'
    int width;
};

// Stored order of the current layout. The old layout is the first 15.
inline constexpr std::array<StoredField, 19> kLayout{{
    {"NAME", 'C', 100},   {"VORNAME", 'C', 100}, {"STRASSE", 'C', 100}, {"NR", 'C', 8},      {"PLZ", 'C', 5},
    {"ORT", 'C', 100},    {"ANRED", 'C', 20},    {"R", 'C', 1},         {"TEL", 'C', 80},    {"LAND", 'C', 100},
    {"ZUSATZ", 'C', 100}, {"FAX", 'C', 80},      {"HANDY", 'C', 80},    {"E_MAIL", 'C', 80}, {"TELDIENST", 'C', 80},
    {"GEBDAT", 'D', 8},   {"RES1", 'C', 50},     {"RES2", 'C', 50},     {"RES3", 'C', 50},
}};
inline constexpr int kOldLayoutFields = 15;

// The address field catalogue, numbered in the grid's column order.
inline constexpr std::array<std::string_view, 15> kCatalogue{
    "ANRED", "ZUSATZ", "NAME",      "VORNAME", "STRASSE", "NR",   "PLZ",    "ORT",
    "TEL",   "HANDY",  "TELDIENST", "FAX",     "E_MAIL",  "LAND", "GEBDAT",
};

// The table file and its index files, in the order the table names them.
inline constexpr std::string_view kTableFile = "Kontaktei.dbf";
struct IndexFile {
    std::string_view file;
    std::string_view field;
};
inline constexpr std::array<IndexFile, 11> kIndexFiles{{
    {"Name.ndx", "NAME"},
    {"E_mail.ndx", "E_MAIL"},
    {"Fax.ndx", "FAX"},
    {"Handy.ndx", "HANDY"},
    {"Land.ndx", "LAND"},
    {"Ort.ndx", "ORT"},
    {"Strasse.ndx", "STRASSE"},
    {"Tel.ndx", "TEL"},
    {"Teldienst.ndx", "TELDIENST"},
    {"Vorname.ndx", "VORNAME"},
    {"Zusatz.ndx", "ZUSATZ"},
}};

// The converter's shipped empty table of the current layout.
inline constexpr std::string_view kNewTableFile = "Adr_neu.DBF";
inline constexpr std::array<IndexFile, 11> kNewIndexFiles{{
    {"Name_n.ndx", "NAME"},
    {"E_mail_n.ndx", "E_MAIL"},
    {"Fax_n.ndx", "FAX"},
    {"Handy_n.ndx", "HANDY"},
    {"Land_n.ndx", "LAND"},
    {"Ort_n.ndx", "ORT"},
    {"STRASSE_N.NDX", "STRASSE"},
    {"Tel_n.ndx", "TEL"},
    {"TELDIEN_N.NDX", "TELDIENST"},
    {"VORNAME_N.NDX", "VORNAME"},
    {"Zusatz_n.ndx", "ZUSATZ"},
}};

// Gives a table these index files and, in the same order, their fields:
// with those known, a missing or damaged index file is built anew at the open.
inline void setIndexFiles(Table& t, const std::array<IndexFile, 11>& files)
{
    std::vector<std::string> names, fields;
    for (const auto& f : files) {
        names.emplace_back(f.file);
        fields.emplace_back(f.field);
    }
    t.setIndexFiles(std::move(names));
    t.setIndexFields(std::move(fields));
}

} // namespace table::catalogue
