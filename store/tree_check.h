// Consistency checks of an open index file and data file, for the tests and the
// command-line catalog check. Bad data is reported as text lines, never asserted.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/data_file.h"
#include "store/index_file.h"

namespace store {

struct TreeReport {
  std::vector<std::string> Problems;  // one line per broken invariant; empty: sound
  std::int64_t EntryCount = 0;        // entries reachable from the root
  int Height = 0;                     // levels (0: empty index)
  std::int32_t PageCount = 0;         // pages reachable from the root
  std::int32_t FreePages = 0;         // pages on the free list
  std::int32_t UnusedPages = 0;       // neither reachable nor free (leaked by a crash)
};

// Walks the whole tree without changing it (resident pages are read from the buffer,
// the rest from disk) and checks: page fill 47..94 (the root 1..94), equal leaf depth,
// key order within and across pages, child numbers inside the file, no page reached
// twice, key lengths, the free list (links in range, no cycle, count agrees) and that
// no free page is reachable. The index must be open.
TreeReport CheckIndexTree(const IndexFile& x);

struct DataReport {
  std::vector<std::string> Problems;
  std::int32_t FreeRecords = 0;  // records found on the free list
};

// Checks the header and the free list of an open data file: record size, links in
// range and non-zero, no cycle, FreeCount agreeing with the list.
DataReport CheckDataFile(const DataFile& f);

}  // namespace store
