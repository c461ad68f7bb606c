// Makes the shipped empty tables: the address table "Kontaktei.dbf" and the
// converter's "Adr_neu.DBF", each of the current layout with its eleven index
// files.
//
//   mktables [--if-missing] <folder>
//
// With --if-missing a table is made only where its table file (any letter
// case) is missing, so that a rebuild never replaces a user's table.
#include "table/catalogue.h"
#include "table/dbf.h"
#include "table/error.h"
#include "table/files.h"
#include "table/layout.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace {

namespace cat = table::catalogue;

template <size_t N>
std::vector<std::pair<std::string, std::string>> indexList(const std::array<cat::IndexFile, N>& files,
                                                           const std::string& dir)
{
    std::vector<std::pair<std::string, std::string>> result;
    for (const auto& i : files) result.emplace_back(dir + std::string(i.file), std::string(i.field));
    return result;
}

bool exists(const std::string& path)
{
    struct stat st {};
    return ::stat(table::files::resolve(path).c_str(), &st) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    bool ifMissing = false;
    std::vector<std::string> folders;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--if-missing") == 0)
            ifMissing = true;
        else
            folders.emplace_back(argv[i]);
    }
    if (folders.size() != 1 || folders[0].empty()) {
        std::fprintf(stderr, "usage: mktables [--if-missing] <folder>\n");
        return 2;
    }
    std::string folder = folders[0];
    if (folder.back() != '/') folder += '/';

    struct Shipped {
        std::string_view table;
        const std::array<cat::IndexFile, 11>& indexes;
    };
    const Shipped shipped[] = {{cat::kTableFile, cat::kIndexFiles}, {cat::kNewTableFile, cat::kNewIndexFiles}};
    const auto fields = table::addressFields();
    try {
        for (const auto& s : shipped) {
            const std::string dbf = folder + std::string(s.table);
            if (ifMissing && exists(dbf)) continue;
            table::createTable(dbf, fields, indexList(s.indexes, folder));
            std::printf("mktables: %s\n", dbf.c_str());
        }
    } catch (const table::TableError& e) {
        std::fprintf(stderr, "mktables: %s\n", e.what());
        return 1;
    }
    return 0;
}
