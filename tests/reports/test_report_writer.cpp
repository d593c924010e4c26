// The report writer: catalog numbers, layouts and headers, listing lines, totals, pages on
// the screen, the printer and in a file, the abort by key and failed writes.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "catalog/stamp_rec.h"
#include "platform/console.h"
#include "platform/dosfs.h"
#include "platform/halt.h"
#include "platform/hostio.h"
#include "platform/keyboard.h"
#include "platform/printer.h"
#include "platform/real6.h"
#include "reports/report_writer.h"
#include "store/program_state.h"
#include "tests/support/catalog_fixture.h"
#include "tests/support/harness.h"
#include "ui/screen.h"

namespace {

using platform::MakeReal6;
using reports::FormatCatalogNumber;

// The Description header, which the General layout shares as the first part of its own. The blanks
// are part of the layout: they place each title over its column.
const std::string kDescH1 =
    "Catalog     Den.  Description                   Perf.       Date of    Quantity";
const std::string kDescH3 =
    "Number                                                       Issue      Issued ";

// A listing that exercises every column: a ten-character number behind a two-letter type
// (so the variety is cut), a ten-character denomination, one and a half million issued,
// an FDC value too wide for its column and a negative count.
catalog::StampRec WideListing() {
  // With this listing most columns meet a limit: text that is cut, a number that overflows its
  // width, a count below zero and one of exactly zero.
  catalog::StampRec r;
  r.CatType = "US";
  r.CatNumber = "1234567890";
  r.CatVariety = "A";
  r.AltType = "S ";
  // "S ", "77" and "b" print as "S   77b", clearly different from the primary number, so a test
  // can tell which of the two a layout has chosen.
  r.AltNumber = "77";
  r.AltVariety = "b";
  r.Denomination = "1 1/2 cent";
  r.Description = "Washington";
  r.Perforation = "11x10.5";
  r.IssueDate = "1938-05-19";
  r.Series = "Presidential";
  r.QtyIssued = MakeReal6(1500000);
  r.NumInPBLP = 4;
  r.MintValue = MakeReal6(1.25);
  r.UsedValue = MakeReal6(0.1);
  r.PBLPValue = MakeReal6(12.6);
  // Rounded to two decimals this is 123456.79, nine characters for a column of eight. A number is
  // never cut, so the line grows by one.
  r.FDCValue = MakeReal6(123456.789);
  r.MintInv = 2;
  r.UsedInv = -3;
  r.PBLPInv = 0;
  r.FDCInv = 1;
  return r;
}

// A sparse listing: a one-letter type, an empty variety, 12.6 issued, nothing held.
catalog::StampRec SmallListing() {
  catalog::StampRec r;
  r.CatType = "A ";
  r.CatNumber = "5";
  r.CatVariety = " ";
  r.Denomination = "2c";
  // The quantity prints without decimals, so 12.6 shows as 13. The fields not set here keep the
  // defaults of an empty record.
  r.QtyIssued = MakeReal6(12.6);
  return r;
}

using harness::NumberedListing;
using harness::ScopedEnv;

// Writes the report lines of numbered listings 1, 2, ... until a line is refused or `most`
// are written. Returns how many were tried, the refused one included; `accepted` tells
// whether the last one went out.
int WriteNumberedLines(int most, bool& accepted) {
  // The writer takes its listing from the global SharedStampRec, so the record has to be in place
  // before each call.
  accepted = true;
  int written = 0;
  for (int i = 1; i <= most && accepted; ++i) {
    catalog::SharedStampRec = NumberedListing(i);
    accepted = reports::WriteReportLine();
    // A refused line is counted too. When a page break aborts the report, the line itself has
    // already gone out, and the count then equals the lines written.
    ++written;
  }
  return written;
}

// Tests the writer without the bars and the catalog walk. A test chooses the layout, opens the
// output, prints the first header and hands over the listings itself.
class WriterTest : public harness::DriveTest {
 protected:
  void SetUp() override {
    DriveTest::SetUp();
    // The writer reads and changes the global program state, EscapePressed among it, so each test
    // begins with a default one.
    app::ProgramState = app::ProgramStateRec{};
    harness::InstallColourScreen();
  }
  void TearDown() override {
    // A test that halts in a pause may leave its output open. It is closed while the drive still
    // exists, and the injector is removed so that the next test starts with working files.
    reports::CloseReportOutput();
    platform::SetFaultInjector(nullptr);
    DriveTest::TearDown();
  }

  // Sets up a report the way the selection does, and opens its output.
  void StartReport(std::int16_t type, std::int16_t range, std::int16_t dest,
                   bool alternate = false) {
    // The writer takes its settings from globals. All of them, with the page length and the
    // layout, are set before the output is opened and before the first header is printed.
    reports::ReportType = type;
    reports::ReportRange = range;
    reports::ReportDestination = dest;
    // The page length depends on the destination alone. The layout decides how many of those lines
    // the header and each listing use up.
    reports::LinesPerPage = dest == reports::kDestScreen    ? reports::kScreenPageLines
                            : dest == reports::kDestPrinter ? reports::kPrinterPageLines
                                                            : reports::kFilePageLines;
    reports::SetReportLayout(type, range, alternate);
    // The same name is passed for every destination, though only a report to a file ends up under
    // it. Zero means that the output is open.
    ASSERT_EQ(reports::OpenReportOutput("C:\\REPORT.TXT"), 0);
  }

  // Formatting also works out the stamp total, so this helper leaves two things behind: r in the
  // shared record and its total in StampTotal.
  std::string LineOf(const catalog::StampRec& r) {
    catalog::SharedStampRec = r;
    return reports::FormatReportLine();
  }
};

// The number is trimmed and right-aligned in four places between type and variety, and the whole
// is cut to 12. "  5 " becomes "   5", giving "SC   5B". With ten digits behind "SC" the 12 places
// are full and the variety is lost. A blank inside the number stays.
TEST(FormatCatalogNumberTest, TypeNumberPaddedToFourAndVarietyCutTo12) {
  struct Case {
    const char* type;
    const char* number;
    const char* variety;
    const char* expected;
  };
  for (Case c : {
           Case{"US", "12", "A", "US  12A"},
           Case{"A ", "123", " ", "A  123 "},
           Case{"SC", "  5 ", "B", "SC   5B"},
           Case{"SC", "1234567890", "A", "SC1234567890"},
           Case{"A ", "12345", "a", "A 12345a"},
           Case{"C", "C12", "", "C C12"},
           Case{"", "", "", "    "},
           Case{"US", " 1 2 ", "", "US 1 2"},
       }) {
    SCOPED_TRACE(c.number);
    // The type is taken as it comes: "C" with "C12" gives "C C12", where the blank comes from the
    // number's four places and not from the type.
    EXPECT_EQ(FormatCatalogNumber(c.type, c.number, c.variety).Str(), c.expected);
    // The report line writes the same number blank-filled to 12, as the listing's own
    // number and as the other one in either layout of the X-Reference.
    std::string padded = c.expected;
    // The function returns only as many characters as it needs, while the report column is 12
    // wide.
    padded.resize(12, ' ');
    // Working through a reference fills the shared record directly, and resetting it first keeps
    // fields of the previous case out of the line.
    catalog::StampRec& r = catalog::SharedStampRec;
    r = catalog::StampRec{};
    r.CatType = c.type;
    r.CatNumber = c.number;
    r.CatVariety = c.variety;
    r.AltType = "Z";
    r.AltNumber = "9";
    reports::SetReportLayout(reports::kTypeXReference, reports::kRangeCatalog, false);
    // The X-Reference puts two numbers side by side, 12 + 12 = 24 characters. The alternate flag
    // swaps them, so both positions get checked with the same expected text.
    EXPECT_EQ(reports::FormatReportLine().substr(0, 24), padded + "Z   9       ");
    reports::SetReportLayout(reports::kTypeXReference, reports::kRangeCatalog, true);
    EXPECT_EQ(reports::FormatReportLine().substr(0, 24), "Z   9       " + padded);
  }
}

// H2 and H4 are the continuations of H1 and H3 and are filled only in the General layout. In the
// inventory, ranges 1 and 2 show all four kinds, while a single kind narrows the header to one
// value and one count.
TEST_F(WriterTest, HeaderLinesOfEachLayout) {
  struct Case {
    std::int16_t type, range;
    bool alternate;
    std::string h1, h2, h3, h4;
  };
  // 18 characters and 61 blanks make 79. The header is filled to the same width as the others even
  // where no title stands.
  const std::string crossH3 = "Number      Number" + std::string(61, ' ');
  for (const Case& c : std::vector<Case>{
           {reports::kTypeDescription, 1, false, kDescH1, "", kDescH3, ""},
           {reports::kTypeGeneral, 4, false, kDescH1, " Num     Mint    Used   PB/LP    FDC  ",
            kDescH3, " /PB    Value   Value   Value   Value "},
           {reports::kTypeInventory, 1, false,
            "Catalog    Number    Mint    Used   PB/LP    FDC  Mint Used PBLP  FDC     Stamp", "",
            "Number      in PB   Value   Value   Value   Value  Inv  Inv  Inv  Inv     Total", ""},
           {reports::kTypeInventory, 2, false,
            "Catalog    Number    Mint    Used   PB/LP    FDC  Mint Used PBLP  FDC     Stamp", "",
            "Number      in PB   Value   Value   Value   Value  Inv  Inv  Inv  Inv     Total", ""},
           {reports::kTypeInventory, 3, false, "Catalog    Number    Mint Mint     Stamp", "",
            "Number      in PB   Value  Inv     Total", ""},
           {reports::kTypeInventory, 5, false, "Catalog    Number   PB/LP PBLP     Stamp", "",
            "Number      in PB   Value  Inv     Total", ""},
           {reports::kTypeInventory, 6, false, "Catalog    Number    FDC   FDC     Stamp", "",
            "Number      in PB   Value  Inv     Total", ""},
           {reports::kTypeXReference, 1, false,
            "Catalog     Alternate   Den.  Description                   Perf." +
                std::string(14, ' '),
            "", crossH3, ""},
           {reports::kTypeXReference, 1, true,
            "Alternate   Catalog     Den.  Description                   Perf." +
                std::string(14, ' '),
            "", crossH3, ""},
       }) {
    SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.range));
    reports::SetReportLayout(c.type, c.range, c.alternate);
    const reports::HeaderLineSet& h = reports::HeaderLines();
    EXPECT_EQ(h.H1.Str(), c.h1);
    EXPECT_EQ(h.H2.Str(), c.h2);
    EXPECT_EQ(h.H3.Str(), c.h3);
    EXPECT_EQ(h.H4.Str(), c.h4);
  }
  // Guards the two constants themselves: a blank lost in the literals would otherwise show up only
  // as a puzzling mismatch elsewhere. 79 is one short of the screen row.
  EXPECT_EQ(kDescH1.size(), 79u);
  EXPECT_EQ(kDescH3.size(), 79u);
}

TEST_F(WriterTest, ListingLinesOfEachLayout) {
  // Built column by column: number 12, denomination 6, description 30, perforation 10, date 10,
  // one blank and quantity 10 make 79. "1 1/2 cent" is cut to "1 1/2 " on the way.
  const std::string descPart = std::string("US1234567890") + "1 1/2 " +
                               "Washington                    " + "11x10.5   " + "1938-05-19" +
                               " " + "   1500000";
  ASSERT_EQ(descPart.size(), 79u);

  reports::SetReportLayout(reports::kTypeDescription, 1, false);
  EXPECT_EQ(LineOf(WideListing()), descPart);
  // Empty text columns are still filled with blanks, which keeps the quantity at the right edge:
  // 12 + 6 + 51 + 10 = 79.
  EXPECT_EQ(LineOf(SmallListing()),
            "A    5      2c    " + std::string(30 + 10 + 10 + 1, ' ') + "        13");

  reports::SetReportLayout(reports::kTypeDescription, 1, true);
  // In the alternate catalog the line starts with the alternate number, and the rest of the
  // columns stay where they were.
  EXPECT_EQ(LineOf(WideListing()).substr(0, 18), "S   77b     1 1/2 ");

  // The FDC value needs nine columns and pushes the line to 117 characters.
  reports::SetReportLayout(reports::kTypeGeneral, 1, false);
  EXPECT_EQ(LineOf(WideListing()),
            descPart + "   4 " + "    1.25" + "    0.10" + "   12.60" + "123456.79");

  reports::SetReportLayout(reports::kTypeInventory, reports::kRangeCatalog, false);
  // The total sums value times count over the four kinds: 2 x 1.25 - 3 x 0.10 + 0 x 12.60 + 1 x
  // 123456.789 = 123458.989, shown as 123458.99. The negative count is subtracted, not ignored.
  EXPECT_EQ(LineOf(WideListing()), std::string("US1234567890") + "   4 " + "    1.25" + "    0.10" +
                                       "   12.60" + "123456.79" + "    2" + "   -3" + "    0" +
                                       "    1" + " 123458.99");
  reports::SetReportLayout(reports::kTypeInventory, reports::kRangeMint, false);
  // One kind only, so the total is 2 x 1.25 = 2.50. With the used range below, -3 x 0.10 gives
  // -0.30.
  EXPECT_EQ(LineOf(WideListing()), "US1234567890   4     1.25    2      2.50");
  reports::SetReportLayout(reports::kTypeInventory, reports::kRangeUsed, false);
  EXPECT_EQ(LineOf(WideListing()), "US1234567890   4     0.10   -3     -0.30");

  reports::SetReportLayout(reports::kTypeXReference, 1, false);
  EXPECT_EQ(LineOf(WideListing()), std::string("US1234567890") + "S   77b     " + "1 1/2 " +
                                       "Washington                    " + "11x10.5   ");
  reports::SetReportLayout(reports::kTypeXReference, 1, true);
  EXPECT_EQ(LineOf(WideListing()).substr(0, 24), "S   77b     US1234567890");
}

TEST_F(WriterTest, StampTotalCountsOnlyTheSelectedKindsInReal6Precision) {
  catalog::StampRec r = WideListing();
  // 1e12 + 0.01 is 1e12 in the 40-bit fraction of a Real6 (but not in a double).
  r.MintValue = MakeReal6(0.01);
  r.MintInv = 1;
  r.UsedValue = MakeReal6(1e12);
  r.UsedInv = 1;
  r.PBLPValue = MakeReal6(3);
  r.PBLPInv = 7;
  r.FDCValue = MakeReal6(2.5);
  r.FDCInv = -2;
  struct Case {
    std::int16_t range;
    const char* total;
  };
  for (Case c : {Case{reports::kRangeCatalog, "1000000000016.00"},
                 Case{reports::kRangeMint, "0.01"}, Case{reports::kRangeUsed, "1000000000000.00"},
                 Case{reports::kRangePBLP, "21.00"}, Case{reports::kRangeFDC, "-5.00"}}) {
    SCOPED_TRACE(c.range);
    reports::SetReportLayout(reports::kTypeInventory, c.range, false);
    // Called for its side effect: forming the line is what sets StampTotal, and the text is not
    // needed.
    LineOf(r);
    EXPECT_EQ(platform::FormatReal(reports::StampTotal(), 0, 2), c.total);
  }
  // The other reports carry no holdings: no stamp total is formed.
  reports::SetReportLayout(reports::kTypeGeneral, reports::kRangeCatalog, false);
  LineOf(r);
  // The last inventory case left -5.00 behind. Reading 0.00 shows that the total is reset for a
  // layout without holdings and does not linger.
  EXPECT_EQ(platform::FormatReal(reports::StampTotal(), 0, 2), "0.00");
}

TEST_F(WriterTest, InventoryFileEndsWithTheCatalogTotalAndNoLineEnd) {
  StartReport(reports::kTypeInventory, reports::kRangeMint, reports::kDestFile);
  // The first header is the caller's job, and WriteReportLine prints one by itself only after a
  // full page.
  reports::PrintPageHeader();
  catalog::SharedStampRec = WideListing();  // 2 x 1.25
  ASSERT_TRUE(reports::WriteReportLine());
  catalog::SharedStampRec = SmallListing();  // nothing held: 0.00, adds nothing
  ASSERT_TRUE(reports::WriteReportLine());
  catalog::StampRec third = NumberedListing(9);
  third.MintValue = MakeReal6(0.35);
  // 3 x 0.35 = 1.05, which with 2.50 from the first listing and 0.00 from the second makes the
  // 3.55 of the total line.
  third.MintInv = 3;
  catalog::SharedStampRec = third;
  ASSERT_TRUE(reports::WriteReportLine());
  // FinishReport ends with a pause, so it needs a key even when the output is a file.
  harness::Keys({"x"});
  EXPECT_EQ(harness::RunUntilHalt([] { reports::FinishReport(); }), -1);
  EXPECT_FALSE(reports::ReportOutputOpen());
  EXPECT_EQ(FileBytes("REPORT.TXT"),
            "Catalog    Number    Mint Mint     Stamp\r\n"
            "Number      in PB   Value  Inv     Total\r\n"
            "\r\n"
            "US1234567890   4     1.25    2      2.50\r\n"
            "A    5         0     0.00    0      0.00\r\n"
            "A    9         0     0.35    3      1.05\r\n"
            "\r\n"
            "       CATALOG TOTAL =        3.55");
  EXPECT_EQ(harness::KeysLeft(), 0u);  // the final pause took its key
}

TEST_F(WriterTest, EmptyInventoryReportOnScreenAndInFile) {
  // Without any listing the report still has its header and a total of 0.00, first in a file and
  // then on the screen.
  StartReport(reports::kTypeInventory, reports::kRangeCatalog, reports::kDestFile);
  reports::PrintPageHeader();
  harness::Keys({"x"});
  harness::RunUntilHalt([] { reports::FinishReport(); });
  const reports::HeaderLineSet& h = reports::HeaderLines();
  EXPECT_EQ(FileBytes("REPORT.TXT"),
            h.H1.Str() + "\r\n" + h.H3.Str() + "\r\n\r\n\r\n       CATALOG TOTAL =        0.00");

  // The file report used up its script and wrote to the console, so the screen report starts with
  // new ones.
  harness::InstallScript();
  StartReport(reports::kTypeInventory, reports::kRangeCatalog, reports::kDestScreen);
  reports::PrintPageHeader();
  // No key is given, so the halt comes at the final pause and the finished screen can be read.
  EXPECT_EQ(harness::RunUntilHalt([] { reports::FinishReport(); }), platform::kHaltScriptEnd);
  // The header has 79 characters and the row 80, hence the one blank behind it.
  EXPECT_EQ(harness::Row(1), h.H1.Str() + " ");
  EXPECT_EQ(harness::Row(2), h.H3.Str() + " ");
  EXPECT_EQ(harness::Row(3), std::string(80, ' '));
  EXPECT_EQ(harness::Row(4), std::string(80, ' '));
  // Three header lines and the empty line ahead of the total put it in row 5.
  EXPECT_EQ(harness::Row(5, 1, 34), "       CATALOG TOTAL =        0.00");
  // Line ends up to the page length leave the cursor on the last counted row.
  EXPECT_EQ(harness::Row(25, 10, 28), "Press any key to continue...");
}

// Screen pages: 20 listings under a two-line header, then the pause.
TEST_F(WriterTest, ScreenPageHoldsTwentyListingsThenPauses) {
  StartReport(reports::kTypeDescription, reports::kRangeCatalog, reports::kDestScreen);
  reports::PrintPageHeader();
  for (int i = 1; i <= 19; ++i) {
    catalog::SharedStampRec = NumberedListing(i);
    ASSERT_TRUE(reports::WriteReportLine());
  }
  // 3 header lines + 19 listings = 22. The next line makes 23, which fills the screen page.
  EXPECT_EQ(reports::LineCount(), 22);
  catalog::SharedStampRec = NumberedListing(20);
  // No key scripted: the halt shows where the 20th listing waits.
  EXPECT_EQ(harness::RunUntilHalt([] { reports::WriteReportLine(); }), platform::kHaltScriptEnd);
  EXPECT_EQ(harness::Row(1, 1, 79), kDescH1);
  EXPECT_EQ(harness::Row(2, 1, 79), kDescH3);
  EXPECT_EQ(harness::Row(3), std::string(80, ' '));
  // The number takes 12 columns and the empty denomination 6, so the description begins in column
  // 19.
  EXPECT_EQ(harness::Row(4, 1, 18), "A    1      " + std::string(6, ' '));
  EXPECT_EQ(harness::Row(4, 19, 7), "Stamp 1");
  EXPECT_EQ(harness::Row(23, 19, 8), "Stamp 20");
  EXPECT_EQ(harness::Row(24), std::string(80, ' '));
  EXPECT_EQ(harness::Row(25, 10, 28), "Press any key to continue...");
  EXPECT_EQ(harness::Attr(4, 1),
            harness::ColourAttr(ui::kStyleNormal));  // the report is written in style 0
}

TEST_F(WriterTest, ScreenKeyAtThePauseStartsTheNextPageAndEscAborts) {
  StartReport(reports::kTypeDescription, reports::kRangeCatalog, reports::kDestScreen);
  reports::PrintPageHeader();
  // One key for each of the two pauses, after listings 20 and 40.
  harness::Keys({"x", harness::kEsc});
  bool result = true;
  for (int i = 1; i <= 20; ++i) {
    catalog::SharedStampRec = NumberedListing(i);
    ASSERT_TRUE(reports::WriteReportLine());
  }
  // The new page: screen cleared, header again, nothing else.
  EXPECT_EQ(harness::Row(1, 1, 79), kDescH1);
  EXPECT_EQ(harness::Row(4), std::string(80, ' '));
  EXPECT_EQ(harness::Row(25), std::string(80, ' '));
  // The 20th call took the "x", cleared the screen and printed the next header, so only the three
  // header lines are counted.
  EXPECT_EQ(reports::LineCount(), 3);
  for (int i = 21; i <= 40 && result; ++i) {
    catalog::SharedStampRec = NumberedListing(i);
    result = reports::WriteReportLine();
    // Only listing 40 may be refused. Stopping at an earlier refusal keeps the later checks from
    // passing for the wrong page.
    if (i < 40) {
      ASSERT_TRUE(result);
    }
  }
  EXPECT_FALSE(result);
  // The writer consumes the Esc completely: it clears the flag and closes the output, and the
  // caller learns of the abort from the result alone. FinishReport is not called after it.
  EXPECT_FALSE(app::ProgramState.EscapePressed);
  EXPECT_FALSE(reports::ReportOutputOpen());
  EXPECT_EQ(harness::Row(23, 19, 8), "Stamp 40");
}

TEST_F(WriterTest, GeneralScreenPageHoldsNineListingsAndGroupsBySeries) {
  StartReport(reports::kTypeGeneral, reports::kRangeCatalog, reports::kDestScreen);
  reports::PrintPageHeader();
  // On the screen the continuations take rows of their own, so the header is four lines and an
  // empty one.
  EXPECT_EQ(reports::LineCount(), 5);
  EXPECT_EQ(harness::Row(3, 1, 38), " Num     Mint    Used   PB/LP    FDC  ");
  for (int i = 1; i <= 8; ++i) {
    catalog::SharedStampRec = NumberedListing(i);  // empty series: no group line
    ASSERT_TRUE(reports::WriteReportLine());
  }
  // 5 + 8 x 2 = 21, because a listing counts as two lines. The ninth brings the count to 23 and
  // fills the page.
  EXPECT_EQ(reports::LineCount(), 21);
  // Each 116-character line takes two rows.
  EXPECT_EQ(harness::Row(6, 19, 7), "Stamp 1");
  // 80 of the 116 characters fit in the first row and 36 go to the next. The break falls behind
  // the first blank of the plate block column, which is why only two blanks stand before the 0.
  EXPECT_EQ(harness::Row(7, 1, 36), "  0     1.00    0.00    0.00    0.00");
  catalog::SharedStampRec = NumberedListing(9);
  EXPECT_EQ(harness::RunUntilHalt([] { reports::WriteReportLine(); }), platform::kHaltScriptEnd);
  EXPECT_EQ(harness::Row(22, 19, 7), "Stamp 9");
  EXPECT_EQ(harness::Row(25, 10, 28), "Press any key to continue...");

  // Series: a change opens a group (empty line and the series), even a series seen before.
  harness::InstallScript();
  StartReport(reports::kTypeGeneral, reports::kRangeCatalog, reports::kDestFile);
  reports::PrintPageHeader();
  // Five listings with three changes of series. The empty series at the start opens no group, the
  // second "Flags" in a row repeats the current one, and the last "Flags" opens a group again
  // because only the previous listing is compared.
  for (const char* series : {"", "Flags", "Flags", "Birds", "Flags"}) {
    catalog::StampRec r = NumberedListing(1);
    r.Series = series;
    catalog::SharedStampRec = r;
    ASSERT_TRUE(reports::WriteReportLine());
  }
  // 5 header lines, 5 listings of 2 lines and 3 groups of 2 lines make 21. A listing counts as two
  // lines in the file too.
  EXPECT_EQ(reports::LineCount(), 5 + 5 * 2 + 3 * 2);
  harness::Keys({"x"});
  harness::RunUntilHalt([] { reports::FinishReport(); });
  std::string text = FileBytes("REPORT.TXT");
  // The series name is blank-filled to 20 and has an empty line before it. Searching for the whole
  // group text keeps other uses of the word from matching.
  std::string flags = "\r\nFlags" + std::string(15, ' ') + "\r\n";
  std::string birds = "\r\nBirds" + std::string(15, ' ') + "\r\n";
  std::size_t first = text.find(flags);
  ASSERT_NE(first, std::string::npos);
  std::size_t second = text.find(birds, first);
  ASSERT_NE(second, std::string::npos);
  EXPECT_NE(text.find(flags, second), std::string::npos);
  // If the repeated "Flags" had opened a group, the search just behind the first one would stop
  // before "Birds" and the two positions would differ.
  EXPECT_EQ(text.find(flags, first + 1), text.find(flags, second));  // no group for a repeat
}

// The page break comes as soon as a page is full, without knowing whether more listings follow.
// The one key is used up by it, and FinishReport then pauses on a page that has only a header.
TEST_F(WriterTest, LastListingFillingTheScreenPageStartsAnotherPage) {
  StartReport(reports::kTypeDescription, reports::kRangeCatalog, reports::kDestScreen);
  reports::PrintPageHeader();
  harness::Keys({"x"});
  for (int i = 1; i <= 20; ++i) {
    catalog::SharedStampRec = NumberedListing(i);
    ASSERT_TRUE(reports::WriteReportLine());
  }
  EXPECT_EQ(harness::RunUntilHalt([] { reports::FinishReport(); }), platform::kHaltScriptEnd);
  EXPECT_EQ(harness::Row(1, 1, 79), kDescH1);
  for (int row = 3; row <= 24; ++row) EXPECT_EQ(harness::Row(row), std::string(80, ' '));
  EXPECT_EQ(harness::Row(25, 10, 28), "Press any key to continue...");
}

// Printer pages: a form feed before every page, 60 lines each, the last filled up.
TEST_F(WriterTest, PrinterPagesAreSixtyLinesBehindFormFeeds) {
  // A plain file stands in for the printer. The writer alone sends no condensed-print code, so the
  // form feed is the first byte.
  std::string prn = HostFile("prn.out");
  ScopedEnv env(platform::kPrinterVariable, prn);
  StartReport(reports::kTypeGeneral, reports::kRangeCatalog, reports::kDestPrinter);
  reports::PrintPageHeader();
  for (int i = 1; i <= 60; ++i) {
    catalog::SharedStampRec = NumberedListing(i);
    ASSERT_TRUE(reports::WriteReportLine());
  }
  harness::Keys({"x"});
  harness::RunUntilHalt([] { reports::FinishReport(); });
  std::string bytes = harness::ReadFileBytes(prn);
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(bytes[0], '\f');
  std::vector<std::string> pages;
  // Starts behind the first form feed, because the feeds come before the pages and splitting at
  // byte 0 would yield an empty page.
  std::size_t start = 1;
  for (std::size_t ff; (ff = bytes.find('\f', start)) != std::string::npos; start = ff + 1) {
    pages.push_back(bytes.substr(start, ff - start));
  }
  // No feed follows the last page, so the loop leaves it over.
  pages.push_back(bytes.substr(start));
  ASSERT_EQ(pages.size(), 2u);
  for (const std::string& page : pages) {
    std::size_t ends = 0;
    for (std::size_t p = 0; (p = page.find("\r\n", p)) != std::string::npos; p += 2) ++ends;
    EXPECT_EQ(ends, 60u);
    // The General header on the printer: each header line with its continuation.
    EXPECT_EQ(page.substr(0, 79 + 38 + 2), kDescH1 + " Num     Mint    Used   PB/LP    FDC  \r\n");
  }
  EXPECT_NE(pages[0].find("Stamp 57 "), std::string::npos);
  EXPECT_EQ(pages[0].find("Stamp 58 "), std::string::npos);
  EXPECT_NE(pages[1].find("Stamp 60 "), std::string::npos);
}

TEST_F(WriterTest, KeyWaitingAtAPrinterPageBreakAbortsAndStaysUnread) {
  std::string prn = HostFile("prn.out");
  ScopedEnv env(platform::kPrinterVariable, prn);
  StartReport(reports::kTypeDescription, reports::kRangeCatalog, reports::kDestPrinter);
  reports::PrintPageHeader();
  // The key is waiting before the first line is written, yet the writer looks for it only at the
  // page break.
  harness::Typeahead("q");
  bool result = true;
  int written = WriteNumberedLines(100, result);
  EXPECT_FALSE(result);
  // 57 listings and three header lines make the full page of 60. The 57th is the one refused,
  // although its line is already on paper.
  EXPECT_EQ(written, 57);
  EXPECT_FALSE(app::ProgramState.EscapePressed);
  EXPECT_FALSE(reports::ReportOutputOpen());
  std::string bytes = harness::ReadFileBytes(prn);
  EXPECT_EQ(bytes.find('\f', 1), std::string::npos);  // no second page
  EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");  // no filling, no total
  EXPECT_EQ(platform::ReadChar(), 'q');               // the key is left for the menu
}

TEST_F(WriterTest, FailedWritesEndTheReportWithANotice) {
  // Small report: the buffered file only meets the full disk when it is closed.
  platform::SetFaultInjector(platform::FailNth(platform::IoOp::Write, 1, ENOSPC, true));
  StartReport(reports::kTypeDescription, reports::kRangeCatalog, reports::kDestFile);
  reports::PrintPageHeader();
  catalog::SharedStampRec = NumberedListing(1);
  // Still accepted, because the line only reached the buffer. A true result therefore does not
  // mean that the line is on the disk.
  ASSERT_TRUE(reports::WriteReportLine());
  harness::Keys({"x"});
  EXPECT_EQ(harness::RunUntilHalt([] { reports::FinishReport(); }), -1);
  EXPECT_EQ(harness::Row(14, 30, 20), "Error Writing Report");
  EXPECT_FALSE(reports::ReportOutputOpen());

  // A long report meets it in the middle: the writer stops there.
  harness::InstallScript();
  StartReport(reports::kTypeDescription, reports::kRangeCatalog, reports::kDestFile);
  reports::PrintPageHeader();
  // Here the notice and its pause come from inside WriteReportLine, so the key has to be ready
  // before the first line goes out.
  harness::Keys({"x"});
  bool result = true;
  // 5000 lines of 81 bytes are about 400,000 bytes, an upper bound meant to be far more than any
  // buffer holds back.
  int written = WriteNumberedLines(5000, result);
  EXPECT_FALSE(result);
  EXPECT_LT(written, 5000);
  EXPECT_EQ(harness::Row(14, 30, 20), "Error Writing Report");
  EXPECT_EQ(harness::KeysLeft(), 0u);
  EXPECT_FALSE(reports::ReportOutputOpen());

  // A print command that fails.
  harness::InstallScript();
  // Without the injector the failure can come only from the command, which reads everything and
  // then exits with 1. That result is known only once the output is closed, so it has to be
  // checked there.
  platform::SetFaultInjector(nullptr);
  ScopedEnv env(platform::kPrinterVariable, "|cat > /dev/null; exit 1");
  StartReport(reports::kTypeDescription, reports::kRangeCatalog, reports::kDestPrinter);
  reports::PrintPageHeader();
  harness::Keys({"x"});
  harness::RunUntilHalt([] { reports::FinishReport(); });
  EXPECT_EQ(harness::Row(14, 30, 20), "Error Writing Report");
}

TEST_F(WriterTest, FileSizeLimitIsAFailedWriteNotACrash) {
  // A real full disk: the file size limit in a child, with SIGXFSZ ignored so the write
  // returns EFBIG as it would on a full medium.
  pid_t pid = ::fork();
  // The limit and the ignored signal apply to a whole process, so they are set in a child and the
  // test program keeps its own.
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // At 81 bytes a line, 20000 bytes are reached after about 246 lines, well inside the 5000 that
    // are tried.
    struct rlimit limit = {20000, 20000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    harness::InstallScript();
    harness::Keys({"x"});
    // The settings are made here instead of through StartReport, whose ASSERT would only note a
    // failure inside the child. The parent learns nothing from that and sees the exit status
    // alone.
    reports::ReportType = reports::kTypeDescription;
    reports::ReportRange = reports::kRangeCatalog;
    reports::ReportDestination = reports::kDestFile;
    reports::LinesPerPage = reports::kFilePageLines;
    reports::SetReportLayout(reports::kTypeDescription, reports::kRangeCatalog, false);
    // Status 2 tells an output that did not open from a report that ended wrongly, which gives 1.
    // Leaving by _exit keeps the child from returning into the test runner and running the
    // remaining tests a second time.
    if (reports::OpenReportOutput("C:\\BIG.TXT") != 0) ::_exit(2);
    reports::PrintPageHeader();
    bool result = true;
    int written = WriteNumberedLines(5000, result);
    bool noticed = harness::Row(14, 30, 20) == "Error Writing Report";
    ::_exit(!result && written < 5000 && noticed && !reports::ReportOutputOpen() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // A child killed by a signal has no exit status. This check tells such a crash from a child that
  // ended by itself with a failure.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
