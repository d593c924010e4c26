// Monkey run: the whole program in-process under the sanitizers, fed random keys weighted
// toward what each screen acts on (1-8 and X in the main menu, the initials of a bar's
// items, letters, digits, Enter, Esc, arrows and paging keys in forms), restarted each
// time X ends it, until the key budget is spent. Drive C: and Z: lie in a temporary
// directory, so every file name typed stays inside it. No run may end in the fatal
// report, but for a creation where no file can be made, and at the end every catalog
// there must pass the check.
//
// CORVINAL_MONKEY_KEYS sets the budget (50,000 by default; `make monkey` gives 1,000,000;
// CORVINAL_MONKEY_DAMAGED_KEYS that of the run on a damaged catalog, 20,000),
// CORVINAL_MONKEY_SEED the random seed.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>

#include "app/shell.h"
#include "platform/backend.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/printer.h"
#include "tests/support/reliability_fixture.h"

namespace reliability {
namespace {

constexpr int kListings = 40;

enum class Screen { kMainMenu, kBar, kQuestion, kForm };

struct MonkeyState {
  std::mt19937 rng;
  long budget = 0;
  long keys = 0;
  long runBudget = 0;  // keys of one run before it is stopped (0: no limit)
  long keysThisRun = 0;
  std::map<Screen, long> keysBy;
};
MonkeyState monkey;

int Pick(int n) { return static_cast<int>(monkey.rng() % static_cast<unsigned>(n)); }

bool OnScreen(int row, std::string_view text) {
  return platform::RowText(row).find(text) != std::string::npos;
}

Screen Classify() {
  if (OnScreen(6, "STAMP INVENTORY/CATALOG SYSTEM")) return Screen::kMainMenu;
  if (OnScreen(2, "Select:") || OnScreen(2, "REPORT") || OnScreen(22, "Select:")) {
    return Screen::kBar;
  }
  if (OnScreen(11, "(Y/N)?")) return Screen::kQuestion;
  return Screen::kForm;
}

const std::vector<std::string>& MotionKeys() {
  using namespace harness;
  static const std::vector<std::string> keys = {kEnter,
                                                kEsc,
                                                kBackspace,
                                                kUp,
                                                kDown,
                                                kLeft,
                                                kRight,
                                                kHome,
                                                kEnd,
                                                kPgUp,
                                                kPgDn,
                                                kIns,
                                                kDel,
                                                Ctrl('Y'),
                                                Ctrl('A'),
                                                Ctrl('F'),
                                                Ctrl('D'),
                                                Ctrl('S'),
                                                Ctrl('G'),
                                                Ext(platform::kScanF1),
                                                std::string(1, '\x7f')};
  return keys;
}

// The capital letters that begin the bar's items on its row: its initials.
std::string BarInitials() {
  int row = OnScreen(22, "Select:") && !OnScreen(2, "Select:") ? 22 : 2;
  std::string text = platform::RowText(row);
  std::string initials;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= 'A' && c <= 'Z' && (i == 0 || text[i - 1] == ' ')) initials += c;
  }
  return initials;
}

std::string FormKey() {
  const int roll = Pick(100);
  if (roll < 22) return "\r";
  if (roll < 27) return "\x1b";
  if (roll < 45)
    return MotionKeys()[static_cast<std::size_t>(Pick(static_cast<int>(MotionKeys().size())))];
  if (roll < 65) return std::string(1, static_cast<char>('0' + Pick(10)));
  if (roll < 72) {
    static const char kPathChars[] = ".\\:- /*?";
    return std::string(1, kPathChars[Pick(sizeof kPathChars - 1)]);
  }
  if (roll < 76) return std::string(1, "DdMmYyNn"[Pick(8)]);
  if (roll < 78) return std::string(1, static_cast<char>(1 + Pick(26)));  // any control key
  return std::string(1, static_cast<char>(Pick(2) ? 'A' + Pick(26) : 'a' + Pick(26)));
}

std::string NextMonkeyKey() {
  const Screen s = Classify();
  monkey.keysBy[s]++;
  switch (s) {
    case Screen::kMainMenu: {
      const int roll = Pick(100);
      if (roll < 80) return std::string(1, static_cast<char>('1' + Pick(8)));
      if (roll < 82) return Pick(2) ? "X" : "x";
      if (roll < 92) return std::string(1, "90E\x1b"[Pick(4)]);
      return MotionKeys()[static_cast<std::size_t>(Pick(6))];
    }
    case Screen::kBar: {
      const std::string initials = BarInitials();
      const int roll = Pick(100);
      if (roll < 60 && !initials.empty()) {
        char c = initials[static_cast<std::size_t>(Pick(static_cast<int>(initials.size())))];
        return std::string(1, Pick(4) ? c : static_cast<char>(c - 'A' + 'a'));
      }
      if (roll < 85)
        return std::vector<std::string>{
            harness::kEnter, harness::kEsc,  harness::kLeft,
            harness::kRight, harness::kHome, harness::kEnd}[static_cast<std::size_t>(Pick(6))];
      return FormKey();
    }
    case Screen::kQuestion:
      return std::string(1, "YyNnq\r"[Pick(6)]);
    case Screen::kForm:
      break;
  }
  return FormKey();
}

void InstallMonkey() {
  platform::FlushKeyboard();
  platform::Backend b;
  b.nextKey = [](std::string& bytes, bool wait) {
    // A poll (the report's page break) sees a key now and then.
    if (!wait && Pick(20) != 0) return false;
    if (monkey.keys >= monkey.budget ||
        (monkey.runBudget > 0 && monkey.keysThisRun >= monkey.runBudget)) {
      if (!wait) return false;
      platform::Halt(platform::kHaltScriptEnd);
    }
    ++monkey.keys;
    ++monkey.keysThisRun;
    bytes = NextMonkeyKey();
    return true;
  };
  b.now = [] {
    std::tm tm{};
    tm.tm_year = 2026 - 1900;
    tm.tm_mon = 11;
    tm.tm_mday = 22;
    tm.tm_hour = 14;
    return tm;
  };
  platform::SetBackend(b);
  platform::ConsoleReset();
}

std::vector<std::filesystem::path> FilesNamed(const std::string& root, const std::string& upperExt,
                                              const std::string& name = "") {
  std::vector<std::filesystem::path> found;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    std::string ext = e.path().extension().string();
    for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (ext == upperExt && (name.empty() || e.path().filename() == name)) found.push_back(e.path());
  }
  return found;
}

// Drive Z: on a folder of the temporary directory and the printer as a file in it, so
// that nothing the monkey types reaches outside. Returns the drive setting.
std::string PrepareMonkeyRun(const harness::TempDir& dir) {
  std::filesystem::create_directory(dir.File("z"));
  ::setenv(platform::kPrinterVariable, dir.File("printer.out").c_str(), 1);
  return "Z=" + dir.File("z");
}

TEST(Monkey, RandomKeysOnEveryScreenLeaveEveryCatalogSound) {
  harness::TempDir dir;
  const std::string startDir = std::filesystem::current_path().string();
  long budget = 50000;
  if (const char* k = std::getenv("CORVINAL_MONKEY_KEYS")) budget = std::atol(k);
  unsigned seed = 1;
  if (const char* s = std::getenv("CORVINAL_MONKEY_SEED")) seed = std::strtoul(s, nullptr, 10);
  monkey.rng.seed(seed);
  std::printf("[ seed     ] CORVINAL_MONKEY_SEED=%u\n", seed);
  monkey.budget = budget;

  // A small catalog to work on, and the printer as a file of the temporary directory.
  harness::InstallScript();
  UseDirectory(dir);
  MakeCatalog(kListings);
  std::string error;
  const std::string drives = PrepareMonkeyRun(dir);
  ASSERT_TRUE(platform::InitDrives(dir.path(), drives.c_str(), error)) << error;
  InstallMonkey();

  long runs = 0, fatalReports = 0, refusedCreations = 0;
  char program[] = "corvinal";
  char* argv[] = {program, nullptr};
  for (;;) {
    ++runs;
    const int code = app::RunProgram(1, argv);
    const auto logs = FilesNamed(dir.path(), ".ERR", store::kErrorLogName);
    if (!logs.empty()) {
      const std::string log = harness::ReadFileBytes(logs.front().string());
      // A creation where no file can be made (a name typed with "\" in it, a directory
      // that does not exist) ends there, as MakeIndex is called by the program itself.
      if (log.find("procedure/function MakeIndex\r\n") != std::string::npos &&
          log.find("As a result") == std::string::npos) {
        ++refusedCreations;
      } else {
        ++fatalReports;
        ADD_FAILURE() << "run " << runs << " ended in the fatal report after key " << monkey.keys
                      << ":\n"
                      << log;
      }
      for (const auto& l : logs) std::filesystem::remove(l);
    }
    if (code == platform::kHaltScriptEnd) break;
    EXPECT_EQ(logs.empty() ? 0 : platform::kHaltFatal, code)
        << "run " << runs << " ended with an unexpected code";
    if (HasFailure()) break;
  }
  // The budget ran out inside a screen: close what is open, as the end of the process
  // would leave it.
  harness::RunUntilHalt(app::CloseCatalogFiles);
  std::filesystem::current_path(startDir);
  ASSERT_TRUE(platform::InitDrives(dir.path(), nullptr, error)) << error;

  // Every catalog made or changed (a .DAT with its .IN1 beside it) passes the check.
  int catalogs = 0;
  for (const auto& dat : FilesNamed(dir.path(), ".DAT")) {
    std::filesystem::path in1 = dat;
    in1.replace_extension(".IN1");
    if (!std::filesystem::exists(in1)) continue;
    ++catalogs;
    // Named as the program named it, on drive C: (a name typed with ":" in it cannot be
    // given on the command line, where the colon would name a drive).
    std::string rel = std::filesystem::relative(dat, dir.path()).replace_extension().string();
    std::replace(rel.begin(), rel.end(), '/', '\\');
    const std::string base = "C:\\" + rel;
    app::CatalogCheck c = app::CheckCatalog({base + ".DAT", base + ".IN1", base + ".IN2"});
    EXPECT_TRUE(c.Opened) << base << ": " << c.OpenError;
    for (const std::string& p : c.Problems) ADD_FAILURE() << base << ": " << p;
  }
  ::unsetenv(platform::kPrinterVariable);
  std::printf(
      "[ figures  ] %ld keys (%ld in the main menu, %ld in bars, %ld at questions, %ld in forms "
      "and pauses), %ld runs, %ld fatal reports, %ld creations where no file could be made, "
      "%d catalogs checked\n",
      monkey.keys, monkey.keysBy[Screen::kMainMenu], monkey.keysBy[Screen::kBar],
      monkey.keysBy[Screen::kQuestion], monkey.keysBy[Screen::kForm], runs, fatalReports,
      refusedCreations, catalogs);
  EXPECT_EQ(budget, monkey.keys);
  EXPECT_GE(catalogs, 1);
  std::filesystem::current_path(startDir);  // the drive map stood in the temporary directory
}

}  // namespace
}  // namespace reliability

namespace reliability {
namespace {

// Overwrites `count` random bytes of the file with random values (the header too, now
// and then).
void DamageFile(const std::filesystem::path& path, int count) {
  std::string bytes = harness::ReadFileBytes(path.string());
  if (bytes.empty()) return;
  for (int i = 0; i < count; ++i) {
    std::size_t at = static_cast<std::size_t>(monkey.rng()) % bytes.size();
    bytes[at] = static_cast<char>(monkey.rng() & 0xFF);
  }
  harness::WriteFileBytes(path.string(), bytes);
}

// The same monkey on a catalog damaged afresh before every run: the program may stop in
// the fatal report (bad values read from disk end there), but never crash, hang or do
// anything the sanitizers object to.
TEST(Monkey, RandomKeysOnADamagedCatalogNeverCrash) {
  harness::TempDir dir;
  const std::string startDir = std::filesystem::current_path().string();
  long budget = 20000;
  if (const char* k = std::getenv("CORVINAL_MONKEY_DAMAGED_KEYS")) budget = std::atol(k);
  unsigned seed = 2;
  if (const char* s = std::getenv("CORVINAL_MONKEY_SEED")) seed = std::strtoul(s, nullptr, 10);
  monkey = MonkeyState{};
  monkey.rng.seed(seed);
  monkey.budget = budget;
  monkey.runBudget = 300;
  harness::InstallScript();
  UseDirectory(dir);
  MakeCatalog(150);  // two-level trees
  const std::string pristine = dir.File("pristine");
  std::filesystem::create_directory(pristine);
  for (const char* name : {"StampFil.DAT", "StampFil.IN1", "StampFil.IN2"}) {
    std::filesystem::copy_file(dir.File(name), pristine + "/" + name);
  }
  std::string error;
  const std::string drives = PrepareMonkeyRun(dir);
  ASSERT_TRUE(platform::InitDrives(dir.path(), drives.c_str(), error)) << error;
  InstallMonkey();

  long runs = 0, fatalReports = 0;
  char program[] = "corvinal";
  char* argv[] = {program, nullptr};
  for (;;) {
    ++runs;
    for (const char* name : {"StampFil.DAT", "StampFil.IN1", "StampFil.IN2"}) {
      std::filesystem::copy_file(pristine + "/" + name, dir.File(name),
                                 std::filesystem::copy_options::overwrite_existing);
      DamageFile(dir.File(name), 1 + Pick(8));
    }
    monkey.keysThisRun = 0;
    const int code = app::RunProgram(1, argv);
    // The run may have left the catalog open when its keys ran out.
    harness::RunUntilHalt(app::CloseCatalogFiles);
    const auto logs = FilesNamed(dir.path(), ".ERR", store::kErrorLogName);
    if (!logs.empty()) ++fatalReports;
    for (const auto& l : logs) std::filesystem::remove(l);
    if (monkey.keys >= monkey.budget) break;
    if (code != platform::kHaltScriptEnd) {
      // X, or the fatal report on a bad value read from disk (with its log written).
      EXPECT_EQ(logs.empty() ? 0 : platform::kHaltFatal, code) << "run " << runs;
    }
    if (HasFailure()) break;
    // Every run starts on drive C: again, where the damaged catalog lies.
    ASSERT_TRUE(platform::InitDrives(dir.path(), drives.c_str(), error)) << error;
  }
  std::filesystem::current_path(startDir);
  ::unsetenv(platform::kPrinterVariable);
  std::printf("[ figures  ] damaged catalog: %ld keys, %ld runs, %ld ended in the fatal report\n",
              monkey.keys, runs, fatalReports);
  EXPECT_EQ(budget, monkey.keys);
  std::filesystem::current_path(startDir);
}

}  // namespace
}  // namespace reliability
