// Lookup and traversal: exact and next-greater lookups, stepping both ways from every
// kind of position, wrap-around, the empty index, key cutting and multi-level trees.
#include <algorithm>
#include <cerrno>
#include <random>
#include <vector>

#include "store/index_tree.h"
#include "tests/store/store_fixture.h"

namespace storetest {
namespace {

using store::StoreOk;

class IndexSearchTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    store::MakeIndex(x, "C:\\K.IN1", 5, 0);
    for (int v : {20, 10, 30}) {
      store::IndexKey k = KeyOf(v);
      store::AddKey(x, v * 100, k);
    }
  }
  // Runs an operation; returns the key value it left (0 when StoreOk is false).
  using Op = void (*)(store::IndexFile&, std::int32_t&, store::IndexKey&);
  std::uint64_t Step(Op op, std::uint64_t keyIn = 0) {
    k = KeyOf(keyIn);
    op(x, ref, k);
    return StoreOk ? ValueOf(k) : 0;
  }
  store::IndexFile x;
  store::IndexKey k;
  std::int32_t ref = 0;
};

TEST_F(IndexSearchTest, FindKeyPositionsForBothDirections) {
  struct Case {
    std::uint64_t sought;
    bool found;
    std::uint64_t next, prev;  // after the lookup, from a fresh lookup each
  } cases[] = {
      {20, true, 30, 10}, {25, false, 30, 10},  // position at 20
      {5, false, 10, 30},                       // no position
      {30, true, 0, 20},  {35, false, 0, 20},   // position at 30, the last
      {10, true, 20, 0},
  };
  for (const Case& c : cases) {
    ref = -5;
    EXPECT_EQ(Step(store::FindKey, c.sought) != 0, c.found) << c.sought;
    EXPECT_EQ(ref, c.found ? static_cast<std::int32_t>(c.sought * 100) : -5) << c.sought;
    EXPECT_EQ(Step(store::NextKey), c.next) << "next after " << c.sought;
    Step(store::FindKey, c.sought);
    EXPECT_EQ(Step(store::PrevKey), c.prev) << "prev after " << c.sought;
  }
}

TEST_F(IndexSearchTest, SearchKeyReturnsTheFirstKeyAtOrAfter) {
  ref = 0;
  EXPECT_EQ(Step(store::SearchKey, 25), 30u);
  EXPECT_EQ(ref, 3000);
  EXPECT_EQ(Step(store::SearchKey, 30), 30u);
  EXPECT_EQ(Step(store::SearchKey, 5), 10u);
  EXPECT_EQ(Step(store::PrevKey), 0u);  // 10 was the first
  k = KeyOf(35);
  ref = 42;
  store::SearchKey(x, ref, k);
  EXPECT_FALSE(StoreOk);
  EXPECT_EQ(ValueOf(k), 35u);
  EXPECT_EQ(ref, 42);
  EXPECT_EQ(Step(store::NextKey), 10u);  // no position after the failure
}

TEST_F(IndexSearchTest, WalksWrapAroundAfterReportingTheEndOnce) {
  store::RewindIndex(x);
  EXPECT_EQ(Step(store::NextKey), 10u);
  EXPECT_EQ(Step(store::NextKey), 20u);
  EXPECT_EQ(Step(store::NextKey), 30u);
  k = KeyOf(99);
  ref = 99;
  store::NextKey(x, ref, k);
  EXPECT_FALSE(StoreOk);
  EXPECT_EQ(ValueOf(k), 99u);
  EXPECT_EQ(ref, 99);
  EXPECT_EQ(Step(store::NextKey), 10u);
  store::RewindIndex(x);
  EXPECT_EQ(Step(store::PrevKey), 30u);
  EXPECT_EQ(Step(store::PrevKey), 20u);
  EXPECT_EQ(Step(store::PrevKey), 10u);
  EXPECT_EQ(Step(store::PrevKey), 0u);
  EXPECT_EQ(Step(store::PrevKey), 30u);
  EXPECT_EQ(Step(store::NextKey), 0u);  // from 30, the last
}

TEST_F(IndexSearchTest, EmptyIndexFindsNothing) {
  store::IndexFile empty;
  store::MakeIndex(empty, "C:\\E.IN1", 5, 0);
  for (Op op : {Op(store::FindKey), Op(store::SearchKey), Op(store::NextKey), Op(store::PrevKey)}) {
    k = KeyOf(1);
    op(empty, ref, k);
    EXPECT_FALSE(StoreOk);
    EXPECT_EQ(empty.PathDepth, 0);
  }
}

TEST_F(IndexSearchTest, KeysAreCutToTheIndexKeyLength) {
  store::IndexFile four;
  store::MakeIndex(four, "C:\\F.IN1", 4, 0);
  store::IndexKey stored("ABCD");
  store::AddKey(four, 5, stored);
  store::IndexKey sought("ABCDE");
  store::FindKey(four, ref, sought);
  EXPECT_TRUE(StoreOk);
  EXPECT_EQ(sought.Str(), "ABCD");
  store::IndexKey searched("ABCDZ");
  store::SearchKey(four, ref, searched);
  EXPECT_TRUE(StoreOk);
  EXPECT_EQ(searched.Str(), "ABCD");
}

TEST_F(IndexSearchTest, DuplicatesAreFoundByTheSmallestReference) {
  store::IndexFile d;
  store::MakeIndex(d, "C:\\D.IN1", 5, 1);
  for (std::int32_t r : {7, 3, 5}) {
    store::IndexKey key("SAME");
    store::AddKey(d, r, key);
    EXPECT_TRUE(StoreOk);
  }
  store::IndexKey other("SAMF");
  store::AddKey(d, 1, other);
  store::IndexKey key("SAME");
  store::AddKey(d, 5, key);
  EXPECT_FALSE(StoreOk);  // same key and reference
  store::IndexKey sought("SAME");
  store::FindKey(d, ref, sought);
  EXPECT_TRUE(StoreOk);
  EXPECT_EQ(ref, 3);
  std::vector<std::int32_t> refs;
  for (store::NextKey(d, ref, sought); StoreOk && sought.Str() == "SAME";
       store::NextKey(d, ref, sought)) {
    refs.push_back(ref);
  }
  EXPECT_EQ(refs, (std::vector<std::int32_t>{5, 7}));
  store::IndexKey missing("SAMD");
  store::FindKey(d, ref, missing);
  EXPECT_FALSE(StoreOk);
}

TEST_F(IndexSearchTest, StepsCrossLeavesThroughTheParent) {
  store::IndexFile t;
  store::MakeIndex(t, "C:\\T.IN1", 5, 0);
  AddRange(t, 1, 95);  // leaves 1..47 and 49..95 under a root holding 48
  k = KeyOf(47);
  store::FindKey(t, ref, k);
  ASSERT_TRUE(StoreOk);
  EXPECT_EQ(t.PathDepth, 2);
  store::NextKey(t, ref, k);
  EXPECT_EQ(ValueOf(k), 48u);
  EXPECT_EQ(t.PathDepth, 1);
  store::NextKey(t, ref, k);
  EXPECT_EQ(ValueOf(k), 49u);
  store::PrevKey(t, ref, k);
  EXPECT_EQ(ValueOf(k), 48u);
  store::PrevKey(t, ref, k);
  EXPECT_EQ(ValueOf(k), 47u);
}

TEST_F(IndexSearchTest, WalksAreCompleteInTallTrees) {
  store::IndexFile t;
  store::MakeIndex(t, "C:\\T.IN1", 5, 0);
  AddRange(t, 1, 12000);  // ascending fills pages to 47: three levels
  store::TreeReport report = store::CheckIndexTree(t);
  EXPECT_TRUE(report.Problems.empty());
  EXPECT_GE(report.Height, 3);
  store::RewindIndex(t);
  std::uint64_t expected = 0;
  for (store::NextKey(t, ref, k); StoreOk; store::NextKey(t, ref, k)) {
    ASSERT_EQ(ValueOf(k), ++expected);
    ASSERT_EQ(ref, static_cast<std::int32_t>(expected));
  }
  EXPECT_EQ(expected, 12000u);
  for (store::PrevKey(t, ref, k); StoreOk; store::PrevKey(t, ref, k)) {
    ASSERT_EQ(ValueOf(k), expected--);
  }
  EXPECT_EQ(expected, 0u);
  for (std::uint64_t v : {1u, 48u, 2256u, 2257u, 6000u, 11999u, 12000u}) {
    k = KeyOf(v);
    store::FindKey(t, ref, k);
    EXPECT_TRUE(StoreOk) << v;
    EXPECT_EQ(ref, static_cast<std::int32_t>(v));
    store::IndexKey after = KeyOf(v);
    store::NextKey(t, ref, after);
    EXPECT_EQ(StoreOk ? ValueOf(after) : 0, v == 12000 ? 0 : v + 1) << v;
  }
}

// Asking for the records ahead of a walk changes nothing the walk sees: every step, the
// position afterwards and the page buffer's reads are those of the walk without it, with
// the data file mapped or not, at the start of each leaf, on inner entries, at the end,
// and with references beyond the data file's view (records added since, or none at all).
TEST_F(IndexSearchTest, RecordsAskedForAheadOfAWalkChangeNothing) {
  store::IndexFile t;
  store::MakeIndex(t, "C:\\T.IN1", 5, 0);
  AddRange(t, 1, 12000);  // three levels; references 1..12000
  store::DataFile d;
  store::MakeFile(d, "C:\\D.DAT", 161);
  std::vector<std::uint8_t> image(161, 0);
  for (int i = 1; i <= 6000; ++i) {  // the second half of the references lies past the file
    std::int32_t n = 0;
    store::AddRec(d, n, image.data());
  }
  auto walk = [&](bool ahead, bool mapped) {
    if (mapped) store::BeginScatteredReads(d);
    std::vector<std::int32_t> seen;
    store::RewindIndex(t);
    store::PrefetchAhead(t, d);  // no position yet
    const auto reads = store::GetStoreCounters().PageReads;
    for (store::NextKey(t, ref, k); StoreOk; store::NextKey(t, ref, k)) {
      seen.push_back(ref);
      const std::int32_t depth = t.PathDepth;
      const store::PathStep step = t.Path[depth];
      if (ahead) store::PrefetchAhead(t, d);
      EXPECT_EQ(t.PathDepth, depth);
      EXPECT_EQ(t.Path[depth].PageNo, step.PageNo);
      EXPECT_EQ(t.Path[depth].ItemNo, step.ItemNo);
    }
    store::PrefetchAhead(t, d);  // past the end: no position
    EXPECT_EQ(t.PathDepth, 0);
    seen.push_back(static_cast<std::int32_t>(store::GetStoreCounters().PageReads - reads));
    if (mapped) store::EndScatteredReads(d);
    return seen;
  };
  walk(false, false);  // every walk after this one starts with the same pages in the buffer
  const std::vector<std::int32_t> plain = walk(false, false);
  ASSERT_EQ(plain.size(), 12001u);
  EXPECT_EQ(walk(true, true), plain);
  EXPECT_EQ(walk(true, false), plain);
  store::CloseFile(d);
  EXPECT_EQ(walk(true, false), plain);  // a closed data file
}

// The page search orders keys by a number made of their bytes; it must agree with
// CompareKeys on every pair: prefixes, high bytes, zero bytes, junk past the length, equal
// keys with and without duplicates.
TEST(PageSearch, AgreesWithCompareKeysOnEveryKind) {
  std::mt19937 random(3);
  const char bytes[] = {0, 1, 'A', 'B', static_cast<char>(200), static_cast<char>(255)};
  auto randomKey = [&] {
    store::IndexKey key;
    for (char& c : key.data) c = bytes[random() % sizeof bytes];  // junk past the length too
    key.len = static_cast<std::uint8_t>(random() % 6);
    return key;
  };
  for (bool duplicates : {false, true}) {
    for (int round = 0; round < 300; ++round) {
      std::vector<store::PageItem> items;
      for (int i = 0; i < 1 + static_cast<int>(random() % store::kPageSize); ++i)
        items.push_back({static_cast<std::int32_t>(random() % 4), 0, randomKey()});
      auto less = [&](const store::PageItem& a, const store::PageItem& b) {
        return store::CompareKeys(a.Key, b.Key, a.DataRef, b.DataRef, duplicates) < 0;
      };
      std::sort(items.begin(), items.end(), less);
      items.erase(std::unique(items.begin(), items.end(),
                              [&](const store::PageItem& a, const store::PageItem& b) {
                                return !less(a, b) && !less(b, a);
                              }),
                  items.end());
      store::Page page;
      page.ItemCount = static_cast<std::uint8_t>(items.size());
      for (std::size_t i = 0; i < items.size(); ++i) page.Items[i + 1] = items[i];
      for (int probe = 0; probe < 20; ++probe) {
        const store::IndexKey key = randomKey();
        const auto ref = static_cast<std::int32_t>(random() % 4);
        int lower = 0;
        bool equal = false;
        for (const store::PageItem& item : items) {
          const int c = store::CompareKeys(key, item.Key, ref, item.DataRef, duplicates);
          lower += c > 0;
          equal = equal || c == 0;
        }
        const store::PageSearch s = store::SearchPage(page, key, ref, duplicates);
        ASSERT_EQ(s.Found, equal);
        if (s.Found) {
          EXPECT_EQ(store::CompareKeys(key, page.Items[s.K].Key, ref, page.Items[s.K].DataRef,
                                       duplicates),
                    0);
        } else {
          EXPECT_EQ(s.R, lower);
        }
      }
    }
  }
}

TEST_F(IndexSearchTest, ReadFailureUnderFindKeyNamesGetRecOnly) {
  store::CloseIndex(x);
  store::OpenIndex(x, "C:\\K.IN1", 5, 0);
  platform::SetFaultInjector(platform::FailNth(platform::IoOp::Read, 1, EIO));
  k = KeyOf(20);
  EXPECT_EQ(RunFatal([&] { store::FindKey(x, ref, k); }), platform::kHaltFatal);
  std::vector<std::string> lines = LogLines();
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[5], "Record: 1");
  EXPECT_EQ(lines[7], "Error occured in procedure/function GetRec");
}

}  // namespace
}  // namespace storetest
