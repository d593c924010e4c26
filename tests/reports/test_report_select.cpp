// The reports action: bars, partial range, destinations, the walk over a real catalog,
// golden report files for every layout, and outputs that cannot be opened or written.
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/catalog_files.h"
#include "catalog/stamp_rec.h"
#include "platform/console.h"
#include "platform/dosfs.h"
#include "platform/halt.h"
#include "platform/hostio.h"
#include "platform/keyboard.h"
#include "platform/printer.h"
#include "platform/real6.h"
#include "reports/report_select.h"
#include "reports/report_writer.h"
#include "store/data_file.h"
#include "store/index_file.h"
#include "store/program_state.h"
#include "store/store_error.h"
#include "store/tree_check.h"
#include "tests/support/catalog_fixture.h"
#include "tests/support/harness.h"
#include "ui/screen.h"

namespace {

using app::ProgramState;
using harness::kEnter;
using harness::kEsc;
using harness::kRight;
using harness::Row;
using platform::MakeReal6;

// Plain C++ values for one catalog listing. The initialisers of kCatalog fill it by position, so
// the order of the fields is part of the fixture: swapping two fields of like type would still
// compile and shift values silently.
struct Listing {
  const char* type;
  const char* number;
  const char* variety;
  const char* altType;
  const char* altNumber;
  const char* altVariety;
  const char* denomination;
  const char* description;
  const char* perforation;
  const char* issueDate;
  const char* series;
  // Money and quantities are ordinary doubles here and become Real6 only in ToRecord, so the table
  // can be written with plain literals.
  double qty;
  std::int16_t numInPBLP;
  double mint, used, pblp, fdc;
  // Counts may be negative: A 11 holds -1 used stamps and US 30 holds -2 PB/LP, which lets the
  // inventory goldens cover holdings below zero.
  std::int16_t mintInv, usedInv, pblpInv, fdcInv;
};

// The fixture catalog. In primary key order: A 5, A 7, A 11, A 12B, C 3, US 2, US 30,
// US 1234567890 (its key value is the low 16 bits, 722). "Birds" heads several groups
// in both catalogs; A 11 and US 2 have no alternate number.
const std::vector<Listing> kCatalog = {
    {"A ", "5", " ", "SG", "101", " ", "2c", "Eagle", "12", "1901", "Birds",
     12.6, 4,   0.5, 0.25, 3,     10,  2,    0,       1,    0},
    {"A ", "7",    " ",     "SG",   "99", " ", "5c", "Flag over Capitol",
     "11", "1903", "Flags", 250000, 4,    1.1, 0.2,  5.5,
     12,   0,      3,       0,      0},
    {"A ", "11", " ", "", "", "", "10c", "Blue Jay", "10.5", "1910-06-01", "Birds", 100000,
     4,    2,    1,   9,  0,  -1, 1,     0,          2},
    {"A ",      "12",   "B",     "SG", "150", "a",  "1 1/2 cent", "Robin, tinted paper",
     "12x11.5", "1911", "Birds", 5000, 4,     7.25, 3.1,          30,
     123456.78, 0,      0,       0,    0},
    {"C ", "3", " ", "SG", "200", " ", "3c", "Maple Leaf", "12", "1927", "Flags", 0, 2, 0.75,
     0.05, 2,   1.5, 0,    0,     0,   0},
    {"US", "2", " ", "", "", "", "2c", "Hummingbird", "11", "1940", "Birds", 80000000, 10000, 0.4,
     0.1,  2.4, 1,   1,  1,  1,  1},
    {"US",    "30", " ", "SG", "50", " ", "30c", "Owl", "11x10", "1955", "Birds",
     3000000, 4,    1.5, 0.3,  6.5,  2,   3,     -2,    0,       0},
    {"US",
     "1234567890",
     "A",
     "SG",
     "1",
     " ",
     "1 1/2 cent",
     "Washington",
     "11x10.5",
     "1938-05-19",
     "Presidential",
     1500000,
     4,
     0.3,
     0.05,
     250000.5,
     1.25,
     5,
     2,
     0,
     1},
};

// Copies a row field by field into the record the store works with. Only the quantity and the four
// values change form on the way, through MakeReal6.
catalog::StampRec ToRecord(const Listing& l) {
  catalog::StampRec r;
  r.CatType = l.type;
  r.CatNumber = l.number;
  r.CatVariety = l.variety;
  r.AltType = l.altType;
  r.AltNumber = l.altNumber;
  r.AltVariety = l.altVariety;
  r.Denomination = l.denomination;
  r.Description = l.description;
  r.Perforation = l.perforation;
  r.IssueDate = l.issueDate;
  r.Series = l.series;
  r.QtyIssued = MakeReal6(l.qty);
  r.NumInPBLP = l.numInPBLP;
  r.MintValue = MakeReal6(l.mint);
  r.UsedValue = MakeReal6(l.used);
  r.PBLPValue = MakeReal6(l.pblp);
  r.FDCValue = MakeReal6(l.fdc);
  r.MintInv = l.mintInv;
  r.UsedInv = l.usedInv;
  r.PBLPInv = l.pblpInv;
  r.FDCInv = l.fdcInv;
  return r;
}

using harness::ScopedEnv;

// Runs PrintReports from scripted keys against a catalog on disk, then looks at the screen, the
// output bytes, the unread keys and the state of the catalog.
class ReportsTest : public harness::CatalogTest {
 protected:
  // The base class has to set up first. The hook gives the store a way to close the catalog files,
  // and it is a global, so every test installs it again.
  void SetUp() override {
    CatalogTest::SetUp();
    store::CloseFilesHook = app::CloseCatalogFiles;
    ui::SetStyle(0);
  }
  // The base class is torn down while the hook is still in place. Clearing the hook afterwards
  // keeps it from reaching into a later test.
  void TearDown() override {
    CatalogTest::TearDown();
    store::CloseFilesHook = nullptr;
  }

  // Creates the catalog through its creation screen and stores the listings in it.
  void MakeCatalog(const std::vector<catalog::StampRec>& listings) {
    // Every listing needs three steps in this order: the data record first, because its number n
    // is what both index keys point to, then the primary key, then the alternate key.
    OpenNewCatalog();
    // A failed ASSERT inside OpenNewCatalog leaves only that function, so the failure has to be
    // asked for here before any record is added to files that may not be open.
    if (HasFatalFailure()) return;
    for (const catalog::StampRec& r : listings) {
      std::int32_t n = harness::AddListingRecord(r);
      ASSERT_TRUE(harness::AddPrimaryKey(r, n)) << r.CatNumber.Str();
      ASSERT_TRUE(harness::AddAlternateKey(r, n)) << r.AltNumber.Str();
    }
    // Flushing comes before the fresh script, so that the stored listings are written out and
    // neither keys nor text of the creation screen are left for the report under test.
    harness::FlushCatalog();
    Fresh();
  }
  void MakeFixtureCatalog() {
    std::vector<catalog::StampRec> listings;
    for (const Listing& l : kCatalog) listings.push_back(ToRecord(l));
    MakeCatalog(listings);
  }
  // Listings "A 1" to "A n", each with one mint stamp.
  void MakeNumberedCatalog(int n) {
    std::vector<catalog::StampRec> listings;
    // NumberedListing(i) yields catalog number i with the description "Stamp i", which the page
    // tests use to tell where a page begins and ends.
    for (int i = 1; i <= n; ++i) listings.push_back(harness::NumberedListing(i));
    MakeCatalog(listings);
  }

  // A new key script on a cleared console, with style 0 selected as the main menu leaves it.
  static void Fresh() {
    harness::InstallScript();
    ui::SetStyle(0);
  }
  // Runs PrintReports with the keys given; returns the halt code, -1 when it returned.
  int Run(std::initializer_list<std::string_view> keys) {
    // A script that runs dry halts the program with kHaltScriptEnd, leaving the screen as it stood
    // at that prompt. Tests use this to look at a bar or a pause: give the keys up to it and no
    // more.
    harness::Keys(keys);
    return harness::RunUntilHalt([] { reports::PrintReports(); });
  }
  // The keys of the file name field: keep the directory, add the name.
  static std::vector<std::string> FileName(const std::string& name) {
    // The field already holds the directory, so End moves behind it before the name is typed one
    // character per key. "R.TXT" gives seven keys: End, five characters and Enter.
    std::vector<std::string> keys = {harness::kEnd};
    for (char c : name) keys.push_back(std::string(1, c));
    keys.push_back(kEnter);
    return keys;
  }
  // Adds the destination key, the file name and the last key behind the caller's choices. The
  // result is -1 when PrintReports returned by itself. A file that cannot be opened also ends in a
  // pause, so the same keys serve both outcomes.
  int RunToFile(std::initializer_list<std::string_view> choices, const std::string& name,
                bool alternate = false) {
    // Set on each call, so a run over the alternate catalog does not carry its mode into the next
    // one.
    ProgramState.AlternateMode = alternate;
    harness::Keys(choices);
    harness::Keys({"f"});
    for (const std::string& k : FileName(name)) harness::Keys({k});
    harness::Keys({"x"});  // the final pause
    return harness::RunUntilHalt([] { reports::PrintReports(); });
  }
  std::string Report(const std::string& name) { return FileBytes(name); }

  // The catalog is whole and still answers lookups.
  void ExpectCatalogUsable(const char* descriptionOfA7 = "Flag over Capitol") {
    // Checks the structure of the index and the data file first, then follows one real path: key
    // to reference, reference to stored record. The description is a parameter because A 7 is
    // "Stamp 7" in the numbered catalogs.
    EXPECT_TRUE(ProgramState.FilesOpen);
    EXPECT_TRUE(store::CheckIndexTree(app::PrimaryIndex).Problems.empty());
    EXPECT_TRUE(store::CheckDataFile(app::DataFile).Problems.empty());
    store::IndexKey key = catalog::MakeCatalogKey("A ", "7", " ");
    std::int32_t ref = 0;
    store::FindKey(app::PrimaryIndex, ref, key);
    // Fatal, since after a failed lookup ref would not name a record worth reading.
    ASSERT_TRUE(store::StoreOk);
    EXPECT_EQ(harness::StoredListing(ref).Description.Str(), descriptionOfA7);
  }
};

// Ranges 1 and 2 pass whatever the counts are. Ranges 3 to 6 look at one count each, in the order
// mint, used, PB/LP, FDC, and need it above zero. The values 0 and 7 on either side pass nothing.
TEST(InventoryFilterTest, OnlyPositiveCountsOfTheChosenKindPass) {
  struct Case {
    std::int16_t range, mint, used, pblp, fdc;
    bool passes;
  };
  // The cases pair each kind with the others: range 3 with counts 0, 5, 5, 5 fails because only
  // mint matters, and range 6 takes 32767, the largest count an int16 holds.
  for (Case c :
       {Case{1, 0, 0, 0, 0, true}, Case{2, -1, -1, -1, -1, true}, Case{3, 1, 0, 0, 0, true},
        Case{3, 0, 5, 5, 5, false}, Case{3, -2, 0, 0, 0, false}, Case{4, 0, 1, 0, 0, true},
        Case{4, 1, 0, 1, 1, false}, Case{5, 0, 0, 3, 0, true}, Case{5, 0, 0, -3, 0, false},
        Case{6, 0, 0, 0, 32767, true}, Case{6, 9, 9, 9, 0, false}, Case{7, 1, 1, 1, 1, false},
        Case{0, 1, 1, 1, 1, false}}) {
    SCOPED_TRACE(std::to_string(c.range) + ":" + std::to_string(c.mint) + "," +
                 std::to_string(c.used) + "," + std::to_string(c.pblp) + "," +
                 std::to_string(c.fdc));
    EXPECT_EQ(reports::PassesInventoryFilter(c.range, c.mint, c.used, c.pblp, c.fdc), c.passes);
  }
}

// No catalog is made here, so no files are open. PrintReports must then return before it draws or
// reads: the text stays on the screen and the "d" is still waiting.
TEST_F(ReportsTest, ClosedCatalogLeavesTheScreenAlone) {
  harness::Keys({"d"});
  platform::WriteText("menu");
  EXPECT_EQ(harness::RunUntilHalt([] { reports::PrintReports(); }), -1);
  EXPECT_EQ(Row(1, 1, 4), "menu");
  EXPECT_EQ(harness::KeysLeft(), 1u);
}

TEST_F(ReportsTest, ReportScreenAndItsThreeBars) {
  MakeFixtureCatalog();
  // With no keys at all the run halts in the first bar, so the screen shows the type bar with its
  // first choice highlighted.
  EXPECT_EQ(Run({}), platform::kHaltScriptEnd);
  EXPECT_EQ(Row(8, 32, 16), "Corvinal Reports");
  EXPECT_EQ(harness::Attr(8, 32), harness::ColourAttr(ui::kStyleBright));
  EXPECT_EQ(Row(3, 5, 13), "REPORT type: ");
  EXPECT_EQ(Row(3, 20, 11), "Description");
  EXPECT_EQ(harness::Attr(3, 20), harness::ColourAttr(ui::kStyleHighlight));
  EXPECT_EQ(Row(3, 70, 4), "Quit");
  EXPECT_EQ(Row(4, 20, 31), "Full Stamp Description (80 col)");
  // The golden covers the whole screen, while the checks above name the parts that matter when it
  // differs.
  EXPECT_TRUE(harness::MatchesGolden("reports/golden/screen_type_bar.txt"));

  // A halted run cannot be continued, so each further bar is reached by starting again with one
  // more key.
  Fresh();
  EXPECT_EQ(Run({"g"}), platform::kHaltScriptEnd);
  EXPECT_EQ(Row(3, 5, 14), "REPORT range: ");
  EXPECT_EQ(Row(3, 62, 3), "FDC");
  EXPECT_EQ(Row(4, 20, 32), "Report to include entire Catalog");

  Fresh();
  EXPECT_EQ(Run({"g", "c"}), platform::kHaltScriptEnd);
  EXPECT_EQ(Row(3, 1, 15), "    REPORT to: ");
  EXPECT_EQ(Row(3, 46, 4), "Quit");
  EXPECT_EQ(Row(4, 20, 21), "Send Report to Screen");
}

// Leaves by Esc and by Quit from each of the three bars. No output may be open afterwards, and an
// empty key queue shows that the bar took the key and nothing asked for another.
TEST_F(ReportsTest, EscOrQuitInAnyBarOpensNothing) {
  MakeFixtureCatalog();
  struct Case {
    std::vector<std::string> keys;
  };
  for (const Case& c : std::vector<Case>{
           {{kEsc}}, {{"q"}}, {{"d", kEsc}}, {{"d", "q"}}, {{"d", "c", kEsc}}, {{"d", "c", "q"}}}) {
    SCOPED_TRACE(c.keys.size());
    Fresh();
    for (const std::string& k : c.keys) harness::Keys({k});
    EXPECT_EQ(harness::RunUntilHalt([] { reports::PrintReports(); }), -1);
    EXPECT_FALSE(reports::ReportOutputOpen());
    EXPECT_EQ(harness::KeysLeft(), 0u);
  }
}

// Goldens of every layout in both catalogs for three ranges, sent to a file.
TEST_F(ReportsTest, ReportFilesMatchTheirGoldens) {
  // Four layouts, three ranges and two catalogs make 24 reports, each compared byte for byte, line
  // ends included.
  MakeFixtureCatalog();
  struct Type {
    const char* key;
    const char* name;
  };
  struct Range {
    std::vector<std::string> keys;
    const char* name;
  };
  const std::vector<Type> types = {
      {"d", "description"}, {"g", "general"}, {"i", "inventory"}, {"x", "xreference"}};
  // Partial ranges: primary A 12A (the key of A 11) to US 2; alternate SG 50 to SG 150 a.
  const std::vector<std::string> primaryPartial = {kRight, kEnter, "A",    kEnter, "12A",  kEnter,
                                                   kEnter, "us",   kEnter, "2",    kEnter, kEnter};
  // The end key carries the variety "a", so SG 150 a itself falls inside the range. In key order
  // the listings are SG 50, 99, 101 and 150 a, while SG 1 and SG 200 stay out.
  const std::vector<std::string> alternatePartial = {
      kRight, kEnter, "SG", kEnter, "50", kEnter, kEnter, "SG", kEnter, "150", kEnter, "a", kEnter};
  for (bool alternate : {false, true}) {
    // Built inside the loop because the partial range needs keys that exist in the catalog being
    // walked.
    const std::vector<Range> ranges = {{{"c"}, "catalog"},
                                       {alternate ? alternatePartial : primaryPartial, "partial"},
                                       {{"m"}, "mint"}};
    for (const Type& t : types) {
      for (const Range& r : ranges) {
        // The name is the golden's file name and the trace label at once, for example
        // "general_partial_alternate.txt".
        std::string name = std::string(t.name) + "_" + r.name + "_" +
                           (alternate ? "alternate" : "primary") + ".txt";
        SCOPED_TRACE(name);
        Fresh();
        ProgramState.AlternateMode = alternate;
        harness::Keys({t.key});
        for (const std::string& k : r.keys) harness::Keys({k});
        harness::Keys({"f"});
        // All the reports go to the same file, so each one also has to replace the report before
        // it.
        for (const std::string& k : FileName("REPORT.TXT")) harness::Keys({k});
        harness::Keys({"x"});
        // Fatal, because a run that halted leaves a partial or older file, and comparing or
        // storing that would mislead.
        ASSERT_EQ(harness::RunUntilHalt([] { reports::PrintReports(); }), -1);
        EXPECT_EQ(harness::KeysLeft(), 0u);
        std::string actual = Report("REPORT.TXT");
        std::string golden = std::string(CORVINAL_SOURCE_DIR) + "/tests/reports/golden/" + name;
        // With the variable set, the golden is rewritten from the actual report before the
        // comparison, which then holds by construction. Such a run records the output and proves
        // nothing about it, so the changed goldens have to be read.
        if (std::getenv("CORVINAL_UPDATE_GOLDEN")) harness::WriteFileBytes(golden, actual);
        EXPECT_EQ(actual, harness::ReadFileBytes(golden));
      }
    }
  }
}

TEST_F(ReportsTest, FileReportShowsItsNameAndReplacesAnOldFile) {
  MakeFixtureCatalog();
  // The old file is far longer than the report. No text in this report contains a "z", so a single
  // one found would mean that a tail of the old file survived.
  harness::WriteFileBytes(HostFile("OLD.TXT"), std::string(100000, 'z'));
  ASSERT_EQ(RunToFile({"x", "c"}, "OLD.TXT"), -1);
  std::string text = Report("OLD.TXT");
  EXPECT_EQ(text.find('z'), std::string::npos);
  EXPECT_EQ(text.substr(0, 7), "Catalog");
  // The notice has 33 characters with its outer blanks and is centred in 80 columns: 23 blanks
  // before it, 24 behind it, hence column 24.
  EXPECT_EQ(Row(14, 24, 33), " Writing Report File: C:\\OLD.TXT ");
  EXPECT_EQ(Row(12, 10, 22), "Report File Name    : ");
}

// A listing without an alternate number has no place in the alternate walk, so A 11 and US 2 must
// be missing although they are stored in the data file.
TEST_F(ReportsTest, AlternateWalkSkipsListingsWithoutAnAlternateNumber) {
  MakeFixtureCatalog();
  ASSERT_EQ(RunToFile({"x", "c"}, "ALT.TXT", true), -1);
  std::string text = Report("ALT.TXT");
  EXPECT_EQ(text.find("Blue Jay"), std::string::npos);
  EXPECT_EQ(text.find("Hummingbird"), std::string::npos);
  // Key order of the alternate catalog: SG 1, 50, 99, 101, 150a, 200.
  std::vector<std::size_t> at;
  for (const char* d : {"Washington", "Owl", "Flag over", "Eagle", "Robin", "Maple"}) {
    // The positions are gathered in expected key order. A missing text has to stop the test here,
    // because npos is the largest value and would pass as "later" in the comparison below.
    at.push_back(text.find(d));
    ASSERT_NE(at.back(), std::string::npos) << d;
  }
  for (std::size_t i = 1; i < at.size(); ++i) EXPECT_LT(at[i - 1], at[i]);
}

// A partial range is decided by keys, not by the text typed, and both ends belong to it.
TEST_F(ReportsTest, PartialRangeComparesCatalogKeys) {
  MakeFixtureCatalog();
  // Start A 12A is the key of A 11; end US 2 is included.
  ASSERT_EQ(RunToFile({"d", kRight, kEnter, "a", kEnter, "12A", kEnter, kEnter, "US", kEnter, "2",
                       kEnter, kEnter},
                      "PART.TXT"),
            -1);
  std::string text = Report("PART.TXT");
  // From A 11 to US 2 the key order gives A 11, A 12B, C 3 and US 2.
  for (const char* in : {"Blue Jay", "Robin", "Maple", "Hummingbird"}) {
    EXPECT_NE(text.find(in), std::string::npos) << in;
  }
  // A 5 and A 7 lie below the start. US 30 lies beyond the end, and so does US 1234567890, whose
  // key value 722 is above 2.
  for (const char* out : {"Eagle", "Flag over", "Owl", "Washington"}) {
    EXPECT_EQ(text.find(out), std::string::npos) << out;
  }
  // The entered keys were shown as typed (the type upper-cased and blank-filled).
  EXPECT_EQ(Row(19, 10, 25), "Start Report at :  A 12A ");
  EXPECT_EQ(Row(20, 10, 24), "End   Report at :  US2  ");

  // An end below the start lists nothing: the header, an empty line and no more.
  Fresh();
  // US 2 to A 7 runs backwards: the first listing found at or after the start is already beyond
  // the end.
  ASSERT_EQ(RunToFile({"d", kRight, kEnter, "US", kEnter, "2", kEnter, kEnter, "A", kEnter, "7",
                       kEnter, kEnter},
                      "NONE.TXT"),
            -1);
  // The reference is used again for the second empty report below, which works because both runs
  // choose the Description layout and so have the same headers.
  const reports::HeaderLineSet& h = reports::HeaderLines();
  EXPECT_EQ(Report("NONE.TXT"), h.H1.Str() + "\r\n" + h.H3.Str() + "\r\n\r\n");

  // A start beyond every key: nothing either.
  Fresh();
  ASSERT_EQ(RunToFile({"d", kRight, kEnter, "ZZ", kEnter, "1", kEnter, kEnter, "ZZ", kEnter, "9",
                       kEnter, kEnter},
                      "BEYOND.TXT"),
            -1);
  EXPECT_EQ(Report("BEYOND.TXT"), h.H1.Str() + "\r\n" + h.H3.Str() + "\r\n\r\n");
}

// The script ends right after the start key, so the halt shows the screen between the two entries:
// the start is displayed and the type is being asked for again.
TEST_F(ReportsTest, PartialRangeEntryScreen) {
  MakeFixtureCatalog();
  EXPECT_EQ(Run({"d", kRight, kEnter, "a", kEnter, "12A", kEnter, kEnter}),
            platform::kHaltScriptEnd);
  EXPECT_EQ(Row(19, 10, 25), "Start Report at :  A 12A ");
  EXPECT_EQ(harness::Attr(19, 10), harness::ColourAttr(ui::kStyleBright));
  EXPECT_EQ(Row(10, 10, 19), "Catalog Type    :  ");  // asked again for the end key
  EXPECT_EQ(Row(23, 10, 34), "Enter Catalog Type to End   Report");
}

// Both the partial range and PB/LP could answer to "p". RunToFile goes straight on to the
// destination key, so if the letter had opened the key entry, the "f" and the file name would have
// landed in its fields.
TEST_F(ReportsTest, LetterPInTheRangeBarChoosesPBLP) {
  MakeFixtureCatalog();
  ASSERT_EQ(RunToFile({"i", "p"}, "PBLP.TXT"), -1);
  std::string text = Report("PBLP.TXT");
  // Only listings holding a PB/LP: A 5 and US 2; no key entry took place.
  EXPECT_EQ(text.substr(0, 40), "Catalog    Number   PB/LP PBLP     Stamp");
  EXPECT_NE(text.find("A    5   "), std::string::npos);
  EXPECT_NE(text.find("US   2   "), std::string::npos);
  EXPECT_EQ(text.find("A    7   "), std::string::npos);
  EXPECT_EQ(text.find("A   11   "), std::string::npos);
}

TEST_F(ReportsTest, InventoryTotalOfAFdcReport) {
  MakeFixtureCatalog();
  ASSERT_EQ(RunToFile({"i", "f"}, "FDC.TXT"), -1);
  // FDC held: A 11 (2 x 0.00), US 2 (1 x 1.00), US 1234567890 (1 x 1.25).
  std::string text = Report("FDC.TXT");
  // The last 38 characters are two line ends and the 34 of the total line. Nothing follows the
  // amount, not even a line end.
  EXPECT_EQ(text.substr(text.size() - 38), "\r\n\r\n       CATALOG TOTAL =        2.25");
}

// A screen page takes 20 listings below the three header lines, in rows 4 to 23. 45 listings
// therefore fill two pages and leave five for a third.
TEST_F(ReportsTest, ScreenReportPagesAndEscReturnsWithoutTotal) {
  MakeNumberedCatalog(45);
  EXPECT_EQ(Run({"i", "c", "s"}), platform::kHaltScriptEnd);
  EXPECT_EQ(Row(1, 1, 17), "Catalog    Number");
  EXPECT_EQ(Row(4, 1, 12), "A    1      ");
  EXPECT_EQ(Row(23, 1, 12), "A   20      ");
  EXPECT_EQ(Row(25, 10, 28), "Press any key to continue...");

  Fresh();
  EXPECT_EQ(Run({"i", "c", "s", "x"}), platform::kHaltScriptEnd);
  EXPECT_EQ(Row(4, 1, 12), "A   21      ");
  EXPECT_EQ(Row(23, 1, 12), "A   40      ");

  Fresh();
  // Esc at the second pause ends the report. PrintReports returns without another pause, and
  // EscapePressed must be cleared so that the caller does not take the key for its own.
  EXPECT_EQ(Run({"i", "c", "s", "x", kEsc}), -1);
  EXPECT_FALSE(reports::ReportOutputOpen());
  EXPECT_FALSE(ProgramState.EscapePressed);
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(Row(row).find("CATALOG TOTAL"), std::string::npos) << row;
  }

  // To the end: the last page and the total, then the pause.
  Fresh();
  EXPECT_EQ(Run({"i", "c", "s", "x", "x"}), platform::kHaltScriptEnd);
  EXPECT_EQ(Row(4, 1, 12), "A   41      ");
  EXPECT_EQ(Row(8, 1, 12), "A   45      ");
  // 45 listings with one mint stamp at 1.00 each. The total stands in row 10, behind the last
  // listing in row 8 and an empty row.
  EXPECT_EQ(Row(10, 1, 34), "       CATALOG TOTAL =       45.00");
  EXPECT_EQ(Row(25, 10, 28), "Press any key to continue...");
}

TEST_F(ReportsTest, GeneralToThePrinterStartsWithCondensedPrint) {
  MakeNumberedCatalog(57);
  std::string prn = HostFile("prn.out");
  // The printer variable names an ordinary file here, so the bytes meant for the printer can be
  // read back.
  ScopedEnv env(platform::kPrinterVariable, prn);
  EXPECT_EQ(Run({"g", "c", "p"}), platform::kHaltScriptEnd);  // at the final pause
  EXPECT_EQ(Row(14, 28, 25), "Writing Report to Printer");
  std::string bytes = harness::ReadFileBytes(prn);
  ASSERT_GT(bytes.size(), 2u);
  // The condensed-print code goes out once, ahead of the form feed that opens the first page.
  EXPECT_EQ(bytes.substr(0, 2), "\x0f\x0c");
  // 57 listings fill the first page exactly: a second page with its form feed follows.
  std::size_t second = bytes.find('\f', 2);
  ASSERT_NE(second, std::string::npos);
  std::string page2 = bytes.substr(second + 1);
  std::size_t ends = 0;
  // Counts line ends. Each step moves two past the pair just found, otherwise find would return
  // the same one for ever.
  for (std::size_t p = 0; (p = page2.find("\r\n", p)) != std::string::npos; p += 2) ++ends;
  EXPECT_EQ(ends, 60u);
  // The second page has a header and filler lines but no listing, as all 57 are on the first.
  EXPECT_EQ(page2.find("Stamp"), std::string::npos);

  // Another layout sends no condensed-print code.
  Fresh();
  EXPECT_EQ(Run({"d", "c", "p"}), platform::kHaltScriptEnd);
  // The literal is split because a hex escape swallows every hex digit behind it, and the "Ca" of
  // "Catalog" would be read as part of the code. The new report also replaced the old bytes
  // instead of following them.
  EXPECT_EQ(harness::ReadFileBytes(prn).substr(0, 8),
            "\x0c"
            "Catalog");
}

TEST_F(ReportsTest, PrinterCommandReceivesTheReport) {
  MakeFixtureCatalog();
  std::string out = HostFile("piped.out");
  // A leading bar makes the rest a shell command that reads the report from its standard input.
  // The path is quoted for that shell.
  ScopedEnv env(platform::kPrinterVariable, "|cat > '" + out + "'");
  EXPECT_EQ(Run({"x", "c", "p", "x"}), -1);
  std::string bytes = harness::ReadFileBytes(out);
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(bytes[0], '\f');
  EXPECT_NE(bytes.find("Washington"), std::string::npos);
  std::size_t ends = 0;
  for (std::size_t p = 0; (p = bytes.find("\r\n", p)) != std::string::npos; p += 2) ++ends;
  EXPECT_EQ(ends, 60u);
  // The same text as the file report, behind the form feed and with the page filled.
  ASSERT_EQ(RunToFile({"x", "c"}, "SAME.TXT"), -1);
  std::string file = Report("SAME.TXT");
  EXPECT_EQ(bytes.substr(1, file.size()), file);
}

// A waiting key is looked at only when a page is full, so the first page is printed to its end:
// listings 1 to 57, then nothing.
TEST_F(ReportsTest, KeyTypedWhilePrintingStopsAtThePageBreak) {
  MakeNumberedCatalog(100);
  std::string prn = HostFile("prn.out");
  ScopedEnv env(platform::kPrinterVariable, prn);
  harness::Keys({"d", "c", "p"});
  harness::Typeahead("5");
  EXPECT_EQ(harness::RunUntilHalt([] { reports::PrintReports(); }), -1);
  std::string bytes = harness::ReadFileBytes(prn);
  // The search starts at 1 to pass over the form feed in front of the first page.
  EXPECT_EQ(bytes.find('\f', 1), std::string::npos);
  EXPECT_NE(bytes.find("Stamp 57 "), std::string::npos);
  EXPECT_EQ(bytes.find("Stamp 58 "), std::string::npos);
  EXPECT_EQ(platform::ReadChar(), '5');  // left for the main menu
  ExpectCatalogUsable("Stamp 7");
}

// Four outputs fail to open. Each time the user gets a notice and a pause, the run returns
// normally, and the open catalog must not have suffered.
TEST_F(ReportsTest, OutputsThatCannotBeOpened) {
  MakeFixtureCatalog();
  // A directory that does not exist.
  EXPECT_EQ(RunToFile({"d", "c"}, "NODIR\\R.TXT"), -1);
  EXPECT_EQ(Row(14, 19, 42), "Unable to Open Report File: C:\\NODIR\\R.TXT");
  EXPECT_EQ(harness::KeysLeft(), 0u);
  ExpectCatalogUsable();

  // A refused access.
  Fresh();
  // Only opening this one name fails. Returning 0 lets every other operation through, so the
  // catalog files keep working meanwhile.
  platform::SetFaultInjector([](platform::IoOp op, const std::string& what) {
    return op == platform::IoOp::Open && what.find("DENIED.TXT") != std::string::npos ? EACCES : 0;
  });
  EXPECT_EQ(RunToFile({"d", "c"}, "DENIED.TXT"), -1);
  // The whole row is compared to show that the notice clears it: 19 blanks, 41 characters and 20
  // blanks make 80.
  EXPECT_EQ(Row(14, 1, 80), std::string(19, ' ') + "Unable to Open Report File: C:\\DENIED.TXT" +
                                std::string(20, ' '));
  // The injector is global and would otherwise stay in force for the rest of the test.
  platform::SetFaultInjector(nullptr);
  ExpectCatalogUsable();

  // The catalog's own files are never overwritten by a report.
  std::string before = FileBytes("StampFil.DAT");
  Fresh();
  // The name is typed in lower case, so the refusal has to match the data file without regard to
  // case, as DOS names do.
  EXPECT_EQ(RunToFile({"d", "c"}, "stampfil.dat"), -1);
  EXPECT_EQ(Row(14, 19, 43), "Unable to Open Report File: C:\\stampfil.dat");
  EXPECT_EQ(FileBytes("StampFil.DAT"), before);
  ExpectCatalogUsable();

  // No printer at all.
  Fresh();
  harness::TempDir emptyBin;
  ScopedEnv noPrinter(platform::kPrinterVariable, "");
  // A PATH that leads only to an empty directory keeps any installed print program from being
  // found by name.
  ScopedEnv path("PATH", emptyBin.path());
  EXPECT_EQ(Run({"d", "c", "p", "x"}), -1);
  EXPECT_EQ(Row(14, 29, 22), "Unable to Open Printer");
  EXPECT_EQ(harness::KeysLeft(), 0u);
  ExpectCatalogUsable();
}

// The catalog is made before the injector goes in, since from then on each write to any file fails
// with ENOSPC.
TEST_F(ReportsTest, FullDiskEndsTheReportWithANotice) {
  MakeNumberedCatalog(300);
  platform::SetFaultInjector([](platform::IoOp op, const std::string& what) {
    (void)what;
    return op == platform::IoOp::Write ? ENOSPC : 0;
  });
  // Writes to the catalog would fail too, so the injector is cleared before the check.
  harness::Keys({"d", "c", "f", harness::kEnd});
  harness::Text("FULL.TXT");
  harness::Keys({kEnter, "x"});
  EXPECT_EQ(harness::RunUntilHalt([] { reports::PrintReports(); }), -1);
  platform::SetFaultInjector(nullptr);
  EXPECT_EQ(Row(14, 30, 20), "Error Writing Report");
  EXPECT_FALSE(reports::ReportOutputOpen());
  EXPECT_EQ(harness::KeysLeft(), 0u);
  EXPECT_TRUE(ProgramState.FilesOpen);
  EXPECT_TRUE(store::CheckIndexTree(app::PrimaryIndex).Problems.empty());

  // A print command that fails.
  Fresh();
  // The command reads 100 bytes, leaves the rest and exits with 1. The report has to come through
  // a reader that goes away early and still end in the notice.
  ScopedEnv env(platform::kPrinterVariable, "|head -c 100 > /dev/null; exit 1");
  EXPECT_EQ(Run({"d", "c", "p", "x"}), -1);
  EXPECT_EQ(Row(14, 30, 20), "Error Writing Report");
  EXPECT_TRUE(ProgramState.FilesOpen);
}

}  // namespace
