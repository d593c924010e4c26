/*
 * Hands out key bytes one at a time from a queue that the backend fills, and turns a pending stop
 * request into Halt. The request functions only set flags; ReadChar and KeyPressed act on them,
 * before they look at the queue.
 */
#include "platform/keyboard.h"

#include <csignal>
#include <deque>

#include "platform/backend.h"
#include "platform/halt.h"

namespace platform {

namespace {

std::deque<unsigned char> queue;
volatile std::sig_atomic_t terminationFlag = 0;
bool quitFlag = false;
std::function<void()> terminationHook;

void ActOnTermination() {
  if (!terminationFlag && !quitFlag) return;
  // Termination wins when both flags are set. They are cleared before the hook runs, so a key read
  // inside it does not come back here.
  int code = terminationFlag ? kHaltTerminated : kHaltQuit;
  terminationFlag = 0;
  quitFlag = false;
  if (terminationHook) {
    auto hook = terminationHook;
    terminationHook = nullptr;  // never twice, even if the hook reads a key
    hook();
  }
  Halt(code);
}

void Present() {
  if (CurrentBackend().present) CurrentBackend().present();
}

bool Fetch(bool wait) {
  std::string bytes;
  if (!CurrentBackend().nextKey || !CurrentBackend().nextKey(bytes, wait)) {
    if (wait) Halt(kHaltScriptEnd);
    return false;
  }
  for (char b : bytes) queue.push_back(static_cast<unsigned char>(b));
  return !bytes.empty();
}

}  // namespace

int ReadChar() {
  ActOnTermination();
  while (queue.empty()) {
    Present();
    Fetch(true);
    // A request may arrive while Fetch waits, and it is acted on before the fetched byte is
    // returned.
    ActOnTermination();
  }
  int b = queue.front();
  queue.pop_front();
  return b;
}

bool KeyPressed() {
  ActOnTermination();
  if (!queue.empty()) return true;
  Present();
  return Fetch(false) && !queue.empty();
}

void FlushKeyboard() { queue.clear(); }

void RequestTermination() { terminationFlag = 1; }
void RequestQuit() { quitFlag = true; }
bool TerminationRequested() { return terminationFlag != 0 || quitFlag; }
void SetTerminationHook(std::function<void()> hook) { terminationHook = std::move(hook); }

}  // namespace platform
