// The text console: 25 x 80 cells of a code-page-437 character and a PC attribute byte.
// Every screen routine writes only here; the terminal renderer shows it and tests read it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

constexpr int kScreenRows = 25;
constexpr int kScreenCols = 80;

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;
};

// Text modes as the PC names them: 2 is 80-column black and white, 3 is 80-column
// colour, 7 is monochrome.
constexpr int kModeBW80 = 2;
constexpr int kModeColor80 = 3;
constexpr int kModeMono = 7;

// Resets the console to a blank grey-on-black screen, cursor at (1, 1), full window,
// cursor visible, border 0. The text mode is kept.
void ConsoleReset();

// The text mode the console runs in (read at start-up) and switching it.
int GetTextMode();
void SetTextMode(int mode);

// Current attribute used for writing and clearing.
void SetTextAttr(std::uint8_t attr);
std::uint8_t TextAttr();

// Output window, in absolute 1-based rows and columns. Cursor positions, clearing,
// wrapping and scrolling are relative to it. An invalid window is ignored.
void SetWindow(int top, int left, int bottom, int right);
void ResetWindow();

// Moves the cursor to (row, col) relative to the window; a position outside the window
// is ignored and the cursor stays where it was.
void MoveCursor(int row, int col);
int CursorRow();  // relative to the window
int CursorCol();
int CursorAbsRow();
int CursorAbsCol();

// Writes bytes at the cursor. Printable bytes are stored as they are (code page 437),
// the cursor advances, wraps at the window's right edge and the window scrolls up at
// its bottom. Control bytes act: 7 rings the bell, 8 moves one column left (not past
// the window's left edge), 10 moves one row down (scrolling), 13 to the window's left edge.
void WriteText(std::string_view bytes);

// Clears the window in the current attribute and homes the cursor.
void ClearScreen();
// Clears from the cursor to the window's right edge; the cursor stays.
void ClearToEol();
// Clears an absolute rectangle in the current attribute; the cursor stays.
void ClearRegion(int top, int left, int bottom, int right);

// Cursor visibility and shape (first and last scan line of the cell, 0 to 7).
void SetCursorShape(bool visible, int firstLine = 6, int lastLine = 7);
bool CursorVisible();

void SetBorder(int colour);
int Border();

// Rings the bell; the count is kept for tests.
void Bell();
long BellCount();

// Reading the screen (absolute 1-based positions).
Cell CellAt(int row, int col);
// The characters of a row from col, count long, as stored (code page 437 bytes).
std::string RowText(int row, int col = 1, int count = kScreenCols);
// Incremented on every change, so a renderer can tell when to redraw.
unsigned long ConsoleGeneration();

}  // namespace platform
