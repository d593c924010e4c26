#include "platform/terminal.h"

#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <map>

#include "platform/backend.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/terminal_keys.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <ncursesw/curses.h>

namespace platform {

namespace {

constexpr int kEscDelayMs = 25;
// The longest a blocking key read sleeps before it looks at the termination flag again.
constexpr int kWakeMs = 100;

bool running = false;
SCREEN* screen = nullptr;
bool colour = false;
int colours = 0;
bool utf8 = false;

// What the terminal shows now, so that an unchanged console costs nothing to present.
unsigned long shownGeneration = 0;
bool redrawAll = true;
bool shownSmall = false;
int shownCursor = -1;  // curs_set value last sent

// Keys typed while the window was too small, delivered once it is large enough.
std::deque<std::string> heldKeys;

std::map<int, short> pairOf;  // fg * 16 + bg -> colour pair
short nextPair = 1;

struct sigaction previousTerm, previousHup;
bool handlersInstalled = false;

extern "C" void OnTerminationSignal(int) { RequestTermination(); }

void InstallSignalHandlers() {
  if (handlersInstalled) return;
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = OnTerminationSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &sa, &previousTerm);
  sigaction(SIGHUP, &sa, &previousHup);
  handlersInstalled = true;
}

void RemoveSignalHandlers() {
  if (!handlersInstalled) return;
  sigaction(SIGTERM, &previousTerm, nullptr);
  sigaction(SIGHUP, &previousHup, nullptr);
  handlersInstalled = false;
}

bool WindowTooSmall() { return LINES < kScreenRows || COLS < kScreenCols; }

short PairFor(int fg, int bg) {
  int key = fg * 16 + bg;
  auto it = pairOf.find(key);
  if (it != pairOf.end()) return it->second;
  if (nextPair >= COLOR_PAIRS ||
      init_pair(nextPair, static_cast<short>(fg), static_cast<short>(bg)) == ERR)
    return 0;
  pairOf[key] = nextPair;
  return nextPair++;
}

void SetCursorState(int state) {
  if (state == shownCursor) return;
  curs_set(state);
  shownCursor = state;
}

cchar_t MakeCell(wchar_t glyph, const CellLook& look) {
  attr_t attrs = A_NORMAL;
  if (look.bold) attrs |= A_BOLD;
  if (look.blink) attrs |= A_BLINK;
  if (look.reverse) attrs |= A_REVERSE;
  short pair = look.coloured ? PairFor(look.fg, look.bg) : 0;
  wchar_t text[2] = {glyph, L'\0'};
  cchar_t cell;
  setcchar(&cell, text, attrs, pair, nullptr);
  return cell;
}

wchar_t GlyphOf(std::uint8_t code) {
  if (utf8) return static_cast<wchar_t>(Cp437ToUnicode(code));
  return static_cast<wchar_t>(static_cast<unsigned char>(Cp437ToAscii(code)));
}

void PaintOutside() {
  CellLook look;
  if (colour) {
    look.coloured = true;
    int b = Border();
    look.bg = AnsiColour(colours >= 16 ? b : (b & 7));
  }
  cchar_t blank = MakeCell(L' ', look);
  for (int r = 0; r < LINES; ++r) {
    for (int c = (r < kScreenRows ? kScreenCols : 0); c < COLS; ++c) mvadd_wch(r, c, &blank);
  }
}

void Draw(bool force) {
  if (!running) return;
  bool small = WindowTooSmall();
  if (!force && !redrawAll && small == shownSmall && shownGeneration == ConsoleGeneration()) return;
  if (redrawAll) clearok(curscr, TRUE);
  if (small) {
    erase();
    std::string notice = SmallWindowNotice(COLS, LINES);
    mvaddnstr(0, 0, notice.c_str(), COLS);
    SetCursorState(0);
  } else {
    for (int r = 1; r <= kScreenRows; ++r) {
      for (int c = 1; c <= kScreenCols; ++c) {
        Cell cell = CellAt(r, c);
        cchar_t cc = MakeCell(GlyphOf(cell.ch), LookOfAttr(cell.attr, colour, colours));
        // The bottom-right cell cannot advance the cursor; ncurses still stores it.
        mvadd_wch(r - 1, c - 1, &cc);
      }
    }
    PaintOutside();
    move(CursorAbsRow() - 1, CursorAbsCol() - 1);
    SetCursorState(CursorVisible() ? 1 : 0);
  }
  refresh();
  shownGeneration = ConsoleGeneration();
  shownSmall = small;
  redrawAll = false;
}

void Present() { Draw(false); }

// Reads one input from ncurses within `waitMs` (0: do not wait). Returns 1 with the key's
// bytes, 0 for nothing to deliver (timeout, resize, dropped input).
long MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

// A terminal that has gone away (its input at end of file) makes every read fail at once
// instead of after the timeout; the program would spin forever waiting for a key. Such a
// run of instant failures is taken as a hang-up.
constexpr int kInstantFailuresForHangUp = 50;
int instantFailures = 0;

int ReadInput(int waitMs, std::string& bytes) {
  wtimeout(stdscr, waitMs);
  wint_t code = 0;
  long started = MonotonicMs();
  int status = wget_wch(stdscr, &code);
  if (status == ERR) {
    if (waitMs > 0 && MonotonicMs() - started < waitMs / 4) {
      if (++instantFailures >= kInstantFailuresForHangUp) RequestTermination();
    } else {
      instantFailures = 0;
    }
    return 0;
  }
  instantFailures = 0;
  if (status == KEY_CODE_YES && code == KEY_RESIZE) {
    redrawAll = true;
    Draw(true);
    return 0;
  }
  return TranslateKey(status == KEY_CODE_YES, static_cast<unsigned>(code), bytes) ? 1 : 0;
}

bool NextKey(std::string& bytes, bool wait) {
  bytes.clear();
  for (;;) {
    if (!heldKeys.empty() && !WindowTooSmall()) {
      bytes = heldKeys.front();
      heldKeys.pop_front();
      return true;
    }
    std::string key;
    int got = ReadInput(wait ? kWakeMs : 0, key);
    if (got == 1) {
      if (WindowTooSmall()) {
        heldKeys.push_back(key);  // the user cannot see the screen the key is meant for
      } else {
        bytes = key;
        return true;
      }
    } else if (!wait) {
      // A poll reports only what can be delivered now: a held key once the window is
      // large enough again (checked at the top), nothing otherwise.
      if (!heldKeys.empty() && !WindowTooSmall()) continue;
      return false;
    }
    if (wait && TerminationRequested()) return true;  // empty: the reader acts on the flag
  }
}

void Beep() {
  if (running) beep();
}

}  // namespace

int AnsiColour(int pcColour) {
  static constexpr int kBase[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                   COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
  pcColour &= 15;
  return kBase[pcColour & 7] + ((pcColour & 8) ? 8 : 0);
}

CellLook LookOfAttr(std::uint8_t attr, bool useColour, int colourCount) {
  CellLook look;
  int fg = attr & 15;
  int bg = (attr >> 4) & 7;
  bool bright = (fg & 8) != 0;
  look.blink = (attr & 0x80) != 0;
  if (useColour) {
    look.coloured = true;
    if (bright && colourCount >= 16) {
      look.fg = AnsiColour(fg);
    } else {
      look.fg = AnsiColour(fg & 7);
      look.bold = bright;
    }
    look.bg = AnsiColour(bg);
  } else {
    look.reverse = bg != 0;
    look.bold = bright;
  }
  return look;
}

bool MonochromeWanted(const char* noColorValue, bool terminalHasColours) {
  if (noColorValue && *noColorValue) return true;
  return !terminalHasColours;
}

std::string SmallWindowNotice(int width, int height) {
  return "Corvinal needs a window of at least 80 x 25 characters; this one is " +
         std::to_string(width) + " x " + std::to_string(height);
}

bool StartTerminal(std::string& error) {
  if (running) return true;
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    error = "standard input and output must be a terminal";
    return false;
  }
  // Ours first: ncurses leaves a handler alone that the program has already set.
  InstallSignalHandlers();
  // Only the character type: numbers keep the "C" notation everywhere else.
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  utf8 = codeset && std::strcmp(codeset, "UTF-8") == 0;
  screen = newterm(nullptr, stdout, stdin);
  if (!screen) {
    const char* term = std::getenv("TERM");
    error = std::string("cannot drive the terminal type \"") + (term ? term : "") + "\"";
    RemoveSignalHandlers();
    return false;
  }
  set_term(screen);
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  DefineModifiedKeys();
  meta(stdscr, TRUE);
  set_escdelay(kEscDelayMs);
  colour = !MonochromeWanted(std::getenv("NO_COLOR"), has_colors());
  if (colour) {
    start_color();
    colours = COLORS;
  } else {
    colours = 0;
  }
  pairOf.clear();
  nextPair = 1;
  heldKeys.clear();
  redrawAll = true;
  shownCursor = -1;
  running = true;
  SetTextMode(colour ? kModeColor80 : kModeMono);

  Backend b;
  b.nextKey = NextKey;
  b.present = Present;
  b.beep = Beep;
  SetBackend(b);
  return true;
}

void StopTerminal() {
  if (!running) return;
  running = false;
  SetBackend(Backend{});
  SetCursorState(1);
  endwin();
  delscreen(screen);
  screen = nullptr;
  std::fflush(stdout);
  // The handlers stay: a signal after this point only sets the flag nobody reads.
}

bool TerminalRunning() { return running; }

}  // namespace platform
