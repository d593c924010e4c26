// An index built on a thread of its own (KeyInserter) and fatal failures held back for
// the caller's thread (DeferFatalErrors), on real files.
#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "store/key_inserter.h"
#include "store/page_buffer.h"
#include "tests/store/store_fixture.h"

namespace storetest {
namespace {

using store::StoreError;
using store::StoreOk;

class KeyInserterTest : public StoreTest {
 protected:
  // Keys 1..count in a shuffled order, every seventh given twice (the second one is
  // refused), with data reference = the position in the order.
  static std::vector<std::uint64_t> ShuffledKeys(int count) {
    std::vector<std::uint64_t> keys(static_cast<std::size_t>(count));
    std::iota(keys.begin(), keys.end(), 1);
    for (int i = 0; i < count; i += 7) keys.push_back(keys[static_cast<std::size_t>(i)]);
    std::shuffle(keys.begin(), keys.end(), std::mt19937(11));
    return keys;
  }

  static void MakeHeldIndex(store::IndexFile& x, const char* path) {
    store::MakeIndex(x, path, 5, 0);
    store::HoldPageWrites(x);
    ASSERT_TRUE(store::PagesAreResident(x));
  }
};

TEST_F(KeyInserterTest, BuildsTheSameFileAsAddKeyOnTheCallersThread) {
  const std::vector<std::uint64_t> keys = ShuffledKeys(30000);  // a tree of three levels
  store::IndexFile here, there;
  MakeHeldIndex(here, "C:\\HERE.IN1");
  MakeHeldIndex(there, "C:\\THERE.IN1");
  ASSERT_TRUE(store::KeyInserter::Suits(there));
  {
    store::KeyInserter inserter(there);
    // Both indexes grow at once, as in the rebuild.
    for (std::size_t i = 0; i < keys.size(); ++i) {
      store::IndexKey k = KeyOf(keys[i]);
      store::AddKey(here, static_cast<std::int32_t>(i + 1), k);
      inserter.Add(static_cast<std::int32_t>(i + 1), KeyOf(keys[i]));
    }
    EXPECT_FALSE(inserter.Finish().has_value());
  }
  store::CloseIndex(here);
  store::CloseIndex(there);
  EXPECT_EQ(FileBytes("THERE.IN1"), FileBytes("HERE.IN1"));
  store::OpenIndex(there, "C:\\THERE.IN1", 5, 0);
  const store::TreeReport report = store::CheckIndexTree(there);
  EXPECT_TRUE(report.Problems.empty());
  EXPECT_EQ(report.EntryCount, 30000);
  EXPECT_EQ(report.Height, 3);
  store::CloseIndex(there);
}

TEST_F(KeyInserterTest, AFullIndexIsHeldBackAndReportedByTheCaller) {
  store::IndexFile x;
  MakeHeldIndex(x, "C:\\K.IN1");
  store::LimitIndexPages(1);  // the root only: the first split fails
  std::optional<store::KeyInserter::Failure> failure;
  {
    store::KeyInserter inserter(x);
    for (int v = 1; v <= 300; ++v) inserter.Add(v, KeyOf(static_cast<std::uint64_t>(v)));
    failure = inserter.Finish();
  }
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->RecNo, store::kPageSize + 1) << "the key that did not fit";
  EXPECT_EQ(failure->Fatal.Code, store::kErrIndexFull);
  EXPECT_EQ(failure->Fatal.FileName.Str(), "C:\\K.IN1");
  ASSERT_EQ(failure->Fatal.Operations.size(), 1u);
  EXPECT_EQ(failure->Fatal.Operations[0].Str(), "AddKey");
  EXPECT_TRUE(LogLines().empty()) << "nothing reported on the inserting thread";
  EXPECT_EQ(StoreError, 0);

  // Reported here it is the report AddKey on this thread gives; the one key queued for
  // its wait is taken once, so the box is shown once.
  EXPECT_EQ(RunFatal([&] { store::ReportDeferredFatal(failure->Fatal); }), platform::kHaltFatal);
  const std::vector<std::string> held = LogLines();
  store::IndexFile y;
  MakeHeldIndex(y, "C:\\K.IN1");
  EXPECT_EQ(RunFatal([&] { AddRange(y, 1, 300); }), platform::kHaltFatal);
  const std::vector<std::string> direct = LogLines();
  ASSERT_EQ(held.size(), 8u);
  ASSERT_EQ(direct.size(), held.size());
  for (std::size_t i = 1; i < held.size(); ++i) EXPECT_EQ(held[i], direct[i]) << "line " << i;
  EXPECT_EQ(held[2], "Error 1008: Index File is full");
  EXPECT_EQ(held[7], "Error occured in procedure/function AddKey");
}

TEST_F(KeyInserterTest, FailureStopsTheInsertionsAndTheQueueStillDrains) {
  store::IndexFile x;
  MakeHeldIndex(x, "C:\\K.IN1");
  store::LimitIndexPages(1);
  store::KeyInserter inserter(x);
  // Far more keys than the queue holds: Add must not wait for good after the failure.
  for (int v = 1; v <= 5000; ++v) inserter.Add(v, KeyOf(static_cast<std::uint64_t>(v)));
  const std::optional<store::KeyInserter::Failure> failure = inserter.Finish();
  ASSERT_TRUE(failure.has_value());
  EXPECT_TRUE(inserter.Failed());
  EXPECT_EQ(failure->RecNo, store::kPageSize + 1);
  EXPECT_EQ(x.Root, 1) << "no key after the failure went in";
}

TEST_F(KeyInserterTest, RoomForTheQueuedKeysFollowsThePagesHeld) {
  store::IndexFile x;
  MakeHeldIndex(x, "C:\\K.IN1");
  store::LimitResidentPages(1000);
  store::KeyInserter inserter(x);
  EXPECT_TRUE(inserter.ResidentRoomFor(100));
  EXPECT_FALSE(inserter.ResidentRoomFor(200)) << "five pages an insertion at most";
  for (int v = 1; v <= 100; ++v) inserter.Add(v, KeyOf(static_cast<std::uint64_t>(v)));
  EXPECT_FALSE(inserter.ResidentRoomFor(100));
  EXPECT_FALSE(inserter.Finish().has_value());
  EXPECT_TRUE(inserter.ResidentRoomFor(100)) << "two pages held now";
}

TEST_F(KeyInserterTest, DeferredFailuresCarryTheReportAndLeaveTheOperationsAsBefore) {
  store::DataFile f;
  store::MakeFile(f, "C:\\S.DAT", 161);
  std::uint8_t buffer[161] = {};
  bool thrown = false;
  {
    store::DeferFatalErrors defer;
    try {
      store::GetRec(f, 5, buffer);  // past the end
    } catch (const store::DeferredFatal& fatal) {
      thrown = true;
      EXPECT_EQ(fatal.Code, 100);
      EXPECT_EQ(fatal.FileName.Str(), "C:\\S.DAT");
      EXPECT_EQ(fatal.RecNo, 5);
      ASSERT_EQ(fatal.Operations.size(), 1u);
      EXPECT_EQ(fatal.Operations[0].Str(), "GetRec");
    }
  }
  EXPECT_TRUE(thrown);
  EXPECT_EQ(store::CurrentOperationDepth(), 0);
  EXPECT_TRUE(LogLines().empty());
  // Outside the scope a failure is reported at once again.
  EXPECT_EQ(RunFatal([&] { store::GetRec(f, 5, buffer); }), platform::kHaltFatal);
  EXPECT_EQ(LogLines()[7], "Error occured in procedure/function GetRec");
}

}  // namespace
}  // namespace storetest
