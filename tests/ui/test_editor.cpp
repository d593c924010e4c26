/*
 * Runs the line editor, and the number and labelled fields that go with it, on scripted keys and
 * checks the text or value handed back, the screen cells with their attributes, the cursor and the
 * number of bells. RunUntilHalt gives -1 when the editor returned by itself and kHaltScriptEnd
 * when the keys ran out while it still waited; the tests use the second outcome to look at a field
 * in the middle of editing. Screen, key queue and bell count outlive a single call, so the table
 * tests install a fresh script for each case and compare bell counts as differences.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/halt.h"
#include "platform/keyboard.h"
#include "store/program_state.h"
#include "tests/support/harness.h"
#include "ui/editor.h"
#include "ui/screen.h"

namespace {

using harness::Attr;
using harness::Row;

// Colour attributes of the styles the editor uses.
const unsigned kNormal = harness::ColourAttr(ui::kStyleNormal),
               kEditing = harness::ColourAttr(ui::kStyleHighlight),
               kFinished = harness::ColourAttr(ui::kStyleBright),
               kPrompt = harness::ColourAttr(ui::kStylePrompt);
// A cell nothing has written since the console was reset.
constexpr unsigned kUntouched = 0x07;

// The field starts in column 10 so that column 9 exists in front of it and can be checked for
// stray writes.
constexpr int kRow = 5, kCol = 10;
// Text right behind the field: no key may disturb it.
const std::string kNeighbour = "|next";

// Gives each test an empty key script and the colour styles.
class EditorTest : public ::testing::Test {
 protected:
  // The style constants above come from ColourAttr, so they only match while ColorScreen selects
  // colour. With 0 the editor draws in the monochrome attributes and these comparisons would fail.
  void SetUp() override {
    app::ProgramState.ColorScreen = 3;
    harness::InstallScript();
  }
  // Feeds a list built at run time to harness::Keys one entry at a time, in order. An entry may
  // hold several characters, such as "25E-1".
  void Queue(const std::vector<std::string>& keys) {
    for (const std::string& k : keys) harness::Keys({k});
  }
};

// One editing session: the text at entry, the keys and the outcome. The result is the text after
// trimming, and bells counts those rung during this one call.
struct LineCase {
  const char* name;
  std::string start;
  int width;
  std::vector<std::string> keys;  // without the final Enter
  std::string result;
  long bells;
};

// The first key decides what happens to the old text. A printable character wipes it, so "HELLO"
// with A, B gives "AB"; a cursor or editing key keeps it, so Right, X gives "HXELLO". A key the
// editor does not know also uses up this first-key moment.
TEST_F(EditorTest, KeySequencesGiveTextAndFinishedField) {
  using namespace harness;
  const std::string ctrlG = Ctrl('G'), ctrlY = Ctrl('Y'), ctrlA = Ctrl('A'), ctrlF = Ctrl('F'),
                    ctrlS = Ctrl('S'), ctrlD = Ctrl('D');
  // A full field treats two places differently. In "ABCDEFGH" with width 8, Right, Right, X
  // inserts at offset 2 and pushes the H out without a bell; after End the cursor stands behind
  // the eighth column, so X is refused with one bell and the text stays.
  const LineCase cases[] = {
      {"first key replaces", "HELLO", 8, {"A", "B"}, "AB", 0},
      {"End then typing appends", "HELLO", 8, {kEnd, "X", "Y"}, "HELLOXY", 0},
      {"Right then typing inserts", "HELLO", 8, {kRight, "X"}, "HXELLO", 0},
      {"Esc after changes restores, trimmed", " OLD ", 8, {"N", "E", "W", kEsc}, "OLD", 0},
      {"Esc with a changed cursor restores", "ABC", 8, {kEnd, kBackspace, kEsc}, "ABC", 0},
      {"insert into a full field drops the last",
       "ABCDEFGH",
       8,
       {kRight, kRight, "X"},
       "ABXCDEFG",
       0},
      {"behind the last column only beeps", "ABCDEFGH", 8, {kEnd, "X"}, "ABCDEFGH", 1},
      {"width 1 full field beeps behind it", "A", 1, {kEnd, "B"}, "A", 1},
      {"overwrite at the end appends", "ABC", 8, {kEnd, kIns, "D", "E"}, "ABCDE", 0},
      {"overwrite in the middle replaces", "ABC", 8, {kRight, kIns, "X"}, "AXC", 0},
      {"overwrite in a full field keeps the last",
       "ABCDEFGH",
       8,
       {kRight, kIns, "X"},
       "AXCDEFGH",
       0},
      {"Ins twice is insert again", "ABC", 8, {kRight, kIns, kIns, "X"}, "AXBC", 0},
      {"Del deletes behind the cursor", "ABCDE", 8, {kRight, kDel}, "ACDE", 0},
      {"Ctrl-G is Del", "ABCDE", 8, {kRight, ctrlG, ctrlG}, "ADE", 0},
      {"Del at the end does nothing", "ABC", 8, {kEnd, kDel}, "ABC", 0},
      {"Backspace deletes in front", "ABCDE", 8, {kEnd, kBackspace, kBackspace}, "ABC", 0},
      {"Backspace in the middle", "ABCDE", 8, {kRight, kRight, kBackspace}, "ACDE", 0},
      {"Backspace at the start does nothing", "ABC", 8, {kBackspace}, "ABC", 0},
      {"Ctrl-Y deletes to the end", "ABCDEF", 8, {kRight, kRight, ctrlY}, "AB", 0},
      {"Ctrl-Y at the start empties", "ABCDEF", 8, {ctrlY}, "", 0},
      {"Home after End", "ABC", 8, {kEnd, kHome, "X"}, "XABC", 0},
      {"Ctrl-A is Home", "ABC", 8, {kEnd, ctrlA, "X"}, "XABC", 0},
      {"Ctrl-F is End", "ABC", 8, {ctrlF, "X"}, "ABCX", 0},
      {"Ctrl-S is Left", "ABC", 8, {kEnd, ctrlS, "X"}, "ABXC", 0},
      {"Ctrl-D is Right", "ABC", 8, {ctrlD, ctrlD, "X"}, "ABXC", 0},
      {"Left at the start stays", "ABC", 8, {kLeft, "X"}, "XABC", 0},
      {"Right stops at the end", "AB", 8, {kRight, kRight, kRight, "X"}, "ABX", 0},
      {"Enter at once trims", "  AB C  ", 8, {}, "AB C", 0},
      {"typing into an empty field", "", 8, {"a", "b", " ", "c"}, "ab c", 0},
      {"typed blanks are trimmed", "", 8, {" ", "x", " "}, "x", 0},
      {"an unknown key counts as the first key", "AB", 8, {Ext(platform::kScanF1), "X"}, "XAB", 0},
      {"bytes outside printable ASCII are ignored", "AB", 8, {kEnd, "\x7f", "\x01\x02"}, "AB", 0},
      {"typing past the width beeps", "", 3, {"1", "2", "3", "4"}, "123", 1},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The script goes in first: it starts screen and queue afresh, so neighbour text or keys
    // placed before it would be lost.
    harness::InstallScript();
    ui::WriteAt(kNeighbour, kRow, kCol + c.width, 0);
    Queue(c.keys);
    // Enter is queued for the Esc cases too. Esc alone ends a field, as the Esc row of the
    // real-number table shows, so this key can be left over there, and the loop makes no check on
    // remaining keys.
    harness::Keys({kEnter});
    std::string text = c.start;
    long bellsBefore = platform::BellCount();
    // Any other code means the editor was stopped before it handed its text back, so the checks
    // below would compare the start text; ASSERT ends the test there.
    ASSERT_EQ(harness::RunUntilHalt([&] { ui::EditLine(text, kRow, kCol, 1, c.width); }), -1);
    EXPECT_EQ(text, c.result);
    EXPECT_EQ(platform::BellCount() - bellsBefore, c.bells);
    // The finished field is padded with blanks to its width: "AB" in width 8 is followed by six.
    // The result must not be longer than the width, because the difference is unsigned and would
    // wrap to a huge count.
    std::string shown = c.result + std::string(c.width - c.result.size(), ' ');
    EXPECT_EQ(Row(kRow, kCol, c.width), shown);
    // The blanks behind the text must carry the finished style as well, so the loop covers the
    // full width and not just the result.
    for (int i = 0; i < c.width; ++i) EXPECT_EQ(Attr(kRow, kCol + i), kFinished) << i;
    EXPECT_EQ(Row(kRow, kCol + c.width, kNeighbour.size()), kNeighbour);
    EXPECT_EQ(Attr(kRow, kCol - 1), kUntouched);
  }
}

TEST_F(EditorTest, FieldIsDrawnInItsStyleWhileEditing) {
  ui::WriteAt(kNeighbour, kRow, kCol + 6, 0);
  // No Enter follows, so the editor stops while asking for a third key and the screen shows the
  // field as it looks during editing.
  harness::Text("AB");
  std::string text = "HELLO";
  EXPECT_EQ(harness::RunUntilHalt([&] { ui::EditLine(text, kRow, kCol, 1, 6); }),
            platform::kHaltScriptEnd);
  EXPECT_EQ(Row(kRow, kCol, 6), "AB    ");
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Attr(kRow, kCol + i), kEditing) << i;
  EXPECT_EQ(Row(kRow, kCol + 6, kNeighbour.size()), kNeighbour);
  EXPECT_EQ(platform::CursorAbsRow(), kRow);
  // Two characters typed from column 10 leave the cursor in column 12, where the third would go.
  EXPECT_EQ(platform::CursorAbsCol(), kCol + 2);
}

// With no key queued at all, the run ends at the first read and shows just what entry itself
// draws.
TEST_F(EditorTest, EntryFillsTheFieldAndPutsTheCursorAtItsStart) {
  std::string text = "AB";
  EXPECT_EQ(harness::RunUntilHalt([&] { ui::EditLine(text, kRow, kCol, 1, 5); }),
            platform::kHaltScriptEnd);
  // Six columns are read for a field of width 5; the sixth is outside it and must still be blank
  // and, as checked below, in its untouched attribute.
  EXPECT_EQ(Row(kRow, kCol, 6), "AB    ");
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Attr(kRow, kCol + i), kEditing) << i;
  EXPECT_EQ(Attr(kRow, kCol + 5), kUntouched);
  EXPECT_EQ(platform::CursorAbsCol(), kCol);
  EXPECT_EQ(text, "AB");  // nothing is given back before the field is finished
}

// Each case stops in mid-edit, so the check sees the redraw made by the last key and not the final
// drawing done when a field is finished.
TEST_F(EditorTest, EditingKeysRedrawTheRestOfTheText) {
  struct Case {
    const char* name;
    std::vector<std::string> keys;
    std::string shown;
    int cursor;  // offset in the field
  };
  // In "ABCDE", Right, Right puts the cursor at offset 2 and Backspace removes the B at offset 1:
  // the tail moves left to give "ACDE" with the cursor at 1. The old E cell must turn blank, or
  // the screen would show "ACDEE".
  const Case cases[] = {
      {"Backspace at the end", {harness::kEnd, harness::kBackspace}, "ABCD    ", 4},
      {"Backspace in the middle",
       {harness::kRight, harness::kRight, harness::kBackspace},
       "ACDE    ",
       1},
      {"Del in the middle", {harness::kRight, harness::kDel}, "ACDE    ", 1},
      {"Ctrl-Y in the middle",
       {harness::kRight, harness::kRight, harness::Ctrl('Y')},
       "AB      ",
       2},
      {"insert in the middle", {harness::kRight, "x"}, "AxBCDE  ", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    harness::InstallScript();
    ui::WriteAt(kNeighbour, kRow, kCol + 8, 0);
    Queue(c.keys);
    std::string text = "ABCDE";
    EXPECT_EQ(harness::RunUntilHalt([&] { ui::EditLine(text, kRow, kCol, 1, 8); }),
              platform::kHaltScriptEnd);
    EXPECT_EQ(Row(kRow, kCol, 8), c.shown);
    EXPECT_EQ(platform::CursorAbsCol(), kCol + c.cursor);
    EXPECT_EQ(Row(kRow, kCol + 8, kNeighbour.size()), kNeighbour);
  }
}

// Both fields run within one script, so nothing but the editor itself can switch the mode back. In
// the first, Ins selects overwriting and X replaces the B, giving "AXC"; the second gets no Ins,
// and its X goes in front of the B, giving "AXBC". A mode carried over would give "AXC" twice.
TEST_F(EditorTest, InsertModeIsOnAgainInTheNextField) {
  harness::Keys({harness::kIns, harness::kRight, "X", harness::kEnter});
  harness::Keys({harness::kRight, "X", harness::kEnter});
  std::string first = "ABC", second = "ABC";
  ASSERT_EQ(harness::RunUntilHalt([&] {
              ui::EditLine(first, kRow, kCol, 1, 8);
              ui::EditLine(second, kRow + 1, kCol, 1, 8);
            }),
            -1);
  EXPECT_EQ(first, "AXC");
  EXPECT_EQ(second, "AXBC");
}

// The width limits what typing may fill, not what is displayed or returned: a longer text runs
// past the last column and survives a plain Enter.
TEST_F(EditorTest, TextLongerThanTheFieldIsShownWholeAndCutByTheFirstKey) {
  std::string text = "ABCDEFGHIJKLM";  // 13 characters in a 12-column field
  EXPECT_EQ(harness::RunUntilHalt([&] { ui::EditLine(text, kRow, kCol, 1, 12); }),
            platform::kHaltScriptEnd);
  EXPECT_EQ(Row(kRow, kCol, 13), "ABCDEFGHIJKLM");

  harness::InstallScript();
  harness::Keys({"x", harness::kEnter});
  ASSERT_EQ(harness::RunUntilHalt([&] { ui::EditLine(text, kRow, kCol, 1, 12); }), -1);
  EXPECT_EQ(text, "xM");  // only the first 12 characters went

  harness::InstallScript();
  // The run before stored "xM" in text, so the long text is set again before the plain Enter is
  // tried.
  text = "ABCDEFGHIJKLM";
  harness::Keys({harness::kEnter});
  ASSERT_EQ(harness::RunUntilHalt([&] { ui::EditLine(text, kRow, kCol, 1, 12); }), -1);
  EXPECT_EQ(text, "ABCDEFGHIJKLM");
  EXPECT_EQ(Row(kRow, kCol, 13), "ABCDEFGHIJKLM");
  // Column 22 holds the thirteenth character, one behind the 12-column field, and it still gets
  // the finished style.
  EXPECT_EQ(Attr(kRow, kCol + 12), kFinished);
}

// The first call halts in mid-edit and shows the highlight style; the second starts the field
// over, reads Enter and leaves the bright style. Since nothing is handed back by the halted call,
// text is still empty at the second.
TEST_F(EditorTest, MonochromeScreenUsesTheMonochromeStyles) {
  app::ProgramState.ColorScreen = 0;
  harness::Text("A");
  std::string text;
  harness::RunUntilHalt([&] { ui::EditLine(text, kRow, kCol, 1, 3); });
  EXPECT_EQ(Attr(kRow, kCol), harness::MonoAttr(ui::kStyleHighlight));
  harness::Keys({harness::kEnter});
  harness::RunUntilHalt([&] { ui::EditLine(text, kRow, kCol, 1, 3); });
  EXPECT_EQ(Attr(kRow, kCol), harness::MonoAttr(ui::kStyleBright));
  // ColorScreen belongs to the whole program, so the colour setting is put back. The checks above
  // are EXPECTs, which carry on after a failure, so they do not skip this line.
  app::ProgramState.ColorScreen = 3;
}

// One session in a real-number field. Where the input is refused, result equals start, and shown
// is that value right-aligned with its decimals.
struct RealCase {
  const char* name;
  double start;
  int width, decimals;
  std::vector<std::string> keys;  // every attempt ends with the Enter given here
  double result;
  std::string shown;
  long bells;
};

// A text that does not convert rings the bell and opens the field again with the old value, so
// such a case needs a second Enter. With 7.25 and "-.5", the first Enter is refused with one bell
// and the second accepts the 7.25 now standing there. A point may lead a number (".5") but not
// follow a minus or end it ("5.").
TEST_F(EditorTest, RealFieldsConvertOrBeepAndRestart) {
  using harness::kEnter;
  const RealCase cases[] = {
      {"a point and 5", 0, 10, 2, {".5", kEnter}, 0.5, "      0.50", 0},
      {"1e3", 0, 10, 2, {"1e3", kEnter}, 1000, "   1000.00", 0},
      {"signed exponent", 0, 10, 2, {"25E-1", kEnter}, 2.5, "      2.50", 0},
      {"negative", 0, 10, 2, {"-12.5", kEnter}, -12.5, "    -12.50", 0},
      {"minus and a point", 7.25, 10, 2, {"-.5", kEnter, kEnter}, 7.25, "      7.25", 1},
      {"trailing point", 7.25, 10, 2, {"5.", kEnter, kEnter}, 7.25, "      7.25", 1},
      {"comma", 7.25, 10, 2, {"1,5", kEnter, kEnter}, 7.25, "      7.25", 1},
      // A key that stores nothing (here é) is still the first key: 7 goes in front.
      {"7 behind a first key beyond ASCII",
       12.5,
       10,
       2,
       {"\x82", "7", kEnter, kEnter},
       12.5,
       "     12.50",
       1},
      {"two failures then a number",
       1,
       10,
       2,
       {"x", kEnter, "1,5", kEnter, "3", kEnter},
       3,
       "      3.00",
       2},
      {"out of range", 1, 10, 2, {"1e39", kEnter, kEnter}, 1, "      1.00", 1},
      {"emptied field is 0", 7.25, 10, 2, {harness::Ctrl('Y'), kEnter}, 0, "      0.00", 0},
      {"Enter keeps the value", 123.45, 10, 2, {kEnter}, 123.45, "    123.45", 0},
      {"Esc keeps the value", 123.45, 10, 2, {"9", harness::kEsc}, 123.45, "    123.45", 0},
      {"no decimals", 0, 10, 0, {"12345", kEnter}, 12345, "     12345", 0},
      {"rounded for display only", 0, 10, 0, {"2.5", kEnter}, 2.5, "         3", 0},
  };
  for (const RealCase& c : cases) {
    SCOPED_TRACE(c.name);
    harness::InstallScript();
    Queue(c.keys);
    platform::Real6 value = platform::MakeReal6(c.start);
    long bellsBefore = platform::BellCount();
    ASSERT_EQ(
        harness::RunUntilHalt([&] { ui::EditReal(value, kRow, kCol, 1, c.width, c.decimals); }),
        -1);
    // Both sides go through MakeReal6, so a decimal such as 123.45 that has no exact binary form
    // still compares equal. For 2.5 without decimals the screen shows 3 while the value must stay
    // 2.5.
    EXPECT_EQ(value, platform::MakeReal6(c.result));
    EXPECT_EQ(Row(kRow, kCol, c.width), c.shown);
    EXPECT_EQ(Attr(kRow, kCol), kFinished);
    EXPECT_EQ(platform::BellCount() - bellsBefore, c.bells);
    // An empty queue proves that every Enter was needed; a first attempt accepted by mistake would
    // leave the second one behind.
    EXPECT_EQ(harness::KeysLeft(), 0u);
  }
}

// Only one Enter is queued, so the script ends inside the second attempt and its starting content
// can be seen: 7.25 in the editing style, not "-.5".
TEST_F(EditorTest, RejectedRealRestartsFromTheOldValueNotTheTypedText) {
  harness::Keys({"-.5", harness::kEnter});
  platform::Real6 value = platform::MakeReal6(7.25);
  EXPECT_EQ(harness::RunUntilHalt([&] { ui::EditReal(value, kRow, kCol, 1, 10, 2); }),
            platform::kHaltScriptEnd);
  EXPECT_EQ(Row(kRow, kCol, 10), "      7.25");
  EXPECT_EQ(Attr(kRow, kCol), kEditing);
  EXPECT_EQ(value, platform::MakeReal6(7.25));
}

// One session in an integer field. The shown text may be longer than width when a wrapped value
// needs more room.
struct IntCase {
  const char* name;
  std::int16_t start;
  int width;
  std::vector<std::string> keys;
  std::int16_t result;
  std::string shown;
  long bells;
};

// Values beyond 16 bits wrap instead of being refused: 40000 - 65536 = -25536, 65536 gives 0, and
// $FFFF, which is 65535, gives -1. Only text that is no whole number, such as "12a" or "1.5",
// rings the bell and restarts the field.
TEST_F(EditorTest, IntegerFieldsConvertWrapOrBeep) {
  using harness::kEnter;
  const IntCase cases[] = {
      {"decimal", 0, 6, {"123", kEnter}, 123, "   123", 0},
      {"hexadecimal", 0, 6, {"$1F", kEnter}, 31, "    31", 0},
      {"negative", 0, 6, {"-5", kEnter}, -5, "    -5", 0},
      {"wraps to 16 bits", 0, 6, {"40000", kEnter}, -25536, "-25536", 0},
      {"65536 wraps to 0", 9, 6, {"65536", kEnter}, 0, "     0", 0},
      {"hex FFFF is -1", 0, 6, {"$FFFF", kEnter}, -1, "    -1", 0},
      {"wrapped value widens the field", 0, 5, {"40000", kEnter}, -25536, "-25536", 0},
      {"letter behind digits beeps", 4, 3, {"12a", kEnter, kEnter}, 4, "  4", 1},
      {"a point beeps", 4, 3, {"1.5", kEnter, kEnter}, 4, "  4", 1},
      {"emptied field is 0", 4, 3, {harness::Ctrl('Y'), kEnter}, 0, "  0", 0},
      {"Enter keeps the value", -12, 3, {kEnter}, -12, "-12", 0},
  };
  for (const IntCase& c : cases) {
    SCOPED_TRACE(c.name);
    harness::InstallScript();
    Queue(c.keys);
    std::int16_t value = c.start;
    long bellsBefore = platform::BellCount();
    ASSERT_EQ(harness::RunUntilHalt([&] { ui::EditInteger(value, kRow, kCol, 1, c.width); }), -1);
    EXPECT_EQ(value, c.result);
    // Reads as many columns as the expected text has, not the field's width: "-25536" takes six
    // columns in the field of width 5.
    EXPECT_EQ(Row(kRow, kCol, c.shown.size()), c.shown);
    EXPECT_EQ(Attr(kRow, kCol), kFinished);
    EXPECT_EQ(platform::BellCount() - bellsBefore, c.bells);
    EXPECT_EQ(harness::KeysLeft(), 0u);
  }
}

// The label "Name : " takes columns 10 to 16, so the field begins in column 17. The prompt
// replaces a longer old one, whose last three characters must disappear.
TEST_F(EditorTest, InputFieldsHighlightTheLabelShowThePromptAndEditBehindIt) {
  ui::WriteAt("old prompt text", 23, 10, 0);
  harness::Text("ab");
  std::string text;
  EXPECT_EQ(harness::RunUntilHalt(
                [&] { ui::InputString(text, 1, 5, "Name : ", 7, 10, "Enter a name", 23, 10); }),
            platform::kHaltScriptEnd);
  EXPECT_EQ(Row(7, 10, 12), "Name : ab   ");
  EXPECT_EQ(Attr(7, 10), kFinished);  // the label while the field is edited
  EXPECT_EQ(Attr(7, 17), kEditing);
  EXPECT_EQ(Row(23, 10, 15), "Enter a name   ");
  EXPECT_EQ(Attr(23, 10), kPrompt);
  // "Enter a name" ends in column 21, so column 22 is the first cell cleared behind it, in the
  // normal style.
  EXPECT_EQ(Attr(23, 22), kNormal);

  harness::InstallScript();
  harness::Keys({"ab", harness::kEnter});
  ASSERT_EQ(harness::RunUntilHalt(
                [&] { ui::InputString(text, 1, 5, "Name : ", 7, 10, "Enter a name", 23, 10); }),
            -1);
  EXPECT_EQ(text, "ab");
  EXPECT_EQ(Row(7, 10, 12), "Name : ab   ");
  EXPECT_EQ(Attr(7, 10), kNormal);  // the label goes back to normal
  EXPECT_EQ(Attr(7, 17), kFinished);
}

// Each label has eight characters, which puts the fields in columns 48 and 18. $10 is hexadecimal
// for 16 and 1e2 is 100. The two prompts share row 23, so the second one is what remains.
TEST_F(EditorTest, TypedInputFieldsPlaceTheFieldBehindTheLabel) {
  harness::Keys({"$10", harness::kEnter, "1e2", harness::kEnter});
  std::int16_t count = 0;
  platform::Real6 value;
  ASSERT_EQ(harness::RunUntilHalt([&] {
              ui::InputInteger(count, 1, 3, "Count : ", 14, 40, "Enter count", 23, 10);
              ui::InputReal(value, 1, 10, 2, "Value : ", 15, 10, "Enter value", 23, 10);
            }),
            -1);
  EXPECT_EQ(count, 16);
  EXPECT_EQ(value, platform::MakeReal6(100));
  EXPECT_EQ(Row(14, 40, 11), "Count :  16");
  EXPECT_EQ(Row(15, 10, 18), "Value :     100.00");
  EXPECT_EQ(Attr(14, 40), kNormal);
  EXPECT_EQ(Attr(14, 48), kFinished);
  EXPECT_EQ(Row(23, 10, 11), "Enter value");
  EXPECT_EQ(Attr(23, 10), kPrompt);
}

// An empty label puts the field in the label's own column, 58. With an empty prompt, the cell at
// the prompt's position is already part of the cleared rest and takes the normal style.
TEST_F(EditorTest, EmptyLabelAndPromptAreAllowed) {
  harness::Keys({"y", harness::kEnter});
  std::string answer;
  ASSERT_EQ(harness::RunUntilHalt([&] { ui::InputString(answer, 1, 1, "", 11, 58, "", 23, 50); }),
            -1);
  EXPECT_EQ(answer, "y");
  EXPECT_EQ(Row(11, 58, 1), "y");
  EXPECT_EQ(Attr(23, 50), kNormal);
}

}  // namespace
