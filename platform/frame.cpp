/*
 * Turns the console's cells into a grid the size of the window, and the difference between two
 * such grids into terminal bytes. BuildFrame has PlaceScreen decide where the screen lies, then
 * fills the grid with either the wrapped notice or the border and the console cells over it.
 * FrameUpdate walks two grids and sends moves, looks and glyphs for the cells that differ. No
 * state is kept between calls, so the caller must pass in the frame the window shows now.
 */
#include "platform/frame.h"

#include "platform/console.h"
#include "platform/cp437.h"

namespace platform {

namespace {

// 255 is the no-break space of code page 437, so it shows nothing either.
bool IsBlank(std::uint8_t ch) { return ch == ' ' || ch == 0 || ch == 255; }

bool RowHasText(int row) {
  for (int c = 1; c <= kScreenCols; ++c)
    if (!IsBlank(CellAt(row, c).ch)) return true;
  return false;
}

// The lead byte tells the length and each later byte carries six bits: U+2588 goes out as E2 96
// 88.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string LookString(const CellLook& look, const TerminalStrings& t) {
  // Reset comes first because the strings after it only switch things on; without it, bold from
  // the cell before would stay.
  std::string s = t.reset;
  if (look.bold) s += t.bold;
  if (look.blink) s += t.blink;
  if (look.reverse) s += t.reverse;
  if (look.coloured) {
    if (t.foreground) s += t.foreground(look.fg);
    if (t.background) s += t.background(look.bg);
  }
  return s;
}

}  // namespace

int FirstShownRow(bool row25HasText, bool cursorVisible, int cursorRow) {
  // Row 1 is tested first: a visible cursor there wins over text in row 25.
  if (cursorVisible && cursorRow == 1) return 1;
  if (row25HasText || (cursorVisible && cursorRow == kScreenRows)) return 2;
  return 1;
}

Placement PlaceScreen(int lines, int cols, int firstRow) {
  Placement p;
  if (lines < kMinWindowRows || cols < kMinWindowCols) return p;
  p.fits = true;
  // Odd space falls to the right and below: 30 lines give top 2, with 2 lines above the screen and
  // 3 under it.
  p.left = (cols - kScreenCols) / 2;
  if (lines >= kScreenRows) {
    p.top = (lines - kScreenRows) / 2;
    p.firstRow = 1;
    p.rows = kScreenRows;
  } else {
    p.top = 0;
    // Any value but 2 counts as 1, so the 24 rows shown never run past row 25.
    p.firstRow = firstRow == 2 ? 2 : 1;
    p.rows = lines;
  }
  return p;
}

std::vector<std::string> SmallWindowNotice(int width, int height) {
  std::string text = "Corvinal needs a window of at least " + std::to_string(kMinWindowCols) +
                     " x " + std::to_string(kMinWindowRows) + " characters; this one is " +
                     std::to_string(width) + " x " + std::to_string(height) +
                     ". Make the window larger, or press q to quit.";
  std::vector<std::string> lines;
  // With a width of 0 the breaking loop below would never end, as it would erase nothing from the
  // word.
  if (width < 1) return lines;
  std::size_t w = static_cast<std::size_t>(width);
  std::string line;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find(' ', pos);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(pos, end - pos);
    pos = end + 1;
    // A word wider than the window is broken where the window ends.
    while (word.size() > w) {
      // The words gathered so far go out first to keep the order. At width 5, "characters;" then
      // gives "chara" and "cters", and ";" starts the next line.
      if (!line.empty()) {
        lines.push_back(line);
        line.clear();
      }
      lines.push_back(word.substr(0, w));
      word.erase(0, w);
    }
    if (word.empty()) continue;
    if (line.empty()) {
      line = word;
    } else if (line.size() + 1 + word.size() <= w) {
      line += ' ' + word;
    } else {
      lines.push_back(line);
      line = word;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

bool operator==(const CellLook& a, const CellLook& b) {
  return a.coloured == b.coloured && a.fg == b.fg && a.bg == b.bg && a.bold == b.bold &&
         a.blink == b.blink && a.reverse == b.reverse;
}

bool operator==(const FrameCell& a, const FrameCell& b) {
  return a.glyph == b.glyph && a.look == b.look;
}

Frame BuildFrame(int lines, int cols, const FrameStyle& style) {
  Frame f;
  // Negative sizes become 0 before the cast to an unsigned type, where they would turn into huge
  // counts.
  f.height = lines > 0 ? lines : 0;
  f.width = cols > 0 ? cols : 0;
  f.cells.assign(static_cast<std::size_t>(f.height) * static_cast<std::size_t>(f.width),
                 FrameCell{});
  int first = 1;
  // Only at this height does the choice of first row matter, so row 25 is not scanned otherwise.
  if (lines == kMinWindowRows)
    first = FirstShownRow(RowHasText(kScreenRows), CursorVisible(), CursorAbsRow());
  Placement p = PlaceScreen(lines, cols, first);
  if (!p.fits) {
    std::vector<std::string> notice = SmallWindowNotice(cols, lines);
    for (int l = 0; l < f.height && l < static_cast<int>(notice.size()); ++l) {
      const std::string& text = notice[static_cast<std::size_t>(l)];
      for (int c = 0; c < f.width && c < static_cast<int>(text.size()); ++c)
        f.At(l, c).glyph = static_cast<unsigned char>(text[static_cast<std::size_t>(c)]);
    }
    // The cursor fields keep their defaults, so no cursor shows over the notice.
    return f;
  }

  FrameCell border;
  if (style.colour) {
    border.look.coloured = true;
    // Under 16 colours only the low three bits are kept: border 12 becomes 4.
    border.look.bg = AnsiColour(style.colours >= 16 ? Border() : (Border() & 7));
  }
  for (FrameCell& cell : f.cells) cell = border;
  for (int r = 0; r < p.rows; ++r) {
    for (int c = 0; c < kScreenCols; ++c) {
      Cell cell = CellAt(p.firstRow + r, c + 1);
      FrameCell& out = f.At(p.top + r, p.left + c);
      out.glyph = style.unicode ? Cp437ToUnicode(cell.ch)
                                : static_cast<unsigned char>(Cp437ToAscii(cell.ch));
      out.look = LookOfAttr(cell.attr, style.colour, style.colours);
    }
  }
  int row = CursorAbsRow();
  if (CursorVisible() && row >= p.firstRow && row < p.firstRow + p.rows) {
    f.cursorVisible = true;
    f.cursorLine = p.top + row - p.firstRow;
    f.cursorCol = p.left + CursorAbsCol() - 1;
  }
  return f;
}

std::string FrameUpdate(const Frame& shown, const Frame& wanted, const TerminalStrings& t) {
  std::string out;
  bool full = shown.height != wanted.height || shown.width != wanted.width ||
              shown.cells.size() != wanted.cells.size();
  int atLine = -1, atCol = -1;  // where the terminal's cursor is; -1: not known
  bool lookKnown = false;
  CellLook current;
  for (int l = 0; l < wanted.height; ++l) {
    for (int c = 0; c < wanted.width; ++c) {
      const FrameCell& cell = wanted.At(l, c);
      // The test of full must come first: shown may hold fewer cells than wanted, and At does not
      // check its index.
      if (!full && shown.At(l, c) == cell) continue;
      if (t.lastCellScrolls && l == wanted.height - 1 && c == wanted.width - 1) continue;
      // Writing a glyph moves the terminal's cursor one column on, so a run of changed cells needs
      // a single move.
      if (l != atLine || c != atCol) out += t.moveTo(l, c);
      // The look left by an earlier update is not known here, so the first cell written always
      // sends its own.
      if (!lookKnown || !(current == cell.look)) {
        out += LookString(cell.look, t);
        current = cell.look;
        lookKnown = true;
      }
      AppendUtf8(out, cell.glyph);
      atLine = l;
      atCol = c + 1;
      // At the right edge the terminal may or may not have wrapped: move before the next.
      if (atCol >= wanted.width) atLine = -1;
    }
  }
  bool visibilityChanged = full || shown.cursorVisible != wanted.cursorVisible;
  if (wanted.cursorVisible) {
    bool moved =
        full || shown.cursorLine != wanted.cursorLine || shown.cursorCol != wanted.cursorCol;
    // Any bytes sent may have moved the cursor, so it is put back even when its wanted place is
    // unchanged.
    if (!out.empty() || moved) out += t.moveTo(wanted.cursorLine, wanted.cursorCol);
    if (visibilityChanged) out += t.showCursor;
  } else if (visibilityChanged) {
    out += t.hideCursor;
  }
  return out;
}

}  // namespace platform
