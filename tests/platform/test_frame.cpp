// What the terminal window shows of the console: the rows a 24-row window follows, the
// screen centred in a larger one, the notice of a smaller one, and the bytes of a refresh.
#include <gtest/gtest.h>

#include <string>

#include "platform/console.h"
#include "platform/frame.h"
#include "tests/support/harness.h"

namespace {

using platform::Frame;

// Control strings that read as what they do.
platform::TerminalStrings Readable() {
  platform::TerminalStrings t;
  t.moveTo = [](int line, int col) {
    return "<" + std::to_string(line) + "," + std::to_string(col) + ">";
  };
  t.foreground = [](int c) { return "{f" + std::to_string(c) + "}"; };
  t.background = [](int c) { return "{b" + std::to_string(c) + "}"; };
  t.reset = "[0]";
  t.bold = "[B]";
  t.blink = "[K]";
  t.reverse = "[R]";
  t.hideCursor = "[hide]";
  t.showCursor = "[show]";
  return t;
}

// The text of one window line of a frame (ASCII glyphs only).
std::string Line(const Frame& f, int line) {
  std::string s;
  for (int c = 0; c < f.width; ++c) s.push_back(static_cast<char>(f.At(line, c).glyph));
  return s;
}

class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override { harness::InstallScript(); }
  void TearDown() override { platform::ResetWindow(); }
};

TEST(WindowChoice, A24RowWindowFollowsRow25UnlessRow1HoldsTheCursor) {
  struct Case {
    bool row25Text, cursorVisible;
    int cursorRow;
    int first;
  } cases[] = {
      {false, true, 12, 1},   // an ordinary screen: rows 1 to 24
      {false, false, 25, 1},  // a hidden cursor on row 25 shows nothing there
      {true, false, 25, 2},   // the any-key pause
      {true, true, 10, 2},    // text on row 25, the cursor above it
      {false, true, 25, 2},   // typing on row 25
      {true, true, 1, 1},     // typing on row 1 wins over what row 25 shows
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.row25Text << c.cursorVisible << " row " << c.cursorRow);
    EXPECT_EQ(platform::FirstShownRow(c.row25Text, c.cursorVisible, c.cursorRow), c.first);
  }
}

TEST(WindowChoice, PlacementBySize) {
  struct Case {
    int lines, cols, firstRow;
    bool fits;
    int top, left, first, rows;
  } cases[] = {
      {25, 80, 2, true, 0, 0, 1, 25},    // the screen as it is; the choice does not apply
      {24, 80, 1, true, 0, 0, 1, 24},    //
      {24, 80, 2, true, 0, 0, 2, 24},    //
      {40, 120, 1, true, 7, 20, 1, 25},  // centred
      {24, 101, 2, true, 0, 10, 2, 24},  // centred across, 24 rows
      {23, 80, 1, false, 0, 0, 1, 25},   // too short
      {50, 79, 1, false, 0, 0, 1, 25},   // too narrow
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lines << " x " << c.cols);
    platform::Placement p = platform::PlaceScreen(c.lines, c.cols, c.firstRow);
    EXPECT_EQ(p.fits, c.fits);
    if (c.fits) {
      EXPECT_EQ(p.top, c.top);
      EXPECT_EQ(p.left, c.left);
      EXPECT_EQ(p.firstRow, c.first);
      EXPECT_EQ(p.rows, c.rows);
    }
  }
}

TEST(WindowChoice, TheNoticeWrapsToTheWidthAndKeepsBothSizesAndTheWayOut) {
  for (int width : {50, 20, 7, 1}) {
    SCOPED_TRACE(width);
    auto lines = platform::SmallWindowNotice(width, 15);
    std::string joined;
    for (const auto& l : lines) {
      EXPECT_LE(static_cast<int>(l.size()), width) << l;
      EXPECT_FALSE(l.empty());
      joined += l + " ";
    }
    if (width >= 20) {
      // Whole words: the sizes and the key read as they are.
      EXPECT_NE(joined.find("at least 80 x 24 characters"), std::string::npos) << joined;
      EXPECT_NE(joined.find("this one is " + std::to_string(width) + " x 15"), std::string::npos)
          << joined;
      EXPECT_NE(joined.find("press q to quit"), std::string::npos) << joined;
    }
  }
  EXPECT_TRUE(platform::SmallWindowNotice(0, 10).empty());
}

TEST_F(FrameTest, A24RowWindowShowsThePauseOnRow25AndTheCursorRowWhereItIs) {
  platform::MoveCursor(1, 1);
  platform::WriteText("TITLE");
  platform::MoveCursor(24, 1);
  platform::WriteText("ROW24");
  platform::MoveCursor(12, 5);

  Frame f = platform::BuildFrame(24, 80, {});
  EXPECT_EQ(Line(f, 0).substr(0, 5), "TITLE");
  EXPECT_EQ(Line(f, 23).substr(0, 5), "ROW24");
  EXPECT_TRUE(f.cursorVisible);
  EXPECT_EQ(f.cursorLine, 11);
  EXPECT_EQ(f.cursorCol, 4);

  platform::SetCursorShape(false);
  platform::MoveCursor(25, 10);
  platform::WriteText("Press any key to continue...");
  f = platform::BuildFrame(24, 80, {});
  EXPECT_EQ(Line(f, 22).substr(0, 5), "ROW24");
  EXPECT_EQ(Line(f, 23).substr(9, 28), "Press any key to continue...");
  EXPECT_FALSE(f.cursorVisible);

  // The field being typed into on row 1 stays in sight even with the pause on row 25.
  platform::SetCursorShape(true);
  platform::MoveCursor(1, 3);
  f = platform::BuildFrame(24, 80, {});
  EXPECT_EQ(Line(f, 0).substr(0, 5), "TITLE");
  EXPECT_TRUE(f.cursorVisible);
  EXPECT_EQ(f.cursorLine, 0);
}

TEST_F(FrameTest, ALargerWindowCentresTheScreenInTheBorderColour) {
  platform::SetBorder(1);  // blue
  platform::SetTextAttr(0x1F);
  platform::MoveCursor(1, 1);
  platform::WriteText("A");
  platform::MoveCursor(25, 80);
  platform::SetTextAttr(0x4E);
  platform::ClearToEol();
  platform::MoveCursor(3, 3);

  Frame f = platform::BuildFrame(40, 120, {true, 256, true});
  EXPECT_EQ(f.At(7, 20).glyph, U'A');
  EXPECT_EQ(f.At(7, 20).look.fg, 15);
  EXPECT_EQ(f.At(31, 99).look.bg, 1);  // console (25, 80): red
  for (auto [line, col] : {std::pair{0, 0}, {6, 20}, {7, 19}, {7, 100}, {32, 99}, {39, 119}}) {
    SCOPED_TRACE(testing::Message() << line << "," << col);
    EXPECT_TRUE(f.At(line, col).look.coloured);
    EXPECT_EQ(f.At(line, col).look.bg, 4);  // PC blue is ANSI 4
    EXPECT_EQ(f.At(line, col).glyph, U' ');
  }
  EXPECT_EQ(f.cursorLine, 9);
  EXPECT_EQ(f.cursorCol, 22);
}

TEST_F(FrameTest, ASmallWindowShowsOnlyTheNoticeAndNoCursor) {
  platform::MoveCursor(1, 1);
  platform::WriteText("MENU");
  Frame f = platform::BuildFrame(15, 50, {true, 256, true});
  EXPECT_EQ(Line(f, 0).substr(0, 8), "Corvinal");
  EXPECT_EQ(Line(f, 14), std::string(50, ' '));
  EXPECT_FALSE(f.cursorVisible);
}

TEST(FrameUpdate, SendsOnlyWhatChangedAndNothingForAnUnchangedFrame) {
  auto t = Readable();
  Frame a;
  a.height = 2;
  a.width = 3;
  a.cells.assign(6, platform::FrameCell{});
  a.cursorVisible = true;

  // A first frame (nothing known of the window): every cell, the cursor, its visibility.
  EXPECT_EQ(platform::FrameUpdate(Frame{}, a, t), "<0,0>[0]   <1,0>   <0,0>[show]");
  EXPECT_EQ(platform::FrameUpdate(a, a, t), "");

  Frame b = a;
  b.At(1, 1).glyph = U'é';
  b.At(1, 1).look = platform::LookOfAttr(0x9E, true, 256);  // blinking bright yellow on blue
  b.At(1, 2).glyph = U'x';
  EXPECT_EQ(platform::FrameUpdate(a, b, t),
            "<1,1>[0][B][K]{f11}{b4}\xC3\xA9[0]x<0,0>");  // one move for the run, UTF-8 text

  Frame c = b;
  c.cursorVisible = false;
  EXPECT_EQ(platform::FrameUpdate(b, c, t), "[hide]");
  c.cursorVisible = true;
  c.cursorLine = 1;
  c.cursorCol = 2;
  EXPECT_EQ(platform::FrameUpdate(b, c, t), "<1,2>");
}

TEST(FrameUpdate, ATerminalThatScrollsAtItsLastCellNeverGetsItWritten) {
  auto t = Readable();
  t.lastCellScrolls = true;
  Frame a;
  a.height = 1;
  a.width = 2;
  a.cells.assign(2, platform::FrameCell{});
  a.cells[1].glyph = U'z';
  EXPECT_EQ(platform::FrameUpdate(Frame{}, a, t), "<0,0>[0] [hide]");
}

}  // namespace
