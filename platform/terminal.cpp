#include "platform/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "platform/backend.h"
#include "platform/console.h"
#include "platform/frame.h"
#include "platform/keyboard.h"
#include "platform/terminal_keys.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <ncursesw/curses.h>
#include <ncursesw/term.h>

namespace platform {

namespace {

constexpr int kEscDelayMs = 25;
constexpr int kCtrlC = 3;
constexpr int kCtrlZ = 26;
// Wake-ups that found the terminal readable but no input in it, one after another: the
// terminal has gone away (its input at end of file), and the program would spin forever
// waiting for a key. Taken as a hang-up.
constexpr int kEmptyWakesForHangUp = 50;

bool running = false;
SCREEN* screen = nullptr;
FrameStyle style;
TerminalStrings strings;

// The window's size as last read, and what it shows, so that an unchanged console costs
// nothing to present and a changed one only the cells that differ.
int windowLines = 0;
int windowCols = 0;
Frame shownFrame;
unsigned long shownGeneration = 0;
bool redrawAll = true;
int emptyWakes = 0;

// Signals that must wake a key wait set their flag and write a byte into this pipe, which
// the wait watches beside the terminal: a signal that comes just before the wait starts
// still ends it.
int wakePipe[2] = {-1, -1};
volatile std::sig_atomic_t resized = 0;
volatile std::sig_atomic_t suspendWanted = 0;
volatile std::sig_atomic_t continued = 0;

constexpr int kWatchedSignals[] = {SIGTERM, SIGHUP, SIGWINCH, SIGTSTP, SIGCONT};
// Window size, suspend and continue only mean something while the screen runs.
constexpr int kScreenSignals[] = {SIGWINCH, SIGTSTP, SIGCONT};
struct sigaction previous[std::size(kWatchedSignals)];
bool handlersInstalled = false;

extern "C" void OnWatchedSignal(int sig) {
  int savedErrno = errno;
  switch (sig) {
    case SIGWINCH:
      resized = 1;
      break;
    case SIGTSTP:
      suspendWanted = 1;
      break;
    case SIGCONT:
      continued = 1;
      break;
    default:
      RequestTermination();
      break;
  }
  if (wakePipe[1] >= 0) {
    char byte = 0;
    ssize_t ignored = write(wakePipe[1], &byte, 1);  // a full pipe wakes the wait already
    (void)ignored;
  }
  errno = savedErrno;
}

void InstallSignalHandlers() {
  if (wakePipe[0] < 0 && pipe2(wakePipe, O_NONBLOCK | O_CLOEXEC) != 0)
    wakePipe[0] = wakePipe[1] = -1;
  if (handlersInstalled) return;
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = OnWatchedSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < std::size(kWatchedSignals); ++i)
    sigaction(kWatchedSignals[i], &sa, &previous[i]);
  handlersInstalled = true;
}

void RemoveScreenSignalHandlers() {
  if (!handlersInstalled) return;
  for (std::size_t i = 0; i < std::size(kWatchedSignals); ++i) {
    for (int sig : kScreenSignals)
      if (kWatchedSignals[i] == sig) sigaction(sig, &previous[i], nullptr);
  }
}

void RemoveSignalHandlers() {
  if (!handlersInstalled) return;
  for (std::size_t i = 0; i < std::size(kWatchedSignals); ++i)
    sigaction(kWatchedSignals[i], &previous[i], nullptr);
  handlersInstalled = false;
}

void DrainWakePipe() {
  char buf[64];
  while (wakePipe[0] >= 0 && read(wakePipe[0], buf, sizeof buf) > 0) {
  }
}

// Terminal control strings carry delays ("$<5>") meant for the output routine of the
// terminal library; the renderer sends its bytes itself and leaves them out.
std::string WithoutPadding(const char* s) {
  std::string out;
  if (!s) return out;
  for (; *s; ++s) {
    if (s[0] == '$' && s[1] == '<') {
      const char* close = std::strchr(s, '>');
      if (close) {
        s = close;
        continue;
      }
    }
    out.push_back(*s);
  }
  return out;
}

const char* Capability(const char* name) {
  char* s = tigetstr(name);
  return (s && s != reinterpret_cast<char*>(-1)) ? s : nullptr;
}

void LoadTerminalStrings() {
  std::string cup = Capability("cup") ? Capability("cup") : "";
  std::string setaf = Capability("setaf") ? Capability("setaf") : "";
  std::string setab = Capability("setab") ? Capability("setab") : "";
  strings.moveTo = [cup](int line, int col) {
    return WithoutPadding(tiparm(cup.c_str(), line, col));
  };
  strings.foreground = [setaf](int colour) {
    return setaf.empty() ? std::string() : WithoutPadding(tiparm(setaf.c_str(), colour));
  };
  strings.background = [setab](int colour) {
    return setab.empty() ? std::string() : WithoutPadding(tiparm(setab.c_str(), colour));
  };
  strings.reset = WithoutPadding(Capability("sgr0"));
  strings.bold = WithoutPadding(Capability("bold"));
  strings.blink = WithoutPadding(Capability("blink"));
  strings.reverse = WithoutPadding(Capability("rev"));
  strings.hideCursor = WithoutPadding(Capability("civis"));
  strings.showCursor = WithoutPadding(Capability("cnorm"));
  strings.lastCellScrolls = tigetflag("am") > 0 && tigetflag("xenl") <= 0;
}

// Everything a refresh changes goes out in one write, so the terminal never shows half a
// screen and a refresh costs one system call.
void Send(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return;  // the terminal has gone; the hang-up ends the program
    }
  }
}

void ReadWindowSize() {
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    windowLines = ws.ws_row;
    windowCols = ws.ws_col;
  } else {
    windowLines = LINES;
    windowCols = COLS;
  }
}

bool WindowTooSmall() { return windowLines < kMinWindowRows || windowCols < kMinWindowCols; }

void Draw() {
  if (!running) return;
  if (!redrawAll && shownGeneration == ConsoleGeneration() && shownFrame.height == windowLines &&
      shownFrame.width == windowCols)
    return;
  Frame wanted = BuildFrame(windowLines, windowCols, style);
  Send(FrameUpdate(redrawAll ? Frame{} : shownFrame, wanted, strings));
  shownFrame = std::move(wanted);
  shownGeneration = ConsoleGeneration();
  redrawAll = false;
}

void Present() { Draw(); }

// Gives the terminal back as the shell had it: normal text, the cursor shown at the bottom,
// the library's modes undone.
void LeaveScreen() {
  std::string bytes = strings.reset + strings.showCursor;
  if (windowLines > 0 && strings.moveTo) bytes += strings.moveTo(windowLines - 1, 0);
  Send(bytes);
  if (windowLines != LINES || windowCols != COLS) resize_term(windowLines, windowCols);
  endwin();
}

// Ctrl-Z: the terminal as the shell had it, the program stopped as the shell's job control
// expects (the whole process group, as the terminal's own suspend key does); on fg the
// screen exactly as it was.
void Suspend() {
  LeaveScreen();
  struct sigaction dfl, ours;
  std::memset(&dfl, 0, sizeof dfl);
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGTSTP, &dfl, &ours);
  sigset_t tstp, old;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &tstp, &old);
  kill(0, SIGTSTP);
  // Stopped here until the shell continues the job. Without job control (no shell that
  // could continue it) the stop is not carried out and the program goes on at once.
  sigprocmask(SIG_SETMASK, &old, nullptr);
  sigaction(SIGTSTP, &ours, nullptr);
  refresh();  // the library takes the terminal back: its modes, the keypad, the screen
  ReadWindowSize();
  redrawAll = true;
  continued = 0;
  suspendWanted = 0;
  Draw();
}

// Acts on the signals that came: suspend, a new window size, a continue after a stop (the
// shell may have written over the screen meanwhile); then shows what is due.
void ServiceSignals() {
  DrainWakePipe();
  if (suspendWanted) {
    suspendWanted = 0;
    Suspend();
  }
  if (continued) {
    // Stopped from outside (SIGSTOP) the program could not give the terminal back, and the
    // shell has since set its own modes: the program's raw mode and keypad come back.
    reset_prog_mode();
  }
  if (resized || continued) {
    resized = 0;
    continued = 0;
    ReadWindowSize();
    redrawAll = true;
  }
  Draw();
}

// Blocks, with no time limit and no periodic wake-up, until the terminal has input or a
// watched signal came.
void WaitForInputOrSignal() {
  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wakePipe[0], POLLIN, 0}};
  int n = poll(fds, wakePipe[0] >= 0 ? 2 : 1, -1);
  if (n <= 0) return;  // interrupted by a signal: its flag is looked at next
  if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
    RequestTermination();
  } else if ((fds[0].revents & POLLIN) && ++emptyWakes >= kEmptyWakesForHangUp) {
    RequestTermination();
  }
}

// Takes one input that waits in the library's buffer or in the terminal, without waiting
// for more (only for the rest of an escape sequence, up to the escape delay). Returns 1
// with the key's bytes, 0 for input the program does not take, -1 when nothing waits.
int ReadInput(std::string& bytes) {
  wint_t code = 0;
  int status = wget_wch(stdscr, &code);
  if (status == ERR) return -1;
  emptyWakes = 0;
  if (status == KEY_CODE_YES && code == KEY_RESIZE) {
    resized = 1;
    return 0;
  }
  return TranslateKey(status == KEY_CODE_YES, static_cast<unsigned>(code), bytes) ? 1 : 0;
}

bool NextKey(std::string& bytes, bool wait) {
  bytes.clear();
  for (;;) {
    ServiceSignals();
    if (wait && TerminationRequested()) return true;  // empty: the reader acts on the flag
    std::string key;
    int got = ReadInput(key);
    if (got > 0) {
      if (key.size() == 1 && key[0] == kCtrlZ) {
        Suspend();
        continue;
      }
      if (WindowTooSmall()) {
        // The user cannot see the screen the key would act on: it is thrown away, and
        // only the notice's own keys act.
        if (key == "q" || key == "Q" || (key.size() == 1 && key[0] == kCtrlC)) RequestQuit();
        continue;
      }
      bytes = key;
      return true;
    }
    if (got == 0) continue;
    if (!wait) return false;
    if (TerminationRequested()) return true;
    WaitForInputOrSignal();
  }
}

void Beep() {
  if (!running) return;
  beep();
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
    // Bright colours 8 to 15 are close to their base colours in many 16- and 256-colour
    // palettes (white 15 against grey 7): bold gives them the emphasis they have in 8 colours.
    look.fg = AnsiColour(bright && colourCount >= 16 ? fg : (fg & 7));
    look.bold = bright;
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

bool CheckTerminalType(const char* term, std::string& error) {
  if (!term || !*term) {
    error =
        "TERM is not set: set it to the type of your terminal (for example TERM=xterm-256color)";
    return false;
  }
  std::string name = std::string("TERM=\"") + term + "\"";
  int status = 0;
  TERMINAL* saved = cur_term;
  if (setupterm(term, STDOUT_FILENO, &status) != OK) {
    set_curterm(saved);
    if (status == -1) {
      error = "no terminal database was found to look up " + name +
              "; install the terminal descriptions (ncurses-base)";
    } else {
      error = "the terminal type " + name +
              " is unknown or cannot show a screen: check that TERM names your terminal (for "
              "example TERM=xterm-256color)";
    }
    return false;
  }
  // A hard-copy or dumb terminal cannot put the cursor where a screen needs it.
  bool usable = Capability("cup") != nullptr && tigetflag("hc") <= 0;
  TERMINAL* checked = set_curterm(saved);
  del_curterm(checked);
  if (!usable) {
    error = "the terminal type " + name +
            " cannot move the cursor, and Corvinal's screens need that: run it in a terminal "
            "emulator with TERM set to its type (for example TERM=xterm-256color)";
  }
  return usable;
}

bool StartTerminal(std::string& error) {
  if (running) return true;
  if (!CheckTerminalType(std::getenv("TERM"), error)) return false;
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    error = "standard input and output must be a terminal";
    return false;
  }
  // Ours first: ncurses leaves a handler alone that the program has already set, so window
  // size changes and Ctrl-Z come to the key wait and not to the library.
  InstallSignalHandlers();
  // Only the character type: numbers keep the "C" notation everywhere else.
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  style.unicode = codeset && std::strcmp(codeset, "UTF-8") == 0;
  screen = newterm(nullptr, stdout, stdin);
  if (!screen) {
    const char* term = std::getenv("TERM");
    error = std::string("cannot drive the terminal type TERM=\"") + (term ? term : "") + "\"";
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
  nodelay(stdscr, TRUE);
  set_escdelay(kEscDelayMs);
  style.colour = !MonochromeWanted(std::getenv("NO_COLOR"), has_colors());
  if (style.colour) {
    start_color();
    style.colours = COLORS;
  } else {
    style.colours = 0;
  }
  // The library clears the terminal once and then never draws again: the renderer sends
  // the frames itself, and the library only reads the keys.
  refresh();
  LoadTerminalStrings();
  ReadWindowSize();
  shownFrame = Frame{};
  redrawAll = true;
  emptyWakes = 0;
  resized = 0;
  suspendWanted = 0;
  continued = 0;
  running = true;
  SetTextMode(style.colour ? kModeColor80 : kModeMono);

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
  LeaveScreen();
  delscreen(screen);
  screen = nullptr;
  std::fflush(stdout);
  RemoveScreenSignalHandlers();
  // The termination handlers stay: a signal after this point only sets the flag nobody
  // reads.
}

bool TerminalRunning() { return running; }

}  // namespace platform
