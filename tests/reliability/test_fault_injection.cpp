// Every action that changes the catalog, run with the Nth write, commit or read failing
// for N = 1, 2, ... until it completes untouched: each failure must end in the fatal
// report with the log written and the files closed, and the catalog must afterwards pass
// the check, or be mended by the repair, with every listing stored before still there
// and the one being changed either whole or absent.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>

#include "catalog/listing_actions.h"
#include "exchange/exchange.h"
#include "exchange/utilities.h"
#include "platform/console.h"
#include "tests/support/reliability_fixture.h"

namespace reliability {
namespace {

using harness::kEnter;

constexpr int kTemplateListings = 120;            // more than a page: the trees have two levels
constexpr int kFatalExit = platform::kHaltFatal;  // the fatal report ends the program
constexpr int kReturned = -1;

enum class Action { kAdd, kUpdate, kDelete, kImport, kRebuild, kCreate };

const char* ActionName(Action a) {
  switch (a) {
    case Action::kAdd:
      return "add";
    case Action::kUpdate:
      return "update";
    case Action::kDelete:
      return "delete";
    case Action::kImport:
      return "import";
    case Action::kRebuild:
      return "rebuild";
    case Action::kCreate:
      return "creation";
  }
  return "?";
}

struct FaultKind {
  const char* name;
  platform::IoOp op;
  int err;
  bool sticky;  // every later call fails too (a disk that is gone)
};

const FaultKind kFaults[] = {
    {"write EIO", platform::IoOp::Write, EIO, false},
    {"write ENOSPC", platform::IoOp::Write, ENOSPC, false},
    {"commit EIO", platform::IoOp::Commit, EIO, false},
    {"read EIO", platform::IoOp::Read, EIO, false},
    {"every write from the Nth on ENOSPC", platform::IoOp::Write, ENOSPC, true},
};

// The listings the actions work on.
Listing Added() { return MakeListing(900, "New listing"); }
Listing UpdatedBefore() { return MakeListing(50); }
Listing UpdatedAfter() {
  Listing l = MakeListing(950, "Updated");
  return l;
}
Listing Deleted() { return MakeListing(60); }
std::vector<Listing> Imported() {
  std::vector<Listing> v;
  for (int i = 1000; i < 1005; ++i) v.push_back(MakeListing(i, "Imported"));
  return v;
}

void Field(const std::string& value) {
  if (!value.empty()) harness::Text(value);
  harness::Keys({kEnter});
}

// One pass through the whole-listing form, every field typed; then the accept prompt.
void TypeForm(const Listing& l) {
  for (const std::string* f :
       {&l.type, &l.number, &l.variety, &l.altType, &l.altNumber, &l.altVariety}) {
    Field(*f);
  }
  Field("5c");    // denomination
  Field("1990");  // issue date
  Field(l.description);
  for (int i = 10; i <= 21; ++i) Field("1");
  harness::Keys({kEnter});  // accept
}

class FaultInjection : public ::testing::Test {
 protected:
  static harness::TempDir* templateDir;
  static harness::TempDir* appendTemplateDir;  // the same listings, no free records
  static bool withoutFreeRecords;              // the catalog of a test is made from it
  harness::TempDir dir;
  static long faultsInjected;
  static long fatalReports;

  // The catalog every run starts from: listings 1..120 with 10 and 20 deleted, so that
  // the free list is in use (the add reuses record 20).
  static void SetUpTestSuite() {
    templateDir = new harness::TempDir;
    harness::InstallScript();
    UseDirectory(*templateDir);
    OpenCatalog();
    for (int i = 1; i <= kTemplateListings; ++i) StoreCommitted(MakeListing(i));
    CloseCatalog();
    // The same listings without free records: an import into it builds the indexes as it
    // stores its records.
    appendTemplateDir = new harness::TempDir;
    for (const char* name : {"StampFil.DAT", "StampFil.IN1", "StampFil.IN2"})
      std::filesystem::copy_file(templateDir->File(name), appendTemplateDir->File(name));
    OpenCatalog();
    for (int i : {10, 20}) DeleteListing(i);
    CloseCatalog();
    // The record file the import reads.
    std::string bytes;
    for (const Listing& l : Imported()) {
      std::uint8_t image[catalog::kStampRecSize];
      catalog::PackStampRec(ToStampRec(l), image);
      bytes.append(reinterpret_cast<const char*>(image), sizeof image);
    }
    harness::WriteFileBytes(templateDir->File("NEW.REC"), bytes);
    harness::WriteFileBytes(appendTemplateDir->File("NEW.REC"), bytes);
  }
  static void TearDownTestSuite() {
    std::printf("[ figures  ] %ld faults injected, %ld ended in the fatal report\n", faultsInjected,
                fatalReports);
    delete templateDir;
    delete appendTemplateDir;
  }

  void TearDown() override { platform::SetFaultInjector(nullptr); }

  static std::vector<Listing> Untouched() {
    std::vector<Listing> v;
    for (int i = 1; i <= kTemplateListings; ++i) {
      if (i != 10 && i != 20 && i != 50 && i != 60) v.push_back(MakeListing(i));
    }
    return v;
  }

  void FreshCatalog(Action a) {
    std::filesystem::remove_all(dir.path());
    std::filesystem::create_directory(dir.path());
    if (a != Action::kCreate) {
      for (const char* name : {"StampFil.DAT", "StampFil.IN1", "StampFil.IN2", "NEW.REC"}) {
        std::filesystem::copy_file(
            (withoutFreeRecords ? appendTemplateDir : templateDir)->File(name), dir.File(name));
      }
    }
    harness::InstallScript();
    UseDirectory(dir);
    store::CloseFilesHook = app::CloseCatalogFiles;  // as the shell's start-up sets it
    catalog::ClearStampRec();
    if (a != Action::kCreate) {
      harness::RunUntilHalt(app::OpenCatalogFiles);
      ASSERT_TRUE(app::ProgramState.FilesOpen);
    }
  }

  static void QueueKeys(Action a) {
    switch (a) {
      case Action::kAdd:
        TypeForm(Added());
        harness::Keys({kEnter});  // the browse line: back to the menu
        break;
      case Action::kUpdate: {
        Listing before = UpdatedBefore();
        Field("SC");
        Field(before.number);
        Field("A");
        harness::Keys({kEnter});  // the range bar: Listings
        TypeForm(UpdatedAfter());
        harness::Keys({kEnter});
        break;
      }
      case Action::kDelete:
        Field("SC");
        Field(Deleted().number);
        Field("A");
        Field("D");
        break;
      case Action::kImport:
        Field("C:\\NEW.REC");
        break;
      case Action::kRebuild:
        break;
      case Action::kCreate:
        Field("Y");
        break;
    }
    // Spare keys for the fatal report's key wait and any notice's pause.
    harness::Keys({"x", "x"});
  }

  static void Run(Action a) {
    switch (a) {
      case Action::kAdd:
        catalog::AddListing();
        break;
      case Action::kUpdate:
        catalog::UpdateListing();
        break;
      case Action::kDelete:
        catalog::DeleteListing();
        break;
      case Action::kImport:
        // As the utilities screen does: the import, then the rebuild in every case.
        exchange::ImportCatalog(exchange::kRecordFile);
        exchange::RebuildIndexes();
        break;
      case Action::kRebuild:
        exchange::RebuildIndexes();
        break;
      case Action::kCreate:
        app::OpenCatalogFiles();
        break;
    }
  }

  // The listing changed by the action, as far as it got: each version either whole
  // or absent, and never two at once.
  void ExpectTargetWholeOrAbsent(Action a, bool completed) {
    auto wholeOrAbsent = [&](const Listing& l, const Found& f) {
      const bool absent = !f.primary && !f.alternate;
      EXPECT_TRUE(absent || FoundWhole(f, l)) << "listing " << l.number << " is half there";
      return !absent;
    };
    switch (a) {
      case Action::kAdd: {
        std::vector<Found> f = LookUp({Added()});
        bool present = wholeOrAbsent(Added(), f[0]);
        if (completed) {
          EXPECT_TRUE(present);
        }
        break;
      }
      case Action::kUpdate: {
        std::vector<Found> f = LookUp({UpdatedBefore(), UpdatedAfter()});
        bool old = wholeOrAbsent(UpdatedBefore(), f[0]);
        bool now = wholeOrAbsent(UpdatedAfter(), f[1]);
        EXPECT_NE(old, now) << "the updated listing must be there in exactly one version";
        if (completed) {
          EXPECT_TRUE(now);
        }
        break;
      }
      case Action::kDelete: {
        std::vector<Found> f = LookUp({Deleted()});
        bool present = wholeOrAbsent(Deleted(), f[0]);
        if (completed) {
          EXPECT_FALSE(present);
        }
        break;
      }
      case Action::kImport: {
        std::vector<Listing> v = Imported();
        std::vector<Found> f = LookUp(v);
        for (std::size_t i = 0; i < v.size(); ++i) {
          bool present = wholeOrAbsent(v[i], f[i]);
          if (completed) {
            EXPECT_TRUE(present);
          }
        }
        break;
      }
      case Action::kRebuild:
      case Action::kCreate:
        break;
    }
  }

  // After the action (completed or stopped): the check, the repair when the check
  // found problems, and the listings.
  void ExpectCatalogSound(Action a, bool completed) {
    app::CatalogPaths paths;
    ASSERT_TRUE(app::CatalogPathsFor(nullptr, paths));
    store::InitStore();
    // Every opening recovers first: a change whose journal was whole is completed.
    app::CatalogRecovery r = app::RecoverCatalogFiles(paths.Dat, paths.In1, paths.In2);
    EXPECT_TRUE(r.Error.empty()) << r.Error;
    app::CatalogCheck c = app::CheckCatalog(paths);
    if (!c.Opened) {
      // Only a creation stopped before its data file existed leaves nothing to open.
      EXPECT_EQ(Action::kCreate, a) << c.OpenError;
      return;
    }
    for (const std::string& p : c.Problems) SCOPED_TRACE(p);
    // A creation stopped before the header was written leaves a data file without one,
    // which the repair makes an empty catalog; any other action leaves the data file
    // sound whatever failed.
    if (a != Action::kCreate) {
      EXPECT_EQ(0, c.DataProblems) << (c.Problems.empty() ? "" : c.Problems.front());
    }
    if (completed) {
      EXPECT_TRUE(c.Problems.empty()) << c.Problems.front();
    }
    if (!c.Problems.empty()) {
      Printed repair = Repair();
      EXPECT_NE(app::kCatalogUnusable, repair.code) << repair.text;
      Printed again = Check();
      EXPECT_EQ(app::kCatalogConsistent, again.code) << again.text;
    }
    if (a == Action::kCreate) return;
    std::vector<Listing> untouched = Untouched();
    std::vector<Found> found = LookUp(untouched);
    for (std::size_t i = 0; i < untouched.size(); ++i) {
      EXPECT_TRUE(FoundWhole(found[i], untouched[i]))
          << "listing " << untouched[i].number << " was lost";
    }
    ExpectTargetWholeOrAbsent(a, completed);
  }

  // Runs the action with the nth call of the fault's kind failing; false when it ran
  // without reaching that call.
  bool RunWithFault(Action a, const FaultKind& fault, long nth) {
    FreshCatalog(a);
    QueueKeys(a);
    auto calls = std::make_shared<long>(0);
    auto fired = std::make_shared<bool>(false);
    platform::SetFaultInjector([=, &fault](platform::IoOp op, const std::string&) {
      if (op != fault.op) return 0;
      long n = ++*calls;
      if (n == nth || (fault.sticky && n > nth)) {
        *fired = true;
        return fault.err;
      }
      return 0;
    });
    int code = harness::RunUntilHalt([&] { Run(a); });
    platform::SetFaultInjector(nullptr);
    if (!*fired) {
      EXPECT_EQ(kReturned, code);
      harness::RunUntilHalt(app::CloseCatalogFiles);
      ExpectCatalogSound(a, true);
      return false;
    }
    ++faultsInjected;
    if (code == kFatalExit) {
      ++fatalReports;
      // The report: its box on the screen, its log on disk.
      EXPECT_NE(std::string::npos, harness::Row(18).find(" Corvinal Error "));
      std::string log = harness::ReadFileBytes(dir.File(store::kErrorLogName));
      if (!fault.sticky) {
        EXPECT_EQ(0u, log.rfind("Corvinal Fatal Error generated at  ", 0)) << log;
        // The close-files hook ran to its end: nothing is left open. (A creation that
        // fails before its files are all made has nothing open yet that the hook would
        // close; the end of the process lets the descriptors go.)
        EXPECT_FALSE(app::ProgramState.FilesOpen);
        if (a != Action::kCreate) {
          EXPECT_LT(app::DataFile.Fd, 0);
        }
        if (a != Action::kCreate) {
          EXPECT_LT(app::PrimaryIndex.File.Fd, 0);
        }
        if (a != Action::kCreate) {
          EXPECT_LT(app::AlternateIndex.File.Fd, 0);
        }
      }
    } else {
      // A failure outside the store is the feature's own notice (the import file), and
      // the action went on to its end.
      EXPECT_EQ(kReturned, code);
      EXPECT_EQ(platform::IoOp::Read, fault.op);
      harness::RunUntilHalt(app::CloseCatalogFiles);
    }
    // A disk that is gone fails the closing too: the descriptors are let go as the end
    // of the process would.
    for (int* fd : {&app::DataFile.Fd, &app::PrimaryIndex.File.Fd, &app::AlternateIndex.File.Fd}) {
      if (*fd >= 0) ::close(*fd);
      *fd = -1;
    }
    app::ProgramState.FilesOpen = false;
    ExpectCatalogSound(a, false);
    return true;
  }

  void RunEveryFault(Action a) {
    for (const FaultKind& fault : kFaults) {
      SCOPED_TRACE(fault.name);
      long nth = 1;
      while (RunWithFault(a, fault, nth)) {
        SCOPED_TRACE(nth);
        if (HasFailure() || ++nth > 5000) break;
      }
      if (HasFailure()) {
        ADD_FAILURE() << ActionName(a) << " failed with the " << nth << "th " << fault.name;
        return;
      }
    }
  }
};

harness::TempDir* FaultInjection::templateDir = nullptr;
harness::TempDir* FaultInjection::appendTemplateDir = nullptr;
bool FaultInjection::withoutFreeRecords = false;
long FaultInjection::faultsInjected = 0;
long FaultInjection::fatalReports = 0;

TEST_F(FaultInjection, Add) { RunEveryFault(Action::kAdd); }
TEST_F(FaultInjection, Update) { RunEveryFault(Action::kUpdate); }
TEST_F(FaultInjection, Delete) { RunEveryFault(Action::kDelete); }
TEST_F(FaultInjection, ImportAndRebuild) { RunEveryFault(Action::kImport); }
TEST_F(FaultInjection, ImportBuildingTheIndexesAsItGoes) {
  withoutFreeRecords = true;
  RunEveryFault(Action::kImport);
  withoutFreeRecords = false;
}
TEST_F(FaultInjection, Rebuild) { RunEveryFault(Action::kRebuild); }
TEST_F(FaultInjection, Creation) { RunEveryFault(Action::kCreate); }

}  // namespace
}  // namespace reliability

namespace reliability {
namespace {

// The data file's header goes to disk inside AddRec and DeleteRec themselves, not only at
// the commit after the action: a process killed in between finds the free list as the
// records are.
TEST(DataFileHeader, IsWrittenThroughByEveryAllocationAndRelease) {
  harness::TempDir dir;
  harness::InstallScript();
  UseDirectory(dir);
  OpenCatalog();
  for (int i = 1; i <= 3; ++i) StoreCommitted(MakeListing(i));
  auto diskHeader = [&] {
    std::string dat = harness::ReadFileBytes(dir.File("StampFil.DAT"));
    return dat.substr(0, 8);
  };
  store::DeleteRec(app::DataFile, 2);  // no FlushFile after it
  EXPECT_EQ(LE32(2) + LE32(1), diskHeader());
  store::DeleteRec(app::DataFile, 3);
  EXPECT_EQ(LE32(3) + LE32(2), diskHeader());
  std::uint8_t image[catalog::kStampRecSize];
  catalog::PackStampRec(ToStampRec(MakeListing(7)), image);
  std::int32_t n = 0;
  store::AddRec(app::DataFile, n, image);  // takes record 3 off the list
  EXPECT_EQ(3, n);
  EXPECT_EQ(LE32(2) + LE32(1), diskHeader());
  // Appending needs no header change: the count of records is the file's length.
  store::AddRec(app::DataFile, n, image);
  store::AddRec(app::DataFile, n, image);
  EXPECT_EQ(4, n);
  EXPECT_EQ(LE32(-1) + LE32(0), diskHeader());
  EXPECT_EQ(5u * 161u, harness::ReadFileBytes(dir.File("StampFil.DAT")).size());
  CloseCatalog();
}

}  // namespace
}  // namespace reliability
