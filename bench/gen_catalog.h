// A reproducible synthetic stamp catalog for the benchmarks: listings with the fields a
// real collection has, written as text exchange files of 163-character lines.
#pragma once

#include <cstdint>
#include <string>

namespace bench {

struct SyntheticCatalogPlan {
  int listings = 10000;    // lines of the catalog file
  int lookups = 10000;     // lines of the lookup file
  int extras = 1000;       // lines of the extra file
  std::uint32_t seed = 1;  // the same seed and counts give the same bytes
  bool shuffled = true;    // false: the catalog file is in primary key order
};

struct SyntheticCatalog {
  std::string catalogPath;  // the listings, one line each
  std::string lookupPath;   // listings of the catalog file, picked at random (repeats allowed)
  std::string extraPath;    // listings whose two keys are in no line of the catalog file
  int withAlternate = 0;    // catalog lines that carry an alternate number
  int primaryTypes = 0;     // distinct primary catalog types used
};

// Writes CATALOG.SDF, LOOKUP.SDF and EXTRA.SDF into the host directory. The listings
// come in series runs of consecutive numbers sharing a series name, issue year and
// perforation, under two dozen catalog types ("US", "C " and more); a quarter of the
// numbers have varieties a, b, c; some numbers carry a letter suffix ("1234A"); most
// listings carry an alternate number under their own catalog's numbering, in a locally
// different order. Every primary key and every alternate key is distinct, so each
// listing is reachable through both indexes. Stops the program with a message on stderr
// when a file cannot be written.
SyntheticCatalog WriteSyntheticCatalog(const std::string& hostDir,
                                       const SyntheticCatalogPlan& plan);

}  // namespace bench
