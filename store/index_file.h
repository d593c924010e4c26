// B-tree index files: keys of up to 5 bytes mapped to record numbers, stored in pages
// that are the records of a DataFile, with lookup, traversal, insertion and deletion.
// All open indexes share one buffer of 48 resident pages.
#pragma once

#include <cstdint>

#include "platform/counted_string.h"
#include "store/data_file.h"

namespace store {

constexpr int kMaxKeyLen = 5;
constexpr int kPageSize = 94;       // entries per page at most
constexpr int kOrder = 47;          // entries per page at least, except in the root
constexpr int kPageStackSize = 48;  // slots of the shared page buffer
constexpr int kMaxPathDepth = 16;   // tree levels a current position can hold
constexpr std::int32_t kMaxPageNo = 32767;

using IndexKey = platform::CountedString<kMaxKeyLen>;

// On-disk format. Record 0 is the DataFile header with RootPage = the root page
// (0: empty) and RecSize = (KeyLen + 9) * 94 + 5 (1,321 for 5-byte keys). Every other
// record is a page or a free record (first four bytes: the free-list link). A page:
//
//   offset                   size         field
//   0                        1            ItemCount, 0..94
//   1                        4            LeftChild, page of the keys below entry 1; 0 in a leaf
//   5 + (i-1)*(KeyLen+9)     4            entry i (1..94): DataRef
//   9 + (i-1)*(KeyLen+9)     4            entry i: RightChild, page of the keys after it
//   13 + (i-1)*(KeyLen+9)    1 + KeyLen   entry i: key, length byte then KeyLen bytes
//
// All 94 entry slots are written, used or not; integers little-endian.
constexpr std::uint16_t PageRecSize(int keyLen) {
  return static_cast<std::uint16_t>((keyLen + 9) * kPageSize + 5);
}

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

// The disk image of a page for the key length (PageRecSize(keyLen) bytes), and back: the
// one codec of the page format above, shared by the tree code, the tree checker and the
// catalog check.
void PackPage(const Page& page, int keyLen, std::uint8_t* out);
// Reads a disk image; false when the item count is 0 or above 94 or a used entry's key
// length exceeds keyLen (the page is then filled as far as it could be read).
bool UnpackPage(const std::uint8_t* in, int keyLen, Page& page);

struct PathStep {
  std::int32_t PageNo = 0;
  std::int32_t ItemNo = 0;  // 0: through LeftChild; j: entry j (its RightChild below)
};

// The handle of one open index, owned by the caller. The page buffer refers to it by
// address, so it must not be moved or copied while open.
struct IndexFile {
  IndexFile() = default;
  IndexFile(const IndexFile&) = delete;
  IndexFile& operator=(const IndexFile&) = delete;
  IndexFile(IndexFile&&) = default;
  IndexFile& operator=(IndexFile&&) = default;

  DataFile File;
  bool AllowDuplicates = false;
  std::uint8_t KeyLen = 0;
  std::int32_t Root = 0;             // 0 when the index is empty
  std::int32_t PathDepth = 0;        // 0: no current position
  PathStep Path[kMaxPathDepth + 1];  // Path[1] is the root; index 0 unused
};

// Creates (or empties) the index file with a fresh header; the index is empty. Unlike
// MakeFile, a failure to create it is fatal; a key length above 5 is fatal (1002).
void MakeIndex(IndexFile& x, const platform::CountedString<66>& path, std::uint8_t keyLen,
               std::uint8_t duplicates);
// Opens an existing index file. StoreOk false with the DOS code in StoreError when it
// cannot be opened (nothing shown); the handle then stays unopened: lookups find nothing,
// AddKey, FlushIndex and CloseIndex end in the fatal report (103). Key length above 5
// (1002) or a file made for another key length (1004) is fatal.
void OpenIndex(IndexFile& x, const platform::CountedString<66>& path, std::uint8_t keyLen,
               std::uint8_t duplicates);
// Writes every changed page of this index, releases its slots, writes the header and
// commits (fsync). The index stays open and keeps its current position.
void FlushIndex(IndexFile& x);
// As FlushIndex, then closes the file; the handle is unusable afterwards.
void CloseIndex(IndexFile& x);
// Clears the current position: NextKey then starts at the first key, PrevKey at the last.
void RewindIndex(IndexFile& x);
// For an index that is being built in one go (the rebuild): until the next FlushIndex or
// CloseIndex its pages stay in memory, and they reach the file then, once each, in page
// order. The file's bytes are those of the same insertions made page by page. Past a
// bounded amount of memory (about 1,000,000 keys in two indexes) the pages written so far
// go out and the rest of the build goes through the page buffer, its writes held.
void HoldPageWrites(IndexFile& x);
// True between a successful MakeIndex/OpenIndex and CloseIndex.
bool IndexIsOpen(const IndexFile& x);

// Lookup and traversal. Every key argument is first cut in place to KeyLen. StoreOk
// reports found / not found / end; outputs are unchanged on failure unless noted.
//
// FindKey: the exact key; dataRef := its reference. Afterwards the position is at the key,
// or after a failure at the greatest smaller key (none if there is none).
void FindKey(IndexFile& x, std::int32_t& dataRef, IndexKey& key);
// SearchKey: the first entry at or after key; key and dataRef := that entry's. Position
// at it; none after a failure.
void SearchKey(IndexFile& x, std::int32_t& dataRef, IndexKey& key);
// NextKey / PrevKey: the entry after / before the current position (the first / last with
// no position); after reporting the end (StoreOk false) the position is none, so the next
// call in the same direction starts again from the other end.
void NextKey(IndexFile& x, std::int32_t& dataRef, IndexKey& key);
void PrevKey(IndexFile& x, std::int32_t& dataRef, IndexKey& key);
// For a walk by NextKey that reads the record of every entry from the data file f while
// its scattered reads are on: asks the processor for the records of the entries a few
// steps after the current position in its leaf page, so that they are on their way while
// the current one is handled. Changes nothing, the position included; does nothing
// without a position, a view of f, or the current page in the page buffer.
void PrefetchAhead(const IndexFile& x, const DataFile& f);

// Insertion and deletion; both clear the current position.
// AddKey: StoreOk false when an equal key (with duplicates: equal key and reference) is
// already stored; nothing changes then.
void AddKey(IndexFile& x, std::int32_t dataRef, IndexKey& key);
// DeleteKey: removes the entry (with duplicates: the one with this key and reference) and
// sets dataRef to its reference. StoreOk false when there is none; nothing changes then.
void DeleteKey(IndexFile& x, std::int32_t& dataRef, IndexKey& key);

// Orders two keys byte by byte as unsigned values, a proper prefix first; equal keys are
// ordered by data reference only when duplicates are allowed. Returns -1, 0 or +1.
int CompareKeys(const IndexKey& k1, const IndexKey& k2, std::int32_t d1, std::int32_t d2,
                bool duplicates);

}  // namespace store
