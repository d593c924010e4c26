/*
 * Creates, opens, flushes and closes the index handle that lookup, insertion and deletion work on,
 * and defines the order of keys. Opening or creating starts from a cleared handle and ties the key
 * length to the record size in the header. While the index is open, the root in the handle is the
 * current one; the header's copy catches up at a flush or close, once the changed pages are
 * written back.
 */
#include "store/index_file.h"

#include <algorithm>

#include "store/page_buffer.h"
#include "store/store_error.h"

namespace store {

namespace {

// Starts a handle afresh; pages still resident under it belong to a file it no longer
// names, so they are forgotten rather than written into the new one.
void ClearIndexHandle(IndexFile& x) {
  DropPages(x);
  x = IndexFile{};
}

void SetIndexOptions(IndexFile& x, std::uint8_t keyLen, std::uint8_t duplicates) {
  x.AllowDuplicates = duplicates != 0;
  x.KeyLen = keyLen;
}

}  // namespace

void MakeIndex(IndexFile& x, const platform::CountedString<66>& path, std::uint8_t keyLen,
               std::uint8_t duplicates) {
  EnterOperation("MakeIndex");
  ClearIndexHandle(x);
  const std::uint16_t recSize = PageRecSize(keyLen);
  StoreError = static_cast<std::uint16_t>(CreateRecordFile(x.File, path, recSize));
  // Overrides the code from creation, so a key length above 5 is what gets reported, though the
  // file may already have been created or emptied.
  if (keyLen > kMaxKeyLen) StoreError = kErrKeyTooLong;
  CheckStoreError(x, 0);
  x.File.FirstFree = kEndOfFreeList;
  x.File.FreeCount = 0;
  x.File.RootPage = 0;
  x.File.RecSize = recSize;
  WriteHeader(x.File);
  CheckStoreError(x, 0);
  // Only the header, record 0, exists, so pages are numbered from 1 and 0 can mean no page.
  x.File.RecCount = 1;
  StoreOk = true;
  SetIndexOptions(x, keyLen, duplicates);
  LeaveOperation();
}

void OpenIndex(IndexFile& x, const platform::CountedString<66>& path, std::uint8_t keyLen,
               std::uint8_t duplicates) {
  EnterOperation("OpenIndex");
  ClearIndexHandle(x);
  const std::uint16_t recSize = PageRecSize(keyLen);
  StoreError = static_cast<std::uint16_t>(OpenRecordFile(x.File, path, recSize));
  // A failed open is not fatal: Root stays 0 from the cleared handle, so lookups find nothing.
  StoreOk = StoreError == 0;
  if (StoreOk) {
    if (keyLen > kMaxKeyLen) StoreError = kErrKeyTooLong;
    CheckStoreError(x, 0);
    LoadHeader(x.File);
    // Key length 5 needs (5 + 9) * 94 + 5 = 1321 bytes; a file made for length 4 has 1227 and is
    // refused.
    if (x.File.RecSize != recSize) {
      StoreError = kErrIndexSize;
      CheckStoreError(x, 0);
    }
    SetIndexOptions(x, keyLen, duplicates);
    x.Root = x.File.RootPage;
    x.PathDepth = 0;
  }
  LeaveOperation();
}

void FlushIndex(IndexFile& x) {
  EnterOperation("FlushIndex");
  WriteBackPages(x);
  // FlushFile writes the header from File, so the root must be copied before it; insertions and
  // deletions change only x.Root.
  x.File.RootPage = x.Root;
  FlushFile(x.File);
  LeaveOperation();
}

void CloseIndex(IndexFile& x) {
  EnterOperation("CloseIndex");
  WriteBackPages(x);
  x.File.RootPage = x.Root;
  CloseFile(x.File);
  LeaveOperation();
}

void RewindIndex(IndexFile& x) { x.PathDepth = 0; }

void HoldPageWrites(IndexFile& x) {
  if (!IndexIsOpen(x)) return;
  // Without the memory for its pages the index is built through the shared buffer, its
  // writes held in the record cache.
  if (!KeepPagesResident(x)) HoldWrites(x.File);
}

bool IndexIsOpen(const IndexFile& x) { return FileIsOpen(x.File); }

int CompareKeys(const IndexKey& k1, const IndexKey& k2, std::int32_t d1, std::int32_t d2,
                bool duplicates) {
  const std::size_t n1 = k1.Length(), n2 = k2.Length();
  const std::size_t common = std::min(n1, n2);
  for (std::size_t i = 0; i < common; ++i) {
    // Unsigned, so 0x80 sorts after 0x7F even where char is signed; SearchPage's KeyOrder must
    // give the same order.
    const auto b1 = static_cast<unsigned char>(k1.data[i]);
    const auto b2 = static_cast<unsigned char>(k2.data[i]);
    if (b1 != b2) return b1 < b2 ? -1 : 1;
  }
  // "AB" against "ABC" agrees in both common bytes, so the shorter key gives -1.
  if (n1 != n2) return n1 < n2 ? -1 : 1;
  if (!duplicates || d1 == d2) return 0;
  return d1 < d2 ? -1 : 1;
}

}  // namespace store
