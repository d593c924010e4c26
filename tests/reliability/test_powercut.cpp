// Power-loss simulation: every write, commit, truncation, rename and directory commit the
// program makes on the catalog's directory is logged through the host I/O seam while it
// runs adds, updates of values and of numbers, deletes, an SDF import with its rebuild and
// a rebuild of its own through its screens. Then, at every commit of every action (and at
// its end), crash states are built: what was committed stays, and of the writes not yet
// committed none, all, a random subset in random order, or random 512-byte sectors of them
// land (renames and new names only once their directory was committed). Each state is
// opened by the program (which recovers first), checked by the catalog check, and
// compared with the catalog before and after the action in flight: the data file must be
// byte for byte one of the two, and each index must hold the entries of the same one.
//
// The journals start over every 16 KiB instead of 256 KiB (every third to fifth change),
// so that the run cuts the files' commit before a start over and the start over itself.
//
// CORVINAL_POWERCUT_STATES sets the number of crash states (600 by default; `make
// powercut` runs 100,000), CORVINAL_POWERCUT_SEED the random seed.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "catalog/listing_actions.h"
#include "exchange/exchange.h"
#include "exchange/utilities.h"
#include "store/journal.h"
#include "tests/support/reliability_fixture.h"

namespace reliability {
namespace {

constexpr std::size_t kSector = 512;
constexpr int kStartListings = 150;

// One logged call, on a file known by a number of its own (names change with renames).
struct Op {
  enum Kind { kWrite, kTruncate, kSync, kCreate, kRename, kUnlink, kSyncDir } kind;
  int file = -1;
  off_t offset = 0;  // write: where; truncate: the new length
  std::string bytes;
  std::string name, target;
  bool IsContent() const { return kind == kWrite || kind == kTruncate; }
  bool IsDirectory() const { return kind == kCreate || kind == kRename || kind == kUnlink; }
};

// The files of the directory: names to file numbers, and each file's bytes.
struct DiskState {
  std::map<std::string, int> names;
  std::map<int, std::string> content;
};

void ApplyContent(std::string& c, const Op& op) {
  if (op.kind == Op::kTruncate) {
    c.resize(static_cast<std::size_t>(op.offset));
    return;
  }
  const std::size_t end = static_cast<std::size_t>(op.offset) + op.bytes.size();
  if (c.size() < end) c.resize(end, '\0');
  c.replace(static_cast<std::size_t>(op.offset), op.bytes.size(), op.bytes);
}

void ApplyDirectory(DiskState& s, const Op& op) {
  if (op.kind == Op::kCreate) s.names[op.name] = op.file;
  if (op.kind == Op::kUnlink) s.names.erase(op.name);
  if (op.kind == Op::kRename) {
    auto it = s.names.find(op.name);
    if (it == s.names.end()) return;
    const int file = it->second;
    s.names.erase(it);
    s.names[op.target] = file;
  }
}

bool IsCatalogName(const std::string& name) { return name.rfind("StampFil.", 0) == 0; }

// The write log of the directory, kept through platform::SetIoTracer.
class WriteLog {
 public:
  explicit WriteLog(std::string dir) : dir_(std::move(dir)) {}

  void Start() {
    for (const std::string& name : ListCatalogFiles(dir_)) {
      const int id = next_++;
      live_[name] = id;
      initial_.names[name] = id;
      initial_.content[id] = harness::ReadFileBytes(dir_ + "/" + name);
      Keep(dir_ + "/" + name, id);
    }
    platform::SetIoTracer([this](const platform::IoEvent& e) { Note(e); });
  }
  void Stop() { platform::SetIoTracer(nullptr); }

  const std::vector<Op>& ops() const { return ops_; }
  const DiskState& initial() const { return initial_; }

  static std::vector<std::string> ListCatalogFiles(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
      while (dirent* e = ::readdir(d)) {
        if (IsCatalogName(e->d_name)) names.push_back(e->d_name);
      }
      ::closedir(d);
    }
    return names;
  }

 private:
  // Every file of the run keeps its inode number to the end of the test. The import's
  // journal tells the old index files by their numbers; on the disk the new index files
  // are made while the old ones still hold theirs, so the two never share one, and a file
  // made afresh for a crash state must not be given one of the old numbers either.
  void Keep(const std::string& path, int id) {
    ::link(path.c_str(), kept_.File("file-" + std::to_string(id)).c_str());
  }

  // The name of a path directly in the directory, or "".
  std::string NameOf(const std::string& path) const {
    if (path.size() <= dir_.size() + 1 || path.compare(0, dir_.size() + 1, dir_ + "/") != 0)
      return "";
    std::string name = path.substr(dir_.size() + 1);
    return name.find('/') == std::string::npos && IsCatalogName(name) ? name : "";
  }

  void Note(const platform::IoEvent& e) {
    using K = platform::IoEventKind;
    Op op{};
    switch (e.kind) {
      case K::Open: {
        const std::string name = NameOf(e.path);
        if (name.empty()) return;
        auto it = live_.find(name);
        int id;
        if (it == live_.end()) {
          id = next_++;
          live_[name] = id;
          ops_.push_back(Op{Op::kCreate, id, 0, "", name, ""});
          Keep(e.path, id);
        } else {
          id = it->second;
          if (e.flags & O_TRUNC) ops_.push_back(Op{Op::kTruncate, id, 0, "", "", ""});
        }
        fds_[e.fd] = id;
        return;
      }
      case K::Close:
        fds_.erase(e.fd);
        return;
      case K::Write:
      case K::Truncate:
      case K::Sync: {
        auto it = fds_.find(e.fd);
        if (it == fds_.end()) return;
        op.file = it->second;
        op.kind = e.kind == K::Write      ? Op::kWrite
                  : e.kind == K::Truncate ? Op::kTruncate
                                          : Op::kSync;
        op.offset = e.offset;
        if (e.kind == K::Write) op.bytes.assign(static_cast<const char*>(e.data), e.size);
        ops_.push_back(op);
        return;
      }
      case K::Rename: {
        const std::string from = NameOf(e.path), to = NameOf(e.target);
        if (from.empty() || to.empty()) return;
        live_[to] = live_[from];
        live_.erase(from);
        ops_.push_back(Op{Op::kRename, -1, 0, "", from, to});
        return;
      }
      case K::Unlink: {
        const std::string name = NameOf(e.path);
        if (name.empty()) return;
        live_.erase(name);
        ops_.push_back(Op{Op::kUnlink, -1, 0, "", name, ""});
        return;
      }
      case K::SyncDir:
        if (e.path == dir_) ops_.push_back(Op{Op::kSyncDir, -1, 0, "", "", ""});
        return;
    }
  }

  std::string dir_;
  harness::TempDir kept_;
  int next_ = 0;
  std::map<std::string, int> live_;
  std::map<int, int> fds_;
  std::vector<Op> ops_;
  DiskState initial_;
};

// How the writes not yet committed land.
enum class Landing { kNone, kAll, kWholeSubset, kSectors, kCount };

// The state of the disk had the power gone just before ops[t].
DiskState CrashState(const std::vector<Op>& ops, const DiskState& initial, std::size_t t,
                     Landing landing, std::mt19937& rng) {
  std::map<int, std::size_t> lastSync;
  std::size_t lastDirSync = 0;
  bool dirSynced = false;
  for (std::size_t i = 0; i < t; ++i) {
    if (ops[i].kind == Op::kSync) lastSync[ops[i].file] = i;
    if (ops[i].kind == Op::kSyncDir) {
      lastDirSync = i;
      dirSynced = true;
    }
  }
  DiskState s = initial;
  std::vector<const Op*> pending, pendingDir;
  for (std::size_t i = 0; i < t; ++i) {
    const Op& op = ops[i];
    if (op.IsContent()) {
      auto it = lastSync.find(op.file);
      if (it != lastSync.end() && i < it->second)
        ApplyContent(s.content[op.file], op);
      else
        pending.push_back(&op);
    } else if (op.IsDirectory()) {
      if (dirSynced && i < lastDirSync)
        ApplyDirectory(s, op);
      else
        pendingDir.push_back(&op);
    }
  }
  auto coin = [&] { return (rng() & 1) != 0; };
  std::vector<Op> pieces;
  switch (landing) {
    case Landing::kNone:
      break;
    case Landing::kAll:
      for (const Op* op : pending) pieces.push_back(*op);
      break;
    case Landing::kWholeSubset:
      for (const Op* op : pending) {
        if (coin()) pieces.push_back(*op);
      }
      std::shuffle(pieces.begin(), pieces.end(), rng);
      break;
    case Landing::kSectors:
    case Landing::kCount:
      // Every write cut at the sector boundaries of the file; each sector lands or not.
      for (const Op* op : pending) {
        if (op->kind == Op::kTruncate) {
          if (coin()) pieces.push_back(*op);
          continue;
        }
        std::size_t at = static_cast<std::size_t>(op->offset);
        const std::size_t end = at + op->bytes.size();
        while (at < end) {
          const std::size_t next = std::min(end, (at / kSector + 1) * kSector);
          if (coin()) {
            Op piece = *op;
            piece.offset = static_cast<off_t>(at);
            piece.bytes = op->bytes.substr(at - static_cast<std::size_t>(op->offset), next - at);
            pieces.push_back(piece);
          }
          at = next;
        }
      }
      std::shuffle(pieces.begin(), pieces.end(), rng);
      break;
  }
  for (const Op& p : pieces) ApplyContent(s.content[p.file], p);
  for (const Op* op : pendingDir) {
    if (landing == Landing::kAll || (landing != Landing::kNone && coin())) ApplyDirectory(s, *op);
  }
  return s;
}

// The entries of an index file read straight from its bytes, in key order; a marker entry
// where the file cannot be walked.
using Entries = std::vector<std::pair<std::string, std::int32_t>>;

void Walk(const std::string& f, std::int32_t page, int depth, Entries& out) {
  constexpr std::size_t kPage = 1321;
  if (page == 0) return;
  const std::size_t at = static_cast<std::size_t>(page) * kPage;
  if (page < 0 || depth > 8 || at + kPage > f.size()) {
    out.push_back({"<bad page>", page});
    return;
  }
  const auto* p = reinterpret_cast<const std::uint8_t*>(f.data() + at);
  auto le32 = [](const std::uint8_t* b) {
    return static_cast<std::int32_t>(b[0] | (b[1] << 8) | (b[2] << 16) |
                                     (static_cast<std::uint32_t>(b[3]) << 24));
  };
  const int count = std::min<int>(p[0], 94);
  Walk(f, le32(p + 1), depth + 1, out);
  for (int i = 0; i < count; ++i) {
    const std::uint8_t* e = p + 5 + i * 14;
    out.push_back(
        {std::string(reinterpret_cast<const char*>(e + 9), std::min<int>(e[8], 5)), le32(e)});
    Walk(f, le32(e + 4), depth + 1, out);
  }
}

Entries EntriesOf(const std::string& bytes) {
  Entries out;
  if (bytes.size() < 14) return {{"<no header>", 0}};
  const auto* h = reinterpret_cast<const std::uint8_t*>(bytes.data());
  Walk(bytes, static_cast<std::int32_t>(h[8] | (h[9] << 8) | (h[10] << 16) | (h[11] << 24)), 0,
       out);
  return out;
}

// The catalog as the user knows it: the data file's bytes and both indexes' entries.
struct Catalog {
  std::string data;
  Entries primary, alternate;
  bool operator==(const Catalog& o) const {
    return data == o.data && primary == o.primary && alternate == o.alternate;
  }
};

Catalog ReadCatalog(const std::string& dir) {
  return {harness::ReadFileBytes(dir + "/StampFil.DAT"),
          EntriesOf(harness::ReadFileBytes(dir + "/StampFil.IN1")),
          EntriesOf(harness::ReadFileBytes(dir + "/StampFil.IN2"))};
}

// One action of the run: its ops in the log and the catalog before and after it.
struct Action {
  std::string name;
  std::size_t first = 0, end = 0;
  Catalog before, after;
};

struct Figures {
  long states = 0, recovered = 0, matchedBefore = 0, matchedAfter = 0;
  long abnormal = 0, needRepair = 0, neither = 0, lost = 0, garbage = 0;
};

class PowerCut : public ::testing::Test {
 protected:
  harness::TempDir dir;
  std::mt19937 rng;
  std::map<std::string, Listing> model;
  int nextId = kStartListings + 1;
  int generation = 0;
  std::vector<Action> actions;

  void SetUp() override {
    unsigned seed = 7;
    if (const char* s = std::getenv("CORVINAL_POWERCUT_SEED")) seed = std::strtoul(s, nullptr, 10);
    rng.seed(seed);
    std::printf("[ seed     ] CORVINAL_POWERCUT_SEED=%u\n", seed);
    harness::InstallScript();
    UseDirectory(dir);
    MakeCatalog(kStartListings, model);
  }

  void ResetProgram() {
    harness::InstallScript();
    app::ProgramState = app::ProgramStateRec{};
    app::ProgramState.Drive = "C:";
    app::ProgramState.Directory = "C:\\";
  }

  static void Field(const std::string& v) {
    harness::Text(v);
    harness::Keys({harness::kEnter});
  }
  static void Lookup(const Listing& l) {
    Field(l.type);
    Field(l.number);
    Field(l.variety);
  }
  static void Form(const Listing& l) {
    for (const std::string& v : {l.type, l.number, l.variety, l.altType, l.altNumber, l.altVariety,
                                 std::string("5c"), std::string("1990"), l.description}) {
      Field(v);
    }
    for (int i = 10; i <= 21; ++i) Field(std::to_string(i));
    harness::Keys({harness::kEnter});  // accept
  }

  Listing Fresh() {
    const int id = nextId++;
    Listing l = MakeListing(id, "P" + std::to_string(id) + "-" + std::to_string(++generation));
    l.altNumber = std::to_string(5000 + id);
    return l;
  }
  const Listing& Any() {
    auto it = model.begin();
    std::advance(it, static_cast<long>(rng() % model.size()));
    return it->second;
  }

  // Runs fn (an action through its screens, its keys queued) between two snapshots.
  void Run(const std::string& name, WriteLog& log, const std::function<void()>& queueKeys,
           const std::function<void()>& fn) {
    Action a;
    a.name = name;
    a.before = ReadCatalog(dir.path());
    a.first = log.ops().size();
    queueKeys();
    const int halt = harness::RunUntilHalt(fn);
    ASSERT_EQ(-1, halt) << name << " did not return";
    ASSERT_EQ(0u, harness::KeysLeft()) << name << " left keys unread";
    a.end = log.ops().size();
    a.after = ReadCatalog(dir.path());
    actions.push_back(std::move(a));
  }

  // Records stored straight from a record file, thirty of them, with their rebuild.
  void RecordImport(WriteLog& log, int first) {
    std::string records;
    for (int k = 0; k < 30; ++k) {
      Listing l = MakeListing(first + k, "R" + std::to_string(k));
      l.altNumber = std::to_string(first + 1000 + k);
      std::uint8_t image[catalog::kStampRecSize];
      catalog::PackStampRec(ToStampRec(l), image);
      records.append(reinterpret_cast<const char*>(image), sizeof image);
    }
    harness::WriteFileBytes(dir.File("in.rec"), records);
    Run(
        "record import", log, [] { Field("in.rec"); },
        [] {
          exchange::ImportCatalog(exchange::kRecordFile);
          exchange::RebuildIndexes();
        });
  }

  void RunActions(WriteLog& log) {
    ResetProgram();
    Run(
        "open", log, [] {}, app::OpenCatalogFiles);
    // Into a file without free records: the indexes are built as the records are stored.
    RecordImport(log, 28000);
    for (int i = 0; i < 36 && !HasFatalFailure(); ++i) {
      const int roll = static_cast<int>(rng() % 100);
      if (roll < 35) {
        Listing l = Fresh();
        Run(
            "add", log,
            [&] {
              Form(l);
              harness::Keys({harness::kEnter});  // leave the browse line
            },
            catalog::AddListing);
        model[l.number] = l;
      } else if (roll < 55) {
        Listing l = Any();
        Run(
            "update values", log,
            [&] {
              Lookup(l);
              harness::Text("V");
              for (const char* v : {"503.25", "3.33", "12", "0.5"}) Field(v);
              harness::Keys({harness::kEnter, harness::kEnter});  // accept, leave
            },
            catalog::UpdateListing);
      } else if (roll < 75) {
        Listing before = Any();
        Listing after = Fresh();
        after.description = "U" + before.number;
        Run(
            "update numbers", log,
            [&] {
              Lookup(before);
              harness::Keys({harness::kEnter});  // the whole listing
              Form(after);
              harness::Keys({harness::kEnter});
            },
            catalog::UpdateListing);
        model.erase(before.number);
        model[after.number] = after;
      } else {
        Listing l = Any();
        Run(
            "delete", log,
            [&] {
              Lookup(l);
              harness::Text("D");
              harness::Keys({harness::kEnter});
            },
            catalog::DeleteListing);
        model.erase(l.number);
      }
      if (i == 20) {
        std::string sdf;
        for (int k = 0; k < 40; ++k) {
          std::string line = "SC" + std::string(10, ' ') + "AMI" + std::string(10, ' ') + "B";
          const std::string number = std::to_string(20000 + k);
          line.replace(2, number.size(), number);
          line.replace(15, number.size(), std::to_string(25000 + k));
          sdf += line + "\r\n";
        }
        harness::WriteFileBytes(dir.File("in.sdf"), sdf);
        Run(
            "import", log, [] { Field("in.sdf"); },
            [] {
              exchange::ImportCatalog(exchange::kSdfFile);
              exchange::RebuildIndexes();
            });
        Run(
            "rebuild", log, [] {}, exchange::RebuildIndexes);
      }
      if (i == 28) RecordImport(log, 26000);  // into free records, then at the end
    }
    Run(
        "close", log, [] {}, app::CloseCatalogFiles);
  }

  // Writes the state into the directory: the data file in place (the journal is bound
  // to it), every other catalog file made anew, those not in the state removed.
  void Materialize(const DiskState& s) {
    for (const std::string& name : WriteLog::ListCatalogFiles(dir.path())) {
      if (name != "StampFil.DAT" && s.names.count(name) == 0) ::unlink(dir.File(name).c_str());
    }
    for (const auto& [name, id] : s.names) {
      auto it = s.content.find(id);
      const std::string bytes = it == s.content.end() ? "" : it->second;
      if (name == "StampFil.DAT") {
        int fd = ::open(dir.File(name).c_str(), O_WRONLY | O_TRUNC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(static_cast<ssize_t>(bytes.size()), ::write(fd, bytes.data(), bytes.size()));
        ::close(fd);
      } else {
        ::unlink(dir.File(name).c_str());
        harness::WriteFileBytes(dir.File(name), bytes);
      }
    }
  }

  void Judge(const Action& a, const DiskState& s, Figures& fig) {
    Materialize(s);
    ++fig.states;
    ResetProgram();
    store::InitStore();
    harness::Keys({"x"});  // for the notice of a recovery
    const int halt = harness::RunUntilHalt(app::OpenCatalogFiles);
    const bool opened = halt == -1 && app::ProgramState.FilesOpen;
    if (harness::KeysLeft() == 0) ++fig.recovered;
    harness::RunUntilHalt(app::CloseCatalogFiles);
    if (!opened) {
      if (++fig.abnormal <= 3) ADD_FAILURE() << a.name << ": the program did not open the state";
      return;
    }
    app::CatalogPaths paths;
    ASSERT_TRUE(app::CatalogPathsFor(nullptr, paths));
    store::InitStore();
    app::CatalogCheck c = app::CheckCatalog(paths);
    if (!c.Problems.empty()) {
      if (++fig.needRepair <= 3)
        ADD_FAILURE() << a.name << ": the state needs a repair: " << c.Problems.front();
    }
    const Catalog now = ReadCatalog(dir.path());
    if (now == a.before) {
      ++fig.matchedBefore;
    } else if (now == a.after) {
      ++fig.matchedAfter;
    } else {
      ++fig.neither;
      // A record the action did not touch that differs is a listing lost; one that is
      // neither its old nor its new version is torn or garbage.
      const std::size_t size =
          std::max({now.data.size(), a.before.data.size(), a.after.data.size()});
      auto rec = [](const std::string& d, std::size_t r) {
        return r + 161 <= d.size() ? d.substr(r, 161) : std::string();
      };
      for (std::size_t r = 161; r < size; r += 161) {
        const std::string n = rec(now.data, r), b = rec(a.before.data, r), f = rec(a.after.data, r);
        if (b == f && n != b) {
          ++fig.lost;
        } else if (n != b && n != f) {
          ++fig.garbage;
        }
      }
      if (fig.neither <= 3) ADD_FAILURE() << a.name << ": the catalog is neither before nor after";
    }
  }
};

TEST_F(PowerCut, EveryCrashStateOpensAsBeforeOrAfterTheActionInFlight) {
  long target = 600;
  if (const char* n = std::getenv("CORVINAL_POWERCUT_STATES")) target = std::atol(n);
  WriteLog log(dir.path());
  store::SetJournalCapacity(16384);
  log.Start();
  RunActions(log);
  log.Stop();
  store::SetJournalCapacity(store::kJournalCapacity);
  ASSERT_FALSE(HasFatalFailure());

  // The crash points: just before every commit of an action, and its end.
  std::vector<std::pair<const Action*, std::size_t>> points;
  for (const Action& a : actions) {
    for (std::size_t i = a.first; i < a.end; ++i) {
      const Op::Kind k = log.ops()[i].kind;
      if (k == Op::kSync || k == Op::kSyncDir) points.push_back({&a, i});
    }
    points.push_back({&a, a.end});
  }
  const long perPoint = std::max<long>(
      1, (target + static_cast<long>(points.size()) - 1) / static_cast<long>(points.size()));
  Figures fig;
  std::map<std::string, long> byAction;
  for (const auto& [a, t] : points) {
    for (long k = 0; k < perPoint && fig.needRepair + fig.abnormal + fig.neither < 10; ++k) {
      const auto landing =
          static_cast<Landing>(k < 2 ? k : rng() % static_cast<int>(Landing::kCount));
      DiskState s = CrashState(log.ops(), log.initial(), t, landing, rng);
      const long bad = fig.needRepair + fig.neither;
      Judge(*a, s, fig);
      if (fig.needRepair + fig.neither != bad && std::getenv("POWERCUT_DEBUG")) {
        std::printf("at op %zu of %zu..%zu, landing %d\n", t, a->first, a->end,
                    static_cast<int>(landing));
        for (std::size_t i = a->first; i < a->end; ++i) {
          const Op& o = log.ops()[i];
          std::printf("  %zu kind %d file %d off %ld len %zu %s %s\n", i, o.kind, o.file,
                      (long)o.offset, o.bytes.size(), o.name.c_str(), o.target.c_str());
        }
      }
      ++byAction[a->name];
    }
  }
  std::printf("[ figures  ] %zu actions, %zu ops logged, %zu crash points, %ld crash states:",
              actions.size(), log.ops().size(), points.size(), fig.states);
  for (const auto& [name, n] : byAction) std::printf(" %s %ld;", name.c_str(), n);
  std::printf(
      "\n[ figures  ] %ld as before the action, %ld as after it (%ld recovered from the "
      "journal); %ld neither, %ld needing a repair, %ld abnormal, %ld listings lost, %ld torn "
      "or garbage\n",
      fig.matchedBefore, fig.matchedAfter, fig.recovered, fig.neither, fig.needRepair, fig.abnormal,
      fig.lost, fig.garbage);
  EXPECT_GE(fig.states, std::min<long>(target, 1000));
  EXPECT_EQ(0, fig.neither);
  EXPECT_EQ(0, fig.needRepair);
  EXPECT_EQ(0, fig.abnormal);
}

}  // namespace
}  // namespace reliability
