#include "store/data_file.h"

#include <fcntl.h>

#include <cassert>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dosfs.h"
#include "platform/hostio.h"
#include "store/journal.h"
#include "store/page_buffer.h"
#include "store/record_cache.h"
#include "store/store_error.h"

namespace store {

namespace {

StoreCounters counters;
std::uint32_t openings = 0;  // numbers each opening of a handle, for the record cache
bool inSyncRound = false;
std::vector<DataFile*> syncRound;  // the files flushed in the round, to be committed

// Binds a cleared handle to its path and record size. What the record cache holds for
// the handle's earlier file is forgotten, as the page buffer forgets its pages.
void BindHandle(DataFile& f, const platform::CountedString<66>& path, std::uint16_t recSize) {
  DropHeld(f);
  ForgetReadAhead(f);
  UnmapRecords(f);
  f = DataFile{};
  f.Name = path;
  f.FileRecSize = recSize;
  f.OpenSerial = ++openings;
}

// One host write of `bytes` (one record or consecutive ones) from byte `start` of record
// n on; a failure is fatal for the first record not written whole.
void HostWrite(DataFile& f, std::int32_t n, const void* buffer, std::size_t bytes,
               std::size_t start = 0) {
  const off_t offset = static_cast<off_t>(n) * f.FileRecSize + static_cast<off_t>(start);
  ssize_t r = platform::IoPwrite(f.Fd, buffer, bytes, offset);
  if (r < 0) {
    StoreError = static_cast<std::uint16_t>(platform::DosErrorFromErrno(errno, true));
  } else {
    StoreError = r == static_cast<ssize_t>(bytes) ? 0 : platform::kDosWriteError;
    if (StoreError != 0)
      n += static_cast<std::int32_t>(static_cast<std::size_t>(r) / f.FileRecSize);
  }
  CheckStoreError(f, n);
}

int OpenHost(DataFile& f, const platform::CountedString<66>& path, std::uint16_t recSize,
             int flags) {
  BindHandle(f, path, recSize);
  std::string host;
  int code = platform::ResolvePath(path.View(), host);
  if (code != 0) return code;
  int fd = platform::IoOpen(host, flags, 0644);
  if (fd < 0) return platform::DosErrorFromErrno(errno, (flags & O_CREAT) != 0);
  f.Fd = fd;
  return 0;
}

void CheckRecordSize(const DataFile& f, std::uint16_t recSize) {
  if (recSize > kMaxDataRecSize) StoreError = kErrRecordTooBig;
  if (recSize < kMinDataRecSize) StoreError = kErrRecordTooSmall;
  CheckStoreError(f, 0);
}

// A record number taken from the free list must name a record of the file.
bool ValidFreeLink(const DataFile& f, std::int32_t link) {
  return link == kEndOfFreeList || (link >= 1 && link < f.RecCount);
}

}  // namespace

void PackHeader(const DataFile& f, std::uint8_t* out) {
  PutLE32(out + 0, f.FirstFree);
  PutLE32(out + 4, f.FreeCount);
  PutLE32(out + 8, f.RootPage);
  PutLE16(out + 12, f.RecSize);
}

void UnpackHeader(const std::uint8_t* in, DataFile& f) {
  f.FirstFree = GetLE32(in + 0);
  f.FreeCount = GetLE32(in + 4);
  f.RootPage = GetLE32(in + 8);
  f.RecSize = GetLE16(in + 12);
}

StoreCounters& MutableCounters() { return counters; }
StoreCounters GetStoreCounters() { return counters; }
void ResetStoreCounters() { counters = StoreCounters{}; }

[[noreturn]] void FailWith(const DataFile& f, std::uint16_t code, std::int32_t recNo) {
  StoreError = code;
  CheckStoreError(f, recNo);
  // CheckStoreError does not return with a non-zero code.
  ReportFatalError(platform::CountedString<66>(), recNo);
}

int CreateRecordFile(DataFile& f, const platform::CountedString<66>& path, std::uint16_t recSize) {
  return OpenHost(f, path, recSize, O_RDWR | O_CREAT | O_TRUNC);
}

int OpenRecordFile(DataFile& f, const platform::CountedString<66>& path, std::uint16_t recSize) {
  return OpenHost(f, path, recSize, O_RDWR);
}

void WriteHeader(DataFile& f) {
  std::uint8_t* work = WorkBuffer();
  std::memset(work, 0, kWorkBufferSize);
  PackHeader(f, work);
  PutRec(f, 0, work);
}

// The held records go out before the header that follows them, and the file is written
// through again from then on.
void EndHeldWrites(DataFile& f) {
  if (!f.HoldWrites) return;
  WriteBackHeld(f);
  f.HoldWrites = false;
}

void LoadHeader(DataFile& f) {
  std::uint8_t* work = WorkBuffer();
  GetRec(f, 0, work);
  UnpackHeader(work, f);
  off_t size = platform::IoFileSize(f.Fd);
  if (size < 0) {
    StoreError = static_cast<std::uint16_t>(platform::DosErrorFromErrno(errno));
    CheckStoreError(f, 0);
  }
  off_t records = size / f.FileRecSize;
  f.RecCount = records > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(records);
}

std::int32_t AllocateRecordNumber(DataFile& f, std::uint16_t damageCode, std::int32_t maxRecNo) {
  if (f.Fd < 0) FailWith(f, kErrFileNotOpen, 0);
  if (f.FirstFree == kEndOfFreeList) {
    if (f.FreeCount != 0) FailWith(f, damageCode, 0);
    if (f.RecCount > maxRecNo) FailWith(f, kErrIndexFull, f.RecCount);
    return f.RecCount++;
  }
  const std::int32_t n = f.FirstFree;
  if (n < 1 || n >= f.RecCount || f.FreeCount <= 0) FailWith(f, damageCode, n);
  std::uint8_t* work = WorkBuffer();
  GetRec(f, n, work);
  const std::int32_t next = GetLE32(work);
  // A cycle in the list shows as a count that runs out before the end mark.
  if (!ValidFreeLink(f, next) || next == n || (next == kEndOfFreeList) != (f.FreeCount == 1)) {
    FailWith(f, damageCode, n);
  }
  f.FirstFree = next;
  f.FreeCount -= 1;
  // The header goes out before the record is reused: a crash now leaks the record at
  // worst, it never leaves a record in use on the free list.
  WriteHeader(f);
  return n;
}

void MakeFile(DataFile& f, const platform::CountedString<66>& path, std::uint16_t recSize) {
  StoreError = 0;
  EnterOperation("MakeFile");
  if (CreateRecordFile(f, path, recSize) != 0) {
    StoreOk = false;
    LeaveOperation();
    return;
  }
  StoreOk = true;
  CheckRecordSize(f, recSize);
  f.FirstFree = kEndOfFreeList;
  f.RecSize = recSize;
  WriteHeader(f);
  CheckStoreError(f, 0);
  f.RecCount = 1;
  StoreOk = true;
  LeaveOperation();
}

void OpenFile(DataFile& f, const platform::CountedString<66>& path, std::uint16_t recSize) {
  EnterOperation("OpenFile");
  StoreError = static_cast<std::uint16_t>(OpenRecordFile(f, path, recSize));
  StoreOk = StoreError == 0;
  if (StoreOk) {
    CheckRecordSize(f, recSize);
    LoadHeader(f);
    if (recSize != f.RecSize) {
      StoreError = kErrRecordSize;
      CheckStoreError(f, 0);
    }
  }
  LeaveOperation();
}

void CloseFile(DataFile& f) {
  EnterOperation("CloseFile");
  EndHeldWrites(f);
  WriteHeader(f);
  ForgetReadAhead(f);
  UnmapRecords(f);
  JournalFileClosing(f);
  int r = platform::IoClose(f.Fd);
  f.Fd = -1;
  StoreError = r < 0 ? static_cast<std::uint16_t>(platform::DosErrorFromErrno(errno, true)) : 0;
  CheckStoreError(f, 0);
  LeaveOperation();
}

void FlushFile(DataFile& f) {
  EnterOperation("FlushFile");
  EndHeldWrites(f);
  WriteHeader(f);
  if (JournalHolds(f)) {
    // The action commits it, after its journal.
  } else if (DeferImportCommit(f)) {
    // Committed beside the import and the rebuild after it, and waited for before the
    // new index files take the old names.
  } else if (inSyncRound) {
    AddToSyncRound(f);
  } else {
    counters.Commits++;
    int r = platform::IoDataSync(f.Fd);
    StoreError = r < 0 ? static_cast<std::uint16_t>(platform::DosErrorFromErrno(errno, true)) : 0;
    CheckStoreError(f, 0);
    JournalFileSynced(f);
  }
  LeaveOperation();
}

void BeginSyncRound() {
  inSyncRound = true;
  syncRound.clear();
}

void AddToSyncRound(DataFile& f) {
  for (DataFile* g : syncRound) {
    if (g == &f) return;
  }
  syncRound.push_back(&f);
}

void EndSyncRound() {
  inSyncRound = false;
  std::vector<DataFile*> round;
  round.swap(syncRound);
  if (round.empty()) return;
  std::vector<int> fds;
  for (DataFile* g : round) fds.push_back(g->Fd);
  counters.Commits += round.size();
  int failed = 0;
  if (platform::IoDataSyncAll(fds.data(), static_cast<int>(fds.size()), &failed) != 0) {
    StoreError = static_cast<std::uint16_t>(platform::DosErrorFromErrno(errno, true));
    CheckStoreError(*round[static_cast<std::size_t>(failed)], 0);
  }
}

void GetRec(DataFile& f, std::int32_t n, void* buffer) {
  assert(buffer != nullptr);
  EnterOperation("GetRec");
  counters.RecordReads++;
  // Record 0, the header, never passes through the record cache.
  const bool held = f.HoldWrites && n > 0;
  if (f.Fd < 0) {
    StoreError = kErrFileNotOpen;
  } else if (n < 0) {
    StoreError = platform::kDosReadError;
  } else if (JournalRead(f, n, buffer)) {
    StoreError = 0;
  } else if (held && ReadHeld(f, n, buffer)) {
    StoreError = 0;
  } else if (!held && MappedRead(f, n, buffer)) {
    StoreError = 0;
  } else if (held || !ReadAhead(f, n, buffer)) {
    const off_t offset = static_cast<off_t>(n) * f.FileRecSize;
    ssize_t r = platform::IoPread(f.Fd, buffer, f.FileRecSize, offset);
    if (r < 0) {
      StoreError = static_cast<std::uint16_t>(platform::DosErrorFromErrno(errno, false));
    } else {
      StoreError = r == static_cast<ssize_t>(f.FileRecSize) ? 0 : platform::kDosReadError;
    }
    if (held && StoreError == 0) HoldRecord(f, n, buffer, false);
  }
  CheckStoreError(f, n);
  LeaveOperation();
}

void PutRec(DataFile& f, std::int32_t n, const void* buffer) {
  assert(buffer != nullptr);
  EnterOperation("PutRec");
  counters.RecordWrites++;
  if (f.Fd < 0) {
    StoreError = kErrFileNotOpen;
  } else if (n < 0) {
    StoreError = platform::kDosWriteError;
  } else if (JournalHolds(f)) {
    JournalWrite(f, n, 0, f.FileRecSize, buffer);
    StoreError = 0;
  } else if (f.HoldWrites && n > 0 && HoldRecord(f, n, buffer, true)) {
    StoreError = 0;
  } else {
    // A header is never written ahead of the held records it may describe (a free
    // record's link, a record taken off the free list).
    if (f.HoldWrites) WriteChangedHeld(f);
    HostWrite(f, n, buffer, f.FileRecSize);
    NoteRecordWritten(f, n, buffer);
  }
  CheckStoreError(f, n);
  // A record written past the end makes the file longer; counting it keeps AddRec from
  // handing out the same number again.
  if (n >= f.RecCount) f.RecCount = n + 1;
  LeaveOperation();
}

namespace {

// Writes the first four bytes of record n (as PutRec, for a partial record).
void PutRecordLink(DataFile& f, std::int32_t n, const std::uint8_t* link) {
  EnterOperation("PutRec");
  counters.RecordWrites++;
  std::uint8_t* work = WorkBuffer();
  if (JournalHolds(f)) {
    JournalWrite(f, n, 0, 4, link);
  } else if (f.HoldWrites && n > 0 && ReadHeld(f, n, work)) {
    std::memcpy(work, link, 4);
    HoldRecord(f, n, work, true);
  } else {
    if (f.HoldWrites) WriteChangedHeld(f);
    const off_t size = platform::IoFileSize(f.Fd);
    if (size >= 0 && size < static_cast<off_t>(n + 1) * f.FileRecSize) {
      // Not yet whole in the file (a page allocated at its end): written whole.
      std::memset(work, 0, kWorkBufferSize);
      std::memcpy(work, link, 4);
      HostWrite(f, n, work, f.FileRecSize);
    } else {
      HostWrite(f, n, link, 4);
    }
    // A copy read ahead keeps the record's other bytes; its link changes.
    ForgetReadAhead(f);
  }
  LeaveOperation();
}

}  // namespace

void AddRec(DataFile& f, std::int32_t& n, const void* buffer) {
  assert(buffer != nullptr);
  EnterOperation("AddRec");
  n = AllocateRecordNumber(f, kErrDataDamaged, INT32_MAX - 1);
  PutRec(f, n, buffer);
  LeaveOperation();
}

void AddRecs(DataFile& f, const std::uint8_t* images, std::int32_t count) {
  assert(images != nullptr || count == 0);
  EnterOperation("AddRec");
  const std::size_t size = f.FileRecSize;
  std::int32_t i = 0;
  // One by one while there are free records to reuse, or a change holds the writes, or
  // the end of the numbers is near (AddRec then stops at the right one).
  for (; i < count && (f.Fd < 0 || f.FirstFree != kEndOfFreeList || JournalHolds(f) ||
                       f.RecCount > INT32_MAX - 1 - (count - i));
       ++i) {
    std::int32_t n = 0;
    AddRec(f, n, images + static_cast<std::size_t>(i) * size);
  }
  if (i < count) {
    if (f.FreeCount != 0) FailWith(f, kErrDataDamaged, 0);
    const std::int32_t first = f.RecCount;
    counters.RecordWrites += static_cast<std::uint64_t>(count - i);
    HostWrite(f, first, images + static_cast<std::size_t>(i) * size,
              static_cast<std::size_t>(count - i) * size);
    f.RecCount = first + (count - i);
    // No copy read ahead or held may stand for the new numbers.
    ForgetReadAhead(f);
  }
  LeaveOperation();
}

void DeleteRec(DataFile& f, std::int32_t n) {
  EnterOperation("DeleteRec");
  if (f.Fd < 0) FailWith(f, kErrFileNotOpen, n);
  // Record 0 is the header and numbers past the end name no record: freeing either
  // would wreck the file, so such a number (from a damaged index) is refused.
  if (n < 1 || n >= f.RecCount) FailWith(f, kErrDataDamaged, n);
  std::uint8_t link[4];
  PutLE32(link, f.FirstFree);
  // The link goes out before the header names the record as free; only the link, so that
  // a write cut short can damage nothing else.
  PutRecordLink(f, n, link);
  f.FirstFree = n;
  f.FreeCount += 1;
  WriteHeader(f);
  LeaveOperation();
}

void HoldWrites(DataFile& f) {
  if (f.Fd < 0) return;
  // Reads of a held file come from the record cache; a copy read ahead earlier would
  // not see the held writes.
  ForgetReadAhead(f);
  f.HoldWrites = true;
}

void StartWriteback(DataFile& f) {
  // An import's records are committed as it goes, so that little is left for the end.
  if (f.Fd >= 0 && !CommitImportSoFar(f)) platform::IoStartWriteback(f.Fd);
}

void WriteRecordThrough(DataFile& f, std::int32_t n, const void* buffer, std::size_t bytes) {
  EnterOperation("PutRec");
  HostWrite(f, n, buffer, bytes);
  LeaveOperation();
}

void BeginScatteredReads(DataFile& f) { MapRecords(f); }
void EndScatteredReads(DataFile& f) { UnmapRecords(f); }

std::int32_t TotalRecords(const DataFile& f) { return f.RecCount; }
std::int32_t UsedRecords(const DataFile& f) { return f.RecCount - f.FreeCount - 1; }
bool FileIsOpen(const DataFile& f) { return f.Fd >= 0; }

}  // namespace store
