// Data files on real files: the header bytes, record transfers, the free list, the
// ordinary and fatal failures, and the order of writes that keeps a crash harmless.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/console.h"
#include "tests/store/store_fixture.h"

namespace storetest {
namespace {

using store::StoreError;
using store::StoreOk;

// Exercises fixed-size record files through real reads and writes, comparing the open handle's
// counts with the raw bytes on disk. Record 0 is the header, so user records start at 1 and record
// n begins at n times the record size. Freed records form a chain: the header names the newest
// one, the first four bytes of a free record name the next, and -1 ends it. Ordinary failures
// return with StoreOk false, while fatal ones halt and run inside RunFatal. Where a test goes on
// using the store after a halt, it calls InitStore first.
class DataFileTest : public StoreTest {
 protected:
  // Bytes 0 to 3 are zero, the rest is the fill. DeleteRec puts the free-list link in those same
  // four bytes, so a record in use (0) can be told from the last free one (-1). The size must be
  // at least 4.
  static std::vector<std::uint8_t> Record(std::uint8_t fill, std::size_t size = 161) {
    std::vector<std::uint8_t> r(size, fill);
    std::memset(r.data(), 0, 4);  // RecStatus: in use
    return r;
  }
  // Starts n at -7, which is no record number, so a call that fails to set n can't pass for a good
  // result.
  std::int32_t Add(store::DataFile& f, std::uint8_t fill) {
    std::vector<std::uint8_t> r = Record(fill, f.RecSize);
    std::int32_t n = -7;
    store::AddRec(f, n, r.data());
    return n;
  }
  // Header fields as they stand on disk.
  std::int32_t DiskFirstFree(const std::string& name) { return LE32At(FileBytes(name), 0); }
  std::int32_t DiskFreeCount(const std::string& name) { return LE32At(FileBytes(name), 4); }
};

TEST_F(DataFileTest, FreshFileHoldsOnlyItsHeader) {
  store::DataFile f;
  store::MakeFile(f, "C:\\StampFil.DAT", 161);
  ASSERT_TRUE(StoreOk);
  EXPECT_EQ(StoreError, 0);
  // The header counts as a record in TotalRecords but not in UsedRecords.
  EXPECT_EQ(store::TotalRecords(f), 1);
  EXPECT_EQ(store::UsedRecords(f), 0);
  std::string expected(161, '\0');
  // FirstFree is -1, an empty free list, stored as four FF bytes.
  expected.replace(0, 4, "\xFF\xFF\xFF\xFF");
  // The record size sits at offset 12, low byte first; 161 fits in one byte, so the bytes after it
  // stay zero.
  expected[12] = static_cast<char>(161);
  EXPECT_EQ(FileBytes("StampFil.DAT"), expected);
  EXPECT_EQ(store::CurrentOperationDepth(), 0);
}

TEST_F(DataFileTest, RecordsAreStoredByNumberExactlyAsGiven) {
  store::DataFile f;
  store::MakeFile(f, "C:\\S.DAT", 161);
  EXPECT_EQ(Add(f, 0xAA), 1);
  EXPECT_EQ(FileBytes("S.DAT").size(), 322u);
  EXPECT_EQ(Add(f, 0xBB), 2);
  std::vector<std::uint8_t> changed = Record(0xCC);
  store::PutRec(f, 1, changed.data());
  std::vector<std::uint8_t> back(161);
  store::GetRec(f, 1, back.data());
  EXPECT_EQ(back, changed);
  store::GetRec(f, 2, back.data());
  EXPECT_EQ(back, Record(0xBB));
  // Record 2 starts at 2 * 161 = 322, and rewriting record 1 must not have touched it.
  EXPECT_EQ(FileBytes("S.DAT").substr(322, 161),
            std::string(reinterpret_cast<const char*>(Record(0xBB).data()), 161));
}

// Deleting 2 and then 3 gives the chain header, 3, 2, -1. Adds therefore take 3, then 2, and only
// then extend the file with record 4. Used records are the total less the header and the free
// ones: 4 - 1 - 2 = 1 after the deletes.
TEST_F(DataFileTest, FreeListIsLastInFirstOut) {
  store::DataFile f;
  store::MakeFile(f, "C:\\S.DAT", 161);
  EXPECT_EQ(Add(f, 1), 1);
  EXPECT_EQ(Add(f, 2), 2);
  EXPECT_EQ(Add(f, 3), 3);
  store::DeleteRec(f, 2);
  store::DeleteRec(f, 3);
  EXPECT_EQ(f.FirstFree, 3);
  EXPECT_EQ(f.FreeCount, 2);
  EXPECT_EQ(store::UsedRecords(f), 1);
  const std::string bytes = FileBytes("S.DAT");
  EXPECT_EQ(LE32At(bytes, 3 * 161), 2);
  EXPECT_EQ(LE32At(bytes, 2 * 161), -1);
  EXPECT_EQ(Add(f, 4), 3);
  EXPECT_EQ(Add(f, 5), 2);
  EXPECT_EQ(Add(f, 6), 4);
  EXPECT_EQ(store::UsedRecords(f), 4);
  EXPECT_EQ(store::TotalRecords(f), 5);
}

// Records stored in bulk land exactly where AddRec, one by one, would put them: the free
// records first (the header rewritten as each leaves the list), the rest appended, with or
// without the writes held.
TEST_F(DataFileTest, RecordsStoredTogetherLandWhereOneByOneWouldPutThem) {
  struct Case {
    int used, freed, added;
    bool held;
  };
  // With 6 used and 4 freed, the deletes run 2, 4, 6, 1, so three adds take 1, 6 and 4 and leave 2
  // free. The other cases cover no free list, more adds than free records, exactly as many, and
  // none at all.
  const Case cases[] = {{0, 0, 5, false}, {4, 2, 5, false}, {6, 4, 3, false},
                        {5, 3, 3, true},  {3, 1, 0, false}, {0, 0, 700, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.used) + " used, " + std::to_string(c.freed) + " freed, " +
                 std::to_string(c.added) + " added" + (c.held ? ", held" : ""));
    std::string files[2];
    for (int bulk = 0; bulk < 2; ++bulk) {
      store::DataFile f;
      store::MakeFile(f, "C:\\S.DAT", 161);
      for (int i = 1; i <= c.used; ++i) Add(f, static_cast<std::uint8_t>(i));
      // The even numbers, then the odd ones: a free list out of record order.
      for (int i = 1; i <= c.freed; ++i)
        store::DeleteRec(f, 2 * i <= c.used ? 2 * i : 2 * (i - c.used / 2) - 1);
      if (c.held) store::HoldWrites(f);
      std::vector<std::uint8_t> images;
      for (int i = 0; i < c.added; ++i) {
        std::vector<std::uint8_t> r = Record(static_cast<std::uint8_t>(100 + i % 150));
        images.insert(images.end(), r.begin(), r.end());
      }
      if (bulk) {
        store::AddRecs(f, images.data(), c.added);
      } else {
        for (int i = 0; i < c.added; ++i) {
          std::int32_t n = 0;
          store::AddRec(f, n, images.data() + 161 * i);
        }
      }
      ASSERT_TRUE(StoreOk);
      EXPECT_EQ(f.FreeCount, std::max(0, c.freed - c.added));
      // Both files are compared only after closing, so the held cases are judged by their final
      // contents.
      store::CloseFile(f);
      files[bulk] = FileBytes("S.DAT");
      std::remove(HostFile("S.DAT").c_str());
    }
    EXPECT_TRUE(files[0] == files[1]);
    // The file never shrinks: 6 used, 4 freed and 3 added still leaves 6 records plus the header,
    // while 4, 2 and 5 grow it to 7 plus the header.
    EXPECT_EQ(files[0].size(), 161u * (1 + std::max(c.used, c.used - c.freed + c.added)));
  }
}
// Record 1 was freed last, so after reopening the adds must return 1, then 4, then the new record
// 6.
TEST_F(DataFileTest, FreeListSurvivesCloseAndOpen) {
  store::DataFile f;
  store::MakeFile(f, "C:\\S.DAT", 161);
  for (int i = 1; i <= 5; ++i) Add(f, static_cast<std::uint8_t>(i));
  store::DeleteRec(f, 4);
  store::DeleteRec(f, 1);
  store::CloseFile(f);
  EXPECT_FALSE(store::FileIsOpen(f));
  store::OpenFile(f, "C:\\s.dat", 161);  // names are found without regard to case
  ASSERT_TRUE(StoreOk);
  EXPECT_EQ(store::TotalRecords(f), 6);
  EXPECT_EQ(store::UsedRecords(f), 3);
  EXPECT_EQ(Add(f, 9), 1);
  EXPECT_EQ(Add(f, 9), 4);
  EXPECT_EQ(Add(f, 9), 6);
  EXPECT_TRUE(store::CheckDataFile(f).Problems.empty());
}

// The header is read from disk while the file is still open, with no flush or close in between.
TEST_F(DataFileTest, HeaderIsWrittenThroughWheneverTheFreeListChanges) {
  store::DataFile f;
  store::MakeFile(f, "C:\\S.DAT", 161);
  Add(f, 1);
  Add(f, 2);
  store::DeleteRec(f, 1);
  EXPECT_EQ(DiskFirstFree("S.DAT"), 1);
  EXPECT_EQ(DiskFreeCount("S.DAT"), 1);
  Add(f, 3);
  EXPECT_EQ(DiskFirstFree("S.DAT"), -1);
  EXPECT_EQ(DiskFreeCount("S.DAT"), 0);
}

// Were the record written first, a crash before the header write would leave the list offering a
// record already in use, and a later add would overwrite it.
TEST_F(DataFileTest, CrashWhileReusingARecordCanOnlyLeakIt) {
  store::DataFile f;
  store::MakeFile(f, "C:\\S.DAT", 161);
  Add(f, 1);
  Add(f, 2);
  store::DeleteRec(f, 2);
  // AddRec reads the free record, writes the header (write 1), then the record (write 2).
  platform::SetFaultInjector(platform::FailNth(platform::IoOp::Write, 2, EIO));
  EXPECT_EQ(RunFatal([&] { Add(f, 7); }), platform::kHaltFatal);
  const std::string bytes = FileBytes("S.DAT");
  EXPECT_EQ(LE32At(bytes, 0), -1);        // the list no longer offers record 2
  EXPECT_EQ(LE32At(bytes, 2 * 161), -1);  // which still holds its link: leaked, not reused
}

// Were the header written first, a crash would leave it naming a record whose first four bytes are
// still 0, and the chain would lead on to the header itself.
TEST_F(DataFileTest, CrashWhileFreeingARecordCanOnlyLeakIt) {
  store::DataFile f;
  store::MakeFile(f, "C:\\S.DAT", 161);
  Add(f, 1);
  Add(f, 2);
  // DeleteRec writes the record's link (write 1), then the header (write 2).
  platform::SetFaultInjector(platform::FailNth(platform::IoOp::Write, 2, EIO));
  EXPECT_EQ(RunFatal([&] { store::DeleteRec(f, 1); }), platform::kHaltFatal);
  const std::string bytes = FileBytes("S.DAT");
  EXPECT_EQ(LE32At(bytes, 0), -1);  // the header never named record 1 as free
  EXPECT_EQ(LE32At(bytes, 4), 0);
  EXPECT_EQ(LE32At(bytes, 161), -1);
}

TEST_F(DataFileTest, OpeningAMissingFileIsAnOrdinaryOutcome) {
  store::DataFile f;
  long bells = platform::BellCount();
  std::string screen = harness::DumpScreen();
  // A result of -1 means the call returned without halting; the checks below show that it also
  // rang no bell, left the screen alone and logged nothing.
  EXPECT_EQ(harness::RunUntilHalt([&] { store::OpenFile(f, "C:\\NONE.DAT", 161); }), -1);
  EXPECT_FALSE(StoreOk);
  EXPECT_EQ(StoreError, 2);
  EXPECT_FALSE(store::FileIsOpen(f));
  EXPECT_EQ(platform::BellCount(), bells);
  EXPECT_EQ(harness::DumpScreen(), screen);
  EXPECT_EQ(FileBytes("CORVINAL.ERR"), "");
  store::OpenFile(f, "C:\\NODIR\\NONE.DAT", 161);
  EXPECT_FALSE(StoreOk);
  EXPECT_EQ(StoreError, 3);
}

TEST_F(DataFileTest, CreatingInAMissingDirectoryIsAnOrdinaryOutcome) {
  store::DataFile f;
  EXPECT_EQ(harness::RunUntilHalt([&] { store::MakeFile(f, "C:\\NODIR\\S.DAT", 161); }), -1);
  EXPECT_FALSE(StoreOk);
  // StoreError stays 0 here even though the create failed, so callers have to test StoreOk.
  EXPECT_EQ(StoreError, 0);
}

TEST_F(DataFileTest, FatalOpenAndCreateCases) {
  struct Case {
    const char* what;
    std::function<void(store::DataFile&)> run;
    std::uint16_t code;
  };
  harness::WriteFileBytes(HostFile("EMPTY.DAT"), "");
  {
    store::DataFile made;
    store::MakeFile(made, "C:\\S161.DAT", 161);
    store::CloseFile(made);
  }
  // The size limits are reported ahead of a mismatch with the header: 162 differs from the stored
  // 161 too, yet gives 1000 and not 1003.
  std::vector<Case> cases = {
      {"other record size", [](store::DataFile& f) { store::OpenFile(f, "C:\\S161.DAT", 160); },
       1003},
      {"empty file", [](store::DataFile& f) { store::OpenFile(f, "C:\\EMPTY.DAT", 161); }, 100},
      {"open too big", [](store::DataFile& f) { store::OpenFile(f, "C:\\S161.DAT", 162); }, 1000},
      {"open too small", [](store::DataFile& f) { store::OpenFile(f, "C:\\S161.DAT", 13); }, 1001},
      {"make too big", [](store::DataFile& f) { store::MakeFile(f, "C:\\BIG.DAT", 200); }, 1000},
      {"make too small", [](store::DataFile& f) { store::MakeFile(f, "C:\\TINY.DAT", 10); }, 1001},
  };
  for (const Case& c : cases) {
    store::InitStore();
    store::DataFile f;
    EXPECT_EQ(RunFatal([&] { c.run(f); }), platform::kHaltFatal) << c.what;
    EXPECT_EQ(StoreError, c.code) << c.what;
    std::vector<std::string> lines = LogLines();
    // Eight lines on every pass means the log holds just the latest failure, not a growing list.
    ASSERT_EQ(lines.size(), 8u) << c.what;
    EXPECT_EQ(lines[5], "Record: 0") << c.what;
  }
  // A refused size leaves the created file behind, empty.
  EXPECT_EQ(FileBytes("BIG.DAT"), "");
}

TEST_F(DataFileTest, TransfersOutsideTheFileAreFatal) {
  store::DataFile f;
  store::MakeFile(f, "C:\\S.DAT", 161);
  Add(f, 1);
  std::vector<std::uint8_t> buf(161);
  // Records 0 and 1 exist, so 2 is the first number past the end.
  EXPECT_EQ(RunFatal([&] { store::GetRec(f, 2, buf.data()); }), platform::kHaltFatal);
  EXPECT_EQ(StoreError, 100);
  EXPECT_EQ(LogLines()[5], "Record: 2");
  store::InitStore();
  EXPECT_EQ(RunFatal([&] { store::GetRec(f, -1, buf.data()); }), platform::kHaltFatal);
  EXPECT_EQ(StoreError, 100);
  store::InitStore();
  platform::SetFaultInjector(platform::FailNth(platform::IoOp::Write, 1, ENOSPC));
  EXPECT_EQ(RunFatal([&] { store::PutRec(f, 1, buf.data()); }), platform::kHaltFatal);
  EXPECT_EQ(StoreError, 101);
  EXPECT_EQ(LogLines()[7], "Error occured in procedure/function PutRec");
}

TEST_F(DataFileTest, DeletingTheHeaderOrARecordPastTheEndIsRefused) {
  store::DataFile f;
  store::MakeFile(f, "C:\\S.DAT", 161);
  Add(f, 1);
  const std::string before = FileBytes("S.DAT");
  // The header, the first number past the end and a negative number; the unchanged bytes show that
  // the refusal comes before any write.
  for (std::int32_t n : {0, 2, -3}) {
    store::InitStore();
    EXPECT_EQ(RunFatal([&] { store::DeleteRec(f, n); }), platform::kHaltFatal) << n;
    EXPECT_EQ(StoreError, store::kErrDataDamaged) << n;
    EXPECT_EQ(FileBytes("S.DAT"), before) << n;
  }
}

TEST_F(DataFileTest, FlushCommitsAndClosedHandlesAreRefused) {
  store::DataFile f;
  store::MakeFile(f, "C:\\S.DAT", 161);
  Add(f, 1);
  // Clears the counts left by creating and adding, so the single commit belongs to FlushFile.
  store::ResetStoreCounters();
  store::FlushFile(f);
  EXPECT_EQ(store::GetStoreCounters().Commits, 1u);
  store::CloseFile(f);
  std::vector<std::uint8_t> buf(161);
  EXPECT_EQ(RunFatal([&] { store::GetRec(f, 1, buf.data()); }), platform::kHaltFatal);
  EXPECT_EQ(StoreError, store::kErrFileNotOpen);
}

}  // namespace
}  // namespace storetest
