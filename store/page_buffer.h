// The page buffer shared by all open index files (48 slots with a use order), the
// work buffer, and the record-level helpers the index code shares with data files.
// Private to the store module.
#pragma once

#include <cstdint>

#include "platform/byte_order.h"
#include "store/data_file.h"
#include "store/index_file.h"

namespace store {

struct PageSlot {
  Page page;
  IndexFile* Owner = nullptr;  // none: the slot is free
  std::int32_t PageNo = 0;
  bool Updated = false;
};

// Allocates the page buffer, the use order, the work buffer and the packing buffer
// (dropping any earlier ones). False when memory is short; nothing is allocated then.
bool AllocateStoreBuffers();
// Makes the next AllocateStoreBuffers fail, so tests can reach the start-up failure.
void FailNextBufferAllocation();

// The 1,330-byte work buffer through which headers and free records pass.
std::uint8_t* WorkBuffer();

// Makes page n of the index resident (reading it, after writing back the least recently
// used slot if it changed) and marks it most recently used. A page number outside the
// file or a page that cannot be a tree page ends in the fatal report (1007).
PageSlot& FetchPage(IndexFile& x, std::int32_t n);
// Allocates a page record (free list first, else appended; past page 32,767: fatal
// 1008) and gives it the least recently used slot, cleared. n gets the page number.
PageSlot& AllocPage(IndexFile& x, std::int32_t& n);
void MarkPageDirty(PageSlot& slot);
// Puts the slot's page on its file's free list at once and releases the slot.
void FreePage(PageSlot& slot);
// Writes every changed page of the index and releases all its slots.
void WriteBackPages(IndexFile& x);
// Releases the index's slots without writing them (the handle is being reused).
void DropPages(const IndexFile& x);
// The resident copy of page n of the index, or null.
const Page* ResidentPage(const IndexFile& x, std::int32_t n);

// Pages that all indexes kept resident (below) may hold together: 54 MiB, so that the two
// indexes of 1,000,000 listings (46 MiB) are built on their threads to the end, with room
// for the keys still queued.
constexpr std::int32_t kResidentPageLimit =
    static_cast<std::int32_t>((54u << 20) / sizeof(PageSlot));
// Keeps every page of the index in memory from now on, outside the shared buffer, until
// WriteBackPages (its flush or close) writes the changed ones in page order, or DropPages
// forgets them. For an index built in one go. False when the memory is not to be had (the
// index then goes on through the shared buffer).
bool KeepPagesResident(IndexFile& x);
bool PagesAreResident(const IndexFile& x);
// True when the resident pages of all indexes are within one insertion of their limit.
bool ResidentPagesNearLimit();
// True when the resident pages of all indexes can take `insertions` more insertions and
// still be more than one insertion away from their limit (so that no AddKey meanwhile lets
// its index go on through the shared buffer).
bool ResidentRoomForInsertions(std::int32_t insertions);
// Writes the index's changed resident pages in page order and lets it go on through the
// shared buffer.
void StopKeepingPagesResident(IndexFile& x);
// Sets the limit on resident pages until the buffers are allocated again (for tests).
void LimitResidentPages(std::int32_t pages);
// Lowers the highest page number an index may take (kMaxPageNo) until the buffers are
// allocated again, so that tests reach a full index with few keys.
void LimitIndexPages(std::int32_t pages);

// Record-level helpers shared by data and index files.
// Takes a record number from the free list (writing the header through at once) or
// appends one. A damaged free list ends in the fatal report with damageCode; maxRecNo
// bounds appended numbers (past it: fatal 1008).
std::int32_t AllocateRecordNumber(DataFile& f, std::uint16_t damageCode, std::int32_t maxRecNo);
// Writes the handle's header into record 0 through PutRec.
void WriteHeader(DataFile& f);
// Creates (replacing) or opens the host file for a DOS path; returns 0 or a DOS code.
int CreateRecordFile(DataFile& f, const platform::CountedString<66>& path, std::uint16_t recSize);
int OpenRecordFile(DataFile& f, const platform::CountedString<66>& path, std::uint16_t recSize);
// Reads record 0 into the handle's header fields and takes RecCount from the file length.
void LoadHeader(DataFile& f);
// Sets StoreError to code and reports it for the file.
[[noreturn]] void FailWith(const DataFile& f, std::uint16_t code, std::int32_t recNo);

// Little-endian fields, as everywhere in the catalog files.
using platform::GetLE16;
using platform::GetLE32;
using platform::PutLE16;
using platform::PutLE32;

// Counters, bumped by the data and index code.
StoreCounters& MutableCounters();

}  // namespace store
