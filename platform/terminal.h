// The real terminal: shows the console's cells through ncursesw and reads its keys, as the
// platform backend that StartTerminal installs. Tests use the pure helpers at the bottom.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Checks the terminal type, installs the signal handlers (SIGTERM and SIGHUP only request
// termination; window size, Ctrl-Z and continue wake the key wait), starts ncurses on the
// terminal of standard input and output for its keys, and installs the renderer, key source
// and bell as the backend. The console's text mode becomes colour (3), or monochrome (7) when
// NO_COLOR is set and not empty or the terminal has no colours. Returns false with a
// message in `error`, and changes nothing else, when there is no usable terminal.
bool StartTerminal(std::string& error);

// Leaves ncurses and restores the terminal (the shell's screen, the cursor, cooked mode)
// and removes the terminal backend. Safe to call more than once, or without a start.
void StopTerminal();

bool TerminalRunning();

// --- pure helpers (no terminal needed) -------------------------------------------------

// The curses colour (0..7, and 8..15 for the bright ones) of a PC colour number (0..15):
// the PC counts blue, green, cyan, red, while ANSI counts red, green, yellow, blue.
int AnsiColour(int pcColour);

// How a PC attribute byte is shown. In colour: foreground and background as curses
// colours, a bright foreground in bold, as 8..15 when the terminal has 16 colours and
// otherwise as its base colour. Without colour no colour at all: a background other than black
// as reverse video, a bright foreground as bold. Bit 7 blinks in both.
struct CellLook {
  bool coloured = false;
  int fg = 7;
  int bg = 0;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
};
CellLook LookOfAttr(std::uint8_t attr, bool colour, int colours);

// True when the terminal must run without colour: NO_COLOR set and not empty, or no colours.
bool MonochromeWanted(const char* noColorValue, bool terminalHasColours);

// Whether the terminal type `term` (the value of TERM) can show the screens: known to the
// terminal database and able to move the cursor. Otherwise false with a message naming TERM
// in `error`. StartTerminal checks it first.
bool CheckTerminalType(const char* term, std::string& error);

}  // namespace platform
