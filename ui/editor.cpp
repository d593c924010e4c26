/*
 * Runs a one-line field editor and builds number entry and labelled fields on it. EditLine keeps
 * the text and a 0-based position, reads one key at a time through ReadKeyCode and redraws only
 * what that key changed. EditReal and EditInteger format a value, let EditLine change the text and
 * repeat until it converts. The Input functions add a label and a prompt around these. While a
 * field is edited its style stays in force, because the small redraws write in whatever attribute
 * is set.
 */
#include "ui/editor.h"

#include <algorithm>

#include "platform/console.h"
#include "platform/conversions.h"
#include "ui/menus.h"

namespace ui {

namespace {

constexpr std::size_t kTextCapacity = 255;

// Control keys the editor knows besides the extended ones.
constexpr int kCtrlA = 1, kCtrlD = 4, kCtrlF = 6, kCtrlG = 7, kCtrlS = 19, kCtrlY = 25;

void Beep() { platform::WriteText("\a"); }

// Writes at the cursor in the attribute in force, which while editing is the field's style.
void WriteHere(std::string_view bytes) { platform::WriteText(bytes); }

std::string Blanks(std::size_t n) { return std::string(n, ' '); }

// The part of text from 0-based index `from`, at most `width` characters.
std::string_view Slice(const std::string& text, std::size_t from, int width) {
  // substr throws when its start lies past the end, so such a start yields an empty view. A width
  // that reaches past the end is shortened by substr itself.
  if (from >= text.size()) return {};
  return std::string_view(text).substr(from, static_cast<std::size_t>(width));
}

// Puts one printable key at pos, redraws from there and advances pos. Expects pos to be at most
// text.size() and the cursor to stand on that cell; firstKey comes only with pos 0.
void TypeCharacter(std::string& text, std::size_t& pos, bool insertMode, bool firstKey, char key,
                   int row, int col, int width) {
  const std::size_t w = static_cast<std::size_t>(width);
  // After typing in the last column pos equals the width, and a further character is refused with
  // the bell.
  if (pos >= w) {
    Beep();
    return;
  }
  if (firstKey) {
    // The redraw below covers only the new text, so the old value must be blanked first. The
    // blanks move the cursor, which is then put back to the field's start.
    WriteHere(Blanks(w));
    text.erase(0, std::min(w, text.size()));
    platform::MoveCursor(row, col);
  }
  // A full field drops its last character to make room, but only when the text would grow:
  // overwriting a character inside the text leaves its length as it is.
  bool grows = insertMode || pos >= text.size();
  // With width 5 and "ABCDE", inserting X at position 2 first drops E and then gives "ABXCD".
  if (grows && text.size() == w) text.pop_back();
  if (insertMode) {
    text.insert(pos, 1, key);
  } else if (pos < text.size()) {
    text[pos] = key;
  } else {
    text.push_back(key);
  }
  if (text.size() > kTextCapacity) text.resize(kTextCapacity);
  WriteHere(Slice(text, pos, width));
  ++pos;
}

}  // namespace

void EditLine(std::string& text, int row, int col, TextStyle style, int width) {
  width = std::clamp(width, 1, 80);
  if (text.size() > kTextCapacity) text.resize(kTextCapacity);
  // Taken after the cut to 255 characters. Esc restores this copy, which then goes through the
  // same trimming and redraw as an accepted text.
  const std::string kept = text;
  const std::size_t w = static_cast<std::size_t>(width);

  // A text longer than the field is shown whole, but never past column 80, where it would
  // wrap onto the next row (a pre-filled path can be 64 characters long).
  std::size_t room =
      col <= platform::kScreenCols ? static_cast<std::size_t>(platform::kScreenCols - col + 1) : 0;
  // A field at column 20 has room for 61 characters, columns 20 to 80.
  WriteAt(std::string_view(text).substr(0, room), row, col, style);
  for (std::size_t p = text.size(); p < w; ++p) {
    WriteAt(" ", row, col + static_cast<int>(p), style);
  }
  // WriteAt ends in style 0, so the field's style must be set again for the redraws in the loop.
  SetStyle(style);

  bool insertMode = true;
  bool firstKey = true;
  std::size_t pos = 0;
  bool finished = false;
  while (!finished) {
    // Redraws leave the cursor behind the last byte written, so it is placed from pos before each
    // key. pos stays between 0 and text.size() throughout.
    platform::MoveCursor(row, col + static_cast<int>(pos));
    int key = ReadKeyCode();
    switch (key) {
      case kKeyEnter:
        finished = true;
        break;
      case kKeyEsc:
        text = kept;
        finished = true;
        break;
      case kKeyLeft:
      case kCtrlS:
        if (pos > 0) --pos;
        break;
      case kKeyRight:
      case kCtrlD:
        if (pos < text.size()) ++pos;
        break;
      case kKeyHome:
      case kCtrlA:
        pos = 0;
        break;
      case kKeyEnd:
      case kCtrlF:
        pos = text.size();
        break;
      case kKeyIns:
        insertMode = !insertMode;
        break;
      case kKeyDel:
      case kCtrlG:
        if (pos < text.size()) {
          text.erase(pos, 1);
          WriteHere(Slice(text, pos, width));
          // The text is now one shorter, so its old last character is still on screen. Deleting B
          // from "ABCD" writes "CD" and then a blank over the old D.
          WriteHere(" ");
        }
        break;
      case kKeyBackspace:
        if (pos > 0) {
          text.erase(pos - 1, 1);
          // Steps back onto the cell of the removed character, where the shifted rest must start.
          WriteHere("\b");
          WriteHere(Slice(text, pos - 1, width));
          WriteHere(" ");
          --pos;
        }
        break;
      case kCtrlY: {
        // Blank what is deleted and the rest of the field, never the screen beyond it.
        std::size_t deleted = pos < text.size() ? std::min(w, text.size() - pos) : 0;
        // In a field of 10 with "ABCDEF" and pos 2, four characters are deleted and eight cells
        // blanked.
        std::size_t restOfField = pos < w ? w - pos : 0;
        WriteHere(Blanks(std::max(deleted, restOfField)));
        text.erase(pos, deleted);
        break;
      }
      default:
        if (key >= 32 && key <= 126) {
          TypeCharacter(text, pos, insertMode, firstKey, static_cast<char>(key), row, col, width);
        }
        break;
    }
    // Any key ends the first-key state, so pressing an arrow or Home first keeps the old value for
    // editing.
    firstKey = false;
  }

  // Trims text in place; the returned copy is not needed. Leading blanks may go, so the whole
  // field is drawn again.
  TrimSpaces(text);
  WriteAt(text + PadRight(text, width), row, col, kStyleBright);
}

// value is assigned only after a successful conversion, and from the text: accepting 1.234 shown
// with two decimals stores the number read from "1.23". EditLine has already trimmed the alignment
// blanks.
void EditReal(platform::Real6& value, int row, int col, TextStyle style, int width, int decimals) {
  const std::string start = platform::FormatReal(value, width, decimals);
  platform::RealConversion converted;
  for (;;) {
    std::string s = start;
    EditLine(s, row, col, style, width);
    // A field left empty counts as zero, and ".5" is completed to "0.5" before conversion.
    if (s.empty()) s.assign(1, '0');
    if (s[0] == '.') s.insert(0, 1, '0');
    converted = platform::ConvertReal(s);
    if (converted.ok) break;
    Beep();
  }
  value = converted.value;
  WriteRealAt(value, row, col, kStyleBright, width, decimals);
}

void EditInteger(std::int16_t& value, int row, int col, TextStyle style, int width) {
  const std::string start = platform::FormatInt(value, width);
  platform::IntConversion converted;
  for (;;) {
    std::string s = start;
    EditLine(s, row, col, style, width);
    if (s.empty()) s.assign(1, '0');
    converted = platform::ConvertInteger(s);
    if (converted.ok) break;
    Beep();
  }
  // Going through the unsigned type keeps the bit pattern: 70000 becomes 4464, and -1 stays -1.
  value = static_cast<std::int16_t>(static_cast<std::uint16_t>(converted.value & 0xFFFF));
  WriteIntAt(value, row, col, kStyleBright, width);
}

// ShowPrompt clears from promptCol to the end of its row, so a prompt on the label's row has to
// start to the right of the label. The prompt is still on screen on return.
void InputString(std::string& text, TextStyle style, int width, std::string_view label, int row,
                 int col, std::string_view prompt, int promptRow, int promptCol) {
  WriteAt(label, row, col, kStyleBright);
  ShowPrompt(prompt, promptRow, promptCol);
  EditLine(text, row, col + static_cast<int>(label.size()), style, width);
  WriteAt(label, row, col, kStyleNormal);
}

void InputReal(platform::Real6& value, TextStyle style, int width, int decimals,
               std::string_view label, int row, int col, std::string_view prompt, int promptRow,
               int promptCol) {
  WriteAt(label, row, col, kStyleBright);
  ShowPrompt(prompt, promptRow, promptCol);
  // Retries after bad text happen inside this call, so the label stays bright until a number is
  // accepted.
  EditReal(value, row, col + static_cast<int>(label.size()), style, width, decimals);
  WriteAt(label, row, col, kStyleNormal);
}

void InputInteger(std::int16_t& value, TextStyle style, int width, std::string_view label, int row,
                  int col, std::string_view prompt, int promptRow, int promptCol) {
  WriteAt(label, row, col, kStyleBright);
  ShowPrompt(prompt, promptRow, promptCol);
  EditInteger(value, row, col + static_cast<int>(label.size()), style, width);
  WriteAt(label, row, col, kStyleNormal);
}

}  // namespace ui
