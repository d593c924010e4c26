// The page buffer shared by all open index files (48 slots with a use order), the
// work buffer, and the record-level helpers the index code shares with data files.
// Private to the store module.
#pragma once

#include <cstdint>

#include "store/data_file.h"
#include "store/index_file.h"

namespace store {

struct PageItem {
  std::int32_t DataRef = 0;
  std::int32_t RightChild = 0;
  IndexKey Key;
};

// A page as the tree code sees it; Items[1..ItemCount] are used, Items[0] never.
struct Page {
  std::uint8_t ItemCount = 0;
  std::int32_t LeftChild = 0;
  PageItem Items[kPageSize + 1];
};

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

// Disk image of a page for the key length (PageRecSize(keyLen) bytes).
void PackPage(const Page& page, int keyLen, std::uint8_t* out);
// Reads a disk image; false when the item count is 0 or above 94 or a used entry's key
// length exceeds keyLen (the page is then filled as far as it could be read).
bool UnpackPage(const std::uint8_t* in, int keyLen, Page& page);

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

// Little-endian fields.
inline void PutLE32(std::uint8_t* p, std::int32_t v) {
  auto u = static_cast<std::uint32_t>(v);
  p[0] = static_cast<std::uint8_t>(u);
  p[1] = static_cast<std::uint8_t>(u >> 8);
  p[2] = static_cast<std::uint8_t>(u >> 16);
  p[3] = static_cast<std::uint8_t>(u >> 24);
}
inline std::int32_t GetLE32(const std::uint8_t* p) {
  return static_cast<std::int32_t>(
      static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
      (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24));
}
inline void PutLE16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline std::uint16_t GetLE16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// Counters, bumped by the data and index code.
StoreCounters& MutableCounters();

}  // namespace store
