/*
 * Checks the screen output routines and string helpers of ui by calling them and then reading back
 * characters, attributes, cursor and border. Rows and columns count from 1, as on the 25 by 80
 * text screen. The screen tests start from a freshly installed colour screen, while the string
 * tests need no screen and run from case tables. Display mode and the Esc flag live in the global
 * app::ProgramState, so a test that changes them affects later calls. Keys are scripted before a
 * routine that reads them is run.
 */
#include <gtest/gtest.h>

#include "platform/console.h"
#include "platform/halt.h"
#include "platform/keyboard.h"
#include "store/program_state.h"
#include "tests/support/harness.h"
#include "ui/screen.h"

namespace {

using harness::Attr;
using harness::Row;

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { harness::InstallColourScreen(); }
  // ColorScreen is global and outlives the fixture, so a test that ends in monochrome (0) must not
  // leave that to the next one.
  void TearDown() override { app::ProgramState.ColorScreen = 3; }
};

TEST_F(ScreenTest, StyleTablesForColourAndMonochrome) {
  const unsigned colour[] = {0x17, 0x4E, 0x1F, 0x0B, 0x9F, 0xCE, 0x9F, 0x1E};
  const unsigned mono[] = {0x07, 0x70, 0x0F, 0x07, 0x8F, 0xF0, 0x8F, 0x0F};
  // SetStyle reads ColorScreen on each call, so one pass can switch tables between two calls with
  // the same style.
  for (int style = 0; style < 8; ++style) {
    app::ProgramState.ColorScreen = 3;
    ui::SetStyle(style);
    EXPECT_EQ(platform::TextAttr(), colour[style]) << "colour style " << style;
    app::ProgramState.ColorScreen = 0;
    ui::SetStyle(style);
    EXPECT_EQ(platform::TextAttr(), mono[style]) << "mono style " << style;
  }
}

TEST_F(ScreenTest, StyleOutsideTheTableChangesNothing) {
  // 8 is the first number past the table and -1 the first before it. Style 1 is set first so that
  // a fallback to style 0 would show as 0x17 instead of 0x4E.
  for (int style : {8, 10, -1, 255}) {
    ui::SetStyle(1);
    ui::SetStyle(style);
    EXPECT_EQ(platform::TextAttr(), 0x4E) << style;
  }
  // After any output routine the current style is 0, so style 10 writes in style 0.
  ui::WriteAt("first", 2, 1, 1);
  ui::WriteAt("ten", 3, 5, 10);
  EXPECT_EQ(Row(3, 5, 3), "ten");
  for (int c = 5; c < 8; ++c) EXPECT_EQ(Attr(3, c), 0x17u);
  app::ProgramState.ColorScreen = 0;
  // Changing ColorScreen does not touch the attribute in force. Style 0 has to be set again to
  // load 0x07, which the ignored style 10 then leaves in place.
  ui::SetStyle(0);
  ui::WriteAt("ten", 4, 5, 10);
  EXPECT_EQ(Attr(4, 5), 0x07u);
}

TEST_F(ScreenTest, WriteAtPlacesTextAndEndsInStyleZero) {
  ui::WriteAt("Hello", 7, 12, 2);
  EXPECT_EQ(Row(7, 12, 5), "Hello");
  EXPECT_EQ(Attr(7, 12), 0x1Fu);
  EXPECT_EQ(Attr(7, 16), 0x1Fu);
  EXPECT_EQ(Attr(7, 17), 0x07u);  // untouched cell of the reset screen
  EXPECT_EQ(platform::CursorAbsRow(), 7);
  EXPECT_EQ(platform::CursorAbsCol(), 17);
  EXPECT_EQ(platform::TextAttr(), 0x17u);
}

// From column 78 only three of five letters fit, so D and E continue on row 11. On the bottom row,
// Z passes column 80 and scrolls the screen, which moves row 2 to row 1 and row 10 to row 9.
TEST_F(ScreenTest, WriteAtWrapsPastColumn80AndScrollsPastRow25) {
  ui::WriteAt("row two", 2, 1, 0);
  ui::WriteAt("ABCDE", 10, 78, 0);
  EXPECT_EQ(Row(10, 78, 3), "ABC");
  EXPECT_EQ(Row(11, 1, 2), "DE");
  ui::WriteAt("XYZ", 25, 79, 0);
  EXPECT_EQ(Row(1, 1, 7), "row two");  // everything moved up one row
  EXPECT_EQ(Row(24, 79, 2), "XY");
  EXPECT_EQ(Row(25, 1, 1), "Z");
  EXPECT_EQ(Row(9, 78, 3), "ABC");
}

// Columns 71 to 80 are ten cells: ten letters fit, while eleven are cut to nine plus the marker.
// With a single cell the marker replaces the whole text, and a start beyond the last column gives
// an empty string.
TEST(FitToColumns, CutsWhatRunsPastTheLastColumnWithAMarker) {
  struct Case {
    const char* text;
    int col, last;
    std::string fitted;
  } cases[] = {
      {"C:\\STAMPS", 42, 80, "C:\\STAMPS"},  // fits
      {"ABCDEFGHIJ", 71, 80, "ABCDEFGHIJ"},  // ends exactly at the last column
      {"ABCDEFGHIJK", 71, 80, "ABCDEFGHI\xAF"},
      {"A", 80, 80, "A"},
      {"AB", 80, 80, "\xAF"},
      {"ABC", 81, 80, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ui::FitToColumns(c.text, c.col, c.last), c.fitted) << c.text << " at " << c.col;
  }
}

// Row 26 does not exist, so the cursor stays at column 7, just after "ab", and the second text
// carries on from there.
TEST_F(ScreenTest, WriteAtAnInvalidPositionWritesAtTheOldCursor) {
  ui::WriteAt("ab", 5, 5, 0);
  ui::WriteAt("cd", 26, 5, 0);
  EXPECT_EQ(Row(5, 5, 4), "abcd");
}

// Thirty characters start at 40 - 15 = 25. An odd length is halved rounding down, so three
// characters start at 39.
TEST_F(ScreenTest, WriteCenteredUsesColumn40MinusHalfTheLength) {
  ui::WriteCentered("STAMP INVENTORY/CATALOG SYSTEM", 6, 2);  // 30 characters
  EXPECT_EQ(Row(6, 25, 30), "STAMP INVENTORY/CATALOG SYSTEM");
  EXPECT_EQ(Row(6, 24, 1), " ");
  ui::WriteCentered("ODD", 8, 0);  // 40 - 1
  EXPECT_EQ(Row(8, 39, 3), "ODD");
}

// The width is a minimum: shorter numbers get blanks on the left, longer ones are written whole.
// -123456 takes seven columns although the width is 3.
TEST_F(ScreenTest, NumbersAreRightAlignedInTheirWidth) {
  ui::WriteRealAt(platform::MakeReal6(12.5), 3, 10, 2, 8, 2);
  EXPECT_EQ(Row(3, 10, 8), "   12.50");
  EXPECT_EQ(Attr(3, 10), 0x1Fu);
  ui::WriteRealAt(platform::MakeReal6(-123456.0), 4, 10, 0, 3, 0);
  EXPECT_EQ(Row(4, 10, 7), "-123456");
  ui::WriteIntAt(42, 5, 10, 0, 5);
  EXPECT_EQ(Row(5, 10, 5), "   42");
  ui::WriteIntAt(-32768, 6, 10, 0, 2);
  EXPECT_EQ(Row(6, 10, 6), "-32768");
}

// The clearing happens before the prompt is written, in style 0 left by the previous WriteAt. That
// is why the 62 cells from column 19 to 80 hold 0x17 and only the prompt's own cells hold 0x0B.
TEST_F(ScreenTest, ShowPromptClearsTheRestOfTheRowAndWritesInStyleThree) {
  ui::WriteAt(std::string(80, 'x'), 21, 1, 1);
  ui::ShowPrompt("Choose", 21, 13);
  EXPECT_EQ(Row(21, 1, 12), std::string(12, 'x'));
  EXPECT_EQ(Row(21, 13, 6), "Choose");
  EXPECT_EQ(Row(21, 19), std::string(62, ' '));
  EXPECT_EQ(Attr(21, 13), 0x0Bu);
  EXPECT_EQ(Attr(21, 19), 0x17u);
  EXPECT_EQ(Attr(21, 80), 0x17u);
}

TEST_F(ScreenTest, CursorAndBorder) {
  ui::SetCursorVisible(false);
  EXPECT_FALSE(platform::CursorVisible());
  ui::SetCursorVisible(true);
  EXPECT_TRUE(platform::CursorVisible());
  ui::SetBorderColor(8);
  EXPECT_EQ(platform::Border(), 8);
}

TEST_F(ScreenTest, ClearEolAtClearsInStyleZero) {
  ui::WriteAt(std::string(20, 'y'), 9, 1, 2);
  // Leaves a different style in force, so the 0x17 below proves that ClearEolAt selects style 0
  // itself.
  ui::SetStyle(1);
  ui::ClearEolAt(9, 11);
  EXPECT_EQ(Row(9, 1, 20), std::string(10, 'y') + std::string(10, ' '));
  EXPECT_EQ(Attr(9, 11), 0x17u);
  EXPECT_EQ(Attr(9, 10), 0x1Fu);
}

// With no key scripted the run halts inside the read, before the code that blanks the notice and
// shows the cursor again.
TEST_F(ScreenTest, WaitAnyKeyShowsItsNoticeUntilAKeyComes) {
  // No key: the pause is still waiting, its notice on screen and the cursor hidden.
  EXPECT_EQ(harness::RunUntilHalt([] { ui::WaitAnyKey(); }), platform::kHaltScriptEnd);
  EXPECT_EQ(Row(25, 10, 28), "Press any key to continue...");
  EXPECT_EQ(Attr(25, 10), 0x1Eu);
  EXPECT_FALSE(platform::CursorVisible());
}

// Up arrives as two bytes, a zero and then 'H'. The blanked notice and visible cursor show that
// the call ran to its end after the first.
TEST_F(ScreenTest, WaitAnyKeyTakesOnlyTheZeroOfAnExtendedKey) {
  harness::Keys({harness::kUp});
  ASSERT_EQ(harness::RunUntilHalt([] { ui::WaitAnyKey(); }), -1);
  EXPECT_EQ(Row(25, 10, 28), std::string(28, ' '));
  EXPECT_EQ(Attr(25, 10), 0x17u);
  EXPECT_TRUE(platform::CursorVisible());
  EXPECT_FALSE(app::ProgramState.EscapePressed);
  EXPECT_EQ(platform::ReadChar(), 'H');  // the scan code of Up is the next key read
}

TEST_F(ScreenTest, WaitAnyKeyEscSetsEscapePressedOtherKeysLeaveIt) {
  harness::Keys({harness::kEsc});
  ASSERT_EQ(harness::RunUntilHalt([] { ui::WaitAnyKey(); }), -1);
  EXPECT_TRUE(app::ProgramState.EscapePressed);
  harness::Keys({"a"});
  ASSERT_EQ(harness::RunUntilHalt([] { ui::WaitAnyKey(); }), -1);
  EXPECT_TRUE(app::ProgramState.EscapePressed);  // never cleared here
  // Reset by hand, because otherwise the flag left by Esc would hide whether Enter sets it.
  app::ProgramState.EscapePressed = false;
  harness::Keys({"\r"});
  ASSERT_EQ(harness::RunUntilHalt([] { ui::WaitAnyKey(); }), -1);
  EXPECT_FALSE(app::ProgramState.EscapePressed);
}

// The expected value is the padding alone, without the text. A zero or negative width gives none,
// and a width of 120 is held to 80.
TEST(StringHelpers, PadRightReturnsOnlyTheBlanks) {
  struct Case {
    const char* text;
    int width;
    std::size_t blanks;
  } cases[] = {{"abc", 5, 2}, {"abcdef", 5, 0}, {"", 3, 3},   {"abc", 3, 0},
               {"abc", 0, 0}, {"abc", -4, 0},   {"", 120, 80}};
  for (const auto& c : cases)
    EXPECT_EQ(ui::PadRight(c.text, c.width), std::string(c.blanks, ' '))
        << '"' << c.text << "\" to " << c.width;
}

// Only the space character is trimmed. In the tab case the leading tab stays, and the blank after
// the last tab goes while the one before it remains.
TEST(StringHelpers, TrimSpacesTrimsTheTextItselfAndReturnsIt) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"  two words  ", "two words"}, {"     ", ""},     {"", ""}, {"x", "x"},
               {"\tx \t ", "\tx \t"},          {" a  b ", "a  b"}};
  for (const auto& c : cases) {
    std::string text = c.in;
    EXPECT_EQ(ui::TrimSpaces(text), c.out) << '"' << c.in << '"';
    EXPECT_EQ(text, c.out) << '"' << c.in << '"';
  }
}

// Bytes above 127 pass through unchanged, so accented letters of the code page keep their case.
TEST(StringHelpers, UpperStrChangesOnlyTheLettersAToZ) {
  EXPECT_EQ(ui::UpperStr("c:\\stamps\\mycoll.dat"), "C:\\STAMPS\\MYCOLL.DAT");
  EXPECT_EQ(ui::UpperStr("Abz 09-{}\x82\xE1"), "ABZ 09-{}\x82\xE1");
  EXPECT_EQ(ui::UpperStr(std::string(300, 'q')), std::string(255, 'Q'));  // capacity 255
}

}  // namespace
