/*
 * Runs the program's screens unattended, with a scripted keyboard, a fixed clock and a console
 * that tests can read, and adds helpers for files, environment variables and injected I/O errors.
 * Keys, Text and Typeahead append to one queue shared by the whole process, and the installed
 * backend takes keys from its front. InstallScript empties that queue, so it has to come before
 * the keys are queued. A test then runs its code, inside RunUntilHalt where a halt is possible,
 * and reads the screen through Row, Attr or DumpScreen.
 */
#include "tests/support/harness.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <utility>

#include "platform/backend.h"
#include "platform/console.h"
#include "platform/halt.h"
#include "platform/keyboard.h"
#include "store/program_state.h"
#include "ui/screen.h"

namespace harness {

std::string Ext(int scanCode) {
  return std::string(1, static_cast<char>(platform::kExtendedPrefix)) + static_cast<char>(scanCode);
}

// These strings are built during static initialization, so a static initializer in another source
// file must not use them: it could run first and find them empty.
const std::string kEnter(1, platform::kCharEnter), kEsc(1, platform::kCharEsc),
    kBackspace(1, platform::kCharBackspace);
const std::string kUp = Ext(platform::kScanUp), kDown = Ext(platform::kScanDown),
                  kLeft = Ext(platform::kScanLeft), kRight = Ext(platform::kScanRight),
                  kHome = Ext(platform::kScanHome), kEnd = Ext(platform::kScanEnd),
                  kPgUp = Ext(platform::kScanPgUp), kPgDn = Ext(platform::kScanPgDn),
                  kIns = Ext(platform::kScanIns), kDel = Ext(platform::kScanDel);

namespace {

struct ScriptedKey {
  // One whole key: a single character, or the two bytes of an extended key.
  std::string bytes;
  bool typedAhead;
};
std::deque<ScriptedKey> script;

}  // namespace

void InstallScript() {
  script.clear();
  platform::FlushKeyboard();
  platform::Backend b;
  b.nextKey = [](std::string& bytes, bool wait) {
    if (script.empty()) return false;
    // A poll looks only at the front key, so a typed-ahead key queued behind an ordinary one stays
    // hidden until that one has been read.
    if (!wait && !script.front().typedAhead) return false;
    bytes = script.front().bytes;
    script.pop_front();
    return true;
  };
  b.now = [] {
    std::tm tm{};
    // tm counts years from 1900 and months from 0, so 11 is December. The weekday and day of the
    // year stay 0.
    tm.tm_year = 2026 - 1900;
    tm.tm_mon = 11;
    tm.tm_mday = 22;
    tm.tm_hour = 14;
    tm.tm_min = 3;
    tm.tm_sec = 7;
    return tm;
  };
  platform::SetBackend(b);
  platform::ConsoleReset();
}

void InstallColourScreen() {
  InstallScript();
  app::ProgramState.ColorScreen = 3;
  app::ProgramState.EscapePressed = false;
  ui::SetStyle(0);
}

void Keys(std::initializer_list<std::string_view> keys) {
  for (auto k : keys) {
    // An extended key has to stay in one piece; any other string is split. Keys({"ab", kUp})
    // queues three keys.
    if (k.size() == 2 && k[0] == '\0') {
      script.push_back({std::string(k), false});
    } else {
      for (char c : k) script.push_back({std::string(1, c), false});
    }
  }
}

void Text(std::string_view text) {
  for (char c : text) script.push_back({std::string(1, c), false});
}

// Splits every string into characters, so an extended key passed here would arrive as two separate
// keys.
void Typeahead(std::string_view text) {
  for (char c : text) script.push_back({std::string(1, c), true});
}

std::size_t KeysLeft() { return script.size(); }

// Only a halt is caught; any other exception goes on to the caller.
int RunUntilHalt(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const platform::HaltException& h) {
    return h.code;
  }
  return -1;
}

unsigned ColourAttr(ui::TextStyle style) { return ui::StyleAttr(style, true); }
unsigned MonoAttr(ui::TextStyle style) { return ui::StyleAttr(style, false); }

std::string Row(int row, int col, int count) { return platform::RowText(row, col, count); }
unsigned Attr(int row, int col) { return platform::CellAt(row, col).attr; }

std::string DumpScreen() {
  std::ostringstream out;
  for (int r = 1; r <= platform::kScreenRows; ++r) out << Row(r) << "\n";
  static const char* hex = "0123456789ABCDEF";
  for (int r = 1; r <= platform::kScreenRows; ++r) {
    for (int c = 1; c <= platform::kScreenCols; ++c) {
      unsigned a = Attr(r, c);
      // High digit first: attribute 0x1E is written as "1E".
      out << hex[a >> 4] << hex[a & 15];
    }
    out << "\n";
  }
  return out.str();
}

::testing::AssertionResult MatchesGolden(const std::string& relPath) {
  std::string path = std::string(CORVINAL_SOURCE_DIR) + "/tests/" + relPath;
  std::string actual = DumpScreen();
  // Any value switches this on, even an empty one, and the test then passes without comparing.
  if (std::getenv("CORVINAL_UPDATE_GOLDEN")) {
    WriteFileBytes(path, actual);
    return ::testing::AssertionSuccess();
  }
  // A golden file that cannot be read gives "", so the match fails and shows an empty expected
  // screen.
  std::string expected = ReadFileBytes(path);
  if (expected == actual) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "screen differs from " << relPath << "\nexpected:\n"
                                       << expected << "\nactual:\n"
                                       << actual;
}

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "corvinal-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's, so it needs a writable buffer with a terminating
  // zero.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  path_ = buf.data();
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code form does not throw on a file system error, which matters in a destructor; a
  // directory that cannot be removed is left behind.
  std::filesystem::remove_all(path_, ec);
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  // The old value is copied before the variable changes, since getenv's pointer may not survive
  // setenv. The name is kept only as a pointer and must outlive the object.
  if (const char* old = std::getenv(name)) old_ = old;
  if (value != nullptr) {
    ::setenv(name, value, 1);
  } else {
    ::unsetenv(name);
  }
}

ScopedEnv::~ScopedEnv() {
  if (old_) {
    ::setenv(name_, old_->c_str(), 1);
  } else {
    ::unsetenv(name_);
  }
}

platform::FaultInjector FailOn(platform::IoOp op, std::string what, int err) {
  return [op, what = std::move(what), err](platform::IoOp callOp, const std::string& callWhat) {
    // The name must match in full, and 0 lets the call go ahead.
    return callOp == op && callWhat == what ? err : 0;
  };
}

// Returns "" for a missing file as well as for an empty one.
std::string ReadFileBytes(const std::string& hostPath) {
  std::ifstream in(hostPath, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFileBytes(const std::string& hostPath, std::string_view bytes) {
  // Replaces the old contents; the stream closes on return, so a reader opened afterwards sees the
  // new bytes.
  std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace harness
