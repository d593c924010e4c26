// The console's cell array, and how the terminal renderer shows a cell: the code page 437
// table, the ASCII stand-ins and the attribute mapping.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/terminal.h"
#include "tests/support/harness.h"

namespace {

using harness::Attr;
using harness::Row;
using platform::WriteText;

// The console is driven through free functions with no object to own its state, so a window set in
// one test could carry into the next. TearDown lifts it even when an expectation fails halfway
// through a test.
class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override { harness::InstallScript(); }
  void TearDown() override { platform::ResetWindow(); }
};

// Rows and columns count from 1. A write that fills column 80 moves the cursor on at once instead
// of waiting for the next character, which is why a single byte in the last cell is enough to
// scroll.
TEST_F(ConsoleTest, WrapsAtColumn80AndScrollsAtRow25) {
  platform::SetTextAttr(0x1F);
  platform::MoveCursor(1, 1);
  WriteText("top");
  // Columns 78 to 80 take "abc"; "de" goes on in columns 1 and 2 of row 4, leaving the cursor at
  // column 3.
  platform::MoveCursor(3, 78);
  WriteText("abcde");
  EXPECT_EQ(Row(3, 78, 3), "abc");
  EXPECT_EQ(Row(4, 1, 2), "de");
  EXPECT_EQ(platform::CursorAbsRow(), 4);
  EXPECT_EQ(platform::CursorAbsCol(), 3);

  // The scroll lifts everything by one row: "top" leaves the screen, "abc" goes from row 3 to row
  // 2, and the Z just written at row 25 is found at row 24.
  platform::MoveCursor(25, 80);
  platform::SetTextAttr(0x4E);
  WriteText("Z");  // the last cell: the cursor wraps and the screen scrolls
  EXPECT_EQ(Row(1, 1, 3), "   ");
  EXPECT_EQ(Row(2, 78, 3), "abc");
  EXPECT_EQ(Row(24, 80, 1), "Z");
  EXPECT_EQ(Row(25), std::string(80, ' '));
  EXPECT_EQ(Attr(25, 1), 0x4Eu);  // the new row in the current attribute
  EXPECT_EQ(platform::CursorAbsRow(), 25);
  EXPECT_EQ(platform::CursorAbsCol(), 1);
}

TEST_F(ConsoleTest, ControlBytesAct) {
  platform::MoveCursor(5, 1);
  long bells = platform::BellCount();
  // Backspace only moves the cursor, so c overwrites b. The bell is counted but takes no cell,
  // which keeps column 3 blank.
  WriteText("ab\bc\x07");
  EXPECT_EQ(Row(5, 1, 3), "ac ");
  EXPECT_EQ(platform::BellCount(), bells + 1);
  // The cursor stands at column 3, so two backspaces reach column 1 and the other two have no
  // effect; X then replaces a.
  WriteText("\b\b\b\bX");  // never left of the window's edge
  EXPECT_EQ(Row(5, 1, 2), "Xc");
  WriteText("\r\nnext");
  EXPECT_EQ(Row(6, 1, 4), "next");
  platform::MoveCursor(25, 5);
  WriteText("last\n");
  EXPECT_EQ(Row(24, 5, 4), "last");  // a line feed on the bottom row scrolls
}

TEST_F(ConsoleTest, WindowBoundsWritingClearingAndScrolling) {
  for (int r = 1; r <= 25; ++r) {
    platform::MoveCursor(r, 1);
    WriteText(std::string(80, '.'));
  }
  // The order is top, left, bottom, right, all inclusive: 3 rows of 5 columns. Setting a window
  // also puts the cursor in its top left cell.
  platform::SetWindow(5, 10, 7, 14);
  EXPECT_EQ(platform::CursorAbsRow(), 5);
  EXPECT_EQ(platform::CursorAbsCol(), 10);
  platform::SetTextAttr(0x17);
  platform::ClearScreen();
  // Seven cells from column 9 take in one dot on each side of the window, so a clear that is one
  // column too wide shows up.
  EXPECT_EQ(Row(5, 9, 7), std::string(".") + "     " + ".");
  // The 15th character, e, fills the window and scrolls it at once: "01234" is lost, and "fXY"
  // starts on the emptied bottom row.
  WriteText("0123456789abcdefXY");  // 3 rows of 5, then one scroll
  EXPECT_EQ(Row(5, 10, 5), "56789");
  EXPECT_EQ(Row(6, 10, 5), "abcde");
  EXPECT_EQ(Row(7, 10, 5), "fXY  ");
  EXPECT_EQ(Row(4, 10, 5), ".....");  // outside the window nothing moved
  EXPECT_EQ(Row(8, 10, 5), ".....");
  platform::MoveCursor(4, 1);  // outside the window: ignored
  // These positions are relative to the window, unlike the Abs ones: after "fXY" the cursor is in
  // row 3, column 4 of the window, absolute row 7, column 13.
  EXPECT_EQ(platform::CursorRow(), 3);
  EXPECT_EQ(platform::CursorCol(), 4);
  platform::ResetWindow();
  // Row 0 lies outside the 1-based range. Had the call taken effect, the cursor could not reach
  // row 25 below.
  platform::SetWindow(0, 1, 5, 5);  // invalid: ignored
  platform::MoveCursor(25, 80);
  EXPECT_EQ(platform::CursorAbsRow(), 25);
}

TEST_F(ConsoleTest, ClearToEolAndClearRegionKeepTheCursor) {
  platform::MoveCursor(2, 1);
  WriteText(std::string(80, 'q'));
  platform::MoveCursor(2, 70);
  platform::SetTextAttr(0x70);
  platform::ClearToEol();
  EXPECT_EQ(Row(2, 1, 69), std::string(69, 'q'));
  // The cursor's own cell is cleared too: columns 70 to 80 are 11 cells.
  EXPECT_EQ(Row(2, 70), std::string(11, ' '));
  EXPECT_EQ(Attr(2, 80), 0x70u);
  EXPECT_EQ(platform::CursorAbsCol(), 70);
  platform::ClearRegion(2, 1, 2, 5);
  EXPECT_EQ(Row(2, 1, 6), "     q");
  platform::ClearRegion(-3, -3, 40, 100);  // clipped to the screen
  EXPECT_EQ(Row(2), std::string(80, ' '));
}

// The value is taken afresh before each change, so every step must raise it by itself. Cursor
// shape and border count as visible although no cell changes.
TEST_F(ConsoleTest, GenerationChangesWithEveryVisibleChange) {
  unsigned long g = platform::ConsoleGeneration();
  WriteText("x");
  EXPECT_GT(platform::ConsoleGeneration(), g);
  g = platform::ConsoleGeneration();
  platform::SetCursorShape(false);
  EXPECT_GT(platform::ConsoleGeneration(), g);
  g = platform::ConsoleGeneration();
  platform::SetBorder(8);
  EXPECT_GT(platform::ConsoleGeneration(), g);
  g = platform::ConsoleGeneration();
  EXPECT_EQ(platform::ConsoleGeneration(), g);  // reading changes nothing
}

TEST(Cp437, TableHasTheFrameCharactersAndIsComplete) {
  struct Case {
    unsigned code;
    char32_t unicode;
  } cases[] = {{0x00, U' '},      {0x20, U' '},      {0x41, U'A'},      {0x7E, U'~'},
               {0xDA, U'\u250C'}, {0xC4, U'\u2500'}, {0xBF, U'\u2510'}, {0xB3, U'\u2502'},
               {0xDC, U'\u2584'}, {0xDF, U'\u2580'}, {0xC0, U'\u2514'}, {0xD9, U'\u2518'},
               {0xDB, U'\u2588'}, {0xB0, U'\u2591'}, {0xCD, U'\u2550'}, {0xBA, U'\u2551'},
               {0x81, U'\u00FC'}, {0xE1, U'\u00DF'}, {0x9C, U'\u00A3'}, {0x01, U'\u263A'},
               {0x7F, U'\u2302'}, {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'}, {0xE3, U'\u03C0'}};
  for (const auto& c : cases)
    EXPECT_EQ(platform::Cp437ToUnicode(static_cast<std::uint8_t>(c.code)), c.unicode)
        << std::hex << c.code;
  // Every code but 0 (shown as a blank, like 32) has a character of its own.
  std::set<char32_t> seen;
  // A set drops duplicates, so two codes sharing a character would bring the size below 255. Code
  // 255 is a no-break space, and so differs from the blank of 32.
  for (int code = 1; code < 256; ++code)
    seen.insert(platform::Cp437ToUnicode(static_cast<std::uint8_t>(code)));
  EXPECT_EQ(seen.size(), 255u);
}

TEST(Cp437, Utf8Bytes) {
  EXPECT_EQ(platform::Cp437ToUtf8(0xDA), "\xE2\x94\x8C");  // ┌
  EXPECT_EQ(platform::Cp437ToUtf8(0x82), "\xC3\xA9");      // é
  EXPECT_EQ(platform::Cp437ToUtf8('q'), "q");
  EXPECT_EQ(platform::Cp437ToUtf8(0), " ");
}

TEST(Cp437, AsciiStandInsWithoutUtf8) {
  const std::string frame = "\xDA\xC4\xBF\xB3\xDC\xDF\xC0\xD9\xCD\xBA\xC9\xC5\xDB\xB1\x82\x01";
  std::string shown;
  for (char c : frame) shown.push_back(platform::Cp437ToAscii(static_cast<std::uint8_t>(c)));
  EXPECT_EQ(shown, "+-+|==++-|++##??");
  // Control codes and the upper half must also give one printable ASCII character, while 32 to 126
  // stand for themselves.
  for (int code = 0; code < 256; ++code) {
    char c = platform::Cp437ToAscii(static_cast<std::uint8_t>(code));
    EXPECT_TRUE(c >= 32 && c < 127) << code;
    if (code >= 32 && code < 127) {
      EXPECT_EQ(c, code);
    }
  }
}

TEST(Cp437, HostNamesInCodePage437) {
  struct Case {
    const char* name;
    const char* shown;
  } cases[] = {
      {"StampFil.DAT", "StampFil.DAT"},
      {"Timbres \xC3\xA9t\xC3\xA9.dat", "Timbres \x82t\x82.dat"},  // é is 130
      {"\xC2\xA3 and \xC2\xBD", "\x9C and \xAB"},                  // £ 156, ½ 171
      {"euro \xE2\x82\xAC", "euro ?"},                             // € has no code
      {"emoji \xF0\x9F\x93\xAE!", "emoji ?!"},                     // one marker per character
      {"bad \xC3 \xFF\x80", "bad ? ??"},                           // each stray byte
      {"overlong \xC0\xAF", "overlong ??"},                        // not a character either
      {"tab\there", "tab?here"},
  };
  // In the "bad" row, C3 opens a two-byte sequence that the space breaks off: C3 gives one marker
  // and the space is kept. When adding rows, note that a hex escape swallows any hex digits that
  // follow it.
  for (const auto& c : cases) {
    EXPECT_EQ(platform::HostNameToCp437(c.name, '?'), c.shown) << c.name;
  }
}

TEST(Renderer, PcColoursMapToAnsiColours) {
  // The PC numbering has blue in bit 0 and red in bit 2, ANSI the reverse, so those bits swap: 1
  // becomes 4, 6 becomes 3. Bit 3, brightness, stays: 12 becomes 9.
  const int expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int pc = 0; pc < 16; ++pc) EXPECT_EQ(platform::AnsiColour(pc), expected[pc]) << pc;
}

TEST(Renderer, AttributeLooks) {
  struct Case {
    // Bits 0 to 3 are the foreground, 4 to 6 the background, 7 blink. 0xCE is thus blinking 14 on
    // 4, in ANSI 11 on 1; with 8 colours the 11 becomes 3 in bold.
    unsigned attr;
    bool colour;
    int colours;
    bool coloured;
    int fg, bg;
    bool bold, blink, reverse;
  } cases[] = {
      // colour, 16 colours: bright foregrounds as colours 8 to 15, in bold as well
      {0x17, true, 256, true, 7, 4, false, false, false},
      {0x4E, true, 256, true, 11, 1, true, false, false},
      {0x0B, true, 16, true, 14, 0, true, false, false},
      {0x9F, true, 16, true, 15, 4, true, true, false},
      {0x1E, true, 16, true, 11, 4, true, false, false},
      // colour, 8 colours: bright foregrounds in bold
      {0x4E, true, 8, true, 3, 1, true, false, false},
      {0xCE, true, 8, true, 3, 1, true, true, false},
      {0x17, true, 8, true, 7, 4, false, false, false},
      // monochrome: no colour; light background reverse, bright bold
      {0x07, false, 0, false, 7, 0, false, false, false},
      {0x0F, false, 0, false, 7, 0, true, false, false},
      {0x70, false, 0, false, 7, 0, false, false, true},
      {0x8F, false, 0, false, 7, 0, true, true, false},
      {0xF0, false, 0, false, 7, 0, false, true, true},
  };
  for (const auto& c : cases) {
    auto look = platform::LookOfAttr(static_cast<std::uint8_t>(c.attr), c.colour, c.colours);
    SCOPED_TRACE(testing::Message() << std::hex << c.attr << std::dec << " colours " << c.colours);
    EXPECT_EQ(look.coloured, c.coloured);
    // Without colour, fg and bg are not compared, so the 7 and 0 in the monochrome rows are only
    // fillers.
    if (c.coloured) {
      EXPECT_EQ(look.fg, c.fg);
      EXPECT_EQ(look.bg, c.bg);
    }
    EXPECT_EQ(look.bold, c.bold);
    EXPECT_EQ(look.blink, c.blink);
    EXPECT_EQ(look.reverse, c.reverse);
  }
}

TEST(Renderer, MonochromeWhenNoColorIsSetOrTheTerminalHasNoColours) {
  EXPECT_FALSE(platform::MonochromeWanted(nullptr, true));
  // An empty value counts as unset; any colour terminal then keeps its colours.
  EXPECT_FALSE(platform::MonochromeWanted("", true));
  EXPECT_TRUE(platform::MonochromeWanted("1", true));
  EXPECT_TRUE(platform::MonochromeWanted(nullptr, false));
}

TEST(Renderer, TerminalTypesThatCannotShowTheScreensAreRefusedNamingTerm) {
  struct Case {
    const char* term;
    bool usable;
    // A part of the expected message. The empty text of the usable rows is found in any string, so
    // those rows rely on the separate check that error stays empty.
    const char* says;
  } cases[] = {
      {"xterm", true, ""},
      {"xterm-256color", true, ""},
      {"dumb", false, "TERM=\"dumb\" cannot move the cursor"},
      {"no-such-terminal-type", false, "check that TERM names your terminal"},
      {"", false, "TERM is not set"},
      {nullptr, false, "TERM is not set"},
  };
  for (const auto& c : cases) {
    // A null term gets a printable label here, as it cannot be made into the trace text.
    SCOPED_TRACE(c.term ? c.term : "(unset)");
    std::string error;
    EXPECT_EQ(platform::CheckTerminalType(c.term, error), c.usable);
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    if (c.usable) {
      EXPECT_EQ(error, "");
    }
  }
}

}  // namespace
