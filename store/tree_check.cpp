/*
 * Verifies index trees and free lists without changing the store, adding a text line for each
 * fault it finds. Both checks first require an open file, then follow the free list link by link
 * and mark its records. The index check passes those marks to a recursive in-order walk from the
 * root, whose shared state carries the visited pages, the first leaf's depth and the last key
 * seen. The free list has to be walked first, because the marks also set the size of the visited
 * table. A fault ends at most the branch or list it was found in, so one run can report several.
 */
#include "store/tree_check.h"

#include <string>
#include <vector>

#include "platform/hostio.h"
#include "store/page_buffer.h"

namespace store {

namespace {

std::string KeyText(const IndexKey& key) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < key.Length(); ++i) {
    // Unsigned, so that a byte from 80 hex up gives table positions 0 to 15: C4 hex prints as
    // "C4".
    auto b = static_cast<unsigned char>(key.data[i]);
    if (!out.empty()) out += ' ';
    out += hex[b >> 4];
    out += hex[b & 15];
  }
  return "[" + out + "]";
}

// Reads `count` bytes of record n straight from the file, leaving the store untouched.
bool ReadRecordBytes(const DataFile& f, std::int32_t n, std::uint8_t* out, std::size_t count) {
  if (f.Fd < 0 || n < 0) return false;
  // Widened before multiplying: record 2,000,000 at 1321 bytes each starts at 2,642,000,000, above
  // the signed 32-bit range.
  const off_t offset = static_cast<off_t>(n) * f.FileRecSize;
  return platform::IoPread(f.Fd, out, count, offset) == static_cast<ssize_t>(count);
}

// Walks the free list; marks its records in `onList` (sized RecCount) and returns how
// many it found before the end mark or the first fault.
std::int32_t WalkFreeList(const DataFile& f, const char* what, std::vector<std::string>& problems,
                          std::vector<bool>& onList) {
  // A RecCount of zero or less gives an empty table; the range test below then rejects any link
  // before it can index the table.
  onList.assign(static_cast<std::size_t>(f.RecCount > 0 ? f.RecCount : 0), false);
  if (f.FreeCount < 0) problems.push_back(std::string(what) + ": FreeCount is negative");
  std::int32_t found = 0;
  std::int32_t link = f.FirstFree;
  std::int32_t from = 0;  // 0: the header
  while (link != kEndOfFreeList) {
    const std::string where = from == 0 ? "header" : "free record " + std::to_string(from);
    if (link == 0) {
      problems.push_back(std::string(what) + ": " + where + " links to record 0");
      return found;
    }
    if (link < 0 || link >= f.RecCount) {
      problems.push_back(std::string(what) + ": " + where + " links to " + std::to_string(link) +
                         ", outside records 1.." + std::to_string(f.RecCount - 1));
      return found;
    }
    // Marking each record bounds the loop: a list that turns back on itself ends at the first
    // record met again.
    if (onList[static_cast<std::size_t>(link)]) {
      problems.push_back(std::string(what) + ": free list runs in a cycle at record " +
                         std::to_string(link));
      return found;
    }
    onList[static_cast<std::size_t>(link)] = true;
    ++found;
    std::uint8_t bytes[4];
    if (!ReadRecordBytes(f, link, bytes, sizeof bytes)) {
      problems.push_back(std::string(what) + ": free record " + std::to_string(link) +
                         " cannot be read");
      return found;
    }
    from = link;
    // The first four bytes of a free record hold the link to the next one.
    link = GetLE32(bytes);
  }
  // Reached only through the end mark; a list cut short by a fault is not compared with FreeCount.
  if (found != f.FreeCount) {
    problems.push_back(std::string(what) + ": FreeCount is " + std::to_string(f.FreeCount) +
                       " but the free list holds " + std::to_string(found));
  }
  return found;
}

// State of one walk, shared by all levels of the recursion. A leafDepth of 0 means no leaf has
// been met yet, which works because the root is at depth 1.
struct TreeWalk {
  const IndexFile* x = nullptr;
  TreeReport* report = nullptr;
  std::vector<bool> seen;
  const std::vector<bool>* freePages = nullptr;
  int leafDepth = 0;
  bool havePrevious = false;
  IndexKey previousKey;
  std::int32_t previousRef = 0;
  std::vector<std::uint8_t> bytes;
};

void Problem(TreeWalk& w, const std::string& text) { w.report->Problems.push_back(text); }

// Prefers the copy in the page buffer to the one on disk. The page is copied out to the caller, so
// the scratch bytes can be reused while parent pages are still being walked.
bool LoadPage(TreeWalk& w, std::int32_t n, Page& page) {
  if (const Page* resident = ResidentPage(*w.x, n)) {
    page = *resident;
    return true;
  }
  if (!ReadRecordBytes(w.x->File, n, w.bytes.data(), w.bytes.size())) {
    Problem(w, "page " + std::to_string(n) + " cannot be read");
    return false;
  }
  UnpackPage(w.bytes.data(), w.x->KeyLen, page);
  return true;
}

// Compares each entry with the one visited just before it, even when that was on another page. An
// equal result is a fault too. The entry becomes the new reference even after a fault.
void CheckEntryOrder(TreeWalk& w, std::int32_t n, const PageItem& item) {
  ++w.report->EntryCount;
  if (w.havePrevious && CompareKeys(w.previousKey, item.Key, w.previousRef, item.DataRef,
                                    w.x->AllowDuplicates) >= 0) {
    Problem(w, "page " + std::to_string(n) + ": key " + KeyText(item.Key) +
                   " is not above the key before it " + KeyText(w.previousKey));
  }
  w.havePrevious = true;
  w.previousKey = item.Key;
  w.previousRef = item.DataRef;
}

// Visits a subtree in key order. The depth and range tests come before the page number is used as
// an index, and the page is marked before its children are visited, so a cycle is reported instead
// of followed.
void WalkPage(TreeWalk& w, std::int32_t n, int depth, bool isRoot) {
  const std::string name = "page " + std::to_string(n);
  if (depth > kMaxPathDepth) {
    Problem(w, name + ": the tree is deeper than " + std::to_string(kMaxPathDepth) + " levels");
    return;
  }
  if (n < 1 || n >= w.x->File.RecCount || n > kMaxPageNo) {
    Problem(
        w, name + " is outside the file (pages 1.." + std::to_string(w.x->File.RecCount - 1) + ")");
    return;
  }
  if (w.seen[static_cast<std::size_t>(n)]) {
    Problem(w, name + " is reached twice");
    return;
  }
  w.seen[static_cast<std::size_t>(n)] = true;
  ++w.report->PageCount;
  if ((*w.freePages)[static_cast<std::size_t>(n)])
    Problem(w, name + " is in use and on the free list");
  Page page;
  if (!LoadPage(w, n, page)) return;
  const int count = page.ItemCount;
  const int low = isRoot ? 1 : kOrder;
  if (count < low || count > kPageSize) {
    Problem(w, name + " holds " + std::to_string(count) + " entries, outside " +
                   std::to_string(low) + ".." + std::to_string(kPageSize));
  }
  // An underfilled page is still walked, but with no entries or too many the count cannot guide
  // the loops below.
  if (count > kPageSize || count == 0) return;
  int children = page.LeftChild != 0 ? 1 : 0;
  for (int i = 1; i <= count; ++i) {
    if (page.Items[i].RightChild != 0) ++children;
    if (page.Items[i].Key.len > w.x->KeyLen) {
      Problem(w, name + ": entry " + std::to_string(i) + " has key length " +
                     std::to_string(page.Items[i].Key.len) + " above " +
                     std::to_string(w.x->KeyLen));
    }
  }
  const bool leaf = children == 0;
  // An inner page has one child more than it has entries: 3 entries need 4 children. Otherwise the
  // fault is noted and the links that are set are still followed.
  if (!leaf && children != count + 1) {
    Problem(w, name + " mixes child pages and empty child links");
  }
  if (leaf) {
    // The first leaf reached sets the depth that the others must match.
    if (w.leafDepth == 0) w.leafDepth = depth;
    if (depth != w.leafDepth) {
      Problem(w, name + " is a leaf at depth " + std::to_string(depth) + ", others at " +
                     std::to_string(w.leafDepth));
    }
    if (depth > w.report->Height) w.report->Height = depth;
    for (int i = 1; i <= count; ++i) CheckEntryOrder(w, n, page.Items[i]);
    return;
  }
  // For 2 entries the order is left child, entry 1, its right child, entry 2, its right child.
  // CheckEntryOrder relies on this sequence.
  for (int i = 0; i <= count; ++i) {
    const std::int32_t child = i == 0 ? page.LeftChild : page.Items[i].RightChild;
    if (child != 0) WalkPage(w, child, depth + 1, false);
    if (i < count) CheckEntryOrder(w, n, page.Items[i + 1]);
  }
}

}  // namespace

TreeReport CheckIndexTree(const IndexFile& x) {
  TreeReport report;
  if (!IndexIsOpen(x)) {
    report.Problems.push_back("the index file is not open");
    return report;
  }
  if (x.File.RecSize != PageRecSize(x.KeyLen)) {
    report.Problems.push_back("header record size " + std::to_string(x.File.RecSize) +
                              " is not the page size " + std::to_string(PageRecSize(x.KeyLen)));
  }
  std::vector<bool> freePages;
  report.FreePages = WalkFreeList(x.File, "index", report.Problems, freePages);
  TreeWalk w;
  w.x = &x;
  w.report = &report;
  w.seen.assign(freePages.size(), false);
  w.freePages = &freePages;
  w.bytes.resize(x.File.FileRecSize);
  if (x.Root != 0) WalkPage(w, x.Root, 1, true);
  // Starts at 1 because record 0 is the header. Pages below a branch that was abandoned, or behind
  // a broken free list, are counted here as well.
  for (std::size_t n = 1; n < w.seen.size(); ++n) {
    if (!w.seen[n] && !freePages[n]) ++report.UnusedPages;
  }
  return report;
}

DataReport CheckDataFile(const DataFile& f) {
  DataReport report;
  if (!FileIsOpen(f)) {
    report.Problems.push_back("the data file is not open");
    return report;
  }
  if (f.RecSize != f.FileRecSize) {
    report.Problems.push_back("header record size " + std::to_string(f.RecSize) +
                              " is not the record size " + std::to_string(f.FileRecSize));
  }
  // The header counts as a record, so even a file without data has a RecCount of 1.
  if (f.RecCount < 1) report.Problems.push_back("the file holds no header record");
  std::vector<bool> onList;
  report.FreeRecords = WalkFreeList(f, "data", report.Problems, onList);
  return report;
}

}  // namespace store
