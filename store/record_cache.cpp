#include "store/record_cache.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "platform/dosfs.h"
#include "platform/host_memory.h"
#include "platform/hostio.h"
#include "store/store_error.h"

namespace store {

namespace {

constexpr int kNone = -1;
constexpr int kBuckets = 8192;               // a power of two, above kHeldRecords
constexpr int kSlotBytes = kWorkBufferSize;  // room for the largest page record

struct HeldEntry {
  DataFile* Owner = nullptr;  // none: the entry is free
  std::int32_t RecNo = 0;
  bool Changed = false;
  int Prev = kNone;  // use order: towards the least recently used
  int Next = kNone;  // towards the most recently used; the free list's link
  int HashNext = kNone;
};

// Held records.
HeldEntry* entries = nullptr;
std::uint8_t* slotBytes = nullptr;  // kHeldRecords slots of kSlotBytes
constexpr std::size_t kAllSlotBytes = static_cast<std::size_t>(kHeldRecords) * kSlotBytes;
bool slotsTouched = false;  // memory of slotBytes in use since it was last given back
int* buckets = nullptr;
int* runOrder = nullptr;          // kHeldRecords entry numbers, for writing back in order
std::uint8_t* staging = nullptr;  // consecutive records on their way out
int leastRecent = kNone, mostRecent = kNone, freeEntries = kNone;
int heldCount = 0;
int heldLimit = kHeldRecords;

// Read-ahead: records aheadFirst .. aheadFirst + aheadCount - 1 of one open file, and
// the record read last, to tell a pass in order from lookups.
std::uint8_t* aheadBytes = nullptr;
int aheadFd = -1;
std::uint32_t aheadSerial = 0;
std::uint16_t aheadRecSize = 0;
std::int32_t aheadFirst = 0, aheadCount = 0;
int lastFd = -1;
std::uint32_t lastSerial = 0;
std::int32_t lastRecNo = -2;

// The mapped data file: its descriptor and opening, and the view of its first records.
const std::uint8_t* mapBase = nullptr;
std::size_t mapBytes = 0;
int mapFd = -1;
std::uint32_t mapSerial = 0;
std::uint16_t mapRecSize = 0;

void FreeAll() {
  delete[] entries;
  platform::ReleaseMemory(slotBytes, kAllSlotBytes);
  delete[] buckets;
  delete[] runOrder;
  delete[] staging;
  delete[] aheadBytes;
  entries = nullptr;
  slotBytes = nullptr;
  buckets = nullptr;
  runOrder = nullptr;
  staging = nullptr;
  aheadBytes = nullptr;
}

std::uint8_t* SlotOf(int i) { return slotBytes + static_cast<std::size_t>(i) * kSlotBytes; }

int BucketOf(const DataFile* f, std::int32_t n) {
  auto h = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(f)) >> 3;
  h = (h * 0x9E3779B97F4A7C15ull) ^ static_cast<std::uint32_t>(n);
  h *= 0xBF58476D1CE4E5B9ull;
  return static_cast<int>(h >> 51);  // the top 13 bits: kBuckets
}

int FindHeld(const DataFile& f, std::int32_t n) {
  if (!entries) return kNone;
  for (int i = buckets[BucketOf(&f, n)]; i != kNone; i = entries[i].HashNext) {
    if (entries[i].Owner == &f && entries[i].RecNo == n) return i;
  }
  return kNone;
}

void UnlinkUse(int i) {
  HeldEntry& e = entries[i];
  if (e.Prev == kNone)
    leastRecent = e.Next;
  else
    entries[e.Prev].Next = e.Next;
  if (e.Next == kNone)
    mostRecent = e.Prev;
  else
    entries[e.Next].Prev = e.Prev;
  e.Prev = e.Next = kNone;
}

void AppendUse(int i) {
  entries[i].Prev = mostRecent;
  entries[i].Next = kNone;
  if (mostRecent == kNone)
    leastRecent = i;
  else
    entries[mostRecent].Next = i;
  mostRecent = i;
}

void Touch(int i) {
  if (i == mostRecent) return;
  UnlinkUse(i);
  AppendUse(i);
}

// Takes an entry out of the cache altogether: out of its bucket and the use order, onto
// the free list.
void Forget(int i) {
  HeldEntry& e = entries[i];
  int* link = &buckets[BucketOf(e.Owner, e.RecNo)];
  while (*link != kNone && *link != i) link = &entries[*link].HashNext;
  if (*link == i) *link = e.HashNext;
  UnlinkUse(i);
  e = HeldEntry{};
  e.Next = freeEntries;
  freeEntries = i;
  --heldCount;
}

// Writes the changed records entries[order[0..count-1]] (ascending, consecutive record
// numbers of one file) in one host call, and marks them unchanged once written. They are
// marked only then, so that the fatal path's closing of the file still finds them.
void WriteRun(const int* order, int count) {
  DataFile& f = *entries[order[0]].Owner;
  const std::size_t recSize = f.FileRecSize;
  const std::uint8_t* bytes = SlotOf(order[0]);
  if (count > 1) {
    for (int k = 0; k < count; ++k)
      std::memcpy(staging + static_cast<std::size_t>(k) * recSize, SlotOf(order[k]), recSize);
    bytes = staging;
  }
  WriteRecordThrough(f, entries[order[0]].RecNo, bytes, recSize * static_cast<std::size_t>(count));
  for (int k = 0; k < count; ++k) entries[order[k]].Changed = false;
}

int RunLimit(const DataFile& f) {
  return std::max(1, kCoalescedBytes / std::max<int>(1, f.FileRecSize));
}

// Writes the changed record in entry i and the changed records held after it in its
// file, as far as they follow one another.
void WriteFrom(int i) {
  DataFile& f = *entries[i].Owner;
  const int limit = std::min(RunLimit(f), kHeldRecords);
  int count = 0;
  runOrder[count++] = i;
  for (std::int32_t n = entries[i].RecNo + 1; count < limit; ++n) {
    const int j = FindHeld(f, n);
    if (j == kNone || !entries[j].Changed) break;
    runOrder[count++] = j;
  }
  WriteRun(runOrder, count);
}

// A free entry, making room by dropping the least recently used one (written first
// when it was changed).
int TakeEntry() {
  if (freeEntries == kNone || heldCount >= heldLimit) {
    const int victim = leastRecent;
    if (entries[victim].Changed) WriteFrom(victim);
    Forget(victim);
  }
  const int i = freeEntries;
  freeEntries = entries[i].Next;
  entries[i] = HeldEntry{};
  ++heldCount;
  return i;
}

}  // namespace

void AllocateRecordBuffers() {
  FreeAll();
  entries = new (std::nothrow) HeldEntry[kHeldRecords];
  slotBytes = static_cast<std::uint8_t*>(platform::ReserveMemory(kAllSlotBytes));
  slotsTouched = false;
  buckets = new (std::nothrow) int[kBuckets];
  runOrder = new (std::nothrow) int[kHeldRecords];
  staging = new (std::nothrow) std::uint8_t[kCoalescedBytes];
  aheadBytes = new (std::nothrow) std::uint8_t[kCoalescedBytes];
  if (!entries || !slotBytes || !buckets || !runOrder || !staging || !aheadBytes) FreeAll();
  leastRecent = mostRecent = freeEntries = kNone;
  heldCount = 0;
  heldLimit = kHeldRecords;
  aheadFd = lastFd = -1;
  aheadCount = 0;
  lastRecNo = -2;
  if (!entries) return;
  for (int b = 0; b < kBuckets; ++b) buckets[b] = kNone;
  for (int i = kHeldRecords - 1; i >= 0; --i) {
    entries[i].Next = freeEntries;
    freeEntries = i;
  }
}

void LimitHeldRecords(int records) { heldLimit = std::clamp(records, 1, kHeldRecords); }

// --- read-ahead ------------------------------------------------------------------------

bool ReadAhead(const DataFile& f, std::int32_t n, void* buffer) {
  const std::uint16_t recSize = f.FileRecSize;
  // A handle filled in by hand (the catalog check does so) carries no opening number,
  // so nothing tells its descriptor from an earlier one of the same number: no read-ahead.
  if (!aheadBytes || f.OpenSerial == 0 || recSize == 0 || recSize > kMaxDataRecSize || f.HoldWrites)
    return false;
  const bool sequential = f.Fd == lastFd && f.OpenSerial == lastSerial && n == lastRecNo + 1;
  lastFd = f.Fd;
  lastSerial = f.OpenSerial;
  lastRecNo = n;
  if (f.Fd == aheadFd && f.OpenSerial == aheadSerial && recSize == aheadRecSize &&
      n >= aheadFirst && n - aheadFirst < aheadCount) {
    std::memcpy(buffer, aheadBytes + static_cast<std::size_t>(n - aheadFirst) * recSize, recSize);
    StoreError = 0;
    return true;
  }
  if (!sequential) return false;
  aheadFd = -1;
  const std::size_t want = static_cast<std::size_t>(kCoalescedBytes / recSize) * recSize;
  const ssize_t got = platform::IoPread(f.Fd, aheadBytes, want, static_cast<off_t>(n) * recSize);
  if (got < 0) {
    StoreError = static_cast<std::uint16_t>(platform::DosErrorFromErrno(errno, false));
    return true;
  }
  const auto records = static_cast<std::int32_t>(static_cast<std::size_t>(got) / recSize);
  if (records == 0) {
    StoreError = platform::kDosReadError;  // n is at or past the end of the file
    return true;
  }
  aheadFd = f.Fd;
  aheadSerial = f.OpenSerial;
  aheadRecSize = recSize;
  aheadFirst = n;
  aheadCount = records;
  std::memcpy(buffer, aheadBytes, recSize);
  StoreError = 0;
  return true;
}

void NoteRecordWritten(const DataFile& f, std::int32_t n, const void* buffer) {
  if (f.Fd == aheadFd && f.OpenSerial == aheadSerial && n >= aheadFirst &&
      n - aheadFirst < aheadCount) {
    std::memcpy(aheadBytes + static_cast<std::size_t>(n - aheadFirst) * aheadRecSize, buffer,
                aheadRecSize);
  }
}

void ForgetReadAhead(const DataFile& f) {
  if (f.Fd == aheadFd && f.OpenSerial == aheadSerial) aheadFd = -1;
  if (f.Fd == lastFd && f.OpenSerial == lastSerial) lastFd = -1;
}

// --- mapped reads ----------------------------------------------------------------------

void MapRecords(const DataFile& f) {
  if (mapBase) platform::UnmapFile(mapBase, mapBytes);
  mapBase = nullptr;
  mapFd = -1;
  if (f.Fd < 0 || f.OpenSerial == 0 || f.FileRecSize == 0 || f.FileRecSize > kMaxDataRecSize)
    return;
  const off_t size = platform::IoFileSize(f.Fd);
  if (size <= 0) return;
  // Whole records only: a record reaching past the view is read from the file.
  const std::size_t bytes = static_cast<std::size_t>(size) / f.FileRecSize * f.FileRecSize;
  mapBase = static_cast<const std::uint8_t*>(platform::MapFileForReading(f.Fd, bytes));
  if (!mapBase) return;
  mapBytes = bytes;
  mapFd = f.Fd;
  mapSerial = f.OpenSerial;
  mapRecSize = f.FileRecSize;
}

bool MappedRead(const DataFile& f, std::int32_t n, void* buffer) {
  if (f.Fd != mapFd || f.OpenSerial != mapSerial || n < 0) return false;
  const std::size_t offset = static_cast<std::size_t>(n) * mapRecSize;
  if (offset + mapRecSize > mapBytes) return false;
  std::memcpy(buffer, mapBase + offset, mapRecSize);
  return true;
}

void PrefetchMapped(const DataFile& f, std::int32_t n) {
  if (!mapBase || f.Fd != mapFd || f.OpenSerial != mapSerial || n < 0) return;
  const std::size_t offset = static_cast<std::size_t>(n) * mapRecSize;
  if (offset + mapRecSize > mapBytes) return;
  // Every cache line the record touches: a record of 161 bytes spans up to four.
  const std::uint8_t* record = mapBase + offset;
  for (std::size_t at = 0; at < mapRecSize; at += 64) __builtin_prefetch(record + at);
  __builtin_prefetch(record + mapRecSize - 1);
}

void UnmapRecords(const DataFile& f) {
  if (f.Fd != mapFd || f.OpenSerial != mapSerial || !mapBase) return;
  platform::UnmapFile(mapBase, mapBytes);
  mapBase = nullptr;
  mapBytes = 0;
  mapFd = -1;
}

// --- held writes -----------------------------------------------------------------------

bool ReadHeld(DataFile& f, std::int32_t n, void* buffer) {
  const int i = FindHeld(f, n);
  if (i == kNone) return false;
  std::memcpy(buffer, SlotOf(i), f.FileRecSize);
  Touch(i);
  return true;
}

bool HoldRecord(DataFile& f, std::int32_t n, const void* buffer, bool changed) {
  if (!entries || f.FileRecSize > kSlotBytes) return false;
  int i = FindHeld(f, n);
  if (i == kNone) {
    i = TakeEntry();
    entries[i].Owner = &f;
    entries[i].RecNo = n;
    const int b = BucketOf(&f, n);
    entries[i].HashNext = buckets[b];
    buckets[b] = i;
    AppendUse(i);
  } else {
    Touch(i);
  }
  std::memcpy(SlotOf(i), buffer, f.FileRecSize);
  slotsTouched = true;
  entries[i].Changed = entries[i].Changed || changed;
  return true;
}

void WriteChangedHeld(DataFile& f) {
  if (!entries || heldCount == 0) return;
  int count = 0;
  for (int i = 0; i < kHeldRecords; ++i) {
    if (entries[i].Owner == &f && entries[i].Changed) runOrder[count++] = i;
  }
  std::sort(runOrder, runOrder + count,
            [](int a, int b) { return entries[a].RecNo < entries[b].RecNo; });
  const int limit = RunLimit(f);
  int start = 0;
  while (start < count) {
    int end = start + 1;
    while (end < count && end - start < limit &&
           entries[runOrder[end]].RecNo == entries[runOrder[end - 1]].RecNo + 1) {
      ++end;
    }
    WriteRun(runOrder + start, end - start);
    start = end;
  }
}

void WriteBackHeld(DataFile& f) {
  WriteChangedHeld(f);
  DropHeld(f);
}

void DropHeld(const DataFile& f) {
  if (!entries || heldCount == 0) return;
  for (int i = 0; i < kHeldRecords; ++i) {
    if (entries[i].Owner == &f) Forget(i);
  }
  // Once the build is over its records' memory goes back to the host, so that a program
  // left open after an import is as small as before.
  if (heldCount == 0 && slotsTouched) {
    platform::DiscardMemory(slotBytes, kAllSlotBytes);
    slotsTouched = false;
  }
}

}  // namespace store
