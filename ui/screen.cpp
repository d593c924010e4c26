/*
 * Writes styled text, numbers and prompts to the text screen and supplies the string helpers used
 * around them. Output goes through WriteAt, which sets a style, moves, writes and returns to style
 * 0, so code that writes directly afterwards does so in style 0. A style number becomes an
 * attribute byte through one of two tables, picked by app::ProgramState.ColorScreen at each call.
 */
#include "ui/screen.h"

#include <algorithm>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "store/program_state.h"

namespace ui {

namespace {

constexpr int kStyleCount = 8;
constexpr std::size_t kTextCapacity = 255;  // every text parameter is a 255-character string
constexpr int kPadCapacity = 80;

// Attribute bytes: bits 0-3 foreground, 4-6 background, 7 blink.
constexpr std::uint8_t kColourStyles[kStyleCount] = {0x17, 0x4E, 0x1F, 0x0B,
                                                     0x9F, 0xCE, 0x9F, 0x1E};
constexpr std::uint8_t kMonoStyles[kStyleCount] = {0x07, 0x70, 0x0F, 0x07, 0x8F, 0xF0, 0x8F, 0x0F};

std::string_view Cut(std::string_view text) { return text.substr(0, kTextCapacity); }

}  // namespace

std::uint8_t StyleAttr(TextStyle style, bool colour) {
  // Here a bad style falls back to style 0, whereas SetStyle ignores it and keeps the attribute in
  // force.
  if (style < 0 || style >= kStyleCount) style = 0;
  return colour ? kColourStyles[style] : kMonoStyles[style];
}

void SetStyle(TextStyle style) {
  if (style < 0 || style >= kStyleCount) return;
  platform::SetTextAttr(StyleAttr(style, app::ProgramState.ColorScreen != 0));
}

void WriteAt(std::string_view text, int row, int col, TextStyle style) {
  SetStyle(style);
  platform::MoveCursor(row, col);
  platform::WriteText(Cut(text));
  SetStyle(kStyleNormal);
}

void WriteCentered(std::string_view text, int row, TextStyle style) {
  // Cut before measuring, so that centring counts only the characters WriteAt will write.
  text = Cut(text);
  WriteAt(text, row, 40 - static_cast<int>(text.size()) / 2, style);
}

void WriteRealAt(platform::Real6 value, int row, int col, TextStyle style, int width,
                 int decimals) {
  WriteAt(platform::FormatReal(value, width, decimals), row, col, style);
}

void WriteIntAt(long value, int row, int col, TextStyle style, int width) {
  WriteAt(platform::FormatInt(value, width), row, col, style);
}

void ShowPrompt(std::string_view text, int row, int col) {
  platform::MoveCursor(row, col);
  // Erases a longer earlier prompt, in the attribute in force at the call.
  platform::ClearToEol();
  WriteAt(text, row, col, kStylePrompt);
}

void SetCursorVisible(bool visible) { platform::SetCursorShape(visible, 6, 7); }

void SetBorderColor(int colour) { platform::SetBorder(colour); }

void WaitAnyKey() {
  SetCursorVisible(false);
  // WriteAt ends in style 0, so the later ClearToEol blanks the notice in that style.
  WriteAt("Press any key to continue...", 25, 10, kStyleNotice);
  // Only the first byte is taken: an extended key leaves its scan code for the next read.
  if (platform::ReadChar() == platform::kCharEsc) app::ProgramState.EscapePressed = true;
  platform::MoveCursor(25, 10);
  platform::ClearToEol();
  SetCursorVisible(true);
}

std::string PadRight(std::string_view text, int width) {
  width = std::min(width, kPadCapacity);
  // Longer texts count as 80, which already leaves nothing to pad.
  int length = static_cast<int>(std::min<std::size_t>(text.size(), kPadCapacity));
  if (length >= width) return std::string();
  return std::string(static_cast<std::size_t>(width - length), ' ');
}

std::string TrimSpaces(std::string& text) {
  std::size_t end = text.find_last_not_of(' ');
  if (end == std::string::npos) {
    text.clear();
    return text;
  }
  // The tail goes first; a non-blank character is known to exist, so the search for the first one
  // succeeds. Only the returned copy is limited to 255 characters.
  text.erase(end + 1);
  text.erase(0, text.find_first_not_of(' '));
  return text.substr(0, kTextCapacity);
}

std::string UpperStr(std::string_view text) {
  std::string s(Cut(text));
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

std::string FitToColumns(std::string_view text, int col, int lastCol) {
  std::size_t room = lastCol >= col ? static_cast<std::size_t>(lastCol - col + 1) : 0;
  if (text.size() <= room) return std::string(text);
  // Without this return, room - 1 would wrap round to the largest size_t and keep the whole text.
  if (room == 0) return std::string();
  std::string fitted(text.substr(0, room - 1));
  fitted += kCutMarker;
  return fitted;
}

void ClearEolAt(int row, int col) {
  // ClearToEol fills with the attribute in force, so the style must be set before it.
  SetStyle(kStyleNormal);
  platform::MoveCursor(row, col);
  platform::ClearToEol();
}

}  // namespace ui
