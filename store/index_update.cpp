// Insertion and deletion in the B-tree: splits on the way up, predecessor, borrowing
// and merging on the way up after a deletion, and the root growing and shrinking.
#include <cstdint>

#include "store/index_file.h"
#include "store/index_tree.h"
#include "store/page_buffer.h"
#include "store/store_error.h"

namespace store {

namespace {

constexpr int kSplitTotal = kPageSize + 1;

// Working state of one AddKey or DeleteKey (the recursion shares it), one per thread, as
// two indexes may be built at once (KeyInserter).
thread_local IndexFile* index = nullptr;
thread_local IndexKey workKey;
thread_local std::int32_t workRef = 0;
thread_local bool Pending = false;
thread_local PageItem PendingEntry;
thread_local bool Underflow = false;
thread_local std::int32_t deletePage = 0;  // page holding the entry deleted from an inner page
thread_local std::int32_t deleteItem = 0;  // its entry number (K)

// Recursion follows child links read from disk; a chain longer than any tree the file
// can hold means a page is its own descendant.
void CheckDepth(int depth, std::int32_t pageNo) {
  if (depth > kMaxPathDepth) FailWith(index->File, kErrIndexDamaged, pageNo);
}

PageSearch SearchForUpdate(const Page& page) {
  return SearchPage(page, workKey, workRef, index->AllowDuplicates);
}

// Puts PendingEntry after entry r of page p, splitting a full page in two around its
// middle entry, which then becomes the pending entry for the level above.
void PlacePending(std::int32_t p, std::int32_t r) {
  PageSlot& slot = FetchPage(*index, p);
  Page& page = slot.page;
  if (page.ItemCount < kPageSize) {
    for (int i = page.ItemCount; i > r; --i) page.Items[i + 1] = page.Items[i];
    page.Items[r + 1] = PendingEntry;
    page.ItemCount += 1;
    Pending = false;
  } else {
    std::int32_t n = 0;
    PageSlot& right = AllocPage(*index, n);
    // The 95 entries in order: the stored 94 with the pending one in place r + 1.
    PageItem all[kSplitTotal + 1];
    for (int i = 1; i <= r; ++i) all[i] = page.Items[i];
    all[r + 1] = PendingEntry;
    for (int i = r + 1; i <= kPageSize; ++i) all[i + 1] = page.Items[i];
    for (int i = 1; i <= kOrder; ++i) page.Items[i] = all[i];
    PageItem up = all[kOrder + 1];
    for (int i = 1; i <= kOrder; ++i) right.page.Items[i] = all[kOrder + 1 + i];
    page.ItemCount = kOrder;
    right.page.ItemCount = kOrder;
    right.page.LeftChild = up.RightChild;
    up.RightChild = n;
    PendingEntry = up;
    MarkPageDirty(right);
  }
  MarkPageDirty(slot);
}

void InsertBelow(std::int32_t p, int depth) {
  if (p == 0) {
    Pending = true;
    PendingEntry = PageItem{workRef, 0, workKey};
    return;
  }
  CheckDepth(depth, p);
  const Page& page = FetchPage(*index, p).page;
  PageSearch s = SearchForUpdate(page);
  if (s.Found) {
    StoreOk = false;
    Pending = false;
    return;
  }
  InsertBelow(ChildAfter(page, s.R), depth + 1);
  if (Pending) PlacePending(p, s.R);
}

// Brings child page x of page p (reached after r entries) back to 47 entries after it
// fell below: borrows from a sibling with entries to spare, else merges with it.
void RepairUnderflow(std::int32_t p, std::int32_t x, std::int32_t r) {
  PageSlot& parentSlot = FetchPage(*index, p);
  PageSlot& childSlot = FetchPage(*index, x);
  Page& P = parentSlot.page;
  Page& X = childSlot.page;
  if (P.ItemCount == 0) FailWith(index->File, kErrIndexDamaged, p);
  // Only a page that fell below the minimum is repaired; anything else means the pages
  // met on the way down were not a tree.
  const int xc = X.ItemCount;  // 46 in a sound tree
  if (xc >= kOrder) FailWith(index->File, kErrIndexDamaged, x);
  if (r < P.ItemCount) {
    r += 1;
    const std::int32_t s = P.Items[r].RightChild;
    PageSlot& siblingSlot = FetchPage(*index, s);
    Page& S = siblingSlot.page;
    const int m = (S.ItemCount - (kOrder - 1)) / 2;
    X.Items[xc + 1] = P.Items[r];
    X.Items[xc + 1].RightChild = S.LeftChild;
    if (m > 0) {
      for (int i = 1; i <= m - 1; ++i) X.Items[xc + 1 + i] = S.Items[i];
      P.Items[r] = S.Items[m];
      P.Items[r].RightChild = s;
      S.LeftChild = S.Items[m].RightChild;
      for (int i = m + 1; i <= S.ItemCount; ++i) S.Items[i - m] = S.Items[i];
      S.ItemCount = static_cast<std::uint8_t>(S.ItemCount - m);
      X.ItemCount = static_cast<std::uint8_t>(xc + m);
      Underflow = false;
      MarkPageDirty(siblingSlot);
    } else {
      const int sc = S.ItemCount;
      for (int i = 1; i <= sc; ++i) X.Items[xc + 1 + i] = S.Items[i];
      for (int i = r; i < P.ItemCount; ++i) P.Items[i] = P.Items[i + 1];
      X.ItemCount = static_cast<std::uint8_t>(xc + 1 + sc);
      P.ItemCount -= 1;
      FreePage(siblingSlot);
      Underflow = P.ItemCount < kOrder;
    }
    MarkPageDirty(childSlot);
  } else {
    const std::int32_t s = r == 1 ? P.LeftChild : P.Items[r - 1].RightChild;
    PageSlot& siblingSlot = FetchPage(*index, s);
    Page& S = siblingSlot.page;
    const int m = (S.ItemCount - (kOrder - 1)) / 2;
    if (m > 0) {
      for (int i = xc; i >= 1; --i) X.Items[i + m] = X.Items[i];
      X.Items[m] = P.Items[r];
      X.Items[m].RightChild = X.LeftChild;
      const int c = S.ItemCount + 1 - m;
      for (int i = 1; i <= m - 1; ++i) X.Items[i] = S.Items[c + i];
      X.LeftChild = S.Items[c].RightChild;
      P.Items[r] = S.Items[c];
      P.Items[r].RightChild = x;
      S.ItemCount = static_cast<std::uint8_t>(c - 1);
      X.ItemCount = static_cast<std::uint8_t>(xc + m);
      Underflow = false;
      MarkPageDirty(childSlot);
    } else {
      const int sc = S.ItemCount;
      S.Items[sc + 1] = P.Items[r];
      S.Items[sc + 1].RightChild = X.LeftChild;
      for (int i = 1; i <= xc; ++i) S.Items[sc + 1 + i] = X.Items[i];
      S.ItemCount = static_cast<std::uint8_t>(sc + 1 + xc);
      P.ItemCount -= 1;
      FreePage(childSlot);
      Underflow = P.ItemCount < kOrder;
    }
    MarkPageDirty(siblingSlot);
  }
  MarkPageDirty(parentSlot);
}

// Replaces entry deleteItem of page deletePage by the last entry of the rightmost leaf
// below page q.
void TakePredecessor(std::int32_t q, int depth) {
  CheckDepth(depth, q);
  PageSlot& qSlot = FetchPage(*index, q);
  if (qSlot.page.ItemCount == 0) FailWith(index->File, kErrIndexDamaged, q);
  const std::int32_t c = qSlot.page.Items[qSlot.page.ItemCount].RightChild;
  if (c != 0) {
    const std::int32_t m = qSlot.page.ItemCount;
    TakePredecessor(c, depth + 1);
    if (Underflow) RepairUnderflow(q, c, m);
  } else {
    PageSlot& pSlot = FetchPage(*index, deletePage);
    Page& Q = qSlot.page;
    Page& P = pSlot.page;
    PageItem last = Q.Items[Q.ItemCount];
    last.RightChild = P.Items[deleteItem].RightChild;
    P.Items[deleteItem] = last;
    Q.ItemCount -= 1;
    Underflow = Q.ItemCount < kOrder;
    MarkPageDirty(pSlot);
    MarkPageDirty(qSlot);
  }
}

void DeleteBelow(std::int32_t p, int depth) {
  if (p == 0) {
    StoreOk = false;
    Underflow = false;
    return;
  }
  CheckDepth(depth, p);
  PageSlot& slot = FetchPage(*index, p);
  Page& page = slot.page;
  const PageSearch s = SearchForUpdate(page);
  const std::int32_t c = ChildAfter(page, s.R);
  if (s.Found) {
    workRef = page.Items[s.K].DataRef;
    if (c == 0) {
      for (int i = s.K; i < page.ItemCount; ++i) page.Items[i] = page.Items[i + 1];
      page.ItemCount -= 1;
      Underflow = page.ItemCount < kOrder;
      MarkPageDirty(slot);
    } else {
      deletePage = p;
      deleteItem = s.K;
      TakePredecessor(c, depth + 1);
      if (Underflow) RepairUnderflow(p, c, s.R);
    }
  } else {
    DeleteBelow(c, depth + 1);
    if (Underflow) RepairUnderflow(p, c, s.R);
  }
}

}  // namespace

void AddKey(IndexFile& x, std::int32_t dataRef, IndexKey& key) {
  EnterOperation("AddKey");
  // Between insertions no page is held by the caller: the place to let an index built
  // in memory go on through the shared buffer once its pages reach their limit.
  if (PagesAreResident(x) && ResidentPagesNearLimit()) {
    StopKeepingPagesResident(x);
    HoldWrites(x.File);
  }
  CutKey(x, key);
  StoreOk = true;
  index = &x;
  workKey = key;
  workRef = dataRef;
  Pending = false;
  InsertBelow(x.Root, 1);
  if (Pending) {
    const std::int32_t oldRoot = x.Root;
    std::int32_t n = 0;
    PageSlot& slot = AllocPage(x, n);
    x.Root = n;
    slot.page.ItemCount = 1;
    slot.page.LeftChild = oldRoot;
    slot.page.Items[1] = PendingEntry;
    MarkPageDirty(slot);
    Pending = false;
  }
  x.PathDepth = 0;
  LeaveOperation();
}

void DeleteKey(IndexFile& x, std::int32_t& dataRef, IndexKey& key) {
  EnterOperation("DeleteKey");
  CutKey(x, key);
  StoreOk = true;
  index = &x;
  workKey = key;
  workRef = dataRef;
  Underflow = false;
  DeleteBelow(x.Root, 1);
  if (StoreOk) dataRef = workRef;
  if (Underflow) {
    PageSlot& root = FetchPage(x, x.Root);
    if (root.page.ItemCount == 0) {
      x.Root = root.page.LeftChild;
      FreePage(root);
    }
  }
  Underflow = false;
  x.PathDepth = 0;
  LeaveOperation();
}

}  // namespace store
