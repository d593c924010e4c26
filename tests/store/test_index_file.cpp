// Index files and the page buffer: header bytes, opening checks, unopened handles, key
// packing for short keys, flushing, and two indexes sharing the buffer.
#include <cerrno>

#include "tests/store/store_fixture.h"

namespace storetest {
namespace {

using store::StoreError;
using store::StoreOk;

// Drives the index store through real files on a scratch C: drive and checks both the calls'
// results and the raw bytes left on disk. Keys added with AddKey or AddRange go into pages held in
// a shared buffer, and reach the file on a flush, a close or when the page's slot is needed for
// another. Outcomes show up in the global StoreOk and StoreError, while fatal refusals are caught
// by RunFatal and then read back from the log. After such a halt, InitStore has to run before the
// store is used again.
class IndexFileTest : public StoreTest {};

TEST_F(IndexFileTest, FreshIndexIsOneHeaderRecord) {
  store::IndexFile x;
  store::MakeIndex(x, "C:\\StampFil.IN1", 5, 0);
  ASSERT_TRUE(StoreOk);
  EXPECT_EQ(x.Root, 0);
  std::string expected(1321, '\0');
  expected.replace(0, 4, "\xFF\xFF\xFF\xFF");
  // Bytes 12 and 13 hold the record size, low byte first: 0x0529 is 1321, the same as the length
  // of the header record itself.
  expected[12] = 0x29;
  expected[13] = 0x05;
  EXPECT_EQ(FileBytes("StampFil.IN1"), expected);
  store::CloseIndex(x);
  EXPECT_EQ(FileBytes("StampFil.IN1"), expected);
}

TEST_F(IndexFileTest, OpenRefusesOtherKeyLengths) {
  store::IndexFile x;
  store::MakeIndex(x, "C:\\K.IN1", 5, 0);
  store::CloseIndex(x);
  // Length 4 is valid in itself but disagrees with the file, giving 1004. Length 6 gives 1002 both
  // here and in MakeIndex, so that refusal doesn't depend on what the file holds.
  EXPECT_EQ(RunFatal([&] { store::OpenIndex(x, "C:\\K.IN1", 4, 0); }), platform::kHaltFatal);
  EXPECT_EQ(StoreError, 1004);
  EXPECT_EQ(LogLines()[7], "Error occured in procedure/function OpenIndex");
  store::InitStore();
  EXPECT_EQ(RunFatal([&] { store::OpenIndex(x, "C:\\K.IN1", 6, 0); }), platform::kHaltFatal);
  EXPECT_EQ(StoreError, 1002);
  store::InitStore();
  EXPECT_EQ(RunFatal([&] { store::MakeIndex(x, "C:\\L.IN1", 6, 0); }), platform::kHaltFatal);
  EXPECT_EQ(StoreError, 1002);
  EXPECT_EQ(FileBytes("L.IN1"), "");  // created before the length was refused
}

TEST_F(IndexFileTest, CreatingAnIndexThatCannotBeCreatedIsFatal) {
  store::IndexFile x;
  EXPECT_EQ(RunFatal([&] { store::MakeIndex(x, "C:\\NODIR\\K.IN1", 5, 0); }), platform::kHaltFatal);
  EXPECT_EQ(StoreError, 3);
  EXPECT_EQ(LogLines()[4], "File: C:\\NODIR\\K.IN1");
}

TEST_F(IndexFileTest, UnopenedIndexFindsNothingAndRefusesChanges) {
  store::IndexFile x;
  store::OpenIndex(x, "C:\\MISSING.IN1", 5, 0);
  EXPECT_FALSE(StoreOk);
  EXPECT_EQ(StoreError, 2);
  EXPECT_FALSE(store::IndexIsOpen(x));
  // Counts file operations, to prove that the five calls below give up before touching the disk.
  int fileCalls = 0;
  platform::SetFaultInjector([&](platform::IoOp, const std::string&) {
    ++fileCalls;
    return 0;
  });
  // A value no lookup would produce, so the check after the calls shows that failed ones leave the
  // caller's reference alone.
  std::int32_t ref = 77;
  store::IndexKey k = KeyOf(5);
  store::FindKey(x, ref, k);
  EXPECT_FALSE(StoreOk);
  store::SearchKey(x, ref, k);
  EXPECT_FALSE(StoreOk);
  store::NextKey(x, ref, k);
  EXPECT_FALSE(StoreOk);
  store::PrevKey(x, ref, k);
  EXPECT_FALSE(StoreOk);
  store::DeleteKey(x, ref, k);
  EXPECT_FALSE(StoreOk);
  EXPECT_EQ(ref, 77);
  EXPECT_EQ(fileCalls, 0);
  // The injector refers to the local counter, and the fatal calls below are not meant to be
  // counted.
  platform::SetFaultInjector(nullptr);

  // Lookups and DeleteKey merely clear StoreOk on an unopened index; these three halt, since going
  // on would lose data or hide a mistake.
  const std::vector<std::pair<const char*, std::function<void()>>> refused = {
      {"AddKey", [&] { store::AddKey(x, 1, k); }},
      {"FlushIndex", [&] { store::FlushIndex(x); }},
      {"CloseIndex", [&] { store::CloseIndex(x); }},
  };
  for (const auto& [name, run] : refused) {
    store::InitStore();
    EXPECT_EQ(RunFatal(run), platform::kHaltFatal) << name;
    EXPECT_EQ(StoreError, store::kErrFileNotOpen) << name;
    std::vector<std::string> lines = LogLines();
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[4], "File: C:\\MISSING.IN1") << name;
  }
}

TEST_F(IndexFileTest, FlushWritesChangedPagesAndTheRoot) {
  store::IndexFile x;
  store::MakeIndex(x, "C:\\K.IN1", 5, 0);
  AddRange(x, 1, 3);
  EXPECT_EQ(FileBytes("K.IN1").size(), 1321u);  // the new page lives in the buffer so far
  store::FlushIndex(x);
  const std::string bytes = FileBytes("K.IN1");
  ASSERT_EQ(bytes.size(), 2u * 1321);
  // The root's page number sits at offset 8 of the header, which the flush writes along with the
  // page.
  EXPECT_EQ(LE32At(bytes, 8), x.Root);
  DiskPage p = ReadDiskPage(bytes, 1);
  EXPECT_EQ(p.ItemCount, 3u);
  EXPECT_EQ(p.Key, (std::vector<std::uint64_t>{1, 2, 3}));
  EXPECT_EQ(p.DataRef, (std::vector<std::int32_t>{1, 2, 3}));
  // The position survives a flush.
  std::int32_t ref = 0;
  store::IndexKey k = KeyOf(2);
  store::FindKey(x, ref, k);
  store::FlushIndex(x);
  store::NextKey(x, ref, k);
  EXPECT_TRUE(StoreOk);
  EXPECT_EQ(ValueOf(k), 3u);
}

TEST_F(IndexFileTest, ShortKeysArePackedOnDiskAndCutInTheCallersVariable) {
  store::IndexFile x;
  store::MakeIndex(x, "C:\\K4.IN1", 4, 0);
  // A page is a count byte, a 4-byte left child and 94 entries. With 4-byte keys an entry takes 4
  // + 4 + 5 = 13 bytes, so 5 + 94 * 13 = 1227.
  EXPECT_EQ(x.File.RecSize, 1227);
  store::IndexKey k("ABCDE");
  store::AddKey(x, 9, k);
  EXPECT_EQ(k.Str(), "ABCD");
  store::IndexKey k2("ABCA");
  store::AddKey(x, 8, k2);
  store::CloseIndex(x);
  const std::string bytes = FileBytes("K4.IN1");
  ASSERT_EQ(bytes.size(), 2u * 1227);
  const std::size_t page = 1227;
  EXPECT_EQ(ByteAt(bytes, page), 2u);
  EXPECT_EQ(LE32At(bytes, page + 5), 8);
  // The literal is split because a hex escape takes in every hex digit that follows: A, B and C
  // would otherwise join the \x04 length byte.
  EXPECT_EQ(bytes.substr(page + 13, 5), std::string("\x04"
                                                    "ABCA"));
  EXPECT_EQ(LE32At(bytes, page + 5 + 13), 9);  // entry 2 starts 4 + 9 bytes later
  EXPECT_EQ(bytes.substr(page + 13 + 13, 5), std::string("\x04"
                                                         "ABCD"));

  store::OpenIndex(x, "C:\\K4.IN1", 4, 0);
  ASSERT_TRUE(StoreOk);
  store::IndexKey sought("ABCDE");
  std::int32_t ref = 0;
  store::FindKey(x, ref, sought);
  EXPECT_TRUE(StoreOk);
  EXPECT_EQ(ref, 9);
  EXPECT_EQ(sought.Str(), "ABCD");
  EXPECT_TRUE(store::CheckIndexTree(x).Problems.empty());
}

// Bytes compare as unsigned, so 0xC8 sorts after 'A'. References break a tie only when dup is set:
// 1 against 9 gives 0 without it and -1 with it.
TEST_F(IndexFileTest, CompareKeysOrdersBytesThenLengthThenReference) {
  struct Case {
    std::string a, b;
    std::int32_t da, db;
    bool dup;
    int expected;
  } cases[] = {
      {"AB", "ABC", 0, 0, false, -1},
      {"ABC", "AB", 0, 0, false, 1},
      {std::string("\xC8"), "A", 0, 0, false, 1},
      {"A", std::string("\xC8"), 0, 0, false, -1},
      {"ABC", "ABC", 1, 9, false, 0},
      {"ABC", "ABC", 1, 9, true, -1},
      {"ABC", "ABC", 9, 1, true, 1},
      {"ABC", "ABC", 4, 4, true, 0},
      {"", "", 0, 0, false, 0},
      {"", "A", 0, 0, false, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(store::CompareKeys(c.a, c.b, c.da, c.db, c.dup), c.expected)
        << c.a << " vs " << c.b << " " << c.da << "/" << c.db;
  }
}

TEST_F(IndexFileTest, TwoIndexesShareTheBuffer) {
  store::IndexFile big, small;
  store::MakeIndex(big, "C:\\BIG.IN1", 5, 0);
  store::MakeIndex(small, "C:\\SMALL.IN1", 5, 0);
  AddRange(big, 1, 5000);  // ascending: about 105 pages
  // Leaves the big index with no changed pages, so the walk below only reads for it and any
  // write-back must come from the small index.
  store::FlushIndex(big);
  AddRange(small, 1, 2);  // page 1 of the small index, changed, only in the buffer
  EXPECT_EQ(FileBytes("SMALL.IN1").size(), 1321u);
  // Counts from here, so that PageReads covers the walk alone; more than 48 reads show that it
  // went well beyond what was buffered.
  store::ResetStoreCounters();
  std::int32_t ref = 0;
  store::IndexKey k;
  store::RewindIndex(big);
  int walked = 0;
  for (store::NextKey(big, ref, k); StoreOk; store::NextKey(big, ref, k)) ++walked;
  EXPECT_EQ(walked, 5000);
  EXPECT_GT(store::GetStoreCounters().PageReads, 48u);
  // The small index's page was written back when its slot was reused.
  const std::string bytes = FileBytes("SMALL.IN1");
  ASSERT_EQ(bytes.size(), 2u * 1321);
  EXPECT_EQ(ReadDiskPage(bytes, 1).Key, (std::vector<std::uint64_t>{1, 2}));
  EXPECT_EQ(LE32At(bytes, 8), 0);  // the header still waits for the flush
  // Closing writes the waiting header. Without the root in it, the reopened index would look empty
  // and FindKey could not reach key 2.
  store::CloseIndex(small);
  store::OpenIndex(small, "C:\\SMALL.IN1", 5, 0);
  store::IndexKey two = KeyOf(2);
  store::FindKey(small, ref, two);
  EXPECT_TRUE(StoreOk);
  EXPECT_EQ(ref, 2);
}

TEST_F(IndexFileTest, PageWriteFailureOnEvictionNamesTheOwnersFile) {
  store::IndexFile big, small;
  store::MakeIndex(big, "C:\\BIG.IN1", 5, 0);
  store::MakeIndex(small, "C:\\SMALL.IN1", 5, 0);
  AddRange(big, 1, 5000);
  store::FlushIndex(big);
  AddRange(small, 1, 2);
  // Big is flushed and the walk changes nothing, so the first write from here on is the small
  // index's page 1 being pushed out.
  platform::SetFaultInjector(platform::FailNth(platform::IoOp::Write, 1, EIO));
  std::int32_t ref = 0;
  store::IndexKey k;
  store::RewindIndex(big);
  EXPECT_EQ(RunFatal([&] {
              for (store::NextKey(big, ref, k); StoreOk; store::NextKey(big, ref, k)) {
              }
            }),
            platform::kHaltFatal);
  std::vector<std::string> lines = LogLines();
  ASSERT_EQ(lines.size(), 8u);
  // The walk runs on BIG.IN1, yet the log must name the file whose page was being written, with
  // that page's record number.
  EXPECT_EQ(lines[4], "File: C:\\SMALL.IN1");
  EXPECT_EQ(lines[5], "Record: 1");
  EXPECT_EQ(lines[7], "Error occured in procedure/function PutRec");
}

}  // namespace
}  // namespace storetest
