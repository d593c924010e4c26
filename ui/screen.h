// Display styles and text output at screen positions; the small string helpers.
// Rows 1..25 and columns 1..80, row before column. Every output routine ends with
// style 0 selected.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/real6.h"

namespace ui {

// One of the eight styles of the style table: a foreground and background colour and a
// blink bit, one attribute byte for colour screens and one for monochrome ones. Any other
// number is accepted and changes nothing: the attributes in force stay.
using TextStyle = int;
constexpr TextStyle kStyleNormal = 0;          // normal text, cleared areas
constexpr TextStyle kStyleHighlight = 1;       // highlighted menu item, field being edited
constexpr TextStyle kStyleBright = 2;          // titles, labels of the field being edited, values
constexpr TextStyle kStylePrompt = 3;          // prompt lines, the frame of the box
constexpr TextStyle kStyleBlink = 4;           // no screen uses it
constexpr TextStyle kStyleBlinkHighlight = 5;  // no screen uses it
constexpr TextStyle kStyleBlinkTwin = 6;       // the same as kStyleBlink; no screen uses it
constexpr TextStyle kStyleNotice = 7;          // the any-key pause, the directory error line
constexpr TextStyle kStyleKeep = 10;           // outside the table: the style in force stays

// Attribute byte of a style in the colour (ColorScreen != 0) or monochrome table.
std::uint8_t StyleAttr(TextStyle style, bool colour);

void SetStyle(TextStyle style);
void WriteAt(std::string_view text, int row, int col, TextStyle style);
void WriteCentered(std::string_view text, int row, TextStyle style);
void WriteRealAt(platform::Real6 value, int row, int col, TextStyle style, int width, int decimals);
void WriteIntAt(long value, int row, int col, TextStyle style, int width);
void ShowPrompt(std::string_view text, int row, int col);
void SetCursorVisible(bool visible);
void SetBorderColor(int colour);
void WaitAnyKey();

std::string PadRight(std::string_view text, int width);  // only the blanks
std::string TrimSpaces(std::string& text);               // trims in place, returns it
std::string UpperStr(std::string_view text);

// What marks a text cut to fit the screen: ».
constexpr char kCutMarker = '\xAF';
// The text as far as it fits when written from column col up to column lastCol, its last
// character then the cut marker; a text that fits as it is. For host names and directories,
// which can be longer than the screen was laid out for.
std::string FitToColumns(std::string_view text, int col, int lastCol);

// Moves the cursor to (row, col) and clears to the end of the row in style 0.
void ClearEolAt(int row, int col);

}  // namespace ui
