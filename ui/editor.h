// The one-line field editor every typed input goes through, its real and integer forms,
// and the labelled input fields built on them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/real6.h"
#include "ui/screen.h"

namespace ui {

// Edits `text` (at most 255 characters) in the field of `width` columns (1 to 80) at
// (row, col), drawn in `style` while it is edited. The first printable key replaces the
// old value, cursor keys move within it, insert mode is on at the start, Esc gives back
// the text as it was on entry and Enter accepts. Returns with the text trimmed of blanks
// at both ends and shown left-aligned, blank-filled to the width, in style 2.
void EditLine(std::string& text, int row, int col, TextStyle style, int width);

// Edits `value`, shown with `decimals` digits right-aligned in `width` columns. Text that
// is not a number rings the bell and editing starts again from the old value; returns
// only with a value, written back formatted in style 2.
void EditReal(platform::Real6& value, int row, int col, TextStyle style, int width, int decimals);

// Edits `value`, shown right-aligned in `width` columns; decimal or "$" hexadecimal text.
// A number outside the 16-bit range keeps its low 16 bits (40000 becomes -25536), and the
// value kept is written back in style 2. Bad text rings the bell and editing restarts.
void EditInteger(std::int16_t& value, int row, int col, TextStyle style, int width);

// Labelled fields: the label at (row, col) in style 2 while the field is edited (style 0
// afterwards), the prompt shown with ShowPrompt at (promptRow, promptCol), and the field
// itself at (row, col + label length). Label and prompt may be empty.
void InputString(std::string& text, TextStyle style, int width, std::string_view label, int row,
                 int col, std::string_view prompt, int promptRow, int promptCol);
void InputReal(platform::Real6& value, TextStyle style, int width, int decimals,
               std::string_view label, int row, int col, std::string_view prompt, int promptRow,
               int promptCol);
void InputInteger(std::int16_t& value, TextStyle style, int width, std::string_view label, int row,
                  int col, std::string_view prompt, int promptRow, int promptCol);

}  // namespace ui
