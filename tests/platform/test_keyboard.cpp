// The keyboard queue in front of the key source, termination, and the terminal key source's
// translation of ncurses input into PC key bytes.
#include <gtest/gtest.h>

#include <string>

#include "platform/halt.h"
#include "platform/keyboard.h"
#include "platform/terminal.h"
#include "tests/support/harness.h"

// Last: curses defines macros with common names.
#include <ncursesw/curses.h>

namespace {

class KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override { harness::InstallScript(); }
  void TearDown() override { platform::SetTerminationHook(nullptr); }
};

TEST_F(KeyboardTest, ExtendedKeysArriveAsZeroThenScanCode) {
  harness::Keys({"a", harness::kDown, "\r"});
  EXPECT_EQ(platform::ReadChar(), 'a');
  EXPECT_EQ(platform::ReadChar(), 0);
  EXPECT_TRUE(platform::KeyPressed());  // the scan code is already waiting
  EXPECT_EQ(platform::ReadChar(), platform::kScanDown);
  EXPECT_EQ(platform::ReadChar(), 13);
  EXPECT_EQ(harness::RunUntilHalt([] { platform::ReadChar(); }), platform::kHaltScriptEnd);
}

TEST_F(KeyboardTest, KeyPressedPollsWithoutWaiting) {
  harness::Keys({"x"});
  EXPECT_FALSE(platform::KeyPressed());  // not typed yet: only a blocking read gets it
  EXPECT_EQ(platform::ReadChar(), 'x');
  harness::Typeahead("yz");
  EXPECT_TRUE(platform::KeyPressed());
  EXPECT_EQ(platform::ReadChar(), 'y');
  platform::FlushKeyboard();
  EXPECT_TRUE(platform::KeyPressed());  // "z" was still with the source
  platform::FlushKeyboard();
  EXPECT_FALSE(platform::KeyPressed());
}

TEST_F(KeyboardTest, TerminationCallsTheHookOnceThenHalts) {
  int calls = 0;
  platform::SetTerminationHook([&calls] { ++calls; });
  harness::Keys({"a", "b"});
  EXPECT_EQ(platform::ReadChar(), 'a');
  platform::RequestTermination();
  EXPECT_TRUE(platform::TerminationRequested());
  EXPECT_EQ(harness::RunUntilHalt([] { platform::ReadChar(); }), platform::kHaltTerminated);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(platform::TerminationRequested());
  // A second request halts again but the hook has already run.
  platform::RequestTermination();
  EXPECT_EQ(harness::RunUntilHalt([] { platform::KeyPressed(); }), platform::kHaltTerminated);
  EXPECT_EQ(calls, 1);
}

std::string Translate(bool functionKey, unsigned code) {
  std::string bytes = "unchanged";
  if (!platform::TranslateKey(functionKey, code, bytes)) return "dropped";
  return bytes;
}

TEST(TerminalKeys, FunctionKeysBecomeZeroAndTheirScanCode) {
  struct Case {
    int key;
    int scan;
  } cases[] = {
      {KEY_UP, 72},   {KEY_DOWN, 80},  {KEY_LEFT, 75},  {KEY_RIGHT, 77},  {KEY_HOME, 71},
      {KEY_END, 79},  {KEY_PPAGE, 73}, {KEY_NPAGE, 81}, {KEY_IC, 82},     {KEY_DC, 83},
      {KEY_F(1), 59}, {KEY_F(2), 60},  {KEY_F(10), 68}, {KEY_A1, 71},     {KEY_C1, 79},
      {KEY_A3, 73},   {KEY_C3, 81},    {KEY_FIND, 71},  {KEY_SELECT, 79},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Translate(true, static_cast<unsigned>(c.key)),
              std::string(1, '\0') + static_cast<char>(c.scan))
        << c.key;
  for (int dropped : {KEY_F(11), KEY_F(12), KEY_MOUSE, KEY_RESIZE, KEY_B2, KEY_SLEFT})
    EXPECT_EQ(Translate(true, static_cast<unsigned>(dropped)), "dropped") << dropped;
}

TEST(TerminalKeys, EnterBackspaceControlAndText) {
  struct Case {
    bool functionKey;
    unsigned code;
    std::string bytes;
  } cases[] = {
      {true, static_cast<unsigned>(KEY_ENTER), "\r"},
      {false, '\r', "\r"},
      {false, '\n', "\r"},
      {true, static_cast<unsigned>(KEY_BACKSPACE), "\b"},
      {false, 8, "\b"},
      {false, 127, "\b"},
      {false, 1, "\x01"},   // Ctrl-A
      {false, 19, "\x13"},  // Ctrl-S
      {false, 26, "\x1a"},  // Ctrl-Z
      {false, 3, "\x03"},   // Ctrl-C is a key like any other
      {false, 27, "\x1b"},
      {false, 'a', "a"},
      {false, ' ', " "},
      {false, '~', "~"},
      {false, 0, "dropped"},       // would start an extended key
      {false, 0xE9, "dropped"},    // é, typed as UTF-8 text
      {false, 0x20AC, "dropped"},  // €
      {false, 200, "dropped"},     // never mistaken for a scan code
  };
  for (const auto& c : cases) EXPECT_EQ(Translate(c.functionKey, c.code), c.bytes) << c.code;
}

}  // namespace
