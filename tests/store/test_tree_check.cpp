// Damaged files: each corruption is reported by the checkers and, when the store meets
// it, ends in the fatal report with its own code; nothing crashes or hangs.
#include "tests/store/store_fixture.h"

namespace storetest {
namespace {

using store::StoreError;
using store::StoreOk;

// Bytes in one index page for keys of 5 characters: a count byte, a 4-byte leftmost child link and
// 94 entries of 14 bytes, so 1 + 4 + 94 * 14 = 1321. Within an entry the child link is at byte 4,
// the key's length byte at 8 and its characters from 9. Page n starts at n * kPage; page 0 holds
// the header, with the first free page at byte 0, the free count at 4 and the root at 8.
constexpr std::size_t kPage = 1321;

// Lowest byte first, as the files store their links and counts: 40 gives 28 00 00 00 and -2 gives
// FE FF FF FF.
std::string LE32(std::int32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i)
    s[static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

// Bytes to overwrite at an absolute file offset. A zero byte has to be written as std::string(1,
// '\0'), because a string built from the literal "\0" is empty and would patch nothing.
struct Patch {
  std::size_t offset;
  std::string bytes;
};

// Selects the builder: BuildIndex(false), BuildIndex(true) or BuildData.
enum class Base { Tree, TreeWithFreePages, Data };

struct DamageCase {
  const char* name;
  Base base;
  std::vector<Patch> patches;
  std::uint16_t code;  // 0: a sound file, the exercise completes
};

class TreeCheckTest : public StoreTest {
 protected:
  // Keys 1..95: leaves 1 (1..47) and 2 (49..95) under root page 3 holding 48. With free
  // pages: key 1 deleted too, so page 1 holds 2..95 and pages 3 -> 2 are free.
  void BuildIndex(bool withFreePages) {
    store::IndexFile x;
    store::MakeIndex(x, "C:\\K.IN1", 5, 0);
    // A page holds at most 94 entries, so key 95 splits the only leaf into 47 entries, the middle
    // key 48 and 47 entries, which makes the new leaf page 2 and the new root page 3.
    AddRange(x, 1, 95);
    if (withFreePages) {
      store::IndexKey k = KeyOf(1);
      std::int32_t ref = 0;
      // Page 1 drops to 46 entries, under the minimum of 47, and page 2 has none to spare. The two
      // merge around key 48 (46 + 1 + 47 = 94), which frees page 2 and then the emptied root, page
      // 3.
      store::DeleteKey(x, ref, k);
    }
    store::CloseIndex(x);
  }
  // Records 1..5 of 20 bytes, 2 and 4 deleted: free list 4 -> 2.
  void BuildData() {
    store::DataFile f;
    store::MakeFile(f, "C:\\D.DAT", 20);
    std::uint8_t rec[20] = {};
    std::int32_t n = 0;
    for (int i = 0; i < 5; ++i) store::AddRec(f, n, rec);
    // The record deleted last heads the free list, so this order gives 4 -> 2. Patches rely on it:
    // record n starts at n * 20, and a free record keeps its link in its first 4 bytes.
    store::DeleteRec(f, 2);
    store::DeleteRec(f, 4);
    store::CloseFile(f);
  }
  // Call this only while the store has the file closed, since it rewrites the whole host file
  // behind the store's back. Each patch replaces as many bytes as it brings, so the file keeps its
  // length.
  void Apply(const std::string& name, const std::vector<Patch>& patches) {
    std::string bytes = FileBytes(name);
    for (const Patch& p : patches) bytes.replace(p.offset, p.bytes.size(), p.bytes);
    harness::WriteFileBytes(HostFile(name), bytes);
  }
  // Every kind of use an index sees: walks both ways, lookups, adds and deletes.
  static void ExerciseIndex(store::IndexFile& x) {
    std::int32_t ref = 0;
    store::IndexKey k;
    // The forward walk ends when NextKey clears StoreOk at the end of the index, and the backward
    // walk starts from there.
    store::RewindIndex(x);
    for (store::NextKey(x, ref, k); StoreOk; store::NextKey(x, ref, k)) {
    }
    for (store::PrevKey(x, ref, k); StoreOk; store::PrevKey(x, ref, k)) {
    }
    for (std::uint64_t v = 0; v <= 100; ++v) {
      k = KeyOf(v);
      store::FindKey(x, ref, k);
      // The key is passed to FindKey by reference, so it is built again to give SearchKey the same
      // value whatever FindKey left in it.
      k = KeyOf(v);
      store::SearchKey(x, ref, k);
    }
    // Adds 301 keys, enough to split pages and use up free ones; the deletes that follow cover
    // absent keys too, such as 0 and 96 to 99 in a sound tree.
    AddRange(x, 100, 400);
    for (std::uint64_t v = 0; v <= 400; ++v) {
      k = KeyOf(v);
      store::DeleteKey(x, ref, k);
    }
  }
  static void ExerciseData(store::DataFile& f) {
    std::uint8_t rec[20] = {};
    std::int32_t n = 0;
    // Four adds outnumber the two free records, so the exercise goes through the whole free list
    // and past its end.
    for (int i = 0; i < 4; ++i) store::AddRec(f, n, rec);
  }
};

TEST_F(TreeCheckTest, SoundTreeReportsItsShape) {
  BuildIndex(false);
  store::IndexFile x;
  store::OpenIndex(x, "C:\\K.IN1", 5, 0);
  store::TreeReport r = store::CheckIndexTree(x);
  EXPECT_TRUE(r.Problems.empty());
  // 47 entries in each leaf and key 48 in the root.
  EXPECT_EQ(r.EntryCount, 95);
  EXPECT_EQ(r.Height, 2);
  EXPECT_EQ(r.PageCount, 3);
  EXPECT_EQ(r.FreePages, 0);
  // Resident changes count before they are written.
  AddRange(x, 96, 96);
  EXPECT_EQ(store::CheckIndexTree(x).EntryCount, 96);
}

TEST_F(TreeCheckTest, CheckerNamesTheBrokenInvariants) {
  BuildIndex(false);
  // The phrase is a piece of the message the checker must give. Each patch breaks one rule: 46
  // entries is one under the minimum, root 4 is one past the last page, and child 1 in the root's
  // entry repeats its leftmost link.
  struct Case {
    const char* name;
    std::vector<Patch> patches;
    const char* phrase;
  } cases[] = {
      {"underfull leaf", {{kPage, std::string(1, '\x2E')}}, "holds 46 entries"},
      {"keys out of order", {{kPage + 5 + 8 + 1, std::string("\xFF")}}, "is not above"},
      {"leaf and inner links mixed", {{3 * kPage + 1, LE32(0)}}, "mixes"},
      {"root past the end", {{8, LE32(4)}}, "outside the file"},
      {"free count off", {{4, LE32(2)}}, "FreeCount is 2 but the free list holds 0"},
      {"page reached twice", {{3 * kPage + 5 + 4, LE32(1)}}, "reached twice"},
      {"free page in use", {{0, LE32(2)}, {4, LE32(1)}}, "on the free list"},
  };
  const std::string sound = FileBytes("K.IN1");
  for (const Case& c : cases) {
    // Every case starts from the sound bytes, so patches never add up.
    harness::WriteFileBytes(HostFile("K.IN1"), sound);
    Apply("K.IN1", c.patches);
    // Empties the page buffer, so the damaged bytes are read from disk and not taken from pages of
    // the case before.
    store::InitStore();
    store::IndexFile x;
    store::OpenIndex(x, "C:\\K.IN1", 5, 0);
    store::TreeReport r = store::CheckIndexTree(x);
    bool named = false;
    // One patch may break several rules, so it is enough that some problem contains the phrase.
    for (const std::string& p : r.Problems) named = named || p.find(c.phrase) != std::string::npos;
    EXPECT_TRUE(named) << c.name << ": " << ::testing::PrintToString(r.Problems);
    store::CloseIndex(x);
  }
}

TEST_F(TreeCheckTest, LeavesAtDifferentDepthsAreReported) {
  store::IndexFile x;
  store::MakeIndex(x, "C:\\T.IN1", 5, 0);
  // Two levels hold at most 95 * 95 - 1 = 9024 keys and four need at least 2 * 48 * 48 * 48 - 1 =
  // 221183, so 12000 keys always give three levels.
  AddRange(x, 1, 12000);
  store::CloseIndex(x);
  store::OpenIndex(x, "C:\\T.IN1", 5, 0);
  ASSERT_EQ(store::CheckIndexTree(x).Height, 3);
  // The root's first child becomes the leftmost leaf, one level too high.
  const std::string bytes = FileBytes("T.IN1");
  const DiskPage root = ReadDiskPage(bytes, x.Root);
  const DiskPage inner = ReadDiskPage(bytes, root.LeftChild);
  store::CloseIndex(x);
  // Offset 1 in a page is its leftmost child link. The root now points straight at a leaf, which
  // sits at depth 2 while the others are at depth 3.
  Apply("T.IN1", {{static_cast<std::size_t>(x.Root) * kPage + 1, LE32(inner.LeftChild)}});
  store::OpenIndex(x, "C:\\T.IN1", 5, 0);
  store::TreeReport r = store::CheckIndexTree(x);
  bool named = false;
  for (const std::string& p : r.Problems)
    named = named || p.find("is a leaf at depth") != std::string::npos;
  EXPECT_TRUE(named) << ::testing::PrintToString(r.Problems);
  // The bypassed inner page and its other leaves are no longer reached from the root, nor are they
  // on the free list.
  EXPECT_GT(r.UnusedPages, 0);
}

TEST_F(TreeCheckTest, DamagedFilesEndInTheFatalReport) {
  // Code 1007 is for index files and 1006 for data files. The three sound cases show that the
  // exercises complete by themselves, so a halt in another case comes from its patch. Limits are
  // tested just outside: a count of 95 where 94 fit, and a key length of 6 where 5 is the most.
  const std::vector<DamageCase> cases = {
      {"sound tree", Base::Tree, {}, 0},
      {"sound tree with free pages", Base::TreeWithFreePages, {}, 0},
      {"sound data file", Base::Data, {}, 0},
      {"item count 95", Base::Tree, {{kPage, std::string(1, '\x5F')}}, 1007},
      {"item count 255", Base::Tree, {{2 * kPage, std::string(1, '\xFF')}}, 1007},
      {"item count 0", Base::Tree, {{2 * kPage, std::string(1, '\0')}}, 1007},
      {"child past the end", Base::Tree, {{3 * kPage + 1, LE32(40)}}, 1007},
      {"negative child", Base::Tree, {{3 * kPage + 5 + 4, LE32(-2)}}, 1007},
      {"page its own child", Base::Tree, {{3 * kPage + 1, LE32(3)}}, 1007},
      {"leaf its own child", Base::Tree, {{kPage + 1, LE32(1)}}, 1007},
      {"root past the end", Base::Tree, {{8, LE32(9)}}, 1007},
      {"key length above the key length", Base::Tree, {{kPage + 5 + 8, std::string("\x06")}}, 1007},
      {"index free-list cycle", Base::TreeWithFreePages, {{2 * kPage, LE32(3)}}, 1007},
      {"index free link of 0", Base::TreeWithFreePages, {{3 * kPage, LE32(0)}}, 1007},
      {"index free count too high", Base::TreeWithFreePages, {{4, LE32(5)}}, 1007},
      {"index first free 0", Base::TreeWithFreePages, {{0, LE32(0)}}, 1007},
      {"data free-list cycle", Base::Data, {{2 * 20, LE32(4)}}, 1006},
      {"data free link of 0", Base::Data, {{4 * 20, LE32(0)}}, 1006},
      {"data free link past the end", Base::Data, {{4 * 20, LE32(50)}}, 1006},
      {"data free count too low", Base::Data, {{4, LE32(1)}}, 1006},
      {"data first free negative", Base::Data, {{0, LE32(-5)}}, 1006},
      {"data free count without a list", Base::Data, {{0, LE32(-1)}, {4, LE32(3)}}, 1006},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A case that halted leaves its file open in the store, so each case starts the store afresh
    // before building its file again.
    store::InitStore();
    if (c.base == Base::Data) {
      BuildData();
      Apply("D.DAT", c.patches);
      store::DataFile f;
      store::OpenFile(f, "C:\\D.DAT", 20);
      ASSERT_TRUE(StoreOk);
      // The checker has to run before the exercise, which changes the file. It only lists
      // problems; the halt is expected from the exercise.
      EXPECT_EQ(store::CheckDataFile(f).Problems.empty(), c.code == 0);
      int halt = RunFatal([&] { ExerciseData(f); });
      EXPECT_EQ(halt, c.code == 0 ? -1 : platform::kHaltFatal);
      if (c.code != 0) {
        EXPECT_EQ(StoreError, c.code);
      }
      if (halt == -1) store::CloseFile(f);
    } else {
      BuildIndex(c.base == Base::TreeWithFreePages);
      Apply("K.IN1", c.patches);
      store::IndexFile x;
      store::OpenIndex(x, "C:\\K.IN1", 5, 0);
      ASSERT_TRUE(StoreOk);
      EXPECT_EQ(store::CheckIndexTree(x).Problems.empty(), c.code == 0)
          << ::testing::PrintToString(store::CheckIndexTree(x).Problems);
      int halt = RunFatal([&] { ExerciseIndex(x); });
      EXPECT_EQ(halt, c.code == 0 ? -1 : platform::kHaltFatal);
      if (c.code != 0) {
        EXPECT_EQ(StoreError, c.code);
        std::vector<std::string> lines = LogLines();
        // Stops the test here when the log is short, as the next line reads the third line.
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[2], "Error " + std::to_string(c.code) + ": Index File is damaged");
      }
      if (halt == -1) store::CloseIndex(x);
    }
    harness::InstallScript();  // drops the key a completed exercise left unread
  }
}

TEST_F(TreeCheckTest, FullIndexIsRefused) {
  store::IndexFile x;
  store::MakeIndex(x, "C:\\K.IN1", 5, 0);
  AddRange(x, 1, 1);
  // A file that already holds 32,767 pages (all but the root free-less and unused).
  x.File.RecCount = store::kMaxPageNo + 1;
  // The only leaf has room for 94 keys, so key 95 needs a new page, and no page number is left for
  // it.
  EXPECT_EQ(RunFatal([&] { AddRange(x, 2, 100); }), platform::kHaltFatal);
  EXPECT_EQ(StoreError, store::kErrIndexFull);
  EXPECT_EQ(LogLines()[2], "Error 1008: Index File is full");
}

TEST_F(TreeCheckTest, DataCheckerCountsTheFreeList) {
  BuildData();
  store::DataFile f;
  store::OpenFile(f, "C:\\D.DAT", 20);
  store::DataReport r = store::CheckDataFile(f);
  EXPECT_TRUE(r.Problems.empty());
  EXPECT_EQ(r.FreeRecords, 2);
  store::CloseFile(f);
  // Record 2 ended the list; linking it back to 4 makes 4 -> 2 -> 4.
  Apply("D.DAT", {{2 * 20, LE32(4)}});
  store::OpenFile(f, "C:\\D.DAT", 20);
  r = store::CheckDataFile(f);
  ASSERT_EQ(r.Problems.size(), 1u);
  EXPECT_NE(r.Problems[0].find("cycle"), std::string::npos);
}

}  // namespace
}  // namespace storetest
