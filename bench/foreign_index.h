// Index files as another engine writes them, for the benchmarks: plain
// dBase III pages, without this engine's record-number tails on interior
// pages and without its key-rule mark in the header, keyed by the plain
// field ("NAME"), by an UPPER() that folds a-z only ("UPPER(NAME)", ü kept)
// or by an UPPER() that folds every Windows-1252 letter, as TDbf does.
#pragma once

#include "bench/generate.h"

#include <string>

namespace bench {

enum class ForeignRule { Plain, UpperAscii, Upper1252 };

// How full the pages are: Full as a bulk build leaves them; AsTdbf as Free
// Pascal's TDbf leaves a file it built key by key (three keys a leaf, two
// children an interior page, so some twenty levels at a million keys).
enum class ForeignShape { Full, AsTdbf };

// Writes Kontaktei.dbf (a copy of the generated set of `count` addresses,
// every n-th deleted when deletedEvery > 0) and its eleven index files by
// `rule` into `dir`. Reuses a complete set.
void makeForeignTable(const std::string& dir, long count, ForeignRule rule, int deletedEvery = 0,
                      Data data = Data::Full, ForeignShape shape = ForeignShape::Full);

} // namespace bench
