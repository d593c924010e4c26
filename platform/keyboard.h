// The keyboard: a byte queue in front of the backend's key source, as the PC delivers
// keys: a plain key is its character code, an extended key a 0 followed by its scan code.
#pragma once

#include <functional>
#include <string>

namespace platform {

// The key codes, named here once. A plain key is its character code; the ones the program
// acts on by code:
constexpr int kCharBackspace = 8, kCharEnter = 13, kCharEsc = 27;
// An extended key is this byte followed by the key's scan code; the screens' key reader
// gives it the one code kExtendedCode + scan code.
constexpr int kExtendedPrefix = 0;
constexpr int kExtendedCode = 128;
// Scan codes of the extended keys the terminal delivers.
constexpr int kScanF1 = 59, kScanF10 = 68;
constexpr int kScanHome = 71, kScanUp = 72, kScanPgUp = 73, kScanLeft = 75, kScanRight = 77;
constexpr int kScanEnd = 79, kScanDown = 80, kScanPgDn = 81, kScanIns = 82, kScanDel = 83;

// Waits for a key and returns its next byte (0 to 255). Shows the screen first.
// Acts on a pending termination request (see RequestTermination) before waiting.
int ReadChar();
// True when a byte is waiting in the queue or a key has been typed. Shows the screen first.
bool KeyPressed();
// Drops whatever is queued.
void FlushKeyboard();

// Termination (SIGTERM, SIGHUP): the signal handler only sets the flag; the next ReadChar
// or KeyPressed calls the hook (which closes the catalog files) and halts with
// kHaltTerminated.
void RequestTermination();  // async-signal-safe
// The user asked to leave where no screen can (the notice of a window too small): the same
// as a termination, but the program halts with kHaltQuit, exit code 0.
void RequestQuit();
bool TerminationRequested();  // either request
void SetTerminationHook(std::function<void()> hook);

}  // namespace platform
