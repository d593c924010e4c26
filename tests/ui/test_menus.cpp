/*
 * Checks the key reader, the frame, the vertical menu and the bar menu by feeding scripted keys
 * and reading back console cells, attributes and cursor. The helper functions build menus whose
 * choices start at index 1. A test draws a menu first and then calls the choosing function, which
 * starts from the caller's variable and puts the choice back into it; the bar also reports Esc
 * through app::ProgramState. As a run that exhausts its keys halts instead of returning, the state
 * of a waiting menu can be inspected too.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/console.h"
#include "platform/halt.h"
#include "platform/keyboard.h"
#include "store/program_state.h"
#include "tests/support/harness.h"
#include "ui/menus.h"
#include "ui/screen.h"

namespace {

using harness::Attr;
using harness::Row;

const unsigned kStyle0 = harness::ColourAttr(ui::kStyleNormal),
               kStyle1 = harness::ColourAttr(ui::kStyleHighlight),
               kStyle2 = harness::ColourAttr(ui::kStyleBright),
               kStyle3 = harness::ColourAttr(ui::kStylePrompt);

// The unsigned type matters for the frame characters: as a signed char, 0xDA would be negative and
// never equal the constant.
unsigned char Ch(int row, int col) { return platform::CellAt(row, col).ch; }

// Selects the colour screen for each test. The loops that later call InstallScript again still
// expect colour attributes, so that call must leave this choice in force.
class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override { harness::InstallColourScreen(); }
};

// --- ReadKeyCode ------------------------------------------------------------------------

TEST_F(MenuTest, ReadKeyCodeFoldsExtendedKeysIntoOneByte) {
  // Up and PgDn each arrive as two bytes, a 0 and a scan code, yet one call must consume both;
  // otherwise the following expectations would be off by one key.
  harness::Keys({"a", harness::kUp, harness::kPgDn, "\r", harness::kEsc});
  EXPECT_EQ(ui::ReadKeyCode(), 'a');
  EXPECT_EQ(ui::ReadKeyCode(), ui::kKeyUp);
  EXPECT_EQ(ui::ReadKeyCode(), ui::kKeyPgDn);
  EXPECT_EQ(ui::ReadKeyCode(), 13);
  EXPECT_EQ(ui::ReadKeyCode(), 27);
}

TEST_F(MenuTest, ReadKeyCodeEdgesOfTheZeroPrefix) {
  // A 0 with nothing waiting behind it is returned as 0.
  harness::Keys({std::string_view("\0", 1)});
  // The explicit length of 1 above is needed, since a plain C string would end at the zero and
  // queue an empty key.
  EXPECT_EQ(ui::ReadKeyCode(), 0);
  // A scan code that is 128 or more already is returned unchanged.
  harness::Keys({harness::Ext(200)});
  EXPECT_EQ(ui::ReadKeyCode(), 200);
  // The second byte may arrive as a key of its own, as long as it is already waiting.
  harness::Keys({std::string_view("\0", 1)});
  // The zero queued above stands alone, so the reader has to take the scan code from the typeahead
  // and still report a single Up.
  harness::Typeahead(std::string(1, static_cast<char>(platform::kScanUp)));
  EXPECT_EQ(ui::ReadKeyCode(), ui::kKeyUp);
}

// --- DrawBox ----------------------------------------------------------------------------

TEST_F(MenuTest, DrawBoxClampsHeightAndWidth) {
  // Pairs a requested size with the size it must be reduced to: at most 20 high and 73 wide, each
  // limited on its own.
  struct Case {
    int height, width, sameHeight, sameWidth;
  } cases[] = {{25, 40, 20, 40}, {5, 80, 5, 73}, {30, 100, 20, 73}, {5, 79, 5, 73}};
  // Comparing complete screen dumps checks position and drawing at once, without repeating the
  // frame's geometry for each size.
  for (const auto& c : cases) {
    harness::InstallScript();
    ui::DrawBox(c.sameHeight, c.sameWidth);
    std::string expected = harness::DumpScreen();
    harness::InstallScript();
    ui::DrawBox(c.height, c.width);
    EXPECT_EQ(harness::DumpScreen(), expected) << c.height << " x " << c.width;
  }
  // The tallest frame fills rows 1 to 25, the widest columns 1 to 79.
  harness::InstallScript();
  // The frame adds five rows and six columns to the size asked for, so 20 high takes 25 rows and
  // 73 wide takes 79 columns. Those are the limits at which it still fits the screen.
  ui::DrawBox(20, 40);
  EXPECT_EQ(Ch(1, 18), 0xDA);
  EXPECT_EQ(Ch(25, 18), 0xC0);
  harness::InstallScript();
  // The outermost column on each side is a blank in the frame's style, so the corners stand in
  // columns 2 and 78 and the blank on the right in 79.
  ui::DrawBox(5, 73);
  EXPECT_EQ(Ch(7, 2), 0xDA);
  EXPECT_EQ(Ch(7, 78), 0xBF);
  EXPECT_EQ(Attr(7, 79), kStyle3);
  EXPECT_EQ(Attr(7, 80), 0x07u);  // never reached
}

TEST_F(MenuTest, DrawBoxDrawsTheFrameAndLeavesTheInsideAlone) {
  // Filling all 25 rows with a letter makes each cell that DrawBox writes stand out, both inside
  // and outside the frame.
  for (int r = 1; r <= 25; ++r) ui::WriteAt(std::string(80, 'z'), r, 1, 0);
  ui::DrawBox(12, 50);  // the main menu's frame: rows 3 to 19, columns 12 to 67
  EXPECT_EQ(Ch(3, 12), ' ');
  EXPECT_EQ(Ch(3, 13), 0xDA);
  EXPECT_EQ(Row(3, 14, 52), std::string(52, '\xC4'));
  EXPECT_EQ(Ch(3, 66), 0xBF);
  EXPECT_EQ(Ch(3, 67), ' ');
  EXPECT_EQ(Row(4, 12, 4), " \xB3 \xDC");
  // Half blocks line the inside at the top (0xDC, row 4) and the bottom (0xDF, row 18), which
  // leaves rows 5 to 17 for the content.
  EXPECT_EQ(Row(4, 15, 50), std::string(50, '\xDC'));
  EXPECT_EQ(Row(4, 65, 3), " \xB3 ");
  for (int r = 5; r <= 17; ++r) {
    // Each side is three columns: blank, line, blank. Columns 12 to 14 and 65 to 67 enclose the 50
    // columns asked for, 15 to 64.
    EXPECT_EQ(Row(r, 12, 3), " \xB3 ") << r;
    EXPECT_EQ(Row(r, 15, 50), std::string(50, 'z')) << r;
    EXPECT_EQ(Row(r, 65, 3), " \xB3 ") << r;
  }
  EXPECT_EQ(Row(18, 15, 50), std::string(50, '\xDF'));
  EXPECT_EQ(Ch(19, 13), 0xC0);
  EXPECT_EQ(Ch(19, 66), 0xD9);
  EXPECT_EQ(Row(20, 1), std::string(80, 'z'));
  EXPECT_EQ(Row(2, 1), std::string(80, 'z'));
  EXPECT_EQ(Row(10, 1, 11), std::string(11, 'z'));
  EXPECT_EQ(Row(10, 68, 13), std::string(13, 'z'));
  for (int c = 12; c <= 67; ++c) EXPECT_EQ(Attr(3, c), kStyle3) << c;
  // Later output that sets no style of its own relies on the current attribute being back at
  // normal.
  EXPECT_EQ(platform::TextAttr(), kStyle0);
}

// --- the vertical menu ------------------------------------------------------------------

ui::VerticalMenu NineItems() {
  ui::VerticalMenu m;
  m.Count = 9;
  m.BoxWidth = 50;
  const char* keys = "12345678X";
  // Menu slots count from 1 and the string from 0, hence i - 1. The ninth item gets the key X, so
  // the digit 9 belongs to no item.
  for (int i = 1; i <= 9; ++i) {
    m.Keys[i] = keys[i - 1];
    m.Items[i] = "Item " + std::string(1, keys[i - 1]);
  }
  m.Title = "TITLE";
  m.Prompt = "Pick one";
  return m;
}

ui::VerticalMenu ThreeItems() {
  ui::VerticalMenu m;
  m.Count = 3;
  m.BoxWidth = 30;
  // The keys are letters, so a digit typed in this menu can only select by position.
  m.Keys[1] = 'A';
  m.Keys[2] = 'B';
  m.Keys[3] = 'Q';
  m.Items[1] = "Alpha";
  m.Items[2] = "Beta";
  m.Items[3] = "Quit";
  m.Title = "SMALL";
  m.Prompt = "Your choice";
  return m;
}

TEST_F(MenuTest, DrawVerticalMenuLaysOutTitleKeysItemsAndPrompt) {
  // Row 1 lies outside the frame's rows 6 to 16, so the text vanishes only if the whole screen is
  // cleared.
  ui::WriteAt("junk", 1, 1, 1);
  ui::DrawVerticalMenu(ThreeItems());
  // top = 10 - 1 - 1 = 8, left = 41 - 15 = 26; DrawBox (6, 30) covers rows 6 to 16.
  EXPECT_EQ(Row(1, 1, 4), "    ");  // cleared
  EXPECT_EQ(Ch(6, 23), 0xDA);
  EXPECT_EQ(Ch(16, 23), 0xC0);
  EXPECT_EQ(Row(9, 38, 5), "SMALL");
  EXPECT_EQ(Attr(9, 38), kStyle2);
  EXPECT_EQ(Row(11, 28, 9), "A - Alpha");
  EXPECT_EQ(Row(13, 28, 8), "Q - Quit");
  // Only the key letter is bright; the dash in column 30 and the item text from column 32 are in
  // the normal style.
  EXPECT_EQ(Attr(11, 28), kStyle2);
  EXPECT_EQ(Attr(11, 30), kStyle0);
  EXPECT_EQ(Attr(11, 32), kStyle0);
  EXPECT_EQ(Row(18, 23, 11), "Your choice");
  EXPECT_EQ(Attr(18, 23), kStyle3);
}

TEST_F(MenuTest, ChooseFromMenuKeys) {
  // keysLeft tells an immediate choice from one that waits for Enter: after "2", "3" the first
  // digit already ends the menu and one key remains.
  struct Case {
    char start;
    std::vector<std::string> keys;
    char chosen;
    std::size_t keysLeft;
  } cases[] = {
      {'E', {"1"}, '1', 0},
      {'E', {"8"}, '8', 0},
      {'E', {"9", "\r"}, 'X', 0},  // 9 does not select the ninth of nine items
      {'E', {"0", "\r"}, 'X', 0},
      {'E', {"x"}, 'X', 0},
      {'1', {"X"}, 'X', 0},
      {'E', {"\r"}, 'X', 0},  // an unknown start choice starts on the last item
      {'5', {"\r"}, '5', 0},
      {'E', {harness::kUp, "\r"}, '8', 0},
      {'E', {harness::kDown, "\r"}, '1', 0},  // Down on the last item wraps to the first
      {'1', {harness::kUp, "\r"}, 'X', 0},    // Up on the first wraps to the last
      {'3', {harness::kDown, harness::kDown, "\r"}, '5', 0},
      {'E', {harness::kEsc, "q", harness::kLeft, "\r"}, 'X', 0},  // Esc means nothing
      {'E', {"2", "3"}, '2', 1},                                  // chosen at once
  };
  for (const auto& c : cases) {
    harness::InstallScript();
    for (const auto& k : c.keys) harness::Keys({k});
    auto menu = NineItems();
    ui::DrawVerticalMenu(menu);
    // The variable carries the start choice in and the result out. 'E' matches none of the nine
    // keys, so those cases begin on the last item, and one Up from there gives '8'.
    char choice = c.start;
    ASSERT_EQ(harness::RunUntilHalt([&] { ui::ChooseFromMenu(menu, choice); }), -1)
        << "start " << c.start << ", " << c.keys.size() << " keys";
    EXPECT_EQ(choice, c.chosen) << "start " << c.start << ", " << c.keys.size() << " keys";
    EXPECT_EQ(harness::KeysLeft(), c.keysLeft);
  }
}

TEST_F(MenuTest, ChooseFromMenuDigitsOnlyBelowTheCount) {
  auto menu = ThreeItems();
  // With three items "2" selects item 2, "3" is ignored, "X" chooses the last.
  harness::Keys({"3", "2"});
  ui::DrawVerticalMenu(menu);
  char choice = 'A';
  ASSERT_EQ(harness::RunUntilHalt([&] { ui::ChooseFromMenu(menu, choice); }), -1);
  // The result is the key of the selected item, not the digit typed: position 2 holds 'B'.
  EXPECT_EQ(choice, 'B');
}

TEST_F(MenuTest, ChooseFromMenuHighlightsTheCurrentItem) {
  auto menu = NineItems();
  ui::DrawVerticalMenu(menu);
  char choice = 'E';
  // Waiting for the first key: the last item is highlighted, the cursor hidden.
  EXPECT_EQ(harness::RunUntilHalt([&] { ui::ChooseFromMenu(menu, choice); }),
            platform::kHaltScriptEnd);
  // The nine items fill rows 8 to 16, so the last one is in row 16. Its highlight covers the item
  // text, columns 22 to 27 here.
  EXPECT_EQ(Row(16, 22, 6), "Item X");
  EXPECT_EQ(Attr(16, 22), kStyle1);
  EXPECT_EQ(Attr(16, 27), kStyle1);
  EXPECT_EQ(Attr(15, 22), kStyle0);
  EXPECT_FALSE(platform::CursorVisible());
  EXPECT_EQ(platform::CursorAbsRow(), 21);  // hidden behind the prompt
  EXPECT_EQ(platform::CursorAbsCol(), 14 + 8);

  // Moving up leaves the old item in style 0; the chosen item stays highlighted.
  harness::Keys({harness::kUp, "\r"});
  // This second call starts on the last item again, so a single Up reaches item 8 in row 15.
  ASSERT_EQ(harness::RunUntilHalt([&] { ui::ChooseFromMenu(menu, choice); }), -1);
  EXPECT_EQ(choice, '8');
  EXPECT_EQ(Attr(16, 22), kStyle0);
  EXPECT_EQ(Attr(15, 22), kStyle1);
  EXPECT_TRUE(platform::CursorVisible());
}

// --- the bar menu -----------------------------------------------------------------------

ui::BarMenu DirectoryBar() {
  ui::BarMenu m;
  m.Count = 4;
  const char* items[] = {"Select: ", "Make New", "Remove Existing", "Change Current", "Quit"};
  const std::int16_t cols[] = {2, 10, 21, 39, 56};
  // Index 0 is the label and 1 to Count are the choices, so the loop runs to 4 inclusive. The
  // label fills columns 2 to 9 and the first choice follows at once in column 10.
  for (int i = 0; i <= 4; ++i) {
    m.Items[i] = items[i];
    m.Cols[i] = cols[i];
    m.Descs[i] = "Description " + std::to_string(i);
  }
  return m;
}

ui::BarMenu DriveBar() {
  // Both choices begin with D, which the test of equal initials depends on.
  ui::BarMenu m;
  m.Count = 2;
  m.Items[0] = "Change: ";
  m.Items[1] = "Drive";
  m.Items[2] = "Directory";
  m.Cols[0] = 2;
  m.Cols[1] = 10;
  m.Cols[2] = 18;
  m.Descs[1] = "the drive";
  m.Descs[2] = "the directory";
  return m;
}

TEST_F(MenuTest, DrawBarMenuShowsChoicesHighlightAndDescription) {
  ui::WriteAt(std::string(80, '#'), 24, 1, 0);
  auto bar = DirectoryBar();
  ui::DrawBarMenu(bar, 23, 3);
  EXPECT_EQ(Row(23, 2, 8), "Select: ");
  EXPECT_EQ(Row(23, 10, 8), "Make New");
  EXPECT_EQ(Row(23, 56, 4), "Quit");
  EXPECT_EQ(Attr(23, 10), kStyle0);
  EXPECT_EQ(Attr(23, 39), kStyle1);
  EXPECT_EQ(Row(24, 1, 9), "#########");  // in front of Cols[1] nothing changes
  EXPECT_EQ(Row(24, 10, 13), "Description 3");
  // The description row is rewritten from the first choice's column to the end: 13 characters fill
  // columns 10 to 22, and the 58 behind them, up to column 80, must be blank.
  EXPECT_EQ(Row(24, 23), std::string(58, ' '));

  // With four choices, 0, 5 and -1 are all out of range and are drawn as choice 1.
  for (int current : {0, 5, -1}) {
    harness::InstallScript();
    ui::DrawBarMenu(bar, 23, current);
    EXPECT_EQ(Attr(23, 10), kStyle1) << current;
    EXPECT_EQ(Row(24, 10, 13), "Description 1") << current;
  }
}

TEST_F(MenuTest, DrawBarMenuDescriptionReachingColumn80KeepsTheNextRow) {
  auto bar = DriveBar();
  // Text ending in column 80 could push the cursor on to the next row, so row 25 holds a marker
  // that must survive.
  bar.Descs[1] = std::string(71, 'd');  // columns 10 to 80
  ui::WriteAt("keep", 25, 1, 0);
  ui::DrawBarMenu(bar, 23, 1);
  EXPECT_EQ(Row(24, 80, 1), "d");
  EXPECT_EQ(Row(25, 1, 4), "keep");
}

TEST_F(MenuTest, ChooseFromBarKeys) {
  // Esc does not bring back the start choice: from 1, Right and Esc leave 2 in the variable. A
  // caller therefore has to look at EscapePressed before using the number.
  struct Case {
    int start;
    std::vector<std::string> keys;
    int chosen;
    bool escape;
  } cases[] = {
      {1, {"m"}, 1, false},
      {2, {"M"}, 1, false},
      {1, {"q"}, 4, false},
      {1, {"c"}, 3, false},
      {3, {"z", "\r"}, 3, false},  // no such initial
      {1, {harness::kLeft, "\r"}, 4, false},
      {4, {harness::kRight, "\r"}, 1, false},
      {2, {harness::kRight, harness::kRight, "\r"}, 4, false},
      {2, {harness::kEsc}, 2, true},
      {1, {harness::kRight, harness::kEsc}, 2, true},
      {0, {"\r"}, 1, false},  // out of range starts on 1
      {9, {"\r"}, 1, false},
      {1, {harness::kUp, harness::kDown, "\r"}, 1, false},
  };
  for (const auto& c : cases) {
    harness::InstallScript();
    for (const auto& k : c.keys) harness::Keys({k});
    auto bar = DirectoryBar();
    app::ProgramState.EscapePressed = !c.escape;  // cleared or set by the bar itself
    ui::DrawBarMenu(bar, 22, c.start);
    int current = c.start;
    ASSERT_EQ(harness::RunUntilHalt([&] { ui::ChooseFromBar(bar, 22, current); }), -1)
        << "start " << c.start;
    EXPECT_EQ(current, c.chosen) << "start " << c.start << ", " << c.keys.size() << " keys";
    EXPECT_EQ(app::ProgramState.EscapePressed, c.escape) << "start " << c.start;
    EXPECT_EQ(harness::KeysLeft(), 0u);
  }
}

TEST_F(MenuTest, ChooseFromBarLaterOfTwoEqualInitialsWins) {
  auto bar = DriveBar();
  // The letter alone chooses, without Enter. It fits both items, and the match at 2 replaces the
  // one at 1.
  harness::Keys({"d"});
  ui::DrawBarMenu(bar, 5, 1);
  int current = 1;
  ASSERT_EQ(harness::RunUntilHalt([&] { ui::ChooseFromBar(bar, 5, current); }), -1);
  EXPECT_EQ(current, 2);
}

TEST_F(MenuTest, ChooseFromBarWhileWaitingAndAfterwards) {
  auto bar = DirectoryBar();
  ui::WriteAt("A", 22, 1, 2);
  ui::WriteAt("B", 23, 1, 2);
  ui::WriteAt("below", 24, 1, 0);
  ui::DrawBarMenu(bar, 22, 1);
  // The bar was drawn with choice 1 but is entered with 2, so the checks show that choosing moves
  // the highlight and description to its own start choice.
  int current = 2;
  EXPECT_EQ(harness::RunUntilHalt([&] { ui::ChooseFromBar(bar, 22, current); }),
            platform::kHaltScriptEnd);
  EXPECT_EQ(Attr(22, 2), kStyle2);   // the label
  EXPECT_EQ(Attr(22, 21), kStyle1);  // the start choice
  EXPECT_EQ(Row(23, 10, 13), "Description 2");
  EXPECT_FALSE(platform::CursorVisible());

  harness::Keys({harness::kRight, "\r"});
  current = 2;
  ASSERT_EQ(harness::RunUntilHalt([&] { ui::ChooseFromBar(bar, 22, current); }), -1);
  EXPECT_EQ(current, 3);
  // After the choice both rows are blanked from column 2 to 80, which is 79 cells; the markers in
  // column 1 and in the row below show where the clearing ends.
  EXPECT_EQ(Row(22, 2), std::string(79, ' '));
  EXPECT_EQ(Row(23, 2), std::string(79, ' '));
  EXPECT_EQ(Attr(22, 40), kStyle0);
  EXPECT_EQ(Row(22, 1, 1), "A");  // column 1 is left alone
  EXPECT_EQ(Row(23, 1, 1), "B");
  EXPECT_EQ(Row(24, 1, 5), "below");
  EXPECT_TRUE(platform::CursorVisible());
}

}  // namespace
