// Helpers shared by the lookup and the update code of the B-tree. Private to the store.
#pragma once

#include <cstdint>

#include "store/index_file.h"
#include "store/page_buffer.h"

namespace store {

// Cuts the caller's key in place to the index's key length.
void CutKey(const IndexFile& x, IndexKey& key);

// The child page after r entries: LeftChild for r = 0, else entry r's RightChild.
std::int32_t ChildAfter(const Page& page, std::int32_t r);

// Binary search of one page. R: entries comparing lower than the key (it belongs after
// entry R); Found: an equal entry exists, entry K, the last one probed.
struct PageSearch {
  std::int32_t R = 0;
  std::int32_t K = 0;
  bool Found = false;
};
PageSearch SearchPage(const Page& page, const IndexKey& key, std::int32_t dataRef, bool duplicates);

}  // namespace store
