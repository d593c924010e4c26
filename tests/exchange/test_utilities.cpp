// The utilities screen (its bars, Esc, the reopen on leaving) and the index rebuild, on
// real catalog files in a temporary drive C:.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "app/catalog_files.h"
#include "app/shell.h"
#include "catalog/stamp_rec.h"
#include "exchange/exchange.h"
#include "exchange/utilities.h"
#include "platform/dosfs.h"
#include "platform/halt.h"
#include "platform/hostio.h"
#include "store/data_file.h"
#include "store/index_file.h"
#include "store/key_inserter.h"
#include "store/page_buffer.h"
#include "store/program_state.h"
#include "store/store_error.h"
#include "store/tree_check.h"
#include "tests/support/catalog_fixture.h"
#include "tests/support/harness.h"

namespace {

using catalog::StampRec;

// Screen attributes the tests expect: the first for the selected bar item, the second for labels,
// titles and the names of the files being rebuilt.
const unsigned kStyle1 = harness::ColourAttr(ui::kStyleHighlight),
               kStyle2 = harness::ColourAttr(ui::kStyleBright);

using harness::AddListingRecord;
using harness::StoreListing;
using harness::WalkIndex;

// A listing with blank varieties.
StampRec MakeListing(const char* catType, const char* catNumber, const char* altType,
                     const char* altNumber) {
  // The single blanks are the variety arguments. Find builds its key with the same blank variety,
  // so a listing made here can be looked up by type and number alone.
  return harness::MakeListing(catType, catNumber, " ", altType, altNumber, " ");
}

// Gives each test an open catalog without listings. Tests that need it closed call
// CloseCatalogFiles themselves, and TearDown closes it once more whatever state they leave.
class UtilitiesTest : public harness::CatalogTest {
 protected:
  // An override hides the base version from GoogleTest, so the base must be called by hand, and
  // before the catalog files are made.
  void SetUp() override {
    CatalogTest::SetUp();
    MakeCatalogFiles();
  }

  // Closing the catalog here, outside a halt catcher, fails the test on a fatal error.
  void TearDown() override {
    app::CloseCatalogFiles();
    CatalogTest::TearDown();
  }

  // Returns the record number the index holds for a key, or 0 if the key is missing. Listings are
  // numbered from 1, so 0 can't be mistaken for one. FindKey reports its result through the global
  // StoreOk, which has to be read before another store call changes it.
  std::int32_t Find(store::IndexFile& index, const char* type, const char* number) {
    catalog::CatalogKey key = catalog::MakeCatalogKey(type, number, " ");
    std::int32_t ref = 0;
    store::FindKey(index, ref, key);
    return store::StoreOk ? ref : 0;
  }

  // As the main menu runs it: the shell reopens the catalog when the utilities ask.
  int RunMenu() {
    // Gives -1 when the menu action returns by itself, otherwise the halt code. Running out of
    // scripted keys is a halt too (kHaltScriptEnd), so a test that expects -1 also proves that its
    // keys were enough to leave the screen.
    return harness::RunUntilHalt([] { app::RunMenuAction('6'); });
  }
};

// --- the screen and its bars ---------------------------------------------------------

TEST_F(UtilitiesTest, ScreenShowsTheTitleBoxAndUtilityBar) {
  // No keys are queued, so the run halts at the first wait for one and leaves the freshly drawn
  // screen to be examined.
  EXPECT_EQ(RunMenu(), platform::kHaltScriptEnd);
  EXPECT_EQ(harness::Row(8, 31, 18), "Corvinal Utilities");
  EXPECT_EQ(harness::Attr(8, 31), kStyle2);
  // In code page 437, DA is the upper left corner, C4 a horizontal line and D9 the lower right
  // corner. The blank read next to each corner pins the frame to columns 3 and 76.
  EXPECT_EQ(harness::Row(4, 2, 4), " \xda\xc4\xc4");  // the frame of DrawBox(10, 70)
  EXPECT_EQ(harness::Row(18, 76, 2), "\xd9 ");
  EXPECT_EQ(harness::Row(2, 5, 8), "Select: ");
  EXPECT_EQ(harness::Attr(2, 5), kStyle2);
  EXPECT_EQ(harness::Row(2, 15, 10), "EX/IM port");
  EXPECT_EQ(harness::Attr(2, 15), kStyle1);
  EXPECT_EQ(harness::Row(3, 15, 39), "Export or Import Data from another File");
}

// Draws each bar with each of its items selected in turn and compares the screen with the table.
// It is a plain TEST because the bars need no catalog, so it installs the key script itself.
TEST(UtilityBars, ItemsColumnsAndDescriptions) {
  struct Item {
    const char* text;
    int col;
    const char* desc;
  };
  struct Bar {
    const ui::BarMenu* bar;
    const char* label;
    std::vector<Item> items;
  };
  const Bar kBars[] = {
      {&exchange::UtilityBar,
       "Select: ",
       {{"EX/IM port", 15, "Export or Import Data from another File"},
        {"Index", 28, "Reindex current Data File"},
        {"Drive", 36, "Select Default Drive"},
        {"Path", 44, "Select, Create, or Delete Directory"},
        {"File Name", 51, "Select Default Data Filename"},
        {"Directory", 62, "Show Current Files in Directory"},
        {"Quit", 73, "Return to Main Menu"}}},
      {&exchange::ExchangeBar,
       "Select:",
       {{"Import", 15, "Import Data File"},
        {"Export", 24, "Export Data File"},
        {"Quit", 33, "Quit to Utility Menu"}}},
      {&exchange::FormatBar,
       "Select:",
       {{"Corvinal", 15, "Corvinal Typed Data File"},
        {"ASCII SDF", 25, "ASCII SDF String Type Data File"},
        {"Quit", 37, "Quit to Utility Menu"}}},
  };
  harness::InstallScript();
  for (const Bar& b : kBars) {
    SCOPED_TRACE(b.label);
    // Stops here on a wrong count, since the loop below would otherwise ask for items the bar
    // doesn't have.
    ASSERT_EQ(b.bar->Count, static_cast<int>(b.items.size()));
    EXPECT_EQ(b.bar->Items[0], b.label);
    EXPECT_EQ(b.bar->Cols[0], 5);
    for (std::size_t i = 0; i < b.items.size(); ++i) {
      const Item& item = b.items[i];
      // Items[0] and Cols[0] belong to the label, so choices count from 1: i = 0 draws the bar
      // with item 1 selected.
      ui::DrawBarMenu(*b.bar, 2, static_cast<int>(i + 1));
      EXPECT_EQ(harness::Row(2, item.col, std::string(item.text).size()), item.text);
      EXPECT_EQ(harness::Attr(2, item.col), kStyle1);
      std::string desc = item.desc;
      // Reads columns 15 to 80, the rest of the row, to show that a shorter description wipes out
      // a longer one. "Reindex current Data File" has 25 characters and follows one of 39, so 41
      // blanks must come after it.
      EXPECT_EQ(harness::Row(3, 15, 66), desc + std::string(66 - desc.size(), ' '));
    }
  }
}

// Runs the menu twice: first to stop at the mask prompt, then to go through the directory and
// leave with q. Looking at a directory changes no setting, so leaving must not reopen the catalog.
TEST_F(UtilitiesTest, LetterDChoosesDirectoryAndDirectoryAloneReopensNothing) {
  harness::Keys({"d"});
  EXPECT_EQ(RunMenu(), platform::kHaltScriptEnd);
  EXPECT_EQ(harness::Row(11, 10, 24), "Desired Directory Mask: ");

  // The index needs an entry for NextKey to stop on. Without one there would be no position to
  // watch.
  StoreListing(MakeListing("A ", "1", "", ""));
  std::int32_t ref = 0;
  store::IndexKey key;
  store::NextKey(app::PrimaryIndex, ref, key);  // a position that a reopen would clear
  // Guards the last check of this test: had the depth been 0 already, finding it unchanged would
  // say nothing about a reopen.
  ASSERT_EQ(app::PrimaryIndex.PathDepth, 1);
  // A new script, because the first run ended by using up the old one.
  harness::InstallScript();
  harness::Keys({"d", harness::kEnter, "x", "q"});
  EXPECT_EQ(RunMenu(), -1);
  EXPECT_FALSE(exchange::SettingsChanged());
  EXPECT_EQ(app::PrimaryIndex.PathDepth, 1) << "the catalog was not reopened";
}

TEST_F(UtilitiesTest, EscInTheUtilityBarIsQuit) {
  // FilesOpen is false from here on, so finding it true after the run can only come from the
  // reopen on leaving.
  app::CloseCatalogFiles();  // the catalog is on disk, but not open
  harness::Keys({harness::kEsc});
  EXPECT_EQ(RunMenu(), -1);
  EXPECT_TRUE(app::ProgramState.FilesOpen) << "leaving without open files reopens them";
}

// Esc in these two bars leaves the utilities altogether, not just one level. If it went back to
// the utility bar, the script would run out there and RunMenu would give kHaltScriptEnd instead of
// -1.
TEST_F(UtilitiesTest, EscInTheExchangeOrFormatBarLeavesAtOnce) {
  // Esc in the exchange bar, then in the format bar reached by import, by export, and by export
  // again using the arrow and Enter instead of the letter.
  const std::vector<std::vector<std::string>> kCases = {
      {"e", harness::kEsc},
      {"e", "i", harness::kEsc},
      {"e", "e", harness::kEsc},
      {"e", harness::kRight, harness::kEnter, harness::kEsc},
  };
  for (const auto& keys : kCases) {
    SCOPED_TRACE(keys.size());
    // Closed for each case, so that a reopen would show as FilesOpen turning true, as it does for
    // Esc in the utility bar.
    app::CloseCatalogFiles();
    harness::InstallScript();
    for (const std::string& k : keys) harness::Keys({k});
    EXPECT_EQ(RunMenu(), -1);
    EXPECT_EQ(harness::KeysLeft(), 0u);
    EXPECT_FALSE(app::ProgramState.FilesOpen) << "no reopen";
  }
}

// The new name goes into ProgramState as soon as it is entered, but the open files change only
// with a reopen. Esc in the exchange bar skips the reopen, so the two names differ afterwards and
// no NEWCAT file is created.
TEST_F(UtilitiesTest, EscAfterAChangedFileNameKeepsTheOpenCatalog) {
  harness::Keys({"f"});
  harness::Text("NEWCAT");
  harness::Keys({harness::kEnter, "e", harness::kEsc});
  EXPECT_EQ(RunMenu(), -1);
  EXPECT_TRUE(exchange::SettingsChanged());
  EXPECT_EQ(app::ProgramState.DataName.Str(), "NEWCAT");
  EXPECT_EQ(app::DataFile.Name.Str(), "C:\\StampFil.DAT");
  EXPECT_FALSE(std::filesystem::exists(HostFile("NEWCAT.DAT")));
}

// The counterpart of the test above: leaving with q does apply the changed name. The y and Enter
// after it are read on the way out, before the new files are opened, as KeysLeft confirms.
TEST_F(UtilitiesTest, ChangedFileNameOpensTheNewCatalogOnQuit) {
  harness::Keys({"f"});
  harness::Text("NEWCAT");
  harness::Keys({harness::kEnter, "q", "y", harness::kEnter});
  EXPECT_EQ(RunMenu(), -1);
  EXPECT_EQ(harness::KeysLeft(), 0u);
  EXPECT_TRUE(app::ProgramState.FilesOpen);
  EXPECT_EQ(app::DataFile.Name.Str(), "C:\\NEWCAT.DAT");
  EXPECT_TRUE(std::filesystem::exists(HostFile("NEWCAT.IN2")));
}

// The record is added without index entries, so finding it in both indexes afterwards proves a
// rebuild, though the import was dropped in the format bar before a file was named. The first q
// leaves that bar, the second the utilities.
TEST_F(UtilitiesTest, ImportThenQuitInTheFormatBarStillRebuilds) {
  AddListingRecord(MakeListing("A ", "1", "B ", "2"));
  harness::Keys({"e", "i", "q", "q"});
  EXPECT_EQ(RunMenu(), -1);
  EXPECT_EQ(harness::KeysLeft(), 0u);
  EXPECT_EQ(WalkIndex(app::PrimaryIndex), std::vector<std::int32_t>{1});
  EXPECT_EQ(WalkIndex(app::AlternateIndex), std::vector<std::int32_t>{1});
}

// The three listings get records 1 to 3, and 1 is then freed. The import puts its first line (A 3)
// into record 1 and its second (A 4) into a new record 4. A 3 now stands in records 1 and 3, and
// the rebuild keeps the lower.
TEST_F(UtilitiesTest, ImportedListingsAreReachableAndLowerRecordsKeepSharedKeys) {
  std::int32_t x = StoreListing(MakeListing("A ", "1", "", ""));
  std::int32_t y = StoreListing(MakeListing("A ", "2", "", ""));
  StoreListing(MakeListing("A ", "3", "", ""));
  // Deleting the first listing frees record 1, which the import then reuses.
  catalog::CatalogKey k = catalog::MakeCatalogKey("A ", "1", " ");
  // The key goes as well as the record, leaving a sound catalog with one free record before the
  // import starts.
  store::DeleteKey(app::PrimaryIndex, x, k);
  store::DeleteRec(app::DataFile, x);

  // MakeSdfLine gives the line without its ending, so CR LF is added to each.
  std::string file = exchange::MakeSdfLine(MakeListing("A ", "3", "N ", "7")) + "\r\n" +
                     exchange::MakeSdfLine(MakeListing("A ", "4", "", "")) + "\r\n";
  harness::WriteFileBytes(HostFile("IN.SDF"), file);
  harness::Keys({"e", "i", "a"});
  harness::Text("IN.SDF");
  harness::Keys({harness::kEnter, "q"});
  EXPECT_EQ(RunMenu(), -1);
  EXPECT_EQ(Find(app::PrimaryIndex, "A ", "3"), 1) << "the reused record 1 is the lower one";
  EXPECT_EQ(Find(app::PrimaryIndex, "A ", "2"), y);
  EXPECT_EQ(Find(app::PrimaryIndex, "A ", "4"), 4);
  EXPECT_EQ(Find(app::AlternateIndex, "N ", "7"), 1);
  // Four records are in use but only three keys: record 3 shares A 3 with record 1 and has no
  // entry of its own.
  EXPECT_EQ(WalkIndex(app::PrimaryIndex).size(), 3u);
}

// Exports twice in one visit and picks the format only the first time. On the second round Enter
// takes the highlighted EX/IM port, e chooses Export, and Enter accepts the format still selected
// from before.
TEST_F(UtilitiesTest, FormatChoiceIsKeptDuringTheVisit) {
  StoreListing(MakeListing("A ", "1", "", ""));
  harness::Keys({"e", "e", "a"});
  harness::Text("ONE.SDF");
  harness::Keys({harness::kEnter, harness::kEnter, "e", harness::kEnter});  // same format
  harness::Text("TWO.SDF");
  harness::Keys({harness::kEnter, "q"});
  EXPECT_EQ(RunMenu(), -1);
  // Equal sizes for the same single listing show that the second file came out in the format
  // chosen for the first.
  EXPECT_EQ(std::filesystem::file_size(HostFile("ONE.SDF")), 165u);
  EXPECT_EQ(std::filesystem::file_size(HostFile("TWO.SDF")), 165u);
}

// --- the rebuild -----------------------------------------------------------------------

TEST_F(UtilitiesTest, RebuildEntersEachNumberedIdentification) {
  // A number decides whether a listing enters an index. Record 4 has both types but no numbers and
  // so appears in neither.
  AddListingRecord(MakeListing("A ", "1", "B ", "1"));  // 1: both
  AddListingRecord(MakeListing("A ", "2", "", ""));     // 2: primary only
  AddListingRecord(MakeListing("", "", "B ", "2"));     // 3: alternate only
  AddListingRecord(MakeListing("A ", "", "B ", ""));    // 4: neither
  std::int32_t freed = AddListingRecord(MakeListing("A ", "5", "B ", "5"));
  store::DeleteRec(app::DataFile, freed);  // a free record is no listing
  exchange::RebuildIndexes();
  EXPECT_EQ(WalkIndex(app::PrimaryIndex), (std::vector<std::int32_t>{1, 2}));
  EXPECT_EQ(WalkIndex(app::AlternateIndex), (std::vector<std::int32_t>{1, 3}));
  EXPECT_EQ(harness::Row(14, 10, 44), "Rebuilding Current Index Files: StampFil.IN1");
  EXPECT_EQ(harness::Attr(14, 10), kStyle2);
  // The second name stands right under the first: column 10 plus the 32 characters of "Rebuilding
  // Current Index Files: " gives column 42.
  EXPECT_EQ(harness::Row(15, 42, 12), "StampFil.IN2");
  EXPECT_EQ(harness::Attr(15, 42), kStyle2);
}

// Each index settles duplicates by itself. Record 2 loses its primary entry to record 1 but keeps
// its alternate one, while record 3 does the reverse.
TEST_F(UtilitiesTest, RebuildKeepsTheLowerRecordOfEqualKeysInEachIndex) {
  AddListingRecord(MakeListing("A ", "12A", "S ", "1"));  // primary key A 11
  AddListingRecord(MakeListing("A ", "12B", "S ", "2"));  // the same primary key
  AddListingRecord(MakeListing("C ", "1", "S ", "1"));    // the alternate key of record 1
  exchange::RebuildIndexes();
  EXPECT_EQ(WalkIndex(app::PrimaryIndex), (std::vector<std::int32_t>{1, 3}));
  EXPECT_EQ(WalkIndex(app::AlternateIndex), (std::vector<std::int32_t>{1, 2}));
}

// Deleting the record without its keys leaves entries in both indexes that point at a free record.
// The rebuild works from the data file, so they vanish.
TEST_F(UtilitiesTest, RebuildReplacesStaleEntriesAndPutsTheIndexesOnDisk) {
  StoreListing(MakeListing("A ", "1", "B ", "1"));
  std::int32_t gone = StoreListing(MakeListing("A ", "2", "B ", "2"));
  store::DeleteRec(app::DataFile, gone);  // keys left behind, as a damaged catalog might
  exchange::RebuildIndexes();
  EXPECT_EQ(WalkIndex(app::PrimaryIndex), std::vector<std::int32_t>{1});
  EXPECT_EQ(app::PrimaryIndex.PathDepth, 0);
  std::string in1 = FileBytes("StampFil.IN1");
  // An index page takes 1321 bytes and the header fills the first, so two pages are the least for
  // an index with entries. Bytes 8 to 11 of the header are zero while the tree is empty, which
  // makes a nonzero value there the sign of a root.
  ASSERT_GE(in1.size(), 2u * 1321u) << "the root page is on disk";
  EXPECT_NE(in1.substr(8, 4), std::string(4, '\0')) << "and the header names it";
  std::string dat = FileBytes("StampFil.DAT");
  // The deleted listing was record 2, and the header's first four bytes hold that number, low byte
  // first. The length argument is needed because the zeros would otherwise end the string.
  EXPECT_EQ(dat.substr(0, 4), std::string("\x02\0\0\0", 4)) << "data file header on disk";
}

TEST_F(UtilitiesTest, RebuildOfAnEmptyCatalogGivesTwoEmptyIndexes) {
  // Brings the disk copy up to date before it is read, so that the comparison below shows only
  // what the rebuild does to the data file: nothing.
  store::FlushFile(app::DataFile);
  const std::string dat = FileBytes("StampFil.DAT");
  exchange::RebuildIndexes();
  EXPECT_EQ(FileBytes("StampFil.DAT"), dat);
  // The header page of an empty index: four FF bytes, eight zeros, then the page size with its low
  // byte first (hex 0529 is 1321), and zeros to the end of the page. The first three parts take 14
  // bytes, hence 1321 - 14.
  const std::string fresh = std::string("\xff\xff\xff\xff", 4) + std::string(8, '\0') + "\x29\x05" +
                            std::string(1321 - 14, '\0');
  EXPECT_EQ(FileBytes("StampFil.IN1"), fresh);
  EXPECT_EQ(FileBytes("StampFil.IN2"), fresh);
}

// Name and directory are changed in ProgramState without a reopen, as they are between entering a
// setting and leaving the utilities. The rebuild must still write next to the open data file and
// leave nothing under the new name or in the new directory.
TEST_F(UtilitiesTest, RebuildUsesThePathsTheCatalogWasOpenedWith) {
  AddListingRecord(MakeListing("A ", "1", "B ", "1"));
  std::filesystem::create_directory(HostFile("OTHER"));
  app::ProgramState.DataName = "Changed";
  app::ProgramState.Directory = "C:\\OTHER";
  exchange::RebuildIndexes();
  EXPECT_EQ(WalkIndex(app::PrimaryIndex), std::vector<std::int32_t>{1});
  EXPECT_EQ(harness::Row(14, 42, 12), "StampFil.IN1");
  EXPECT_FALSE(std::filesystem::exists(HostFile("Changed.IN1")));
  EXPECT_TRUE(std::filesystem::is_empty(HostFile("OTHER")));
}

TEST_F(UtilitiesTest, RebuildOfManyListingsGivesSoundTrees) {
  const int kListings = 6000;  // a tree of three levels
  for (int i = 0; i < kListings; ++i) {
    // Numbers repeat after 3000 listings, but the type changes from A to B at that point, so all
    // 6000 primary keys stay distinct and EntryCount can equal kListings.
    std::string number = std::to_string(i % 3000);
    const char* type = i < 3000 ? "A " : "B ";
    // Alternate numbers run backwards, so that index is filled in falling order.
    std::string alt = std::to_string(kListings - i);
    AddListingRecord(MakeListing(type, number.c_str(), "Z ", alt.c_str()));
  }
  exchange::RebuildIndexes();
  for (store::IndexFile* index : {&app::PrimaryIndex, &app::AlternateIndex}) {
    store::TreeReport report = store::CheckIndexTree(*index);
    // The streamed message is evaluated only when the check fails, so front() isn't called on an
    // empty list.
    EXPECT_TRUE(report.Problems.empty()) << report.Problems.front();
    EXPECT_EQ(report.EntryCount, kListings);
    EXPECT_EQ(report.Height, 3);
  }
  // Listing i is record i + 1 and has the alternate number 6000 - i. Number 1 thus belongs to i =
  // 5999, which is record 6000.
  EXPECT_EQ(Find(app::AlternateIndex, "Z ", "1"), kListings);
}

// A catalog of listings in a shuffled order, with shared keys, listings without one of
// the numbers and free records among them.
void AddShuffledListings(int count) {
  // A fixed seed, so that repeated runs of the same build get the same order.
  std::mt19937 random(5);
  std::vector<int> order(static_cast<std::size_t>(count));
  std::iota(order.begin(), order.end(), 0);
  std::shuffle(order.begin(), order.end(), random);
  for (int i : order) {
    // Listings 4000 apart share type, number and suffix, since 4000 is even and a multiple of 5:
    // 1, 4001 and 8001 all become A 1. Multiples of 11 get no number.
    std::string number = i % 11 == 0 ? "" : std::to_string(i % 4000) + (i % 5 == 0 ? "A" : "");
    // Repeats after 9000 listings: 1 and 9001 both get the alternate number 7. Multiples of 13 get
    // none.
    std::string alt = i % 13 == 0 ? "" : std::to_string((i * 7) % 9000);
    std::int32_t r =
        AddListingRecord(MakeListing(i % 2 ? "A " : "B ", number.c_str(), "Z ", alt.c_str()));
    if (i % 17 == 0) store::DeleteRec(app::DataFile, r);
  }
}

// Compares bytes rather than walks, so a different split of the keys over the pages would fail
// too, even with the same entries in the same order.
TEST_F(UtilitiesTest, RebuildOfBothIndexesAtOnceGivesTheFilesOfOneAtATime) {
  AddShuffledListings(12000);
  exchange::RebuildIndexes();  // each index on a thread of its own
  // Both files are copied first, since the single rebuilds below write them anew.
  const std::string in1 = FileBytes("StampFil.IN1"), in2 = FileBytes("StampFil.IN2");
  exchange::RebuildIndexFiles(true, false);
  EXPECT_EQ(FileBytes("StampFil.IN1"), in1);
  exchange::RebuildIndexFiles(false, true);
  EXPECT_EQ(FileBytes("StampFil.IN2"), in2);
  store::TreeReport report = store::CheckIndexTree(app::AlternateIndex);
  EXPECT_TRUE(report.Problems.empty());
  EXPECT_EQ(report.Height, 3);
}

// An import into a data file without free records builds the indexes as it stores its
// records; the files are those of a rebuild after the import, whatever came in: text or
// record files, listings sharing keys or without numbers, a record file with a record
// not in use and a partial last record, listings already in the file, one thread only.
TEST_F(UtilitiesTest, AnImportThatBuildsTheIndexesAsItGoesGivesTheFilesOfARebuildAfterIt) {
  struct Case {
    const char* what;
    bool recordFile, threads, partial;
  };
  const Case cases[] = {{"text file, empty catalog", false, true, false},
                        {"record file, after the text file", true, true, false},
                        {"text file, one thread", false, false, false},
                        {"record file with a partial last record", true, true, true}};
  std::mt19937 random(11);
  // Runs on through the cases, so the pattern of blank numbers and types doesn't restart with each
  // import. The catalog isn't emptied between them either: each import adds to the listings of
  // those before.
  int serial = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string sdf, records;
    for (int i = 0; i < 2500; ++i, ++serial) {
      const int n = static_cast<int>(random() % 4000);
      std::string number = serial % 19 == 0 ? "" : std::to_string(n);
      std::string alt = serial % 23 == 0 ? "" : std::to_string((n * 7 + serial) % 9000);
      StampRec r = MakeListing(serial % 2 ? "A " : "B ", number.c_str(), "Z ", alt.c_str());
      // The text line is made before the image is marked below, so the text cases import all 2500
      // listings and the record cases 2499.
      sdf += exchange::MakeSdfLine(r) + "\r\n";
      std::uint8_t image[catalog::kStampRecSize];
      catalog::PackStampRec(r, image);
      if (i == 700) image[0] = 0xFF;  // not in use: not imported
      records.append(reinterpret_cast<const char*>(image), sizeof image);
    }
    if (c.partial) records += std::string(40, 'x');
    harness::WriteFileBytes(HostFile("IN.DAT"), c.recordFile ? records : sdf);
    // With free records the import wouldn't build the indexes as it goes, and the test would no
    // longer exercise what it is meant to compare.
    ASSERT_EQ(0, app::DataFile.FreeCount);
    store::KeyInserter::Allow(c.threads);
    harness::Keys({"e", "i", c.recordFile ? "c" : "a"});
    harness::Text("IN.DAT");
    harness::Keys({harness::kEnter, "x", "q"});  // the name; a key for a notice; leave
    EXPECT_EQ(RunMenu(), -1);
    // The switch is global. It is set back before the rebuild, so the reference files are made
    // with threads allowed in each case, including the one whose import had a single thread.
    store::KeyInserter::Allow(true);
    const std::string in1 = FileBytes("StampFil.IN1"), in2 = FileBytes("StampFil.IN2");
    // Taken before the rebuild, which must leave the same listing number in the shared buffer as
    // the import did.
    const std::string last = catalog::SharedStampRec.CatNumber.Str();
    exchange::RebuildIndexes();
    // A plain comparison inside EXPECT_TRUE keeps a mismatch from printing two whole binary files.
    EXPECT_TRUE(FileBytes("StampFil.IN1") == in1);
    EXPECT_TRUE(FileBytes("StampFil.IN2") == in2);
    EXPECT_EQ(last, catalog::SharedStampRec.CatNumber.Str()) << "the listing buffer";
    for (store::IndexFile* index : {&app::PrimaryIndex, &app::AlternateIndex}) {
      store::TreeReport report = store::CheckIndexTree(*index);
      EXPECT_TRUE(report.Problems.empty()) << report.Problems.front();
    }
  }
  // The 1 is the header record, and the 2 are the records marked not in use, one in each record
  // file. The 40 stray bytes of the partial record add nothing.
  EXPECT_EQ(store::TotalRecords(app::DataFile), 1 + 4 * 2500 - 2);
}

TEST_F(UtilitiesTest, AFatalFailureOfTheRebuildIsTheOneMetFirstInRecordOrder) {
  // The report must be the one of the rebuild made on one thread, whichever thread met
  // its failure: either index (each on a thread of its own) or the reading.
  // Numbers taken in rising order fill an index's pages half, so that index fills first.
  struct Case {
    const char* name;
    std::function<std::string(int)> number, alt;  // "": none
    std::int32_t pages;
    bool readFails;
    const char* file;  // the file of the report
  };
  auto none = [](int) { return std::string(); };
  auto rising = [](int i) { return std::to_string(i); };
  // 37 and 9000 have no common factor, so 3000 listings get distinct numbers in a jumping order:
  // 243 gives 8991 and 244 falls back to 28.
  auto scattered = [](int i) { return std::to_string((i * 37) % 9000); };
  // The failing index is named by its NI1 or NI2 file, not IN1 or IN2, because that is the file
  // being filled when the pages run out.
  const Case kCases[] = {
      {"the alternate index fills alone", none, scattered, 6, false, "C:\\StampFil.NI2"},
      {"the primary index fills first", rising, scattered, 6, false, "C:\\StampFil.NI1"},
      {"the alternate index fills first", scattered, rising, 6, false, "C:\\StampFil.NI2"},
      {"a read fails first", scattered, rising, 200, true, "C:\\StampFil.DAT"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string logs[2], screens[2];
    // Pass 0 rebuilds with threads allowed, pass 1 on one thread. The second serves as the
    // reference for log and screen.
    for (int serial = 0; serial < 2; ++serial) {
      // Each pass starts from an empty catalog. The old files are closed before InitStore, which
      // also lifts the page limit of the pass before, so that new files can be made.
      app::CloseCatalogFiles();
      store::InitStore();  // the limit below holds until then
      MakeCatalogFiles();
      for (int i = 1; i <= 3000; ++i) {
        AddListingRecord(MakeListing(c.number(i).empty() ? "" : "A ", c.number(i).c_str(), "Z ",
                                     c.alt(i).c_str()));
      }
      // Gets the records written before the limit and the fault are set, so the failure arises in
      // the rebuild and the injector counts only its reads.
      store::FlushFile(app::DataFile);
      store::KeyInserter::Allow(serial == 0);
      // Six pages are too few for the keys of 3000 listings. With 200 the indexes have room, and
      // the failed read comes first.
      store::LimitIndexPages(c.pages);
      // The third read of the data file: its records from 815 on.
      if (c.readFails) platform::SetFaultInjector(platform::FailNth(platform::IoOp::Read, 3, EIO));
      // The one key that dismisses the error box.
      harness::Keys({"x"});
      const int halt = harness::RunUntilHalt([] { exchange::RebuildIndexes(); });
      // Injector and thread switch are global, so both are set back before the checks and don't
      // carry over into the next pass or another test.
      platform::SetFaultInjector(nullptr);
      store::KeyInserter::Allow(true);
      EXPECT_EQ(halt, platform::kHaltFatal);
      EXPECT_EQ(harness::KeysLeft(), 0u) << "the error box waited for one key";
      screens[serial] = harness::DumpScreen();
      const std::string text = FileBytes(store::kErrorLogName);
      logs[serial] = text.substr(text.find("\r\n"));  // after the time it happened
      // Removed so that the next pass reads a log holding its own report alone.
      std::filesystem::remove(HostFile(store::kErrorLogName));
    }
    EXPECT_NE(logs[0].find(std::string("File: ") + c.file + "\r\n"), std::string::npos) << logs[0];
    EXPECT_EQ(logs[0], logs[1]);
    EXPECT_EQ(screens[0], screens[1]);
  }
}

TEST_F(UtilitiesTest, RebuildWithoutOpenFilesDoesNothing) {
  app::CloseCatalogFiles();
  exchange::RebuildIndexes();
  // Row 14 is where the rebuild announces its files, so a blank row shows that it returned before
  // drawing.
  EXPECT_EQ(harness::Row(14), std::string(80, ' '));
}

// --- the missing index at opening ------------------------------------------------------

TEST_F(UtilitiesTest, AMissingIndexFileIsRebuiltWhenTheCatalogOpens) {
  // One index is removed at a time, and both are checked afterwards: the missing one must be
  // filled again and the other must still be right.
  for (const char* ext : {".IN1", ".IN2"}) {
    SCOPED_TRACE(ext);
    app::CloseCatalogFiles();
    MakeCatalogFiles();
    StoreListing(MakeListing("A ", "1", "B ", "7"));
    StoreListing(MakeListing("A ", "2", "", ""));
    // The catalog is closed before the removal, so the records are on disk and the file isn't in
    // use when it is deleted.
    app::CloseCatalogFiles();
    std::filesystem::remove(HostFile(std::string("StampFil") + ext));

    // A script without keys: if opening stopped to ask something, the result would be
    // kHaltScriptEnd instead of -1.
    harness::InstallScript();
    EXPECT_EQ(harness::RunUntilHalt(app::OpenCatalogFiles), -1);
    ASSERT_TRUE(app::ProgramState.FilesOpen);
    EXPECT_TRUE(std::filesystem::exists(HostFile(std::string("StampFil") + ext)));
    EXPECT_EQ(WalkIndex(app::PrimaryIndex), (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(WalkIndex(app::AlternateIndex), std::vector<std::int32_t>{1});
    // Adding a listing, which once ended the program on the unopened index, works.
    StoreListing(MakeListing("A ", "3", "B ", "8"));
    // Listing 2 has no alternate number, so the new listing takes this index from one entry to
    // two.
    EXPECT_EQ(WalkIndex(app::AlternateIndex).size(), 2u);
  }
}

}  // namespace
