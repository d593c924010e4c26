/*
 * Reads keys and draws and runs the two kinds of menu, a framed vertical list and a one-line bar.
 * Each menu has a drawing function and a choosing function; the choosing one repaints only the
 * items it highlights or leaves, so the menu must be drawn first. Both work out positions from the
 * same menu structure, and their formulas have to agree. Choosing loops on ReadKeyCode with the
 * cursor hidden and returns the result through a reference parameter. The bar also reports Esc
 * through app::ProgramState.EscapePressed.
 */
#include "ui/menus.h"

#include <algorithm>
#include <string>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "store/program_state.h"
#include "ui/screen.h"

namespace ui {

namespace {

// Code-page-437 line and half-block characters of the frame.
constexpr char kTopLeft = '\xDA', kTopRight = '\xBF', kBottomLeft = '\xC0', kBottomRight = '\xD9',
               kHorizontal = '\xC4', kVertical = '\xB3', kLowerHalf = '\xDC', kUpperHalf = '\xDF';

// At height 20 the frame fills rows 1 to 25. At width 73 it takes columns 1 to 79, so its bottom
// row never reaches column 80, where the screen would scroll.
constexpr int kMaxBoxHeight = 20;
constexpr int kMaxBoxWidth = 73;

// Writes in the attribute in force. WriteAt would fall back to style 0 after each piece of the
// frame.
void WriteRow(int row, int col, const std::string& text) {
  platform::MoveCursor(row, col);
  platform::WriteText(text);
}

// The choice's text in style 1 and its description under the bar, the rest of that row
// cleared.
void HighlightBarChoice(const BarMenu& menu, int row, int current) {
  WriteAt(menu.Items[current], row, menu.Cols[current], kStyleHighlight);
  // Descriptions start at the first item's column whichever item is current.
  WriteAt(menu.Descs[current], row + 1, menu.Cols[1], kStyleNormal);
  // A description that ends in column 80 has already moved the cursor to the next row,
  // which must not be wiped.
  if (platform::CursorAbsRow() == row + 1) platform::ClearToEol();
}

int FirstByte(const std::string& text) {
  // The cast keeps bytes above 127 positive so they can equal a key code; -1 stands for an empty
  // text.
  return text.empty() ? -1 : static_cast<unsigned char>(text[0]);
}

}  // namespace

// An extended key comes as a prefix and a scan code, joined here into one number above the plain
// characters. The second byte is read only if one is waiting, so a lone prefix is returned as it
// is instead of blocking.
int ReadKeyCode() {
  int key = platform::ReadChar();
  if (key == platform::kExtendedPrefix && platform::KeyPressed()) {
    key = platform::ReadChar();
    if (key < kExtendedKey) key += kExtendedKey;
  }
  return key;
}

void DrawBox(int height, int width) {
  height = std::min(height, kMaxBoxHeight);
  width = std::min(width, kMaxBoxWidth);
  SetStyle(kStylePrompt);
  // Height 10 gives top 4 and a last row of 18; width 30 gives left 22 and a last column of 57.
  int top = std::max(12 - height / 2 - 3, 1);
  int left = std::max(40 - width / 2 - 3, 1);
  // A negative count would turn into a huge size_t, so it is held at 0.
  const std::string horizontal(static_cast<std::size_t>(std::max(width + 2, 0)), kHorizontal);
  const std::string lower(static_cast<std::size_t>(std::max(width, 0)), kLowerHalf);
  const std::string upper(static_cast<std::size_t>(std::max(width, 0)), kUpperHalf);
  const std::string side = {' ', kVertical, ' '};
  WriteRow(top, left, std::string{' ', kTopLeft} + horizontal + kTopRight + ' ');
  WriteRow(top + 1, left, side + lower + side);
  // Only the two sides are written, so whatever was inside the box stays.
  for (int row = top + 2; row <= top + height + 2; ++row) {
    WriteRow(row, left, side);
    WriteRow(row, left + width + 3, side);
  }
  WriteRow(top + height + 3, left, side + upper + side);
  WriteRow(top + height + 4, left, std::string{' ', kBottomLeft} + horizontal + kBottomRight + ' ');
  SetStyle(kStyleNormal);
}

void DrawVerticalMenu(const VerticalMenu& menu) {
  // Half the count is rounded up. Seven items give top 6, and DrawBox, called with height 10,
  // starts two rows higher at row 4.
  int top = 10 - menu.Count / 2 - menu.Count % 2;
  int left = 41 - menu.BoxWidth / 2;
  // Must come before DrawBox, which does not clear the inside of the frame.
  platform::ClearScreen();
  DrawBox(menu.Count + 3, menu.BoxWidth);
  WriteCentered(menu.Title, top + 1, kStyleBright);
  // Slot 0 of Keys and Items is unused, and the limit of 14 keeps the index inside the arrays.
  for (int i = 1; i <= menu.Count && i <= 14; ++i) {
    WriteAt(std::string(1, menu.Keys[i]), top + 2 + i, left + 2, kStyleBright);
    WriteAt("- " + menu.Items[i], top + 2 + i, left + 4, kStyleNormal);
  }
  ShowPrompt(menu.Prompt, top + menu.Count + 7, left - 3);
}

void ChooseFromMenu(const VerticalMenu& menu, char& choice) {
  const int count = std::clamp<int>(menu.Count, 1, 14);
  // Equals top + 2 in DrawVerticalMenu, and col equals left + 6, just after the "- ". Change these
  // formulas together, or the highlight lands beside the items.
  const int base = 12 - count / 2 - count % 2;
  const int col = 47 - menu.BoxWidth / 2;
  SetCursorVisible(false);
  // The last item is the starting point when choice matches no key.
  int current = count;
  for (int i = 1; i <= count; ++i)
    if (choice == menu.Keys[i]) current = i;
  bool done = false;
  while (!done) {
    WriteAt(menu.Items[current], base + current, col, kStyleHighlight);
    // Parks the cursor one blank after the prompt text.
    platform::MoveCursor(base + count + 5, col - 8 + static_cast<int>(menu.Prompt.size()));
    int key = ReadKeyCode();
    WriteAt(menu.Items[current], base + current, col, kStyleNormal);
    if (key == kKeyEnter) {
      done = true;
    } else if (key == kKeyUp) {
      current = current == 1 ? count : current - 1;
    } else if (key == kKeyDown) {
      current = current == count ? 1 : current + 1;
    } else if (key >= '1' && key <= '9') {
      // A digit selects only items below the last: with nine items "9" does nothing.
      int n = key - '0';
      if (n < count) {
        current = n;
        done = true;
      }
    } else if (key == 'X' || key == 'x') {
      // X takes the last item whatever its own key is. Esc has no branch here, so it does nothing.
      current = count;
      done = true;
    }
  }
  // The result is the item's key, not its number: a digit picks by position, and Keys supplies the
  // character returned.
  choice = menu.Keys[current];
  WriteAt(menu.Items[current], base + current, col, kStyleHighlight);
  SetCursorVisible(true);
}

void DrawBarMenu(const BarMenu& menu, int row, int current) {
  const int count = std::clamp<int>(menu.Count, 1, 8);
  WriteAt(menu.Items[0], row, menu.Cols[0], kStyleNormal);
  for (int i = 1; i <= count; ++i) WriteAt(menu.Items[i], row, menu.Cols[i], kStyleNormal);
  // current is a copy here, so the correction stays local; ChooseFromBar writes its own back to
  // the caller.
  if (current < 1 || current > count) current = 1;
  HighlightBarChoice(menu, row, current);
}

void ChooseFromBar(const BarMenu& menu, int row, int& current) {
  const int count = std::clamp<int>(menu.Count, 1, 8);
  // Cleared at the start so that on return a set flag means Esc ended this choice. current then
  // still names the item last highlighted.
  app::ProgramState.EscapePressed = false;
  SetCursorVisible(false);
  WriteAt(menu.Items[0], row, menu.Cols[0], kStyleBright);
  if (current < 1 || current > count) current = 1;
  HighlightBarChoice(menu, row, current);
  bool done = false;
  while (!done) {
    int key = ReadKeyCode();
    if (key == kKeyEnter) {
      done = true;
    } else if (key == kKeyEsc) {
      app::ProgramState.EscapePressed = true;
      done = true;
    } else if (key == kKeyLeft || key == kKeyRight) {
      // The old item loses its highlight before current moves; both directions wrap round at the
      // ends.
      WriteAt(menu.Items[current], row, menu.Cols[current], kStyleNormal);
      if (key == kKeyLeft)
        current = current == 1 ? count : current - 1;
      else
        current = current == count ? 1 : current + 1;
      HighlightBarChoice(menu, row, current);
    } else {
      // Typed letters are raised to capitals but item texts are not, so an item can be picked by
      // its initial only if that is not a lower-case letter.
      if (key >= 'a' && key <= 'z') key = key - 'a' + 'A';
      // Every match counts, so of two choices with one initial the later one wins.
      for (int i = 1; i <= count; ++i) {
        if (FirstByte(menu.Items[i]) == key) {
          current = i;
          done = true;
        }
      }
    }
  }
  WriteAt(menu.Items[current], row, menu.Cols[current], kStyleNormal);
  // Bar and description are wiped from column 2 on, so the bar has to be drawn again before the
  // next choice.
  ClearEolAt(row, 2);
  ClearEolAt(row + 1, 2);
  SetCursorVisible(true);
}

}  // namespace ui
