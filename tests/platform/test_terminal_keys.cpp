// The terminal's input turned into PC key bytes: ncurses' codes one by one, and the bytes
// a terminal of type xterm sends read through a real ncurses screen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/terminal_keys.h"

// Last: curses defines macros with common names.
#include <ncursesw/curses.h>

namespace {

std::string Translate(bool functionKey, unsigned code) {
  std::string bytes = "unchanged";
  if (!platform::TranslateKey(functionKey, code, bytes)) return "dropped";
  return bytes;
}

std::string Ext(int scan) { return std::string(1, '\0') + static_cast<char>(scan); }

TEST(TerminalKeys, FunctionKeysBecomeZeroAndTheirScanCode) {
  struct Case {
    int key;
    int scan;
  } cases[] = {
      {KEY_UP, 72},
      {KEY_DOWN, 80},
      {KEY_LEFT, 75},
      {KEY_RIGHT, 77},
      {KEY_HOME, 71},
      {KEY_END, 79},
      {KEY_PPAGE, 73},
      {KEY_NPAGE, 81},
      {KEY_IC, 82},
      {KEY_DC, 83},
      {KEY_F(1), 59},
      {KEY_F(2), 60},
      {KEY_F(10), 68},
      {KEY_F(11), 133},
      {KEY_F(12), 134},
      {KEY_A1, 71},
      {KEY_C1, 79},
      {KEY_A3, 73},
      {KEY_C3, 81},
      {KEY_FIND, 71},
      {KEY_SELECT, 79},
      {KEY_B2, 76},
      {KEY_BTAB, 15},
      // Shift on an arrow or editing key gives the key itself, as on the PC.
      {KEY_SR, 72},
      {KEY_SF, 80},
      {KEY_SLEFT, 75},
      {KEY_SRIGHT, 77},
      {KEY_SHOME, 71},
      {KEY_SEND, 79},
      {KEY_SPREVIOUS, 73},
      {KEY_SNEXT, 81},
      {KEY_SIC, 82},
      {KEY_SDC, 83},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Translate(true, static_cast<unsigned>(c.key)), Ext(c.scan)) << c.key;
  for (int dropped : {KEY_MOUSE, KEY_RESIZE, KEY_F(13), KEY_F(30)})
    EXPECT_EQ(Translate(true, static_cast<unsigned>(dropped)), "dropped") << dropped;
}

TEST(TerminalKeys, EnterBackspaceControlTextAndCharactersBeyondAscii) {
  struct Case {
    unsigned code;
    std::string bytes;
  } cases[] = {
      {'\r', "\r"},
      {'\n', "\r"},
      {8, "\b"},
      {127, "\b"},
      {1, "\x01"},   // Ctrl-A
      {19, "\x13"},  // Ctrl-S
      {26, "\x1a"},  // Ctrl-Z
      {3, "\x03"},   // Ctrl-C is a key like any other
      {27, "\x1b"},
      {'a', "a"},
      {' ', " "},
      {'~', "~"},
      {0, Ext(3)},  // Ctrl-@, never the start of some other extended key
      // One byte, the code-page-437 code: é, £, ½, ü, ß.
      {0xE9, "\x82"},
      {0xA3, "\x9C"},
      {0xBD, "\xAB"},
      {0xFC, "\x81"},
      {0xDF, "\xE1"},
      {0x256C, "\xCE"},  // ╬ 206: no key acts on 128 + 78
      // Codes that keys act on, and characters without a code, are the inert code.
      {0x2550, "\xFF"},  // ═ 205 would be Right
      {0x2554, "\xFF"},  // ╔ 201 would be PgUp
      {0x2551, "\xBA"},  // ║ 186, F-keys are not acted on
      {0x20AC, "\xFF"},  // €
      {0xC8, "\xFF"},    // È
      {0x263A, "\xFF"},  // ☺, code 1 in code page 437, would be Ctrl-A
      {0x1F600, "\xFF"},
  };
  for (const auto& c : cases) EXPECT_EQ(Translate(false, c.code), c.bytes) << c.code;
}

// The keys a real ncurses screen of type xterm reads from the bytes given, each
// translated; the bytes come through a pipe, the screen's output goes nowhere.
std::vector<std::string> ReadThroughCurses(const std::string& sent) {
  std::vector<std::string> keys;
  int fds[2];
  if (::pipe(fds) != 0) return {"no pipe"};
  if (::write(fds[1], sent.data(), sent.size()) != static_cast<ssize_t>(sent.size()))
    return {"short write"};
  ::close(fds[1]);
  std::string savedLocale = std::setlocale(LC_CTYPE, nullptr);
  std::setlocale(LC_CTYPE, "C.UTF-8");
  FILE* in = ::fdopen(fds[0], "r");
  FILE* out = std::fopen("/dev/null", "w");
  SCREEN* screen = newterm("xterm", out, in);
  if (screen != nullptr) {
    set_term(screen);
    keypad(stdscr, TRUE);
    set_escdelay(25);
    platform::DefineModifiedKeys();
    wtimeout(stdscr, 200);
    wint_t code = 0;
    int status;
    while ((status = wget_wch(stdscr, &code)) != ERR) {
      std::string bytes;
      if (platform::TranslateKey(status == KEY_CODE_YES, static_cast<unsigned>(code), bytes))
        keys.push_back(bytes);
      else
        keys.push_back("dropped");
    }
    endwin();
    delscreen(screen);
  } else {
    keys.push_back("no xterm screen");
  }
  std::fclose(out);
  std::fclose(in);
  std::setlocale(LC_CTYPE, savedLocale.c_str());
  return keys;
}

TEST(TerminalKeys, ModifiedAndFunctionKeysOfAnXtermArriveAsOneKeyEach) {
  struct Case {
    const char* name;
    std::string sent;
    std::vector<std::string> keys;
  } cases[] = {
      {"F11, F12", "\x1b[23~\x1b[24~", {Ext(133), Ext(134)}},
      {"Ctrl-Left, Ctrl-Right", "\x1b[1;5D\x1b[1;5C", {Ext(115), Ext(116)}},
      {"Ctrl-Home, Ctrl-End", "\x1b[1;5H\x1b[1;5F", {Ext(119), Ext(117)}},
      {"Ctrl-PgUp, Ctrl-PgDn", "\x1b[5;5~\x1b[6;5~", {Ext(132), Ext(118)}},
      {"Ctrl-Up, Ctrl-Down, Ctrl-Ins, Ctrl-Del",
       "\x1b[1;5A\x1b[1;5B\x1b[2;5~\x1b[3;5~",
       {Ext(141), Ext(145), Ext(146), Ext(147)}},
      {"Alt-Up, Alt-Left, Alt-PgDn, Alt-Del",
       "\x1b[1;3A\x1b[1;3D\x1b[6;3~\x1b[3;3~",
       {Ext(152), Ext(155), Ext(161), Ext(163)}},
      {"Shift-Left, Shift-End are Left and End", "\x1b[1;2D\x1b[1;2F", {Ext(75), Ext(79)}},
      {"Ctrl-Shift-Right is Ctrl-Right", "\x1b[1;6C", {Ext(116)}},
      {"Shift-F1, Ctrl-F5, Alt-F10, Ctrl-F12",
       "\x1b[1;2P\x1b[15;5~\x1b[21;3~\x1b[24;5~",
       {Ext(84), Ext(98), Ext(113), Ext(138)}},
      {"a plain arrow and F1 stay as they were", "\x1bOA\x1bOP", {Ext(72), Ext(59)}},
      {"é then 7",
       "\xC3\xA9"
       "7",
       {"\x82", "7"}},
      {"£ and ½, one key each", "\xC2\xA3\xC2\xBD", {"\x9C", "\xAB"}},
      {"a box-drawing character that is the code of Right", "\xE2\x95\x90", {"\xFF"}},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadThroughCurses(c.sent), c.keys) << c.name;
}

}  // namespace
