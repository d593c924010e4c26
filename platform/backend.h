// The seams between the program and the machine: key source, renderer, bell, clock.
// The real terminal backend installs ncurses versions; tests install scripted ones.
#pragma once

#include <ctime>
#include <functional>
#include <string>

namespace platform {

struct Backend {
  // Delivers the bytes of one key: one byte for a plain key, 0 and the scan code for an
  // extended key. With wait set it blocks until a key comes (it may Halt); without, it
  // returns false at once when no key has been typed.
  std::function<bool(std::string& bytes, bool wait)> nextKey;
  // Shows the console's cells on the terminal; empty when there is no terminal.
  std::function<void()> present;
  // Sounds the bell.
  std::function<void()> beep;
  // Local time now.
  std::function<std::tm()> now;
};

// The backend in force. At first it has no keys (a read halts with kHaltScriptEnd),
// no renderer, no bell and the host clock.
Backend& CurrentBackend();
void SetBackend(Backend backend);

}  // namespace platform
