// Index files as another engine writes them, for the benchmarks: plain
// dBase III pages, without this engine's record-number tails on interior
// pages and without its key-rule mark in the header, keyed by the plain
// field ("NAME") or by an UPPER() that folds a-z only ("UPPER(NAME)", ü kept).
#pragma once

#include <string>

namespace bench {

enum class ForeignRule { Plain, UpperAscii };

// Writes Kontaktei.dbf (a copy of the generated set of `count` addresses,
// every n-th deleted when deletedEvery > 0) and its eleven index files by
// `rule` into `dir`. Reuses a complete set.
void makeForeignTable(const std::string& dir, long count, ForeignRule rule, int deletedEvery = 0);

} // namespace bench
