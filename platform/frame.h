// What the terminal window shows: the frame of cells built from the console for the
// window's size (the 80 x 25 screen, the part of it a 24-row window shows, the border colour
// around it, or the notice of a window too small), and the bytes that turn the frame the
// window shows now into the next one. Nothing here touches the terminal: the real terminal
// supplies its size and control strings, tests their own.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/terminal.h"

namespace platform {

// The smallest window the screens work in: all 80 columns and 24 of the 25 rows.
constexpr int kMinWindowRows = 24;
constexpr int kMinWindowCols = 80;

// Where the console lies in a window of `lines` x `cols` (0-based window positions).
struct Placement {
  bool fits = false;  // false: the window is too small and shows the notice
  int top = 0;        // window line of the first console row shown
  int left = 0;       // window column of console column 1
  int firstRow = 1;   // the first console row shown: 1, or 2 in a 24-row window
  int rows = 25;      // console rows shown: 25, or 24 in a 24-row window
};

// The first console row a 24-row window shows: 2 when row 25 holds something to see (text,
// or the visible cursor) and the visible cursor is not on row 1; 1 otherwise.
int FirstShownRow(bool row25HasText, bool cursorVisible, int cursorRow);

// The 80 x 25 screen centred in a larger window; in a 24-row window the 24 rows from
// firstRow; in a smaller one nothing fits.
Placement PlaceScreen(int lines, int cols, int firstRow);

// The notice of a window smaller than 80 x 24, wrapped at word boundaries to the width.
std::vector<std::string> SmallWindowNotice(int width, int height);

struct FrameCell {
  char32_t glyph = U' ';
  CellLook look;
};
bool operator==(const CellLook& a, const CellLook& b);
bool operator==(const FrameCell& a, const FrameCell& b);

struct Frame {
  int height = 0;
  int width = 0;
  std::vector<FrameCell> cells;  // height * width, line by line
  bool cursorVisible = false;
  int cursorLine = 0;
  int cursorCol = 0;

  FrameCell& At(int line, int col) { return cells[static_cast<std::size_t>(line * width + col)]; }
  const FrameCell& At(int line, int col) const {
    return cells[static_cast<std::size_t>(line * width + col)];
  }
};

// How the console is shown: colour or not, the terminal's colour count, and whether glyphs
// go out as Unicode (otherwise as their ASCII stand-ins).
struct FrameStyle {
  bool colour = false;
  int colours = 0;
  bool unicode = true;
};

// The frame of the console as it is now in a window of `lines` x `cols`.
Frame BuildFrame(int lines, int cols, const FrameStyle& style);

// The terminal's control strings, ready to send (no padding left in them).
struct TerminalStrings {
  std::function<std::string(int line, int col)> moveTo;
  std::function<std::string(int colour)> foreground;
  std::function<std::string(int colour)> background;
  std::string reset, bold, blink, reverse, hideCursor, showCursor;
  // True for a terminal that scrolls when its bottom-right cell is written.
  bool lastCellScrolls = false;
};

// The bytes that change the window from `shown` to `wanted`: only the cells that differ, or
// every cell when `shown` is of another size (an empty frame: contents unknown). Empty when
// nothing changed.
std::string FrameUpdate(const Frame& shown, const Frame& wanted, const TerminalStrings& strings);

}  // namespace platform
