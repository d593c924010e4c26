/*
 * Keeps the screen as one static cell array, together with the window, cursor and attribute that
 * the output calls share. The cursor is held in absolute coordinates: MoveCursor converts from
 * window-relative ones and CursorRow and CursorCol convert back, so the writing code indexes cells
 * directly. WriteText stores characters and passes line ends to LineFeed, which scrolls the window
 * once the cursor is on its bottom row.
 */
#include "platform/console.h"

#include <algorithm>

#include "platform/backend.h"

namespace platform {

namespace {

struct Window {
  int top = 1, left = 1, bottom = kScreenRows, right = kScreenCols;
};

Cell cells[kScreenRows][kScreenCols];
Window window;
int cursorRow = 1;  // absolute
int cursorCol = 1;
std::uint8_t attr = 0x07;
bool cursorVisible = true;
int cursorFirst = 6, cursorLast = 7;
int border = 0;
int textMode = kModeColor80;
long bells = 0;
unsigned long generation = 0;

void Touch() { ++generation; }

Cell& At(int row, int col) { return cells[row - 1][col - 1]; }

void ScrollWindowUp() {
  // Copying from the top down reads each row before it is overwritten. A window one row high skips
  // the copy and is only blanked.
  for (int r = window.top; r < window.bottom; ++r)
    for (int c = window.left; c <= window.right; ++c) At(r, c) = At(r + 1, c);
  for (int c = window.left; c <= window.right; ++c) At(window.bottom, c) = Cell{' ', attr};
}

void LineFeed() {
  if (cursorRow < window.bottom)
    ++cursorRow;
  else
    ScrollWindowUp();
}

}  // namespace

void ConsoleReset() {
  for (auto& row : cells)
    for (auto& c : row) c = Cell{' ', 0x07};
  window = Window{};
  cursorRow = cursorCol = 1;
  attr = 0x07;
  cursorVisible = true;
  cursorFirst = 6;
  cursorLast = 7;
  border = 0;
  bells = 0;
  Touch();
}

int GetTextMode() { return textMode; }
void SetTextMode(int mode) {
  textMode = mode;
  Touch();
}

void SetTextAttr(std::uint8_t a) { attr = a; }
std::uint8_t TextAttr() { return attr; }

void SetWindow(int top, int left, int bottom, int right) {
  if (top < 1 || left < 1 || bottom > kScreenRows || right > kScreenCols || top > bottom ||
      left > right)
    return;
  window = Window{top, left, bottom, right};
  cursorRow = top;
  cursorCol = left;
}

void ResetWindow() { SetWindow(1, 1, kScreenRows, kScreenCols); }

void MoveCursor(int row, int col) {
  int r = window.top + row - 1;
  int c = window.left + col - 1;
  // The checks on row and col are needed besides those on r and c: in a window starting at row 5,
  // row 0 gives 4, on the screen but above the window.
  if (row < 1 || col < 1 || r > window.bottom || c > window.right) return;
  cursorRow = r;
  cursorCol = c;
  Touch();
}

int CursorRow() { return cursorRow - window.top + 1; }
int CursorCol() { return cursorCol - window.left + 1; }
int CursorAbsRow() { return cursorRow; }
int CursorAbsCol() { return cursorCol; }

void WriteText(std::string_view bytes) {
  for (unsigned char ch : bytes) {
    switch (ch) {
      case 7:
        Bell();
        break;
      case 8:
        if (cursorCol > window.left) --cursorCol;
        break;
      case 10:
        LineFeed();
        break;
      case 13:
        cursorCol = window.left;
        break;
      default:
        At(cursorRow, cursorCol) = Cell{ch, attr};
        // The wrap comes as soon as the last column is filled, so a character written in the
        // window's bottom right cell scrolls the window at once.
        if (cursorCol < window.right) {
          ++cursorCol;
        } else {
          cursorCol = window.left;
          LineFeed();
        }
    }
  }
  Touch();
}

void ClearScreen() {
  ClearRegion(window.top, window.left, window.bottom, window.right);
  cursorRow = window.top;
  cursorCol = window.left;
}

void ClearToEol() {
  for (int c = cursorCol; c <= window.right; ++c) At(cursorRow, c) = Cell{' ', attr};
  Touch();
}

void ClearRegion(int top, int left, int bottom, int right) {
  // Clamping keeps At inside the array; a rectangle wholly off the screen or with reversed edges
  // clears no cell.
  for (int r = std::max(top, 1); r <= std::min(bottom, kScreenRows); ++r)
    for (int c = std::max(left, 1); c <= std::min(right, kScreenCols); ++c)
      At(r, c) = Cell{' ', attr};
  Touch();
}

void SetCursorShape(bool visible, int firstLine, int lastLine) {
  cursorVisible = visible;
  cursorFirst = firstLine;
  cursorLast = lastLine;
  Touch();
}
bool CursorVisible() { return cursorVisible; }

void SetBorder(int colour) {
  // Only the low four bits are kept, so 17 becomes 1.
  border = colour & 15;
  Touch();
}
int Border() { return border; }

void Bell() {
  ++bells;
  if (CurrentBackend().beep) CurrentBackend().beep();
}
long BellCount() { return bells; }

Cell CellAt(int row, int col) {
  if (row < 1 || row > kScreenRows || col < 1 || col > kScreenCols) return Cell{};
  return At(row, col);
}

std::string RowText(int row, int col, int count) {
  std::string s;
  // Stops at the screen's edge: col 78 with count 5 gives three characters. Positions before
  // column 1 read as blanks through CellAt.
  for (int c = col; c < col + count && c <= kScreenCols; ++c)
    s.push_back(static_cast<char>(CellAt(row, c).ch));
  return s;
}

unsigned long ConsoleGeneration() { return generation; }

}  // namespace platform
