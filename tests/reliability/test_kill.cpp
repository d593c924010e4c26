// Kill test: the real binary in tmux adds, updates and deletes listings of a catalog of a
// few hundred through its screens and is sent SIGKILL at random moments, most of them
// while it commits. After each kill the check (which recovers first, as every opening
// does) must find the catalog consistent, with no repair; and every listing whose action
// was seen completed on the screen must be there, whole and found through both indexes,
// with the action in progress either whole or absent.
//
// CORVINAL_KILLS sets the number of kills (50 by default; `make crashtest` runs 1,000),
// CORVINAL_KILL_SEED the random seed, CORVINAL_TEST_BINARY another copy of the binary.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <thread>

#include "tests/support/reliability_fixture.h"

namespace reliability {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kStartListings = 300;
constexpr const char* kMenuTitle = "STAMP INVENTORY/CATALOG SYSTEM";
constexpr const char* kAddBrowse = "Pg Dn  for the Next New Entry";
constexpr const char* kUpdateBrowse = "Pg Up for Previous or Pg Dn for Next";
constexpr const char* kDeletePrompt = "D to Delete Record";

// The binary under test; CORVINAL_TEST_BINARY names a copy for a long run, so that a
// rebuild meanwhile cannot change it under the test.
std::string Binary() {
  const char* copy = std::getenv("CORVINAL_TEST_BINARY");
  return copy && *copy ? copy : CORVINAL_BINARY;
}

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') {
      q += "'\\''";
    } else {
      q += c;
    }
  }
  return q + "'";
}

// Runs a shell command; its standard output and exit status.
std::string Shell(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int st = ::pclose(p);
  if (status) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return out;
}

// One tmux server of this test's own, holding the program in session "run".
class Terminal {
 public:
  explicit Terminal(const std::string& dir) : dir_(dir) {
    socket_ = "corvinal-kill-" + std::to_string(::getpid());
    Tmux("new-session -d -s keep -x 80 -y 25 'sleep 100000'");
  }
  ~Terminal() { Tmux("kill-server"); }

  std::string Tmux(const std::string& args, int* status = nullptr) const {
    return Shell("tmux -L " + socket_ + " -f /dev/null " + args + " 2>/dev/null", status);
  }

  // Starts the program in the catalog's directory; false when its menu does not come.
  bool Start() {
    Tmux("kill-session -t run");
    Tmux("new-session -d -s run -x 80 -y 25 -c " + Quote(dir_) + " " +
         Quote("LANG=C.UTF-8 exec " + Binary()));
    std::string pid = Tmux("display-message -p -t run '#{pane_pid}'");
    pid_ = std::atoi(pid.c_str());
    return pid_ > 0 && WaitFor(kMenuTitle);
  }

  std::string Screen() const { return Tmux("capture-pane -p -t run"); }

  bool WaitFor(const std::string& text, double seconds = 20) const {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
      if (Screen().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    return false;
  }

  // Sends keys: tmux key names ("Enter") and literal text, in one command.
  void Send(const std::vector<std::string>& keys) const {
    std::string args = "send-keys -t run --";
    for (const std::string& k : keys) args += " " + Quote(k);
    Tmux(args);
  }

  void Kill() {
    if (pid_ > 0) ::kill(pid_, SIGKILL);
    // The pane closes once the process is gone; its lock on the catalog goes with it.
    for (int i = 0; i < 500 && ::kill(pid_, 0) == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    Tmux("kill-session -t run");
    pid_ = -1;
  }

 private:
  std::string dir_, socket_;
  int pid_ = -1;
};

// The form of a listing as keys: every field typed, so nothing is left from before.
std::vector<std::string> FormKeys(const Listing& l) {
  std::vector<std::string> k;
  for (const std::string& v : {l.type, l.number, l.variety, l.altType, l.altNumber, l.altVariety,
                               std::string("5c"), std::string("1990"), l.description}) {
    k.push_back(v);
    k.push_back("Enter");
  }
  for (int i = 10; i <= 21; ++i) {
    k.push_back("2");
    k.push_back("Enter");
  }
  k.push_back("Enter");  // accept
  return k;
}

std::vector<std::string> LookupKeys(const Listing& l) {
  return {l.type, "Enter", l.number, "Enter", l.variety, "Enter"};
}

enum class Kind { kAdd, kUpdate, kDelete };

struct Pending {
  Kind kind;
  Listing before, after;  // add: after; delete: before; update: both
};

struct Figures {
  int kills = 0, repairs = 0, recoveries = 0, completedActions = 0;
  int inProgressApplied = 0, inProgressAbsent = 0;
  int listingsLost = 0, dataFileProblems = 0;
};

class KillTest : public ::testing::Test {
 protected:
  harness::TempDir dir;
  std::mt19937 rng;
  std::map<std::string, Listing> model;  // by primary number
  int nextId = kStartListings + 1;
  int generation = 0;
  double commitMs = 30;  // running estimate of the time from the last key to the screen
  Figures fig;

  int Random(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }

  void SetUp() override {
    unsigned seed = 1;
    if (const char* s = std::getenv("CORVINAL_KILL_SEED")) seed = std::strtoul(s, nullptr, 10);
    rng.seed(seed);
    std::printf("[ seed     ] CORVINAL_KILL_SEED=%u\n", seed);
    harness::InstallScript();
    UseDirectory(dir);
    MakeCatalog(kStartListings, model);
  }

  Listing FreshListing() {
    const int id = nextId++;
    Listing l = MakeListing(id, "A" + std::to_string(id) + "-" + std::to_string(++generation));
    l.altNumber = std::to_string(30000 + id);  // keys hold 16 bits: ids stay below 30,000
    return l;
  }

  const Listing& AnyListing() {
    auto it = model.begin();
    std::advance(it, Random(static_cast<int>(model.size())));
    return it->second;
  }

  Pending ChooseAction() {
    const int size = static_cast<int>(model.size());
    int addWeight = size < 250 ? 60 : size > 350 ? 20 : 40;
    int roll = Random(100);
    if (roll < addWeight || size < 5) return {Kind::kAdd, {}, FreshListing()};
    const Listing& target = AnyListing();
    if (roll < addWeight + (100 - addWeight) * 6 / 10) {
      Listing after = target;
      after.description = "U" + target.number + "-" + std::to_string(++generation);
      if (Random(3) == 0) {  // a new number moves the listing's keys in both indexes
        Listing fresh = FreshListing();
        after.number = fresh.number;
        after.altNumber = fresh.altNumber;
      }
      return {Kind::kUpdate, target, after};
    }
    return {Kind::kDelete, target, {}};
  }

  // The keys before the last step, the last step's keys and the screen text that
  // shows it completed.
  struct Script {
    std::vector<std::string> lead, last;
    std::string lead_done, done;
  };

  static Script ScriptOf(const Pending& p) {
    Script s;
    switch (p.kind) {
      case Kind::kAdd:
        s.last = {"2"};
        for (const std::string& k : FormKeys(p.after)) s.last.push_back(k);
        s.done = kAddBrowse;
        break;
      case Kind::kUpdate:
        s.last = {"3"};
        for (const std::string& k : LookupKeys(p.before)) s.last.push_back(k);
        s.last.push_back("Enter");  // the range bar: Listings
        for (const std::string& k : FormKeys(p.after)) s.last.push_back(k);
        s.done = kUpdateBrowse;
        break;
      case Kind::kDelete:
        s.lead = {"4"};
        for (const std::string& k : LookupKeys(p.before)) s.lead.push_back(k);
        s.lead_done = kDeletePrompt;
        s.last = {"D", "Enter"};
        s.done = kMenuTitle;
        break;
    }
    return s;
  }

  void Apply(const Pending& p) {
    if (p.kind != Kind::kAdd) model.erase(p.before.number);
    if (p.kind != Kind::kDelete) model[p.after.number] = p.after;
  }

  // Runs one action to its observed end; false when the screen never showed it.
  bool Complete(Terminal& t, const Pending& p) {
    Script s = ScriptOf(p);
    if (!s.lead.empty()) {
      t.Send(s.lead);
      if (!t.WaitFor(s.lead_done)) return false;
    }
    const auto start = Clock::now();
    t.Send(s.last);
    if (!t.WaitFor(s.done)) return false;
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    commitMs = 0.8 * commitMs + 0.2 * ms;
    Apply(p);  // seen completed: from now on it must survive any kill
    ++fig.completedActions;
    if (p.kind != Kind::kDelete) {
      t.Send({"Enter"});  // leave the browse line
      if (!t.WaitFor(kMenuTitle)) return false;
    }
    return true;
  }

  // Starts the action and kills the program at a random moment of it, mostly within the
  // time its keys and commit take.
  void KillDuring(Terminal& t, const Pending& p) {
    Script s = ScriptOf(p);
    if (!s.lead.empty()) {
      t.Send(s.lead);
      t.WaitFor(s.lead_done);
    }
    const std::string before = FileStamps();
    t.Send(s.last);
    if (Random(2) == 0) {
      // Aimed at the commit: as soon as a catalog file changes, a few milliseconds more.
      const auto end = Clock::now() + std::chrono::seconds(2);
      while (FileStamps() == before && Clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::microseconds(50));
      }
      std::this_thread::sleep_for(std::chrono::microseconds(Random(4000)));
    } else {
      // Anywhere in the keys and the commit, now and then well after.
      const double ms = Random(10) == 0 ? Random(1000) * commitMs / 250.0
                                        : Random(1000) * commitMs * 1.2 / 1000.0;
      std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long>(ms * 1000)));
    }
    t.Kill();
    ++fig.kills;
  }

  // Size and time of last change of the journal and the three files, to see a commit begin.
  std::string FileStamps() const {
    std::string stamps;
    for (const char* name : {"StampFil.JNL", "StampFil.DAT", "StampFil.IN1", "StampFil.IN2"}) {
      struct stat st {};
      ::stat(dir.File(name).c_str(), &st);
      stamps += std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
                std::to_string(st.st_mtim.tv_nsec) + ";";
    }
    return stamps;
  }

  // After a kill: the check, the repair when needed, and every listing.
  void Verify(const std::optional<Pending>& inProgress) {
    const std::string bin = Binary();
    const std::string cat = Quote(dir.File("StampFil.DAT"));
    int status = -1;
    std::string out = Shell(bin + " --check " + cat, &status);
    ASSERT_NE(2, status) << out;
    // The check recovers first, as every opening does: a kill during a commit leaves a
    // change the journal completes.
    if (out.find("recovered: ") != std::string::npos) ++fig.recoveries;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("data file: ", 0) == 0) {
        ++fig.dataFileProblems;
        ADD_FAILURE() << "the data file is damaged after a kill: " << line;
      }
    }
    if (status == app::kCatalogProblems) {
      ++fig.repairs;
      ADD_FAILURE() << "the catalog needs a repair after a kill:\n" << out;
      std::string repair = Shell(bin + " --repair " + cat, &status);
      ASSERT_EQ(app::kCatalogProblems, status) << repair;
      std::string again = Shell(bin + " --check " + cat, &status);
      ASSERT_EQ(app::kCatalogConsistent, status) << again;
      Shell("rm -f " + Quote(dir.path()) + "/*.bak");
    }

    std::vector<Listing> all;
    for (const auto& [number, l] : model) all.push_back(l);
    std::vector<Found> found = LookUp(all);
    for (std::size_t i = 0; i < all.size(); ++i) {
      // The listing the killed action was changing is judged below.
      if (inProgress && inProgress->kind != Kind::kAdd &&
          all[i].number == inProgress->before.number) {
        continue;
      }
      if (!FoundWhole(found[i], all[i])) {
        ++fig.listingsLost;
        ADD_FAILURE() << "listing " << all[i].number << " (" << all[i].description
                      << ") was stored before the kill and is not there whole";
      }
    }
    if (inProgress) Settle(*inProgress);

    // Nothing else is there: every listing in use is one the test knows.
    app::CatalogPaths paths;
    ASSERT_TRUE(app::CatalogPathsFor(nullptr, paths));
    store::InitStore();
    app::CatalogCheck c = app::CheckCatalog(paths);
    EXPECT_EQ(static_cast<std::int32_t>(model.size()), c.Listings);
    EXPECT_EQ(static_cast<std::int64_t>(model.size()), c.PrimaryEntries);
  }

  // The killed action is applied or not: whole either way, never half.
  void Settle(const Pending& p) {
    std::vector<Listing> versions;
    if (p.kind != Kind::kAdd) versions.push_back(p.before);
    if (p.kind != Kind::kDelete) versions.push_back(p.after);
    std::vector<Found> f = LookUp(versions);
    std::vector<bool> present;
    for (std::size_t i = 0; i < versions.size(); ++i) {
      const bool absent = !f[i].primary && !f[i].alternate;
      // An update that kept the number finds the same listing under both versions'
      // keys; it is its description that tells which one is stored.
      const bool whole = FoundWhole(f[i], versions[i]);
      if (!absent && !whole && p.kind == Kind::kUpdate && p.before.number == p.after.number) {
        present.push_back(false);
        continue;
      }
      EXPECT_TRUE(absent || whole) << "listing " << versions[i].number << " is half there";
      present.push_back(whole);
    }
    bool applied = false;
    switch (p.kind) {
      case Kind::kAdd:
        applied = present[0];
        break;
      case Kind::kDelete:
        applied = !present[0];
        break;
      case Kind::kUpdate:
        EXPECT_NE(present[0], present[1])
            << "the updated listing " << p.before.number << " must be there in exactly one version";
        applied = present[1];
        break;
    }
    if (applied) Apply(p);
    (applied ? fig.inProgressApplied : fig.inProgressAbsent)++;
  }
};

TEST_F(KillTest, EveryListingSeenStoredSurvivesSigkill) {
  int kills = 50;
  if (const char* k = std::getenv("CORVINAL_KILLS")) kills = std::atoi(k);
  Terminal t(dir.path());
  for (int cycle = 0; cycle < kills; ++cycle) {
    ASSERT_TRUE(t.Start()) << "the program did not show its menu:\n" << t.Screen();
    const int completed = Random(4);
    for (int i = 0; i < completed; ++i) {
      Pending p = ChooseAction();
      ASSERT_TRUE(Complete(t, p)) << "cycle " << cycle << ": the action did not finish:\n"
                                  << t.Screen();
    }
    std::optional<Pending> inProgress = ChooseAction();
    KillDuring(t, *inProgress);
    Verify(inProgress);
    if (HasFailure()) {
      ADD_FAILURE() << "after kill " << fig.kills;
      break;
    }
  }
  std::printf(
      "[ figures  ] %d kills, %d actions seen completed, killed actions %d applied and %d "
      "absent, %d recovered from the journal, %d repairs, %d data file problems, %d listings "
      "lost, %zu listings at the end\n",
      fig.kills, fig.completedActions, fig.inProgressApplied, fig.inProgressAbsent, fig.recoveries,
      fig.repairs, fig.dataFileProblems, fig.listingsLost, model.size());
  EXPECT_EQ(kills, fig.kills);
  EXPECT_EQ(0, fig.listingsLost);
  EXPECT_EQ(0, fig.repairs);
}

}  // namespace
}  // namespace reliability
