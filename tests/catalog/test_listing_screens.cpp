// The listing screens on the in-memory console: key entry, the full-listing layout, the
// edit form with its three ranges and accept prompt, and the browse line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog/listing_actions.h"
#include "catalog/listing_screens.h"
#include "catalog/stamp_rec.h"
#include "platform/console.h"
#include "platform/halt.h"
#include "platform/real6.h"
#include "store/program_state.h"
#include "tests/support/catalog_fixture.h"
#include "tests/support/harness.h"
#include "ui/menus.h"
#include "ui/screen.h"

namespace catalog {
namespace {

using harness::Attr;
using harness::Row;

// Colour styles (ColorScreen 3).
const unsigned kStyle0 = harness::ColourAttr(ui::kStyleNormal),
               kStyle1 = harness::ColourAttr(ui::kStyleHighlight),
               kStyle2 = harness::ColourAttr(ui::kStyleBright),
               kStyle3 = harness::ColourAttr(ui::kStylePrompt);

// n must not be negative: the cast would turn it into a huge length and the string constructor
// would throw.
std::string Blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// Every cell of [col, col + count) on the row has the attribute.
::testing::AssertionResult RowHasAttr(int row, int col, int count, unsigned attr) {
  // Stops at the first cell that differs, so the failure names exactly that cell. Only the
  // attribute, written after std::hex, prints in hexadecimal; a count of 0 passes.
  for (int c = col; c < col + count; ++c) {
    if (Attr(row, c) != attr) {
      return ::testing::AssertionFailure()
             << "row " << row << " col " << c << " has attribute " << std::hex << Attr(row, c);
    }
  }
  return ::testing::AssertionSuccess();
}

// Keys are queued before the screen code runs, and RunUntilHalt then reports how it ended: -1 when
// the call returned by itself, kHaltScriptEnd when it wanted a key and none was left. Several
// tests use the second ending on purpose, to freeze the screen in the middle of an entry.
class ListingScreens : public ::testing::Test {
 protected:
  // The program state and the shared record are globals that outlive a test, so both return to
  // their defaults here. An AlternateMode left on, for example, would put the banner on row 1 of a
  // later test.
  void SetUp() override {
    harness::InstallScript();
    app::ProgramState = app::ProgramStateRec{};
    SharedStampRec = StampRec{};
  }

  // One field's keys: its text (nothing: keep the value) followed by Enter.
  static void Fields(const std::vector<std::string>& values) {
    for (const std::string& v : values) {
      harness::Text(v);
      harness::Keys({harness::kEnter});
    }
  }
};

using harness::SampleListing;

// --- EnterCatalogKey --------------------------------------------------------

TEST_F(ListingScreens, EnterCatalogKeyNormalisesTypeAndVarietyAndBuildsKey) {
  // r refers to the shared record itself, and EnterCatalogKey writes its results into the three
  // fields passed to it.
  StampRec& r = SharedStampRec;
  // These old contents must not survive the call. The variety gets an empty entry and still has to
  // end as a blank, not as "q".
  r.CatType = "ZZ";
  r.CatNumber = "999";
  r.CatVariety = "q";
  Fields({"a", "123", ""});
  CatalogKey key;
  ASSERT_EQ(-1, harness::RunUntilHalt([&] {
    key = EnterCatalogKey(r.CatType, r.CatNumber, r.CatVariety, "Display");
  }));
  EXPECT_EQ("A ", r.CatType.View());
  EXPECT_EQ("123", r.CatNumber.View());
  EXPECT_EQ(" ", r.CatVariety.View());
  // The key is the type padded to two characters, the number as two bytes with the high one first
  // (123 is 0x007B), then the variety. The explicit length 5 is needed because the literal holds a
  // zero byte, which would otherwise end the string after "A ".
  EXPECT_EQ(std::string("A \x00\x7B ", 5), key.View());

  // Each label takes 19 cells from column 10, so the values start at column 29: 19 + 2 cells for
  // the type, 19 + 10 for the number.
  EXPECT_EQ("Catalog Type    :  A ", Row(10, 10, 21));
  EXPECT_EQ("Catalog Number  :  123       ", Row(11, 10, 29));
  EXPECT_EQ("Catalog Variety :     ", Row(12, 10, 22));
  EXPECT_TRUE(RowHasAttr(10, 10, 19, kStyle0));
  EXPECT_TRUE(RowHasAttr(10, 29, 2, kStyle2));
  EXPECT_TRUE(RowHasAttr(11, 29, 10, kStyle2));
  // The prompt line is blank again once the last field is done; 71 cells from column 10 reach
  // column 80.
  EXPECT_EQ(Blanks(71), Row(23, 10, 71));
  EXPECT_EQ(Blanks(80), Row(1));  // no banner in the primary catalog
}

TEST_F(ListingScreens, EnterCatalogKeyKeepsCaseOfNumberAndVariety) {
  StampRec& r = SharedStampRec;
  Fields({"mi", "12b", "x"});
  CatalogKey key;
  harness::RunUntilHalt(
      [&] { key = EnterCatalogKey(r.AltType, r.AltNumber, r.AltVariety, "Delete"); });
  EXPECT_EQ("MI", r.AltType.View());
  EXPECT_EQ("12b", r.AltNumber.View());
  EXPECT_EQ("x", r.AltVariety.View());
  EXPECT_EQ(MakeCatalogKey("MI", "12b", "x"), key);
  // Case is part of the key, so listings that differ only in "x" and "X" do not collide.
  EXPECT_NE(MakeCatalogKey("MI", "12b", "X"), key);
}

TEST_F(ListingScreens, EnterCatalogKeyShowsPromptsAndBanner) {
  // The mode must be set before the call, since the banner is drawn as part of the key entry.
  app::ProgramState.AlternateMode = true;
  StampRec& r = SharedStampRec;
  // The script ends while the number is asked for, so the screen shows that moment.
  harness::Text("s");
  harness::Keys({harness::kEnter});
  EXPECT_EQ(platform::kHaltScriptEnd, harness::RunUntilHalt([&] {
              EnterCatalogKey(r.AltType, r.AltNumber, r.AltVariety, "Update");
            }));
  EXPECT_EQ("ALTERNATE CATALOG LISTING", Row(1, 28, 25));
  EXPECT_EQ("Enter Catalog Number to Update", Row(23, 10, 30));
  // The 30 characters of the prompt end at column 39, so the remaining 41 cells up to column 80
  // have to be empty.
  EXPECT_EQ(Blanks(41), Row(23, 40, 41));
  EXPECT_TRUE(RowHasAttr(23, 10, 30, kStyle3));
  EXPECT_TRUE(RowHasAttr(11, 10, 19, kStyle2));  // the label of the field being edited
  EXPECT_TRUE(RowHasAttr(11, 29, 10, kStyle1));
  // The finished type is already on screen as stored, in capitals and padded to two characters,
  // while the number still waits.
  EXPECT_EQ("S ", Row(10, 29, 2));
}

// --- DrawListingLabels and ShowListingValues --------------------------------

TEST_F(ListingScreens, FullListingLayoutPlacesEveryValueBehindItsLabel) {
  SharedStampRec = SampleListing();
  DrawListingLabels();
  ShowListingValues();
  struct Expect {
    int row;
    int col;
    std::string text;
    unsigned attr;
  };
  // A value's column is its label's column plus the label's length: "Catalog Type : " has 15
  // characters, so its value stands at 10 + 15 = 25. Some cases span both parts to catch a gap or
  // an overlap, such as the mint value, with 18 cells of label and 10 of right-aligned number.
  const Expect cases[] = {
      {7, 10, "Catalog Type : ", kStyle0},
      {7, 25, "SC", kStyle2},
      {7, 29, "Catalog Number : ", kStyle0},
      {7, 46, "1234      ", kStyle2},
      {7, 59, "Variety : ", kStyle0},
      {7, 69, "a", kStyle2},
      {8, 10, "AlternateType: MI", kStyle0},
      {8, 29, "AlternateNumber: ", kStyle0},
      {8, 46, "C12       ", kStyle2},
      {8, 59, "Variety :  ", kStyle0},
      {9, 10, "Denomination    : ", kStyle0},
      {9, 28, "5c        ", kStyle2},
      {9, 40, "Issue Date      : ", kStyle0},
      {9, 58, "1932-07-01", kStyle2},
      {10, 28, "Washington, carmine           ", kStyle2},
      {11, 10, "Perforation     : 11x10.5   ", kStyle0},
      {11, 40, "Series     : ", kStyle0},
      {11, 53, "Bicentennial        ", kStyle2},
      {12, 10, "Quantity Issued : ", kStyle0},
      {12, 28, "   1000000", kStyle2},
      {12, 40, "Number in PB/LP : ", kStyle0},
      {12, 58, "  4", kStyle2},
      {14, 10, "Mint   Value    :       1.25", kStyle0},
      {15, 28, "      0.20", kStyle2},
      {16, 28, "     12.50", kStyle2},
      {17, 10, "FDC    Value    : ", kStyle0},
      {17, 28, "     30.00", kStyle2},
      {14, 40, "Mint   Inv      :   3", kStyle0},
      {15, 58, " 12", kStyle2},
      {16, 58, "  1", kStyle2},
      {17, 40, "FDC    Inv      : ", kStyle0},
      {17, 58, " -2", kStyle2},
  };
  for (const Expect& e : cases) {
    SCOPED_TRACE("row " + std::to_string(e.row) + " col " + std::to_string(e.col));
    // The row is read at the length of the expected text, so trailing blanks in a case count: they
    // show that the value fills its field.
    EXPECT_EQ(e.text, Row(e.row, e.col, static_cast<int>(e.text.size())));
    // Only the label part is checked for its style where a case spans label and value.
    int styled = std::min<int>(static_cast<int>(e.text.size()), e.attr == kStyle0 ? 10 : 80);
    // In a spanning case the first 10 cells still belong to the label, which keeps the value's
    // different style out of the check.
    EXPECT_TRUE(RowHasAttr(e.row, e.col, styled, e.attr));
  }
  EXPECT_EQ(Blanks(80), Row(13));
}

TEST_F(ListingScreens, ShorterValuesEraseLongerOnesAndClearedRecordShowsZeros) {
  SharedStampRec = SampleListing();
  DrawListingLabels();
  ShowListingValues();
  ClearStampRec();
  // The labels are not drawn again, so only the padding of the new values can remove the old text.
  // The description, for instance, has to overwrite all 30 of its cells.
  ShowListingValues();
  EXPECT_EQ(Blanks(2), Row(7, 25, 2));
  EXPECT_EQ(Blanks(10), Row(7, 46, 10));
  EXPECT_EQ(Blanks(30), Row(10, 28, 30));
  EXPECT_EQ(Blanks(20), Row(11, 53, 20));
  EXPECT_EQ("         0", Row(12, 28, 10));
  EXPECT_EQ("  0", Row(12, 58, 3));
  for (int row = 14; row <= 17; ++row) {
    EXPECT_EQ("      0.00", Row(row, 28, 10));
    EXPECT_EQ("  0", Row(row, 58, 3));
  }
}

// --- EditListing --------------------------------------------------------------

TEST_F(ListingScreens, WholeListingFormStoresEveryFieldInTableOrder) {
  // A status other than 0 is planted because the whole-listing form has to reset it, whereas the
  // partial ranges leave it alone.
  SharedStampRec.RecStatus = 77;
  DrawListingLabels();
  ShowListingValues();
  // One entry for each of the 21 fields, in the order the form visits them. A missing or extra
  // entry would shift every later value into the wrong field. The numeric ones also try other
  // notations: an exponent, a "$" for hexadecimal, a leading point and a minus sign.
  Fields({"sc",
          "1234",
          "",
          "m",
          "C12",
          "b",
          "5c",
          "1932-07-01",
          "Washington, carmine",
          "11",
          "Bicentennial",
          "1e6",
          "$1F",
          ".5",
          "2",
          "3.456",
          "4",
          "5",
          "6",
          "7",
          "-8"});
  harness::Keys({harness::kEnter});  // accept
  bool accepted = false;
  // A result of -1 shows that the queued keys were enough for all the fields and the accept
  // prompt.
  ASSERT_EQ(-1,
            harness::RunUntilHalt([&] { EditListing("New", accepted, UpdateRange::Listings); }));
  EXPECT_TRUE(accepted);
  const StampRec& r = SharedStampRec;
  EXPECT_EQ(0u, r.RecStatus);
  EXPECT_EQ("SC", r.CatType.View());
  EXPECT_EQ("1234", r.CatNumber.View());
  EXPECT_EQ(" ", r.CatVariety.View());
  EXPECT_EQ("M ", r.AltType.View());
  EXPECT_EQ("C12", r.AltNumber.View());
  EXPECT_EQ("b", r.AltVariety.View());
  EXPECT_EQ("5c", r.Denomination.View());
  EXPECT_EQ("1932-07-01", r.IssueDate.View());
  EXPECT_EQ("Washington, carmine", r.Description.View());
  EXPECT_EQ("11", r.Perforation.View());
  EXPECT_EQ("Bicentennial", r.Series.View());
  EXPECT_DOUBLE_EQ(1e6, platform::Real6ToDouble(r.QtyIssued));
  // "$1F" is read as hexadecimal: 1 * 16 + 15 = 31.
  EXPECT_EQ(31, r.NumInPBLP);
  EXPECT_DOUBLE_EQ(0.5, platform::Real6ToDouble(r.MintValue));
  EXPECT_DOUBLE_EQ(2, platform::Real6ToDouble(r.UsedValue));
  // 3.456 has no exact binary form, so it needs a tolerance; 0.5, 2 and 4 are exact and can be
  // compared directly.
  EXPECT_NEAR(3.456, platform::Real6ToDouble(r.PBLPValue), 1e-9);
  EXPECT_DOUBLE_EQ(4, platform::Real6ToDouble(r.FDCValue));
  EXPECT_EQ(5, r.MintInv);
  EXPECT_EQ(6, r.UsedInv);
  EXPECT_EQ(7, r.PBLPInv);
  EXPECT_EQ(-8, r.FDCInv);
  // The types are shown as stored, the finished fields in style 2.
  EXPECT_EQ("M ", Row(8, 25, 2));
  EXPECT_TRUE(RowHasAttr(8, 25, 2, kStyle2));
  // Only the display is rounded to two decimals; the record keeps 3.456, as checked above.
  EXPECT_EQ("      3.46", Row(16, 28, 10));
}

TEST_F(ListingScreens, FormPromptsNameFieldAndAction) {
  struct Case {
    // The number of fields passed with a bare Enter, which is also the zero-based place of the
    // field left waiting: 0 is the first of the 21 and 20 the last.
    int fieldsDone;
    std::string prompt;
    int labelRow, labelCol, labelLen;
  };
  const Case cases[] = {
      {0, "Enter Catalog Type of Updated Listing", 7, 10, 15},
      {5, "Enter Alternate Variety of Updated Listing", 8, 59, 10},
      {12, "Enter Number in PB/LP Code of Updated Listing", 12, 40, 18},
      {20, "Enter FDC Inventory of Updated Listing", 17, 40, 18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prompt);
    // The script and the record are set up again for each case, because the previous one ended in
    // the middle of the form.
    harness::InstallScript();
    SharedStampRec = StampRec{};
    DrawListingLabels();
    Fields(std::vector<std::string>(static_cast<std::size_t>(c.fieldsDone), ""));
    bool accepted = false;
    EXPECT_EQ(platform::kHaltScriptEnd, harness::RunUntilHalt([&] {
                EditListing("Updated", accepted, UpdateRange::Listings);
              }));
    // Padding the prompt to 71 cells also proves that nothing of a longer, earlier prompt is left.
    // The catalog type prompt has 37 characters, so 34 blanks must follow.
    EXPECT_EQ(c.prompt + Blanks(71 - static_cast<int>(c.prompt.size())), Row(23, 10, 71));
    EXPECT_TRUE(RowHasAttr(23, 10, static_cast<int>(c.prompt.size()), kStyle3));
    EXPECT_TRUE(RowHasAttr(c.labelRow, c.labelCol, c.labelLen, kStyle2));
  }
}

TEST_F(ListingScreens, ValuesAndInventoryRangesVisitOnlyTheirFields) {
  struct Case {
    UpdateRange range;
    const char* name;
  };
  for (Case c : {Case{UpdateRange::Values, "values"}, Case{UpdateRange::Inventory, "inv"}}) {
    SCOPED_TRACE(c.name);
    harness::InstallScript();
    SharedStampRec = SampleListing();
    // Unlike the whole-listing form, these two ranges must keep the status they find.
    SharedStampRec.RecStatus = 5;
    DrawListingLabels();
    ShowListingValues();
    ui::WriteAt("left on row 22", 22, 10, 0);
    std::vector<std::string> before;
    // Rows 7 to 12 hold the fields outside both ranges; their text is saved here to show later
    // that the form did not touch them.
    for (int row = 7; row <= 12; ++row) before.push_back(Row(row));
    Fields({"1", "2", "3", "4"});
    harness::Keys({harness::kEnter});
    bool accepted = false;
    EXPECT_EQ(-1, harness::RunUntilHalt([&] { EditListing("Updated", accepted, c.range); }));
    EXPECT_TRUE(accepted);
    // The expected record starts as the same sample and changes only in the four fields of the
    // range, so a stray write to another field shows up as a difference.
    StampRec expect = SampleListing();
    expect.RecStatus = 5;
    if (c.range == UpdateRange::Values) {
      expect.MintValue = platform::MakeReal6(1);
      expect.UsedValue = platform::MakeReal6(2);
      expect.PBLPValue = platform::MakeReal6(3);
      expect.FDCValue = platform::MakeReal6(4);
    } else {
      expect.MintInv = 1;
      expect.UsedInv = 2;
      expect.PBLPInv = 3;
      expect.FDCInv = 4;
    }
    // Comparing the packed images covers all the fields at once. The strings below take an
    // explicit size because an image contains zero bytes.
    std::uint8_t want[kStampRecSize], got[kStampRecSize];
    PackStampRec(expect, want);
    PackStampRec(SharedStampRec, got);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(want), kStampRecSize),
              std::string(reinterpret_cast<char*>(got), kStampRecSize));
    for (int row = 7; row <= 12; ++row) EXPECT_EQ(before[row - 7], Row(row)) << row;
  }
}

TEST_F(ListingScreens, PartialRangeLeavesRow22UntilTheAcceptPrompt) {
  SharedStampRec = SampleListing();
  DrawListingLabels();
  ui::WriteAt("left on row 22", 22, 10, 0);
  // Three entries for four fields stop the form before the accept prompt, which is what would
  // overwrite row 22.
  Fields({"", "", ""});  // the script ends in the fourth value
  bool accepted = false;
  EXPECT_EQ(platform::kHaltScriptEnd,
            harness::RunUntilHalt([&] { EditListing("Updated", accepted, UpdateRange::Values); }));
  EXPECT_EQ("left on row 22", Row(22, 10, 14));
  EXPECT_EQ("Enter FDC Value of Updated Listing", Row(23, 10, 34));
}

TEST_F(ListingScreens, WholeListingFormClearsRow22First) {
  DrawListingLabels();
  ui::WriteAt("left on row 22", 22, 10, 0);
  bool accepted = false;
  // No keys are queued, so the form halts at its first field. Row 22 must already be clear by
  // then, which a partial range would not do.
  harness::RunUntilHalt([&] { EditListing("New", accepted, UpdateRange::Listings); });
  EXPECT_EQ(Blanks(71), Row(22, 10, 71));
}

TEST_F(ListingScreens, AcceptPromptTakesEnterEscOrModify) {
  struct Case {
    std::vector<std::string> answer;  // keys at the accept prompt
    bool accepted;
    long bells;
  };
  // Enter and Esc both accept, and "m" in either case refuses. Other letters ring the bell once
  // and ask again: "x" and "y" give two bells before the final Enter accepts.
  const Case cases[] = {
      {{harness::kEnter}, true, 0},
      {{harness::kEsc}, true, 0},
      {{"m", harness::kEnter}, false, 0},
      {{"M", harness::kEnter}, false, 0},
      {{"x", harness::kEnter, "y", harness::kEnter, harness::kEnter}, true, 2},
      {{"q", harness::kEnter, "m", harness::kEnter}, false, 1},
  };
  for (const Case& c : cases) {
    harness::InstallScript();
    SharedStampRec = SampleListing();
    DrawListingLabels();
    // Four bare Enters pass the inventory fields, so the next key goes to the accept prompt.
    Fields({"", "", "", ""});
    for (const std::string& k : c.answer) harness::Keys({k});
    // The bell counter is not reset between cases, so only the difference counts.
    long bellsBefore = platform::BellCount();
    // Starts as the opposite of the expected answer, so that a call which never sets it fails the
    // check.
    bool accepted = !c.accepted;
    EXPECT_EQ(-1, harness::RunUntilHalt(
                      [&] { EditListing("Updated", accepted, UpdateRange::Inventory); }));
    EXPECT_EQ(c.accepted, accepted);
    EXPECT_EQ(c.bells, platform::BellCount() - bellsBefore);
    // No key may be left over: the prompt has to consume its whole answer and stop there.
    EXPECT_EQ(0u, harness::KeysLeft());
  }
}

TEST_F(ListingScreens, AcceptPromptLayout) {
  DrawListingLabels();
  Fields({"", "", "", ""});
  bool accepted = false;
  EXPECT_EQ(platform::kHaltScriptEnd, harness::RunUntilHalt([&] {
              EditListing("Updated", accepted, UpdateRange::Inventory);
            }));
  // 27 characters of text and 44 blanks make up the 71 cells to column 80, so anything older on
  // row 22 is erased.
  EXPECT_EQ("Press ENTER to accept Entry" + Blanks(44), Row(22, 10, 71));
  EXPECT_TRUE(RowHasAttr(22, 10, 27, kStyle3));
  EXPECT_EQ("   or   M   to Modify Entry", Row(23, 10, 27));
  EXPECT_TRUE(RowHasAttr(23, 10, 27, kStyle3));
  EXPECT_EQ(kStyle1, Attr(23, 40));  // the one-character answer field
}

// --- ReadBrowseKey ------------------------------------------------------------

TEST_F(ListingScreens, BrowseKeyEndsOnlyOnItsKeys) {
  using harness::kEnter;
  using harness::kPgDn;
  using harness::kPgUp;
  struct Case {
    bool newEntry;
    std::vector<std::string> keys;
    int result;  // -1: still waiting when the keys ran out
    std::size_t left;
  };
  // Keys that do not end the wait are swallowed, and reading stops right at the one that does:
  // after "a", Up and PgUp, the Enter stays in the queue. In new entry mode PgUp is one of the
  // ignored keys, and Esc ends the wait in neither mode.
  const Case cases[] = {
      {false, {kEnter, "x"}, ui::kKeyEnter, 1},
      {false, {"a", harness::kUp, kPgUp, kEnter}, ui::kKeyPgUp, 1},
      {false, {harness::kEsc, kPgDn}, ui::kKeyPgDn, 0},
      {true, {kPgUp, "z", kPgDn}, ui::kKeyPgDn, 0},
      {true, {kPgUp, kEnter}, ui::kKeyEnter, 0},
      {true, {kPgUp, harness::kEsc}, -1, 0},
  };
  for (const Case& c : cases) {
    harness::InstallScript();
    app::ProgramState.NewEntryMode = c.newEntry;
    for (const std::string& k : c.keys) harness::Keys({k});
    // Stays -1 if the script runs out, because the halt leaves ReadBrowseKey before it can return
    // a value to assign.
    int key = -1;
    int halt = harness::RunUntilHalt([&] { key = ReadBrowseKey(); });
    EXPECT_EQ(c.result, key);
    EXPECT_EQ(c.result == -1 ? platform::kHaltScriptEnd : -1, halt);
    EXPECT_EQ(c.left, harness::KeysLeft());
    // The cursor is hidden during the wait, so a normal return has to show it again.
    if (c.result != -1) {
      EXPECT_TRUE(platform::CursorVisible());
    }
  }
}

TEST_F(ListingScreens, BrowseLineTexts) {
  for (bool newEntry : {false, true}) {
    harness::InstallScript();
    app::ProgramState.NewEntryMode = newEntry;
    // With no keys queued the wait halts at once and leaves the browse line on the screen to be
    // read.
    EXPECT_EQ(platform::kHaltScriptEnd, harness::RunUntilHalt([] { ReadBrowseKey(); }));
    EXPECT_EQ("Press  ENTER  to Return to Main Menu", Row(22, 10, 36));
    // Both variants are 36 characters long, so one width serves for the text and the style checks.
    EXPECT_EQ(
        newEntry ? " or    Pg Dn  for the Next New Entry" : "Pg Up for Previous or Pg Dn for Next",
        Row(23, 10, 36));
    EXPECT_TRUE(RowHasAttr(22, 10, 36, kStyle3));
    EXPECT_TRUE(RowHasAttr(23, 10, 36, kStyle3));
    EXPECT_FALSE(platform::CursorVisible());
  }
}

}  // namespace
TEST(AlternateMode, SwitchInvertsAndTheBannerFollows) {
  harness::InstallScript();
  // This test does not use the fixture, so it sets the state it depends on itself. The colour
  // screen is needed because kStyle2 is a colour attribute.
  app::ProgramState.ColorScreen = 3;
  app::ProgramState.AlternateMode = false;
  catalog::ShowAlternateBanner();
  EXPECT_EQ(harness::Row(1), std::string(80, ' '));

  catalog::SwitchCatalog();
  EXPECT_TRUE(app::ProgramState.AlternateMode);
  catalog::ShowAlternateBanner();
  // 25 characters centred: column 40 - 25 div 2 = 28.
  EXPECT_EQ(harness::Row(1, 28, 25), "ALTERNATE CATALOG LISTING");
  // The cell just before the banner must be blank, and column 52 below is its last cell: 28 + 25 -
  // 1.
  EXPECT_EQ(harness::Row(1, 27, 1), " ");
  EXPECT_EQ(harness::Attr(1, 28), kStyle2);
  EXPECT_EQ(harness::Attr(1, 52), kStyle2);

  // Only the flag is checked after switching back; the banner is not drawn again here.
  catalog::SwitchCatalog();
  EXPECT_FALSE(app::ProgramState.AlternateMode);
}

}  // namespace catalog
