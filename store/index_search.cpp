// Lookup and traversal of an index along its current position (Path, PathDepth).
#include <cstdint>

#include "store/index_file.h"
#include "store/index_tree.h"
#include "store/page_buffer.h"
#include "store/record_cache.h"
#include "store/store_error.h"

namespace store {

namespace {

// One more level on the position path; a path longer than any tree the file can hold
// means a page was met twice on the way down.
void PushPathStep(IndexFile& x, std::int32_t pageNo, std::int32_t itemNo) {
  if (x.PathDepth >= kMaxPathDepth) FailWith(x.File, kErrIndexDamaged, pageNo);
  x.PathDepth += 1;
  x.Path[x.PathDepth] = PathStep{pageNo, itemNo};
}

void ReturnEntry(const PageItem& item, std::int32_t& dataRef, IndexKey& key) {
  key = item.Key.View();
  dataRef = item.DataRef;
}

// Shared by FindKey and SearchKey: walks down from the root to the key and leaves the
// position at it, or at the greatest smaller key (none if there is none).
void LocateKey(IndexFile& x, std::int32_t& dataRef, IndexKey& key) {
  CutKey(x, key);
  StoreOk = false;
  x.PathDepth = 0;
  std::int32_t next = x.Root;
  while (next != 0 && !StoreOk) {
    PushPathStep(x, next, 0);
    const Page& page = FetchPage(x, next).page;
    PageSearch s = SearchPage(page, key, 0, x.AllowDuplicates);
    std::int32_t r = s.R;
    if (s.Found) {
      dataRef = page.Items[s.K].DataRef;
      r = s.K;
      StoreOk = true;
    }
    next = ChildAfter(page, r);
    x.Path[x.PathDepth].ItemNo = r;
  }
  if (!StoreOk && x.PathDepth > 0) {
    while (x.PathDepth > 1 && x.Path[x.PathDepth].ItemNo == 0) x.PathDepth -= 1;
    if (x.Path[x.PathDepth].ItemNo == 0) x.PathDepth = 0;
  }
}

}  // namespace

void CutKey(const IndexFile& x, IndexKey& key) {
  if (key.Length() > x.KeyLen) key.SetLength(x.KeyLen);
  if (key.len > kMaxKeyLen) key.SetLength(kMaxKeyLen);
}

std::int32_t ChildAfter(const Page& page, std::int32_t r) {
  if (r <= 0) return page.LeftChild;
  if (r > page.ItemCount) r = page.ItemCount;
  return r == 0 ? page.LeftChild : page.Items[r].RightChild;
}

namespace {

// A key as one number that orders as CompareKeys orders keys: its bytes, big-endian and
// zero-filled to five, then its length, so that a proper prefix sorts first. Bytes past
// the length, whatever they hold, do not count.
inline std::uint64_t KeyOrder(const IndexKey& k) {
  static_assert(kMaxKeyLen == 5);
  const auto* b = reinterpret_cast<const unsigned char*>(k.data);
  const std::uint64_t bytes = (std::uint64_t{b[0]} << 32) | (std::uint64_t{b[1]} << 24) |
                              (std::uint64_t{b[2]} << 16) | (std::uint64_t{b[3]} << 8) | b[4];
  const unsigned len = k.len <= kMaxKeyLen ? k.len : kMaxKeyLen;
  const std::uint64_t kept = len == 0 ? 0 : bytes & ~((std::uint64_t{1} << (8 * (5 - len))) - 1);
  return (kept << 8) | len;
}

}  // namespace

PageSearch SearchPage(const Page& page, const IndexKey& key, std::int32_t dataRef,
                      bool duplicates) {
  PageSearch s;
  const std::uint64_t sought = KeyOrder(key);
  int l = 1, r = page.ItemCount, k = 0;
  while (r >= l) {
    k = (l + r) / 2;
    const PageItem& item = page.Items[k];
    const std::uint64_t probed = KeyOrder(item.Key);
    int c = sought < probed ? -1 : sought > probed ? 1 : 0;
    if (c == 0 && duplicates && dataRef != item.DataRef) c = dataRef < item.DataRef ? -1 : 1;
    if (c <= 0) r = k - 1;
    if (c >= 0) l = k + 1;
  }
  s.R = r;
  s.K = k;
  s.Found = l - r > 1;
  return s;
}

void FindKey(IndexFile& x, std::int32_t& dataRef, IndexKey& key) {
  EnterOperation("FindKey");
  LocateKey(x, dataRef, key);
  if (!StoreOk && x.AllowDuplicates) {
    const IndexKey sought = key;
    NextKey(x, dataRef, key);
    StoreOk = StoreOk && CompareKeys(key, sought, 0, 0, false) == 0;
  }
  LeaveOperation();
}

void SearchKey(IndexFile& x, std::int32_t& dataRef, IndexKey& key) {
  EnterOperation("SearchKey");
  LocateKey(x, dataRef, key);
  if (!StoreOk) NextKey(x, dataRef, key);
  LeaveOperation();
}

void NextKey(IndexFile& x, std::int32_t& dataRef, IndexKey& key) {
  EnterOperation("NextKey");
  std::int32_t child;
  const Page* page = nullptr;
  if (x.PathDepth == 0) {
    child = x.Root;
  } else {
    page = &FetchPage(x, x.Path[x.PathDepth].PageNo).page;
    child = ChildAfter(*page, x.Path[x.PathDepth].ItemNo);
  }
  while (child != 0) {
    PushPathStep(x, child, 0);
    page = &FetchPage(x, child).page;
    child = page->LeftChild;
  }
  if (x.PathDepth != 0) {
    while (x.PathDepth > 1 && x.Path[x.PathDepth].ItemNo >= page->ItemCount) {
      x.PathDepth -= 1;
      page = &FetchPage(x, x.Path[x.PathDepth].PageNo).page;
    }
    PathStep& step = x.Path[x.PathDepth];
    if (step.ItemNo < page->ItemCount) {
      step.ItemNo += 1;
      ReturnEntry(page->Items[step.ItemNo], dataRef, key);
    } else {
      x.PathDepth = 0;
    }
  }
  StoreOk = x.PathDepth != 0;
  LeaveOperation();
}

void PrefetchAhead(const IndexFile& x, const DataFile& f) {
  // Far enough ahead to cover a miss in memory while a listing is formatted.
  constexpr int kAhead = 12;
  if (x.PathDepth == 0) return;
  const PathStep& step = x.Path[x.PathDepth];
  const Page* page = ResidentPage(x, step.PageNo);
  // On an inner page the entries that follow lie in the pages below.
  if (!page || page->LeftChild != 0 || step.ItemNo < 1) return;
  const int ahead = step.ItemNo + kAhead;
  const int count = page->ItemCount;
  if (step.ItemNo == 1) {
    // A new leaf: the records of its first steps are asked for together.
    for (int i = 2; i <= ahead && i <= count; ++i) PrefetchMapped(f, page->Items[i].DataRef);
  } else if (ahead <= count) {
    PrefetchMapped(f, page->Items[ahead].DataRef);
  }
}

void PrevKey(IndexFile& x, std::int32_t& dataRef, IndexKey& key) {
  EnterOperation("PrevKey");
  std::int32_t child;
  const Page* page = nullptr;
  if (x.PathDepth == 0) {
    child = x.Root;
  } else {
    page = &FetchPage(x, x.Path[x.PathDepth].PageNo).page;
    PathStep& step = x.Path[x.PathDepth];
    if (step.ItemNo > page->ItemCount) step.ItemNo = page->ItemCount;
    if (step.ItemNo > 0) step.ItemNo -= 1;
    child = ChildAfter(*page, step.ItemNo);
  }
  while (child != 0) {
    page = &FetchPage(x, child).page;
    PushPathStep(x, child, page->ItemCount);
    child = ChildAfter(*page, page->ItemCount);
  }
  if (x.PathDepth != 0) {
    while (x.PathDepth > 1 && x.Path[x.PathDepth].ItemNo == 0) {
      x.PathDepth -= 1;
      page = &FetchPage(x, x.Path[x.PathDepth].PageNo).page;
    }
    const PathStep& step = x.Path[x.PathDepth];
    if (step.ItemNo > 0) {
      ReturnEntry(page->Items[step.ItemNo], dataRef, key);
    } else {
      x.PathDepth = 0;
    }
  }
  StoreOk = x.PathDepth != 0;
  LeaveOperation();
}

}  // namespace store
