// Test helpers: a scripted keyboard, screen reading, temporary directories.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hostio.h"
#include "ui/screen.h"

namespace harness {

// One key as the keyboard delivers it.
std::string Ext(int scanCode);  // an extended key: 0 then the scan code
extern const std::string kEnter, kEsc, kBackspace, kUp, kDown, kLeft, kRight, kHome, kEnd, kPgUp,
    kPgDn, kIns, kDel;
inline std::string Ctrl(char letter) { return std::string(1, static_cast<char>(letter & 0x1f)); }

// Installs a scripted backend (no renderer, no terminal, fixed clock 2026-12-22 14:03:07)
// and resets the console. Keys are handed out one per blocking read; a poll (KeyPressed)
// sees none of them unless they were queued with Typeahead. When the script runs out, a
// blocking read halts the program with platform::kHaltScriptEnd.
void InstallScript();
// InstallScript for a screen test: the colour styles (ColorScreen 3) with style 0 selected,
// as every screen leaves it, and no Esc pending.
void InstallColourScreen();
// Appends keys: each string is one key, and a plain text adds one key per character.
void Keys(std::initializer_list<std::string_view> keys);
void Text(std::string_view text);  // one key per character
// Keys typed ahead: visible to KeyPressed before any blocking read asks for them.
void Typeahead(std::string_view text);
std::size_t KeysLeft();

// Runs fn; returns the Halt code, or -1 when fn returned normally.
int RunUntilHalt(const std::function<void()>& fn);

// The attribute byte of a style on a colour and on a monochrome screen, from the style table
// (whose bytes tests/ui/test_screen.cpp checks).
unsigned ColourAttr(ui::TextStyle style);
unsigned MonoAttr(ui::TextStyle style);

// The screen: characters of a row (code page 437 bytes) and a cell's attribute.
std::string Row(int row, int col = 1, int count = 80);
unsigned Attr(int row, int col);
// The whole screen as 25 text lines followed by 25 lines of attribute hex digit pairs.
std::string DumpScreen();
// Compares DumpScreen() with tests/<relPath> in the source tree; when the environment
// variable CORVINAL_UPDATE_GOLDEN is set, writes the file instead.
::testing::AssertionResult MatchesGolden(const std::string& relPath);

// A fresh temporary directory, removed with its contents when the object dies.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

// Sets an environment variable (a null value unsets it) while the object lives, then puts
// back the value it had before, or unsets it again.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ScopedEnv(const char* name, const std::string& value) : ScopedEnv(name, value.c_str()) {}
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// A fault injector that fails every call of kind `op` on exactly `what` (a host path, or
// "fd:N" for the calls on an open descriptor) with the errno `err`, and no other call.
platform::FaultInjector FailOn(platform::IoOp op, std::string what, int err);

std::string ReadFileBytes(const std::string& hostPath);
void WriteFileBytes(const std::string& hostPath, std::string_view bytes);

}  // namespace harness
