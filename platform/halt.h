// The one way the program stops: Halt unwinds to main, which restores the terminal.
#pragma once

namespace platform {

// Thrown by Halt; caught only in main and in tests that run whole screens.
struct HaltException {
  int code;
};

// Exit codes with a meaning of their own.
constexpr int kHaltScriptEnd = 250;   // a test's scripted keys ran out
constexpr int kHaltTerminated = 143;  // SIGTERM or SIGHUP was acted on
constexpr int kHaltFatal = 1;
constexpr int kHaltQuit = 0;  // the user left at the notice of a window too small         // a
                              // storage failure was reported in the error box

// Stops the program with the exit code. Never returns.
[[noreturn]] inline void Halt(int code) { throw HaltException{code}; }

}  // namespace platform
