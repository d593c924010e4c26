// The record layer's read-ahead and held writes: the same bytes on disk as without them,
// far fewer host calls, reads that always see the latest write, and failures that stay
// fatal for the record concerned.
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <numeric>
#include <random>

#include "store/page_buffer.h"
#include "store/record_cache.h"
#include "tests/store/store_fixture.h"

namespace storetest {
namespace {

using store::StoreOk;

struct HostCalls {
  long reads = 0;
  long writes = 0;
  long commits = 0;
};

// Counts the host reads, writes and commits from now on; fails none of them.
std::shared_ptr<HostCalls> CountHostCalls() {
  auto calls = std::make_shared<HostCalls>();
  platform::SetFaultInjector([calls](platform::IoOp op, const std::string&) {
    if (op == platform::IoOp::Read) ++calls->reads;
    if (op == platform::IoOp::Write) ++calls->writes;
    if (op == platform::IoOp::Commit) ++calls->commits;
    return 0;
  });
  return calls;
}

// A 161-byte listing image that tells record n of generation g from every other.
std::vector<std::uint8_t> Image(std::int32_t n, int g = 0) {
  std::vector<std::uint8_t> r(161, 0);
  for (std::size_t i = 4; i < r.size(); ++i) r[i] = static_cast<std::uint8_t>(n * 7 + g + i);
  return r;
}

std::vector<std::uint64_t> Shuffled(int count, std::uint32_t seed) {
  std::vector<std::uint64_t> v(static_cast<std::size_t>(count));
  std::iota(v.begin(), v.end(), 1);
  std::shuffle(v.begin(), v.end(), std::mt19937(seed));
  return v;
}

class RecordCacheTest : public StoreTest {
 protected:
  // Builds two indexes from the same keys as the rebuild does, the second one's keys in
  // another order, held or written through; returns both files' bytes.
  std::pair<std::string, std::string> BuildPair(const std::string& stem, bool held, int count) {
    store::IndexFile a, b;
    store::MakeIndex(a, "C:\\" + stem + ".IN1", 5, 0);
    store::MakeIndex(b, "C:\\" + stem + ".IN2", 5, 0);
    if (held) {
      store::HoldPageWrites(a);
      store::HoldPageWrites(b);
    }
    const std::vector<std::uint64_t> first = Shuffled(count, 7), second = Shuffled(count, 8);
    for (int i = 0; i < count; ++i) {
      store::IndexKey k = KeyOf(first[static_cast<std::size_t>(i)]);
      store::AddKey(a, i + 1, k);
      k = KeyOf(second[static_cast<std::size_t>(i)]);
      store::AddKey(b, i + 1, k);
    }
    store::FlushIndex(a);
    store::FlushIndex(b);
    EXPECT_TRUE(store::CheckIndexTree(a).Problems.empty());
    store::CloseIndex(a);
    store::CloseIndex(b);
    return {FileBytes(stem + ".IN1"), FileBytes(stem + ".IN2")};
  }
};

TEST_F(RecordCacheTest, IndexesBuiltInMemoryAreByteForByteTheIndexesWrittenThrough) {
  // Enough keys for a tree of three levels: splits of leaves, of inner pages and of the
  // root, with stale entries left behind in every split page.
  constexpr int kKeys = 20000;
  const auto through = BuildPair("T", false, kKeys);
  {
    store::IndexFile t;
    store::OpenIndex(t, "C:\\T.IN1", 5, 0);
    EXPECT_GE(store::CheckIndexTree(t).Height, 3);
    store::CloseIndex(t);
  }
  // All pages in memory; pages in memory until their limit, then through the page buffer
  // with held writes written early, in runs or alone.
  struct Case {
    std::int32_t residentPages;
    int heldRecords;
  };
  for (Case c :
       {Case{store::kResidentPageLimit, store::kHeldRecords}, Case{150, 40}, Case{60, 1}}) {
    SCOPED_TRACE(c.residentPages);
    store::InitStore();
    store::LimitResidentPages(c.residentPages);
    store::LimitHeldRecords(c.heldRecords);
    const auto built = BuildPair("H" + std::to_string(c.residentPages), true, kKeys);
    EXPECT_TRUE(built.first == through.first);
    EXPECT_TRUE(built.second == through.second);
  }
}

TEST_F(RecordCacheTest, HeldRecordsReachTheFileAtTheFlushInFewWrites) {
  store::IndexFile x;
  store::MakeIndex(x, "C:\\X.IN1", 5, 0);
  store::HoldPageWrites(x);
  auto calls = CountHostCalls();
  for (std::uint64_t v : Shuffled(6000, 3)) {
    store::IndexKey k = KeyOf(v);
    store::AddKey(x, static_cast<std::int32_t>(v), k);
  }
  EXPECT_EQ(calls->writes, 0);
  EXPECT_EQ(calls->reads, 0);
  EXPECT_EQ(FileBytes("X.IN1").size(), 1321u);  // only the header so far
  const std::int32_t pages = store::TotalRecords(x.File) - 1;
  ASSERT_GT(pages, 50);
  store::FlushIndex(x);
  // Pages 1..n in runs of at most 49 (64 KiB), then the header, then one commit.
  EXPECT_LE(calls->writes, (pages + 48) / 49 + 1);
  EXPECT_EQ(calls->commits, 1);
  EXPECT_EQ(FileBytes("X.IN1").size(), 1321u * static_cast<std::size_t>(pages + 1));
  // Written through again after the flush: a freed page's link goes out at once.
  EXPECT_FALSE(x.File.HoldWrites);
  const long before = calls->writes;
  for (std::uint64_t v = 1; v <= 6000; ++v) {
    std::int32_t ref = 0;
    store::IndexKey k = KeyOf(v);
    store::DeleteKey(x, ref, k);
  }
  EXPECT_GT(calls->writes - before, pages / 2);
  EXPECT_EQ(x.Root, 0);
  store::CloseIndex(x);
}

TEST_F(RecordCacheTest, AFailedWriteOfPagesBuiltInMemoryIsFatalForTheFirstPageOfItsRun) {
  store::IndexFile x;
  store::MakeIndex(x, "C:\\X.IN1", 5, 0);
  store::HoldPageWrites(x);
  for (std::uint64_t v : Shuffled(6000, 3)) {
    store::IndexKey k = KeyOf(v);
    store::AddKey(x, static_cast<std::int32_t>(v), k);
  }
  ASSERT_TRUE(store::PagesAreResident(x));
  platform::SetFaultInjector(platform::FailNth(platform::IoOp::Write, 1, ENOSPC));
  EXPECT_EQ(RunFatal([&] { store::FlushIndex(x); }), platform::kHaltFatal);
  std::vector<std::string> lines = LogLines();
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[2], "Error 101: Disk write error");
  EXPECT_EQ(lines[4], "File: C:\\X.IN1");
  EXPECT_EQ(lines[5], "Record: 1");
  EXPECT_EQ(lines[7], "Error occured in procedure/function PutRec");
}

TEST_F(RecordCacheTest, HeldDataRecordsAreReadBackAndWrittenInBatches) {
  store::DataFile f;
  store::MakeFile(f, "C:\\D.DAT", 161);
  store::HoldWrites(f);
  auto calls = CountHostCalls();
  for (std::int32_t i = 1; i <= 3000; ++i) {
    std::int32_t n = 0;
    store::AddRec(f, n, Image(i).data());
    ASSERT_EQ(n, i);
  }
  store::PutRec(f, 1234, Image(1234, 1).data());
  std::vector<std::uint8_t> got(161);
  store::GetRec(f, 1234, got.data());
  EXPECT_EQ(got, Image(1234, 1));
  EXPECT_EQ(calls->reads, 0);
  EXPECT_EQ(calls->writes, 0);
  store::FlushFile(f);
  // 3,000 records of 161 bytes in runs of at most 407, and the header.
  EXPECT_LE(calls->writes, 3000 / 407 + 2);
  const std::string bytes = FileBytes("D.DAT");
  ASSERT_EQ(bytes.size(), 3001u * 161u);
  for (std::int32_t i : {1, 407, 408, 1234, 3000}) {
    const std::vector<std::uint8_t> want = Image(i, i == 1234 ? 1 : 0);
    EXPECT_EQ(bytes.substr(static_cast<std::size_t>(i) * 161, 161),
              std::string(want.begin(), want.end()))
        << "record " << i;
  }
  store::CloseFile(f);
}

TEST_F(RecordCacheTest, AHeaderIsNeverWrittenAheadOfTheHeldRecordsItDescribes) {
  store::DataFile f;
  store::MakeFile(f, "C:\\D.DAT", 161);
  store::HoldWrites(f);
  for (std::int32_t i = 1; i <= 3; ++i) {
    std::int32_t n = 0;
    store::AddRec(f, n, Image(i).data());
  }
  EXPECT_EQ(FileBytes("D.DAT").size(), 161u);
  store::DeleteRec(f, 2);  // writes record 2's link, then the header naming it free
  const std::string bytes = FileBytes("D.DAT");
  ASSERT_EQ(bytes.size(), 4u * 161u);
  EXPECT_EQ(LE32At(bytes, 0), 2);         // FirstFree
  EXPECT_EQ(LE32At(bytes, 2 * 161), -1);  // the link it names is on disk too
  EXPECT_EQ(ByteAt(bytes, 3 * 161 + 4), Image(3)[4]);
  // Taking record 2 again: the header goes out first, then the record (held).
  std::int32_t n = 0;
  store::AddRec(f, n, Image(2, 5).data());
  EXPECT_EQ(n, 2);
  EXPECT_EQ(LE32At(FileBytes("D.DAT"), 0), -1);
  store::CloseFile(f);
  const std::vector<std::uint8_t> again = Image(2, 5);
  EXPECT_EQ(FileBytes("D.DAT").substr(2 * 161, 161), std::string(again.begin(), again.end()));
}

TEST_F(RecordCacheTest, AFailedEarlyWriteIsFatalForTheFirstRecordOfItsRun) {
  store::DataFile f;
  store::MakeFile(f, "C:\\D.DAT", 161);
  store::HoldWrites(f);
  store::LimitHeldRecords(3);
  for (std::int32_t i = 1; i <= 3; ++i) {
    std::int32_t n = 0;
    store::AddRec(f, n, Image(i).data());
  }
  // The fourth record pushes out records 1 to 3, written in one call that fails.
  platform::SetFaultInjector(platform::FailNth(platform::IoOp::Write, 1, ENOSPC));
  EXPECT_EQ(RunFatal([&] {
              std::int32_t n = 0;
              store::AddRec(f, n, Image(4).data());
            }),
            platform::kHaltFatal);
  std::vector<std::string> lines = LogLines();
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[2], "Error 101: Disk write error");
  EXPECT_EQ(lines[4], "File: C:\\D.DAT");
  EXPECT_EQ(lines[5], "Record: 1");
  EXPECT_EQ(lines[7], "Error occured in procedure/function PutRec");
  EXPECT_EQ(lines[8], "As a result from a call to AddRec");
}

// --- read-ahead ------------------------------------------------------------------------

class ReadAheadTest : public RecordCacheTest {
 protected:
  void SetUp() override {
    RecordCacheTest::SetUp();
    MakeRecords("C:\\R.DAT");
  }
  void TearDown() override {
    platform::SetFaultInjector(nullptr);
    if (store::FileIsOpen(f)) store::CloseFile(f);
    RecordCacheTest::TearDown();
  }
  void MakeRecords(const std::string& path) {
    store::MakeFile(f, path, 161);
    for (std::int32_t i = 1; i <= 2000; ++i) {
      std::int32_t n = 0;
      store::AddRec(f, n, Image(i).data());
    }
  }
  std::vector<std::uint8_t> Get(std::int32_t n) {
    std::vector<std::uint8_t> r(161);
    store::GetRec(f, n, r.data());
    return r;
  }
  store::DataFile f;
};

TEST_F(ReadAheadTest, APassInOrderReadsAheadAndSeesEveryWrite) {
  auto calls = CountHostCalls();
  for (std::int32_t i = 1; i <= 2000; ++i) {
    if (i == 100) store::PutRec(f, 150, Image(150, 9).data());  // a record not yet reached
    ASSERT_EQ(Get(i), Image(i, i == 150 ? 9 : 0)) << "record " << i;
  }
  EXPECT_LE(calls->reads, 2000 / 407 + 2);
  // Lookups out of order read one record each, and see the written one.
  calls->reads = 0;
  for (std::int32_t i : {1500, 20, 150, 1999}) EXPECT_EQ(Get(i), Image(i, i == 150 ? 9 : 0));
  EXPECT_LE(calls->reads, 4);
}

TEST_F(ReadAheadTest, ReadingPastTheEndOrAFailedReadIsStillFatalForThatRecord) {
  struct Case {
    const char* name;
    std::int32_t from;  // the pass starts here
    long failingRead;   // counted from the second record of the pass; 0: none
    const char* record;
    const char* code;
  };
  // 407 records of 161 bytes are read at a time: the pass from 1 reads 2..408, 409..815.
  const Case cases[] = {
      {"past the end", 1990, 0, "Record: 2001", "Error 100: Disk read error"},
      {"failed refill", 1, 2, "Record: 409", "Error 100: Disk read error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeRecords(std::string("C:\\") + (c.failingRead ? "FAIL" : "END") + ".DAT");
    Get(c.from);
    if (c.failingRead > 0)
      platform::SetFaultInjector(platform::FailNth(platform::IoOp::Read, c.failingRead, EIO));
    EXPECT_EQ(RunFatal([&] {
                for (std::int32_t i = c.from + 1; i <= 2001; ++i) Get(i);
              }),
              platform::kHaltFatal);
    platform::SetFaultInjector(nullptr);
    std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[2], c.code);
    EXPECT_EQ(lines[5], c.record);
    EXPECT_EQ(lines[7], "Error occured in procedure/function GetRec");
  }
}

TEST_F(ReadAheadTest, AFileOpenedAgainIsNeverServedFromAnEarlierOpening) {
  Get(1);
  Get(2);  // reads ahead from record 2 on
  store::CloseFile(f);
  // The same name made anew (likely under the same descriptor), other contents.
  store::MakeFile(f, "C:\\R.DAT", 161);
  for (std::int32_t i = 1; i <= 10; ++i) {
    std::int32_t n = 0;
    store::AddRec(f, n, Image(i, 3).data());
  }
  Get(1);
  EXPECT_EQ(Get(2), Image(2, 3));
  EXPECT_EQ(Get(3), Image(3, 3));
}

TEST_F(ReadAheadTest, ScatteredReadsComeFromAViewThatSeesTheFileChange) {
  store::BeginScatteredReads(f);
  auto calls = CountHostCalls();
  for (std::int32_t i : {1500, 20, 1999, 7, 150}) ASSERT_EQ(Get(i), Image(i)) << "record " << i;
  EXPECT_EQ(calls->reads, 0);
  // A record written, one freed and two added past the end of the view.
  store::PutRec(f, 20, Image(20, 4).data());
  store::DeleteRec(f, 1500);
  std::int32_t reused = 0;
  store::AddRec(f, reused, Image(1500, 6).data());
  ASSERT_EQ(reused, 1500);
  std::int32_t added = 0;
  store::AddRec(f, added, Image(2001).data());
  store::AddRec(f, added, Image(2002).data());
  ASSERT_EQ(added, 2002);
  EXPECT_EQ(Get(20), Image(20, 4));
  EXPECT_EQ(Get(1500), Image(1500, 6));
  EXPECT_EQ(Get(2002), Image(2002));
  EXPECT_EQ(Get(2001), Image(2001));
  store::EndScatteredReads(f);
  // The same name made anew under a view left open: the new file's records are read.
  store::BeginScatteredReads(f);
  store::CloseFile(f);
  store::MakeFile(f, "C:\\R.DAT", 161);
  store::AddRec(f, added, Image(1, 3).data());
  EXPECT_EQ(Get(1), Image(1, 3));
  // Past the end is still fatal.
  EXPECT_EQ(RunFatal([&] { Get(2); }), platform::kHaltFatal);
}

TEST_F(ReadAheadTest, AHandleFilledInByHandIsReadRecordByRecord) {
  store::CloseFile(f);
  MakeRecords("C:\\OTHER.DAT");  // the same numbers, other contents in the first bytes
  for (std::int32_t i = 1; i <= 3; ++i) store::PutRec(f, i, Image(i, 4).data());
  store::CloseFile(f);
  // As the catalog check does: the descriptor opened directly, the handle filled in.
  auto byHand = [&](const std::string& name) {
    store::DataFile h;
    h.Fd = platform::IoOpen(HostFile(name), O_RDWR);
    h.FileRecSize = 161;
    h.RecSize = 161;
    h.RecCount = 2001;
    return h;
  };
  store::DataFile a = byHand("R.DAT");
  std::vector<std::uint8_t> r(161);
  store::GetRec(a, 1, r.data());
  store::GetRec(a, 2, r.data());
  EXPECT_EQ(r, Image(2));
  platform::IoClose(a.Fd);
  store::DataFile b = byHand("OTHER.DAT");  // most likely the same descriptor number
  auto calls = CountHostCalls();
  store::GetRec(b, 2, r.data());
  EXPECT_EQ(r, Image(2, 4));
  store::GetRec(b, 3, r.data());
  EXPECT_EQ(r, Image(3, 4));
  EXPECT_EQ(calls->reads, 2);
  platform::IoClose(b.Fd);
}

}  // namespace
}  // namespace storetest
