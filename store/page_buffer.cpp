#include "store/page_buffer.h"

#include <cstring>
#include <new>

#include "store/store_error.h"

namespace store {

namespace {

PageSlot* slots = nullptr;           // kPageStackSize slots
int* useOrder = nullptr;             // slot indexes, least recently used first
std::uint8_t* workBuffer = nullptr;  // kWorkBufferSize bytes
std::uint8_t* packBuffer = nullptr;  // disk image of a page on its way in or out
bool failNextAllocation = false;

void FreeBuffers() {
  delete[] slots;
  delete[] useOrder;
  delete[] workBuffer;
  delete[] packBuffer;
  slots = nullptr;
  useOrder = nullptr;
  workBuffer = nullptr;
  packBuffer = nullptr;
}

// Code that runs before InitStore (a test that forgot it) must not touch null buffers.
void EnsureBuffers() {
  if (!slots) AllocateStoreBuffers();
}

void MoveToEndOfUseOrder(int slot) {
  int pos = 0;
  while (pos < kPageStackSize && useOrder[pos] != slot) ++pos;
  if (pos == kPageStackSize) return;
  for (int i = pos; i + 1 < kPageStackSize; ++i) useOrder[i] = useOrder[i + 1];
  useOrder[kPageStackSize - 1] = slot;
}

void WriteBackSlot(PageSlot& s) {
  if (!s.Updated || !s.Owner) return;
  PackPage(s.page, s.Owner->KeyLen, packBuffer);
  MutableCounters().PageWrites++;
  PutRec(s.Owner->File, s.PageNo, packBuffer);
  s.Updated = false;
}

// The least recently used slot, emptied for reuse (its page written back if changed).
int TakeOldestSlot() {
  EnsureBuffers();
  int slot = useOrder[0];
  PageSlot& s = slots[slot];
  WriteBackSlot(s);
  s.Owner = nullptr;
  s.Updated = false;
  return slot;
}

int FindSlot(const IndexFile& x, std::int32_t n) {
  if (!slots) return -1;
  for (int i = 0; i < kPageStackSize; ++i) {
    if (slots[i].Owner == &x && slots[i].PageNo == n) return i;
  }
  return -1;
}

}  // namespace

bool AllocateStoreBuffers() {
  FreeBuffers();
  if (failNextAllocation) {
    failNextAllocation = false;
    return false;
  }
  slots = new (std::nothrow) PageSlot[kPageStackSize];
  useOrder = new (std::nothrow) int[kPageStackSize];
  workBuffer = new (std::nothrow) std::uint8_t[kWorkBufferSize];
  packBuffer = new (std::nothrow) std::uint8_t[kWorkBufferSize];
  if (!slots || !useOrder || !workBuffer || !packBuffer) {
    FreeBuffers();
    return false;
  }
  for (int i = 0; i < kPageStackSize; ++i) useOrder[i] = i;
  std::memset(workBuffer, 0, kWorkBufferSize);
  std::memset(packBuffer, 0, kWorkBufferSize);
  return true;
}

void FailNextBufferAllocation() { failNextAllocation = true; }

std::uint8_t* WorkBuffer() {
  EnsureBuffers();
  return workBuffer;
}

PageSlot& FetchPage(IndexFile& x, std::int32_t n) {
  EnsureBuffers();
  int slot = FindSlot(x, n);
  if (slot < 0) {
    // A page number comes from the file; it must name a page of it before it is read.
    if (n < 1 || n >= x.File.RecCount || n > kMaxPageNo) FailWith(x.File, kErrIndexDamaged, n);
    slot = TakeOldestSlot();
    PageSlot& s = slots[slot];
    MutableCounters().PageReads++;
    GetRec(x.File, n, packBuffer);
    if (!UnpackPage(packBuffer, x.KeyLen, s.page)) FailWith(x.File, kErrIndexDamaged, n);
    s.Owner = &x;
    s.PageNo = n;
    s.Updated = false;
  }
  MoveToEndOfUseOrder(slot);
  return slots[slot];
}

PageSlot& AllocPage(IndexFile& x, std::int32_t& n) {
  int slot = TakeOldestSlot();
  n = AllocateRecordNumber(x.File, kErrIndexDamaged, kMaxPageNo);
  PageSlot& s = slots[slot];
  // A fresh page starts clean rather than with another page's leftovers.
  s.page = Page{};
  s.Owner = &x;
  s.PageNo = n;
  s.Updated = false;
  MoveToEndOfUseOrder(slot);
  return s;
}

void MarkPageDirty(PageSlot& slot) { slot.Updated = true; }

void FreePage(PageSlot& slot) {
  IndexFile* owner = slot.Owner;
  std::int32_t n = slot.PageNo;
  slot.Owner = nullptr;
  slot.Updated = false;
  if (owner) DeleteRec(owner->File, n);
}

void WriteBackPages(IndexFile& x) {
  if (!slots) return;
  for (int i = 0; i < kPageStackSize; ++i) {
    PageSlot& s = slots[i];
    if (s.Owner != &x) continue;
    WriteBackSlot(s);
    s.Owner = nullptr;
  }
}

void DropPages(const IndexFile& x) {
  if (!slots) return;
  for (int i = 0; i < kPageStackSize; ++i) {
    if (slots[i].Owner == &x) {
      slots[i].Owner = nullptr;
      slots[i].Updated = false;
    }
  }
}

const Page* ResidentPage(const IndexFile& x, std::int32_t n) {
  int slot = FindSlot(x, n);
  return slot < 0 ? nullptr : &slots[slot].page;
}

void PackPage(const Page& page, int keyLen, std::uint8_t* out) {
  const int entrySize = keyLen + 9;
  out[0] = page.ItemCount;
  PutLE32(out + 1, page.LeftChild);
  for (int i = 1; i <= kPageSize; ++i) {
    std::uint8_t* e = out + 5 + (i - 1) * entrySize;
    const PageItem& item = page.Items[i];
    PutLE32(e, item.DataRef);
    PutLE32(e + 4, item.RightChild);
    e[8] = item.Key.len;
    std::memcpy(e + 9, item.Key.data, static_cast<std::size_t>(keyLen));
  }
}

bool UnpackPage(const std::uint8_t* in, int keyLen, Page& page) {
  const int entrySize = keyLen + 9;
  page.ItemCount = in[0];
  page.LeftChild = GetLE32(in + 1);
  bool sound = page.ItemCount >= 1 && page.ItemCount <= kPageSize;
  for (int i = 1; i <= kPageSize; ++i) {
    const std::uint8_t* e = in + 5 + (i - 1) * entrySize;
    PageItem& item = page.Items[i];
    item.DataRef = GetLE32(e);
    item.RightChild = GetLE32(e + 4);
    item.Key = IndexKey{};
    item.Key.len = e[8];
    std::memcpy(item.Key.data, e + 9, static_cast<std::size_t>(keyLen));
    if (i <= page.ItemCount && item.Key.len > keyLen) sound = false;
  }
  return sound;
}

}  // namespace store
