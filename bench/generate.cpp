/*
 * Generates repeatable German-looking address records for the benchmarks and writes them as a
 * dBase table with its index files built bottom-up. address() hashes the record number with mix()
 * and takes each field from a different slice of those bits, so the same number always yields the
 * same record. makeTable() streams records through DbfWriter while collecting an upper-cased,
 * padded key per indexed field, then sorts record numbers by key and feeds each NdxBuilder in that
 * order. A stamp file naming count, deletion step and data kind lets a finished set be reused.
 * scratchCopy() copies a set without that stamp, and configureTable() and openExclusive() point a
 * Table at the files.
 */
#include "bench/generate.h"

#include "table/catalogue.h"
#include "table/cp1252.h"
#include "table/dbf.h"
#include "table/layout.h"
#include "table/ndx.h"
#include "table/table.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <random>

#include <unistd.h>

namespace fs = std::filesystem;
namespace cat = table::catalogue;

namespace bench {
namespace {

// Windows-1252: \xe4 ä, \xf6 ö, \xfc ü, \xc4 Ä, \xd6 Ö, \xdc Ü, \xdf ß.
const std::array<const char*, 24> kSurnames{"M\xfcller",
                                            "Schmidt",
                                            "Schneider",
                                            "Fischer",
                                            "Weber",
                                            "Meyer",
                                            "Wagner",
                                            "Becker",
                                            "Sch\xe4"
                                            "fer",
                                            "Koch",
                                            "Bauer",
                                            "Richter",
                                            "Klein",
                                            "Wolf",
                                            "Schr\xf6"
                                            "der",
                                            "Neumann",
                                            "Schwarz",
                                            "Zimmermann",
                                            "Braun",
                                            "Kr\xfc"
                                            "ger",
                                            "Hofmann",
                                            "Hartmann",
                                            "Lange",
                                            "\xd6zdemir"};
// Each list is picked by a slice of the hash modulo its own size, so a list can grow or shrink
// without any change to address().
const std::array<const char*, 16> kFirst{"J\xfcrgen", "Anna",   "Bj\xf6rn", "Claudia", "Dieter",  "Eva",
                                         "Frank",     "Gisela", "Hans",     "Ines",    "J\xf6rg", "Karin",
                                         "Lutz",      "Monika", "Uwe",      "\xc4nne"};
const std::array<const char*, 12> kTowns{"M\xfcnchen",
                                         "K\xf6ln",
                                         "Berlin",
                                         "Hamburg",
                                         "D\xfcsseldorf",
                                         "N\xfcrnberg",
                                         "Stuttgart",
                                         "Leipzig",
                                         "Dresden",
                                         "G\xf6ttingen",
                                         "L\xfc"
                                         "beck",
                                         "W\xfcrzburg"};
const std::array<const char*, 8> kStreets{"Hauptstra\xdf"
                                          "e",
                                          "Gartenweg",
                                          "Schulstra\xdf"
                                          "e",
                                          "Bahnhofstra\xdf"
                                          "e",
                                          "Am M\xfchlbach",
                                          "Lindenallee",
                                          "Kirchplatz",
                                          "Br\xfc"
                                          "ckenstra\xdf"
                                          "e"};

// Mixed letter case: some records are written in capitals or small letters.
std::string mixCase(std::string s, uint64_t h)
{
    // Two of seven hash values change the case: 0 upper-cases by the Windows-1252 rule, 1
    // lower-cases, and all others keep the text; for example h = 15 gives 15 % 7 = 1, so
    // "Schmidt-42" becomes "schmidt-42".
    switch (h % 7) {
    case 0: return table::cp1252::upper(s);
    case 1:
        for (auto& c : s) {
            auto u = static_cast<unsigned char>(c);
            // Adds 32 to capitals only, A to Z and the byte range 0xC0 to 0xDE without 0xD7; every
            // other byte, including letters already small, is left as it is.
            if ((u >= 'A' && u <= 'Z') || (u >= 0xC0 && u <= 0xDE && u != 0xD7)) c = static_cast<char>(u + 32);
        }
        return s;
    default: return s;
    }
}

// Scrambles the bits of x so that neighbouring record numbers give unrelated values; the result
// depends on x alone, so every run generates the same data.
uint64_t mix(uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

} // namespace

std::vector<std::string> address(uint64_t i, Data data)
{
    uint64_t h = mix(i);
    // Fields that are not assigned below, such as f[7], stay empty strings.
    std::vector<std::string> f(cat::kLayout.size());
    std::string name = std::string(kSurnames[h % kSurnames.size()]);
    // A serial suffix keeps surnames spread over the whole alphabet of keys.
    name += "-" + std::to_string(mix(i + 1) % 100000);
    // Uses bits from h >> 8 for the case choice, so whether a name is in capitals does not follow
    // from which surname was picked with h % 24.
    f[0] = mixCase(name, h >> 8);
    f[1] = kFirst[(h >> 16) % kFirst.size()];
    f[2] = kStreets[(h >> 20) % kStreets.size()];
    // Gives a house number from 1 to 200.
    f[3] = std::to_string((h >> 24) % 200 + 1);
    char plz[6];
    // The value is below 100000 and zero-padded, so it is always five digits and fits plz with its
    // terminating zero; 1234 becomes "01234".
    std::snprintf(plz, sizeof plz, "%05u", static_cast<unsigned>((h >> 28) % 100000));
    f[4] = plz;
    f[5] = mixCase(kTowns[(h >> 36) % kTowns.size()], h >> 40);
    f[6] = (h & 1) ? "Herr" : "Frau";
    // An area code "0" plus 30 to 929, then up to seven digits from a separate hash of i + 2.
    f[8] = "0" + std::to_string(30 + (h >> 12) % 900) + "/" + std::to_string(mix(i + 2) % 10000000);
    f[9] = "Deutschland";
    f[10] = (h % 5 == 0) ? "c/o Firma" : "";
    f[11] = (h % 3 == 0) ? "0" + std::to_string(mix(i + 3) % 100000000) : "";
    f[12] = "01" + std::to_string(50 + (h >> 44) % 80) + "/" + std::to_string(mix(i + 4) % 10000000);
    // Takes the same hash slice as f[1], so the mail address matches the first name, while i makes
    // each address unique.
    f[13] = mixCase(std::string(kFirst[(h >> 16) % kFirst.size()]) + "." + std::to_string(i) + "@example.de", h >> 48);
    f[14] = (h % 4 == 0) ? "089/" + std::to_string(mix(i + 5) % 1000000) : "";
    char date[11];
    // Day 1 to 28 is valid in every month, and the year runs from 1930 to 1999; the ten characters
    // plus the terminating zero fill date exactly.
    std::snprintf(date, sizeof date, "%02u.%02u.%04u", static_cast<unsigned>((h >> 50) % 28 + 1),
                  static_cast<unsigned>((h >> 55) % 12 + 1), static_cast<unsigned>(1930 + (h >> 58) % 70));
    f[15] = date;
    // For Sparse, fields 10 to 14 are cleared unless mix(i + 6) % 10 is 0, which leaves about one
    // record in ten with them filled.
    if (data == Data::Sparse && mix(i + 6) % 10 != 0)
        for (size_t blank : {10, 11, 12, 13, 14}) f[blank].clear();
    return f;
}

void configureTable(table::Table& t, const std::string& dir)
{
    // Joins the table file to dir, while the index files are given by bare name, so they are
    // looked for beside the table.
    t.setTableName((fs::path(dir) / cat::kTableFile).string());
    std::vector<std::string> files;
    for (auto& f : cat::kIndexFiles) files.emplace_back(f.file);
    t.setIndexFiles(files);
    t.setIndexName("NAME.NDX");
}

std::string dataDir(const std::string& name)
{
    // Without KT_BENCH_DIR the sets go under /tmp; the folder is created if it is missing, so
    // callers can write into it at once.
    const char* base = std::getenv("KT_BENCH_DIR");
    fs::path p = fs::path(base ? base : "/tmp") / ("kontaktei-bench-" + name);
    fs::create_directories(p);
    return p.string();
}

std::string scratchCopy(const std::string& from, const std::string& name)
{
    fs::path to = dataDir("scratch-" + name);
    // Clears any earlier copy of the same name, so no files from a previous run remain.
    fs::remove_all(to);
    fs::create_directories(to);
    for (auto& e : fs::directory_iterator(from))
        if (e.path().filename() != "complete.stamp") fs::copy_file(e.path(), to / e.path().filename());
    // The copy on the disk before the timing starts, so that its write-back
    // is not counted to the work measured next.
    ::sync();
    return to.string();
}

void makeTable(const std::string& dir, long count, int deletedEvery, Data data)
{
    fs::path stamp = fs::path(dir) / "complete.stamp";
    // For example count 1000000, deletedEvery 0 and Full give "1000000/0", and Sparse adds
    // "/sparse".
    std::string want =
        std::to_string(count) + "/" + std::to_string(deletedEvery) + (data == Data::Sparse ? "/sparse" : "");
    {
        std::ifstream in(stamp);
        std::string have;
        // Reuses the files only when the stamp's first line equals want exactly; any other size,
        // step or kind leads to a rebuild.
        if (in && std::getline(in, have) && have == want) return;
    }
    // The stamp goes before any file is written, so a build that is interrupted is redone the next
    // time.
    fs::remove(stamp);

    const std::vector<table::FieldDef> fields = table::addressFields();

    // Keys of every indexed field, kept upper-cased and padded in one buffer
    // per index so that a million records sort without small allocations.
    struct Key {
        int field;
        int width;
        std::string keys;
    };
    std::vector<Key> idx;
    // idx[n] must pair with kIndexFiles[n] further down, so each catalogue field has to match
    // exactly one table field.
    for (const auto& ix : cat::kIndexFiles) {
        for (size_t i = 0; i < fields.size(); ++i)
            if (fields[i].name == ix.field) idx.push_back({int(i), fields[i].width, {}});
    }
    // One contiguous buffer of count times width bytes per index avoids a separate allocation for
    // each key.
    for (auto& k : idx) k.keys.reserve(size_t(count) * size_t(k.width));

    table::DbfWriter w((fs::path(dir) / cat::kTableFile).string(), fields);
    for (long i = 0; i < count; ++i) {
        auto rec = address(uint64_t(i), data);
        // Counts records from 1, so deletedEvery = 3 marks records 3, 6 and 9, which are still
        // indexed like all others.
        bool del = deletedEvery > 0 && (i + 1) % deletedEvery == 0;
        w.append(rec, del);
        for (auto& k : idx) {
            std::string key = table::cp1252::upper(rec[size_t(k.field)]);
            // Pads with spaces or cuts to the field width, so every key has the same length; a
            // 6-byte value in a 20-wide field gets 14 spaces.
            key.resize(size_t(k.width), ' ');
            k.keys += key;
        }
    }
    w.finish();

    std::vector<uint32_t> order(static_cast<size_t>(count));
    for (size_t n = 0; n < idx.size(); ++n) {
        auto& k = idx[n];
        // Resets the order on every pass, because the previous sort permuted it.
        std::iota(order.begin(), order.end(), 0u);
        const char* base = k.keys.data();
        size_t wd = size_t(k.width);
        // Compares fixed-width keys bytewise, and equal keys fall back to record order, so runs of
        // blank keys stay in ascending record numbers.
        std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
            int c = std::memcmp(base + a * wd, base + b * wd, wd);
            return c < 0 || (c == 0 && a < b);
        });
        std::string expr = "UPPER(" + std::string(cat::kIndexFiles[n].field) + ")";
        table::NdxBuilder b((fs::path(dir) / cat::kIndexFiles[n].file).string(), expr, uint16_t(k.width));
        // Passes r + 1 because record numbers in the index start at 1.
        for (uint32_t r : order) b.add(std::string_view(base + r * wd, wd), r + 1);
        b.finish();
        // Frees each key buffer once its index is written, so memory is released index by index.
        std::string().swap(k.keys);
    }
    // Writes the stamp last, only after the table and every index are finished.
    std::ofstream(stamp) << want << "\n";
}

void openExclusive(table::Table& t, const std::string& dbf)
{
    // Uses dbf as given, with the index files named bare so they resolve beside it, and opens for
    // this process alone before open().
    t.setTableName(dbf);
    std::vector<std::string> files;
    for (const auto& f : cat::kIndexFiles) files.emplace_back(f.file);
    t.setIndexFiles(files);
    t.setExclusive(true);
    t.open();
}

} // namespace bench
