#include "store/page_buffer.h"

#include <atomic>
#include <cassert>
#include <cstring>
#include <new>

#include "platform/host_memory.h"
#include "store/record_cache.h"
#include "store/store_error.h"

namespace store {

namespace {

constexpr int kNoSlot = -1;
// Resident pages are found through a hash of (owner, page number) with a chain per
// bucket, and the use order is a list linked through the slots, so that neither a
// lookup nor a use walks all 48 slots; the order itself is the plain least recently
// used one.
constexpr int kHashBuckets = 64;

PageSlot* slots = nullptr;           // kPageStackSize slots
std::uint8_t* workBuffer = nullptr;  // kWorkBufferSize bytes
std::uint8_t* packBuffer = nullptr;  // disk image of a page on its way in or out
bool failNextAllocation = false;

int hashHead[kHashBuckets];    // first owned slot of each bucket
int hashNext[kPageStackSize];  // next owned slot in the same bucket
int usePrev[kPageStackSize];   // use order: towards the least recently used
int useNext[kPageStackSize];   // towards the most recently used
int useHead = kNoSlot;         // least recently used slot
int useTail = kNoSlot;         // most recently used slot

void FreeBuffers() {
  delete[] slots;
  delete[] workBuffer;
  delete[] packBuffer;
  slots = nullptr;
  workBuffer = nullptr;
  packBuffer = nullptr;
}

// Code that runs before InitStore (a test that forgot it) must not touch null buffers.
void EnsureBuffers() {
  if (!slots) AllocateStoreBuffers();
}

int BucketOf(const IndexFile* owner, std::int32_t n) {
  auto h = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(owner)) >> 4;
  h = (h ^ static_cast<std::uint32_t>(n)) * 0x9E3779B97F4A7C15ull;
  return static_cast<int>(h >> 58);  // the top 6 bits: 64 buckets
}

// Enters an owned slot under its owner and page number.
void HashSlot(int slot) {
  const int b = BucketOf(slots[slot].Owner, slots[slot].PageNo);
  hashNext[slot] = hashHead[b];
  hashHead[b] = slot;
}

// Gives the slot up: it leaves its bucket and has no owner.
void ReleaseSlot(int slot) {
  PageSlot& s = slots[slot];
  if (s.Owner) {
    int* link = &hashHead[BucketOf(s.Owner, s.PageNo)];
    while (*link != kNoSlot && *link != slot) link = &hashNext[*link];
    if (*link == slot) *link = hashNext[slot];
  }
  s.Owner = nullptr;
  s.Updated = false;
}

void ClaimSlot(int slot, IndexFile& x, std::int32_t n) {
  slots[slot].Owner = &x;
  slots[slot].PageNo = n;
  slots[slot].Updated = false;
  HashSlot(slot);
}

void MoveToEndOfUseOrder(int slot) {
  if (slot == useTail) return;
  // Out of the list ...
  if (usePrev[slot] == kNoSlot)
    useHead = useNext[slot];
  else
    useNext[usePrev[slot]] = useNext[slot];
  usePrev[useNext[slot]] = usePrev[slot];
  // ... and in again as the most recently used.
  usePrev[slot] = useTail;
  useNext[slot] = kNoSlot;
  useNext[useTail] = slot;
  useTail = slot;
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
  int slot = useHead;
  WriteBackSlot(slots[slot]);
  ReleaseSlot(slot);
  return slot;
}

int FindSlot(const IndexFile& x, std::int32_t n) {
  if (!slots) return kNoSlot;
  for (int i = hashHead[BucketOf(&x, n)]; i != kNoSlot; i = hashNext[i]) {
    if (slots[i].Owner == &x && slots[i].PageNo == n) return i;
  }
  return kNoSlot;
}

// --- resident pages of an index built in one go ----------------------------------------
// Every page of such an index stays in memory, at the place of its page number in an
// address-space reservation of kMaxPageNo + 1 slots (memory is taken as pages are used),
// and goes to the file once, in page order, at its flush. Slots handed out stay where
// they are, so the tree code may hold on to one while it allocates another.
constexpr int kMaxResidentIndexes = 4;
constexpr std::size_t kArenaBytes = sizeof(PageSlot) * (kMaxPageNo + 1);
// Pages written in one host call at the flush.
constexpr int kFlushRunPages = 192;

struct ResidentIndex {
  IndexFile* Owner = nullptr;  // none: the entry is free
  PageSlot* Pages = nullptr;   // entry n holds page n when its Owner is set
  std::int32_t Count = 0;      // pages held
};

ResidentIndex residents[kMaxResidentIndexes];
int residentIndexes = 0;  // entries in use
// Pages held by all resident indexes; two of them may grow at once (KeyInserter).
std::atomic<std::int32_t> residentTotal{0};
std::int32_t residentLimit = kResidentPageLimit;
std::int32_t pageNoLimit = kMaxPageNo;

ResidentIndex* ResidentOf(const IndexFile& x) {
  if (residentIndexes == 0) return nullptr;  // outside a build
  for (ResidentIndex& r : residents) {
    if (r.Owner == &x) return &r;
  }
  return nullptr;
}

// The resident index whose reservation holds the slot, or null.
ResidentIndex* ResidentHolding(const PageSlot& slot) {
  for (ResidentIndex& r : residents) {
    if (r.Owner && &slot >= r.Pages && &slot < r.Pages + kMaxPageNo + 1) return &r;
  }
  return nullptr;
}

void ReleaseResident(ResidentIndex& r) {
  platform::ReleaseMemory(r.Pages, kArenaBytes);
  residentTotal -= r.Count;
  residentIndexes--;
  r = ResidentIndex{};
}

// Writes the changed resident pages in ascending page order, consecutive ones together,
// and releases the index's reservation.
void WriteResidentPages(ResidentIndex& r) {
  IndexFile& x = *r.Owner;
  const std::size_t recSize = x.File.FileRecSize;
  std::uint8_t* run = static_cast<std::uint8_t*>(
      platform::ReserveMemory(recSize * static_cast<std::size_t>(kFlushRunPages)));
  const int runLimit = run ? kFlushRunPages : 1;
  std::int32_t first = 0;  // first page of the run being packed
  int count = 0;
  // Pages are marked written only once they are, so that the fatal path's closing of
  // the file still finds the rest.
  auto writeRun = [&] {
    if (count == 0) return;
    MutableCounters().PageWrites += static_cast<std::uint64_t>(count);
    WriteRecordThrough(x.File, first, run ? run : packBuffer,
                       recSize * static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) r.Pages[first + k].Updated = false;
    count = 0;
  };
  for (std::int32_t n = 1; n <= kMaxPageNo && n < x.File.RecCount; ++n) {
    PageSlot& s = r.Pages[n];
    if (!s.Owner || !s.Updated) {
      writeRun();
      continue;
    }
    if (count == 0) first = n;
    PackPage(s.page, x.KeyLen,
             (run ? run : packBuffer) + recSize * static_cast<std::size_t>(count));
    if (++count == runLimit) writeRun();
  }
  writeRun();
  platform::ReleaseMemory(run, recSize * static_cast<std::size_t>(kFlushRunPages));
  ReleaseResident(r);
}

void ReleaseAllResident() {
  for (ResidentIndex& r : residents) {
    if (r.Owner) ReleaseResident(r);
  }
  residentTotal = 0;
  residentIndexes = 0;
}

}  // namespace

bool AllocateStoreBuffers() {
  FreeBuffers();
  ReleaseAllResident();
  residentLimit = kResidentPageLimit;
  pageNoLimit = kMaxPageNo;
  if (failNextAllocation) {
    failNextAllocation = false;
    return false;
  }
  slots = new (std::nothrow) PageSlot[kPageStackSize];
  workBuffer = new (std::nothrow) std::uint8_t[kWorkBufferSize];
  packBuffer = new (std::nothrow) std::uint8_t[kWorkBufferSize];
  if (!slots || !workBuffer || !packBuffer) {
    FreeBuffers();
    return false;
  }
  // Use order 1, 2, ..., 48 at start; no slot owned.
  for (int b = 0; b < kHashBuckets; ++b) hashHead[b] = kNoSlot;
  for (int i = 0; i < kPageStackSize; ++i) {
    hashNext[i] = kNoSlot;
    usePrev[i] = i - 1;
    useNext[i] = i + 1 < kPageStackSize ? i + 1 : kNoSlot;
  }
  useHead = 0;
  useTail = kPageStackSize - 1;
  AllocateRecordBuffers();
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
  if (ResidentIndex* r = ResidentOf(x)) {
    if (n < 1 || n >= x.File.RecCount || n > kMaxPageNo) FailWith(x.File, kErrIndexDamaged, n);
    PageSlot& s = r->Pages[n];
    if (s.Owner) {
      // Pages of a large build are seldom in the processor's cache; asking for all of the
      // page at once lets the binary search that follows wait for memory once, not at every
      // probe.
      const auto* bytes = reinterpret_cast<const char*>(&s.page);
      for (std::size_t at = 0; at < sizeof(Page); at += 64) __builtin_prefetch(bytes + at);
      return s;
    }
    MutableCounters().PageReads++;
    GetRec(x.File, n, packBuffer);
    if (!UnpackPage(packBuffer, x.KeyLen, s.page)) FailWith(x.File, kErrIndexDamaged, n);
    s.Owner = &x;
    s.PageNo = n;
    s.Updated = false;
    r->Count++;
    residentTotal++;
    return s;
  }
  int slot = FindSlot(x, n);
  if (slot < 0) {
    // A page number comes from the file; it must name a page of it before it is read.
    if (n < 1 || n >= x.File.RecCount || n > kMaxPageNo) FailWith(x.File, kErrIndexDamaged, n);
    slot = TakeOldestSlot();
    PageSlot& s = slots[slot];
    MutableCounters().PageReads++;
    GetRec(x.File, n, packBuffer);
    if (!UnpackPage(packBuffer, x.KeyLen, s.page)) FailWith(x.File, kErrIndexDamaged, n);
    ClaimSlot(slot, x, n);
  }
  MoveToEndOfUseOrder(slot);
  return slots[slot];
}

PageSlot& AllocPage(IndexFile& x, std::int32_t& n) {
  if (ResidentIndex* r = ResidentOf(x)) {
    n = AllocateRecordNumber(x.File, kErrIndexDamaged, pageNoLimit);
    PageSlot& s = r->Pages[n];
    if (!s.Owner) {
      r->Count++;
      residentTotal++;
    }
    s.page = Page{};
    s.Owner = &x;
    s.PageNo = n;
    s.Updated = false;
    return s;
  }
  int slot = TakeOldestSlot();
  n = AllocateRecordNumber(x.File, kErrIndexDamaged, pageNoLimit);
  PageSlot& s = slots[slot];
  // A fresh page starts clean rather than with another page's leftovers.
  s.page = Page{};
  ClaimSlot(slot, x, n);
  MoveToEndOfUseOrder(slot);
  return s;
}

void MarkPageDirty(PageSlot& slot) {
  assert(slot.Owner != nullptr && "only a page in use can change");
  slot.Updated = true;
}

void FreePage(PageSlot& slot) {
  assert(slot.Owner != nullptr && "only a page in use can be freed");
  IndexFile* owner = slot.Owner;
  std::int32_t n = slot.PageNo;
  if (ResidentIndex* r = ResidentHolding(slot)) {
    slot.Owner = nullptr;
    slot.Updated = false;
    r->Count--;
    residentTotal--;
  } else {
    ReleaseSlot(static_cast<int>(&slot - slots));
  }
  if (owner) DeleteRec(owner->File, n);
}

void WriteBackPages(IndexFile& x) {
  if (ResidentIndex* r = ResidentOf(x)) WriteResidentPages(*r);
  if (!slots) return;
  for (int i = 0; i < kPageStackSize; ++i) {
    PageSlot& s = slots[i];
    if (s.Owner != &x) continue;
    WriteBackSlot(s);
    ReleaseSlot(i);
  }
}

void DropPages(const IndexFile& x) {
  if (ResidentIndex* r = ResidentOf(x)) ReleaseResident(*r);
  if (!slots) return;
  for (int i = 0; i < kPageStackSize; ++i) {
    if (slots[i].Owner == &x) ReleaseSlot(i);
  }
}

const Page* ResidentPage(const IndexFile& x, std::int32_t n) {
  if (const ResidentIndex* r = ResidentOf(x)) {
    if (n < 1 || n > kMaxPageNo || !r->Pages[n].Owner) return nullptr;
    return &r->Pages[n].page;
  }
  int slot = FindSlot(x, n);
  return slot < 0 ? nullptr : &slots[slot].page;
}

bool KeepPagesResident(IndexFile& x) {
  EnsureBuffers();
  if (ResidentOf(x)) return true;
  ResidentIndex* free = nullptr;
  for (ResidentIndex& r : residents) {
    if (!r.Owner && !free) free = &r;
  }
  if (!free) return false;
  auto* pages = static_cast<PageSlot*>(platform::ReserveMemory(kArenaBytes));
  if (!pages) return false;
  // Pages already in the shared buffer go out first: from now on the index's pages are
  // found only in its reservation.
  WriteBackPages(x);
  free->Owner = &x;
  free->Pages = pages;
  free->Count = 0;
  residentIndexes++;
  return true;
}

bool PagesAreResident(const IndexFile& x) { return ResidentOf(x) != nullptr; }

bool ResidentPagesNearLimit() { return residentTotal + kMaxPathDepth + 1 > residentLimit; }

// A tree in a file of at most kMaxPageNo pages has at most 4 levels: every page but the
// root holds at least kOrder entries, so a fifth level would take 2 * 48^3 leaves. One
// insertion thus makes at most 5 pages: a split on every level and a new root.
constexpr std::int32_t kMaxTreeLevels = 4;
static_assert(2 * (kOrder + 1) * (kOrder + 1) * (kOrder + 1) > kMaxPageNo);
constexpr std::int32_t kMaxPagesPerInsertion = kMaxTreeLevels + 1;

bool ResidentRoomForInsertions(std::int32_t insertions) {
  const std::int64_t most = std::int64_t{residentTotal} +
                            std::int64_t{insertions} * kMaxPagesPerInsertion + kMaxPathDepth + 1;
  return most <= residentLimit;
}

void StopKeepingPagesResident(IndexFile& x) {
  if (ResidentIndex* r = ResidentOf(x)) WriteResidentPages(*r);
}

void LimitResidentPages(std::int32_t pages) { residentLimit = pages; }

void LimitIndexPages(std::int32_t pages) { pageNoLimit = pages; }

namespace {

// The entries of a page image; KeyLen is a constant for the catalog's 5-byte keys, so
// that every move is a fixed-size one (a page goes through here on every transfer).
template <int KeyLen>
void PackEntries(const Page& page, int keyLen, std::uint8_t* out) {
  const int len = KeyLen > 0 ? KeyLen : keyLen;
  const int entrySize = len + 9;
  for (int i = 1; i <= kPageSize; ++i) {
    std::uint8_t* e = out + 5 + (i - 1) * entrySize;
    const PageItem& item = page.Items[i];
    PutLE32(e, item.DataRef);
    PutLE32(e + 4, item.RightChild);
    e[8] = item.Key.len;
    std::memcpy(e + 9, item.Key.data, static_cast<std::size_t>(len));
  }
}

template <int KeyLen>
bool UnpackEntries(const std::uint8_t* in, int keyLen, Page& page) {
  const int len = KeyLen > 0 ? KeyLen : keyLen;
  const int entrySize = len + 9;
  bool sound = true;
  for (int i = 1; i <= kPageSize; ++i) {
    const std::uint8_t* e = in + 5 + (i - 1) * entrySize;
    PageItem& item = page.Items[i];
    item.DataRef = GetLE32(e);
    item.RightChild = GetLE32(e + 4);
    // Key bytes beyond a short key length are zero in memory.
    if (len < kMaxKeyLen) item.Key = IndexKey{};
    item.Key.len = e[8];
    std::memcpy(item.Key.data, e + 9, static_cast<std::size_t>(len));
    if (i <= page.ItemCount && item.Key.len > len) sound = false;
  }
  return sound;
}

}  // namespace

void PackPage(const Page& page, int keyLen, std::uint8_t* out) {
  assert(keyLen >= 0 && keyLen <= kMaxKeyLen && "an index's key length is checked at opening");
  out[0] = page.ItemCount;
  PutLE32(out + 1, page.LeftChild);
  if (keyLen == kMaxKeyLen)
    PackEntries<kMaxKeyLen>(page, keyLen, out);
  else
    PackEntries<0>(page, keyLen, out);
}

bool UnpackPage(const std::uint8_t* in, int keyLen, Page& page) {
  assert(keyLen >= 0 && keyLen <= kMaxKeyLen && "an index's key length is checked at opening");
  page.ItemCount = in[0];
  page.LeftChild = GetLE32(in + 1);
  const bool countSound = page.ItemCount >= 1 && page.ItemCount <= kPageSize;
  const bool keysSound = keyLen == kMaxKeyLen ? UnpackEntries<kMaxKeyLen>(in, keyLen, page)
                                              : UnpackEntries<0>(in, keyLen, page);
  return countSound && keysSound;
}

}  // namespace store
