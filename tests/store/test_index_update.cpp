// Insertion and deletion: the first page, the split into pages 1, 2 and root 3, the
// predecessor, borrowing and merging on both sides, the root shrinking and its page
// reused, refusals that change nothing, and a long randomized run against std::set.
#include <cerrno>
#include <random>
#include <set>

#include "tests/store/store_fixture.h"

namespace storetest {
namespace {

using store::StoreOk;

std::vector<std::uint64_t> Range(std::uint64_t first, std::uint64_t last) {
  std::vector<std::uint64_t> v;
  for (std::uint64_t i = first; i <= last; ++i) v.push_back(i);
  return v;
}

class IndexUpdateTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    store::MakeIndex(x, "C:\\K.IN1", 5, 0);
  }
  // The file as it stands after a flush.
  std::string Flushed() {
    store::FlushIndex(x);
    return FileBytes("K.IN1");
  }
  bool Delete(std::uint64_t v, std::int32_t& ref) {
    store::IndexKey k = KeyOf(v);
    store::DeleteKey(x, ref, k);
    return StoreOk;
  }
  void ExpectSound() {
    store::TreeReport r = store::CheckIndexTree(x);
    for (const std::string& p : r.Problems) ADD_FAILURE() << p;
  }
  store::IndexFile x;
};

TEST_F(IndexUpdateTest, FirstKeyMakesARootLeafOnPageOne) {
  store::IndexKey k = KeyOf(7);
  store::AddKey(x, 70, k);
  EXPECT_TRUE(StoreOk);
  EXPECT_EQ(x.Root, 1);
  const std::string bytes = Flushed();
  DiskPage p = ReadDiskPage(bytes, 1);
  EXPECT_EQ(p.ItemCount, 1u);
  EXPECT_EQ(p.LeftChild, 0);
  EXPECT_EQ(p.RightChild, (std::vector<std::int32_t>{0}));
  EXPECT_EQ(p.DataRef, (std::vector<std::int32_t>{70}));
  EXPECT_EQ(LE32At(bytes, 8), 1);
}

TEST_F(IndexUpdateTest, The95thKeySplitsTheRootLeaf) {
  // Added in an order that puts the pending key inside each half at some point.
  std::vector<std::uint64_t> order = Range(1, 95);
  std::mt19937 rng(5);
  std::shuffle(order.begin(), order.end(), rng);
  for (std::size_t i = 0; i < 94; ++i) {
    store::IndexKey k = KeyOf(order[i]);
    store::AddKey(x, static_cast<std::int32_t>(order[i]), k);
  }
  EXPECT_EQ(x.Root, 1);
  store::IndexKey k = KeyOf(order[94]);
  store::AddKey(x, static_cast<std::int32_t>(order[94]), k);
  EXPECT_EQ(x.Root, 3);
  const std::string bytes = Flushed();
  DiskPage left = ReadDiskPage(bytes, 1), right = ReadDiskPage(bytes, 2),
           root = ReadDiskPage(bytes, 3);
  EXPECT_EQ(left.Key, Range(1, 47));
  EXPECT_EQ(right.Key, Range(49, 95));
  EXPECT_EQ(root.Key, (std::vector<std::uint64_t>{48}));
  EXPECT_EQ(root.LeftChild, 1);
  EXPECT_EQ(root.RightChild, (std::vector<std::int32_t>{2}));
  EXPECT_EQ(left.LeftChild, 0);
  EXPECT_EQ(right.LeftChild, 0);
  EXPECT_EQ(LE32At(bytes, 8), 3);
  ExpectSound();
}

TEST_F(IndexUpdateTest, SplitPlacesThePendingKeyInEachPosition) {
  // A full leaf of the even keys 2..188, then one odd key: it belongs after R entries
  // with R = 0, 46, 47 (it moves up itself), 48 and 94.
  for (std::uint64_t extra : {1u, 93u, 95u, 97u, 189u}) {
    store::InitStore();
    store::IndexFile t;
    store::MakeIndex(t, "C:\\S.IN1", 5, 0);
    std::vector<std::uint64_t> all;
    for (std::uint64_t v = 2; v <= 188; v += 2) all.push_back(v);
    for (std::uint64_t v : all) AddRange(t, v, v);
    AddRange(t, extra, extra);
    all.insert(std::lower_bound(all.begin(), all.end(), extra), extra);
    store::FlushIndex(t);
    const std::string bytes = FileBytes("S.IN1");
    EXPECT_EQ(ReadDiskPage(bytes, 1).Key, std::vector<std::uint64_t>(all.begin(), all.begin() + 47))
        << extra;
    EXPECT_EQ(ReadDiskPage(bytes, 3).Key, std::vector<std::uint64_t>{all[47]}) << extra;
    EXPECT_EQ(ReadDiskPage(bytes, 2).Key, std::vector<std::uint64_t>(all.begin() + 48, all.end()))
        << extra;
    EXPECT_TRUE(store::CheckIndexTree(t).Problems.empty()) << extra;
    store::CloseIndex(t);
  }
}

TEST_F(IndexUpdateTest, RefusedAddAndDeleteChangeNothing) {
  AddRange(x, 1, 95);
  const std::string before = Flushed();
  std::int32_t ref = 0;
  store::IndexKey k = KeyOf(30);
  store::FindKey(x, ref, k);
  store::AddKey(x, 999, k);
  EXPECT_FALSE(StoreOk);
  EXPECT_EQ(x.PathDepth, 0);
  ref = 1234;
  EXPECT_FALSE(Delete(500, ref));
  EXPECT_EQ(ref, 1234);
  EXPECT_EQ(Flushed(), before);
}

TEST_F(IndexUpdateTest, DeletingTheOnlyKeyFreesTheRootForReuse) {
  AddRange(x, 5, 5);
  std::int32_t ref = 0;
  EXPECT_TRUE(Delete(5, ref));
  EXPECT_EQ(ref, 5);
  EXPECT_EQ(x.Root, 0);
  EXPECT_EQ(x.File.FirstFree, 1);
  EXPECT_EQ(x.File.FreeCount, 1);
  // Written through at once: the page's link, then the header.
  std::string bytes = FileBytes("K.IN1");
  EXPECT_EQ(LE32At(bytes, 0), 1);
  EXPECT_EQ(LE32At(bytes, 4), 1);
  EXPECT_EQ(LE32At(bytes, 1321), -1);
  store::IndexKey k = KeyOf(6);
  store::AddKey(x, 6, k);
  EXPECT_EQ(x.Root, 1);
  EXPECT_EQ(x.File.FirstFree, -1);
  EXPECT_EQ(LE32At(FileBytes("K.IN1"), 0), -1);  // the header went out before the page
  EXPECT_EQ(store::TotalRecords(x.File), 2);
  ExpectSound();
}

TEST_F(IndexUpdateTest, DeletingAnInnerKeyTakesItsPredecessor) {
  AddRange(x, 1, 96);  // root [48]; leaves 1..47 and 49..96
  std::int32_t ref = 0;
  EXPECT_TRUE(Delete(48, ref));
  EXPECT_EQ(ref, 48);
  const std::string bytes = Flushed();
  // 47 moved up into the root; the left leaf, down to 46, took it back through the root
  // from its right sibling, whose first key 49 now separates them.
  EXPECT_EQ(ReadDiskPage(bytes, 3).Key, (std::vector<std::uint64_t>{49}));
  EXPECT_EQ(ReadDiskPage(bytes, 1).Key, Range(1, 47));
  EXPECT_EQ(ReadDiskPage(bytes, 2).Key, Range(50, 96));
  ExpectSound();
}

TEST_F(IndexUpdateTest, PredecessorComesFromTheRightmostLeafWithoutUnderflow) {
  AddRange(x, 1, 95);
  AddRange(x, 0, 0);  // the left leaf 0..47 has one entry to spare
  std::int32_t ref = 0;
  EXPECT_TRUE(Delete(48, ref));
  EXPECT_EQ(ref, 48);
  const std::string bytes = Flushed();
  EXPECT_EQ(ReadDiskPage(bytes, 3).Key, (std::vector<std::uint64_t>{47}));
  EXPECT_EQ(ReadDiskPage(bytes, 1).Key, Range(0, 46));
  ExpectSound();
}

TEST_F(IndexUpdateTest, BorrowFromTheRightSibling) {
  AddRange(x, 1, 96);  // left 1..47, root [48], right 49..96 (48 entries)
  std::int32_t ref = 0;
  EXPECT_TRUE(Delete(1, ref));
  const std::string bytes = Flushed();
  EXPECT_EQ(ReadDiskPage(bytes, 1).Key, Range(2, 48));
  EXPECT_EQ(ReadDiskPage(bytes, 2).Key, Range(50, 96));
  EXPECT_EQ(ReadDiskPage(bytes, 3).Key, (std::vector<std::uint64_t>{49}));
  ExpectSound();
}

TEST_F(IndexUpdateTest, MergeWithTheRightSiblingShrinksTheTree) {
  AddRange(x, 1, 95);
  std::int32_t ref = 0;
  EXPECT_TRUE(Delete(1, ref));
  EXPECT_EQ(x.Root, 1);
  const std::string bytes = Flushed();
  DiskPage merged = ReadDiskPage(bytes, 1);
  EXPECT_EQ(merged.ItemCount, 94u);
  EXPECT_EQ(merged.Key, Range(2, 95));
  // Page 2 was freed by the merge, then the empty root 3.
  EXPECT_EQ(LE32At(bytes, 0), 3);
  EXPECT_EQ(LE32At(bytes, 4), 2);
  EXPECT_EQ(LE32At(bytes, 3 * 1321), 2);
  EXPECT_EQ(LE32At(bytes, 2 * 1321), -1);
  EXPECT_EQ(LE32At(bytes, 8), 1);
  ExpectSound();
}

TEST_F(IndexUpdateTest, BorrowFromTheLeftSiblingForTheLastChild) {
  AddRange(x, 1, 95);
  AddRange(x, 0, 0);  // left 0..47 (48 entries), root [48], right 49..95
  std::int32_t ref = 0;
  EXPECT_TRUE(Delete(95, ref));
  const std::string bytes = Flushed();
  EXPECT_EQ(ReadDiskPage(bytes, 1).Key, Range(0, 46));
  EXPECT_EQ(ReadDiskPage(bytes, 2).Key, Range(48, 94));
  EXPECT_EQ(ReadDiskPage(bytes, 3).Key, (std::vector<std::uint64_t>{47}));
  ExpectSound();
}

TEST_F(IndexUpdateTest, MergeWithTheLeftSiblingForTheLastChild) {
  AddRange(x, 1, 95);
  std::int32_t ref = 0;
  EXPECT_TRUE(Delete(95, ref));
  EXPECT_EQ(x.Root, 1);
  const std::string bytes = Flushed();
  EXPECT_EQ(ReadDiskPage(bytes, 1).Key, Range(1, 94));
  EXPECT_EQ(LE32At(bytes, 0), 3);  // page 2 freed first, then the root
  EXPECT_EQ(LE32At(bytes, 3 * 1321), 2);
  ExpectSound();
}

TEST_F(IndexUpdateTest, MergesClimbAndTheRootPageIsReusedFirst) {
  AddRange(x, 1, 12000);
  store::TreeReport grown = store::CheckIndexTree(x);
  ASSERT_EQ(grown.Height, 3);
  std::int32_t ref = 0;
  for (std::uint64_t v = 1; v <= 11900; ++v) ASSERT_TRUE(Delete(v, ref)) << v;
  store::TreeReport shrunk = store::CheckIndexTree(x);
  EXPECT_TRUE(shrunk.Problems.empty());
  EXPECT_EQ(shrunk.EntryCount, 100);
  EXPECT_EQ(shrunk.Height, 2);
  EXPECT_EQ(shrunk.UnusedPages, 0);
  const std::int32_t total = store::TotalRecords(x.File);
  AddRange(x, 20000, 29000);
  EXPECT_EQ(store::TotalRecords(x.File), total);  // freed pages are reused before growing
  ExpectSound();
}

TEST_F(IndexUpdateTest, DuplicateKeysAreDeletedByReference) {
  store::IndexFile d;
  store::MakeIndex(d, "C:\\D.IN1", 5, 1);
  for (std::int32_t r = 1; r <= 300; ++r) {
    store::IndexKey k = KeyOf(static_cast<std::uint64_t>(r % 3));
    store::AddKey(d, r, k);
    ASSERT_TRUE(StoreOk);
  }
  std::int32_t ref = 150;
  store::IndexKey k = KeyOf(0);
  store::DeleteKey(d, ref, k);
  EXPECT_TRUE(StoreOk);
  ref = 150;
  store::DeleteKey(d, ref, k);
  EXPECT_FALSE(StoreOk);  // that reference is gone
  ref = 151;
  store::DeleteKey(d, ref, k);
  EXPECT_FALSE(StoreOk);  // 151 is stored under key 1
  EXPECT_EQ(store::CheckIndexTree(d).EntryCount, 299);
  EXPECT_TRUE(store::CheckIndexTree(d).Problems.empty());
}

TEST_F(IndexUpdateTest, CrashWhileReusingAPageCanOnlyLeakIt) {
  AddRange(x, 5, 5);
  std::int32_t ref = 0;
  Delete(5, ref);
  store::FlushIndex(x);
  // AddKey reuses page 1: its header write is the first write and fails.
  platform::SetFaultInjector(platform::FailNth(platform::IoOp::Write, 1, EIO));
  store::IndexKey k = KeyOf(6);
  EXPECT_EQ(RunFatal([&] { store::AddKey(x, 6, k); }), platform::kHaltFatal);
  std::vector<std::string> lines = LogLines();
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[7], "Error occured in procedure/function PutRec");
  const std::string bytes = FileBytes("K.IN1");
  EXPECT_EQ(LE32At(bytes, 0), 1);  // page 1 still free on disk, untouched
  EXPECT_EQ(LE32At(bytes, 1321), -1);
}

// Random adds and deletes against std::set, with the checker at intervals, trees of
// three levels, a close and reopen half way, and full walks both ways.
void RunRandomized(store::IndexFile& x, const std::string& path, bool duplicates,
                   std::uint32_t seed, int operations, std::uint64_t keySpace) {
  std::mt19937_64 rng(seed);
  std::set<std::pair<std::uint64_t, std::int32_t>> model;
  int maxHeight = 0;
  auto walkAndCompare = [&] {
    std::int32_t ref = 0;
    store::IndexKey k;
    store::RewindIndex(x);
    auto it = model.begin();
    for (store::NextKey(x, ref, k); StoreOk; store::NextKey(x, ref, k), ++it) {
      ASSERT_NE(it, model.end());
      ASSERT_EQ(ValueOf(k), it->first);
      ASSERT_EQ(ref, it->second);
    }
    ASSERT_EQ(it, model.end());
    auto rit = model.rbegin();
    for (store::PrevKey(x, ref, k); StoreOk; store::PrevKey(x, ref, k), ++rit) {
      ASSERT_NE(rit, model.rend());
      ASSERT_EQ(ValueOf(k), rit->first);
    }
    ASSERT_EQ(rit, model.rend());
  };
  for (int op = 1; op <= operations; ++op) {
    const std::uint64_t v = rng() % keySpace;
    // Grow for the first 60% of the run, then shrink, so the tree climbs and falls.
    const bool add = (rng() % 100) < (op < operations * 6 / 10 ? 70u : 30u);
    const auto ref = static_cast<std::int32_t>(duplicates ? 1 + rng() % 4 : v + 1);
    store::IndexKey k = KeyOf(v);
    if (add) {
      store::AddKey(x, ref, k);
      const bool inserted = model.insert({v, ref}).second;
      ASSERT_EQ(StoreOk, inserted) << "add " << v << " at " << op;
    } else {
      auto it = duplicates ? model.find({v, ref}) : model.lower_bound({v, 0});
      const bool present = it != model.end() && it->first == v;
      std::int32_t got = duplicates ? ref : -9;
      store::DeleteKey(x, got, k);
      ASSERT_EQ(StoreOk, present) << "delete " << v << " at " << op;
      if (present) {
        ASSERT_EQ(got, it->second);
        model.erase(it);
      } else if (!duplicates) {
        ASSERT_EQ(got, -9);
      }
    }
    if (op % 500 == 0) {
      // A lookup of a random key agrees with the model.
      const std::uint64_t probe = rng() % keySpace;
      store::IndexKey pk = KeyOf(probe);
      std::int32_t pref = 0;
      store::SearchKey(x, pref, pk);
      auto it = model.lower_bound({probe, 0});
      ASSERT_EQ(StoreOk, it != model.end());
      if (StoreOk) {
        ASSERT_EQ(ValueOf(pk), it->first);
      }
    }
    if (op % 10000 == 0) {
      store::TreeReport r = store::CheckIndexTree(x);
      for (const std::string& p : r.Problems) ADD_FAILURE() << "after " << op << ": " << p;
      ASSERT_TRUE(r.Problems.empty());
      ASSERT_EQ(r.EntryCount, static_cast<std::int64_t>(model.size()));
      ASSERT_EQ(r.UnusedPages, 0);
      maxHeight = std::max(maxHeight, r.Height);
      walkAndCompare();
    }
    if (op == operations / 2) {
      store::CloseIndex(x);
      store::OpenIndex(x, path, 5, duplicates ? 1 : 0);
      ASSERT_TRUE(StoreOk);
      ASSERT_EQ(store::CheckIndexTree(x).EntryCount, static_cast<std::int64_t>(model.size()));
    }
  }
  walkAndCompare();
  EXPECT_GE(maxHeight, 3);
}

TEST_F(IndexUpdateTest, RandomizedAgainstASet) {
  RunRandomized(x, "C:\\K.IN1", false, 20240601, 120000, 60000);
}

TEST_F(IndexUpdateTest, RandomizedWithDuplicatesAgainstASet) {
  store::IndexFile d;
  store::MakeIndex(d, "C:\\D.IN1", 5, 1);
  RunRandomized(d, "C:\\D.IN1", true, 77, 60000, 15000);
}

}  // namespace
}  // namespace storetest
