// The command-line catalog check and repair on real catalogs in a temporary directory:
// sound catalogs pass untouched, each kind of damage is reported by the check without a
// byte changed and mended by the repair, which keeps backups and respects the lock.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <set>

#include "app/check_repair.h"
#include "tests/support/reliability_fixture.h"

namespace reliability {
namespace {

constexpr std::size_t kRec = 161;
constexpr std::size_t kPage = 1321;
// Offsets inside a page of 5-byte keys: entry i starts at 5 + (i - 1) * 14.
constexpr std::size_t EntryAt(int i) { return 5 + static_cast<std::size_t>(i - 1) * 14; }

class CheckRepair : public ::testing::Test {
 protected:
  harness::TempDir dir;
  std::vector<Listing> kept;  // the listings the catalog holds

  void SetUp() override {
    platform::SetFaultInjector(nullptr);
    harness::InstallScript();
    UseDirectory(dir);
  }
  void TearDown() override { platform::SetFaultInjector(nullptr); }

  std::string Host(const std::string& name) const { return dir.File(name); }

  // Ten listings, of which 3 and 7 were deleted: records 3 and 7 are free (7 first).
  void MakeTenLessTwo() {
    OpenCatalog();
    for (int i = 1; i <= 10; ++i) StoreCommitted(MakeListing(i));
    for (int i : {3, 7}) DeleteListing(i);
    CloseCatalog();
    for (int i = 1; i <= 10; ++i) {
      if (i != 3 && i != 7) kept.push_back(MakeListing(i));
    }
  }

  void ExpectAllFound(const std::vector<Listing>& listings) {
    std::vector<Found> found = LookUp(listings);
    for (std::size_t i = 0; i < listings.size(); ++i) {
      EXPECT_TRUE(FoundWhole(found[i], listings[i])) << "listing " << listings[i].number;
    }
  }

  std::vector<std::string> Backups() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
      std::string n = e.path().filename().string();
      if (n.size() > 4 && n.substr(n.size() - 4) == ".bak") names.push_back(n);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(CheckRepair, ASoundCatalogPassesAndNothingIsWritten) {
  MakeTenLessTwo();
  const std::string before = CatalogBytes(dir);
  // Every write, commit or truncation would fail loudly; the check must need none.
  int writes = 0;
  platform::SetFaultInjector([&](platform::IoOp op, const std::string&) {
    if (op == platform::IoOp::Write || op == platform::IoOp::Commit ||
        op == platform::IoOp::Truncate) {
      ++writes;
      return EIO;
    }
    return 0;
  });
  Printed p = Check();
  platform::SetFaultInjector(nullptr);
  EXPECT_EQ(app::kCatalogConsistent, p.code) << p.text;
  EXPECT_EQ(
      "C:\\StampFil.DAT: 8 listings, 2 free records; index entries 8 primary, 8 alternate: "
      "consistent\n",
      p.text);
  EXPECT_EQ(0, writes);
  EXPECT_TRUE(before == CatalogBytes(dir)) << "the files changed";
  EXPECT_FALSE(std::filesystem::exists(Host(store::kErrorLogName)));
}

TEST_F(CheckRepair, ThePathArgumentFollowsTheStartUpRules) {
  std::filesystem::create_directory(Host("STAMPS"));
  app::ProgramState.Directory = "C:\\STAMPS\\";
  app::ProgramState.DataName = "MYCOLL";
  OpenCatalog();
  StoreCommitted(MakeListing(1));
  CloseCatalog();
  // Lower case, another extension, and a host path: all name C:\STAMPS\MYCOLL.DAT.
  EXPECT_EQ(app::kCatalogConsistent, Check("c:\\stamps\\mycoll.xyz").code);
  EXPECT_EQ(app::kCatalogConsistent, Check("\\stamps\\mycoll").code);
  // Without an argument the catalog is StampFil in the current directory: there is none.
  Printed none = Check();
  EXPECT_EQ(app::kCatalogUnusable, none.code);
  EXPECT_EQ("C:\\StampFil.DAT cannot be opened: File not found\n", none.text);
  EXPECT_EQ(app::kCatalogUnusable, Repair().code);
  EXPECT_FALSE(std::filesystem::exists(Host("StampFil.DAT")));
}

// One kind of damage: how it is made and what the check must say about it.
struct Damage {
  const char* name;
  const char* file;  // "DAT", "IN1", "IN2"
  std::size_t offset;
  std::string bytes;  // empty: the file is removed
  const char* expected;
  bool dataProblem;
};

TEST_F(CheckRepair, EachDamageIsReportedUnchangedAndRepaired) {
  const std::string recNum5 = std::string("\x02") + "55";  // CatNumber "55" of record 5
  const Damage damages[] = {
      {"first free past the end", "DAT", 0, LE32(99), "data file: header links to 99", true},
      {"free count", "DAT", 4, LE32(5), "data file: FreeCount is 5 but the free list holds 2",
       true},
      {"free-list cycle", "DAT", 3 * kRec, LE32(7), "data file: free list runs in a cycle", true},
      {"free link to the header", "DAT", 7 * kRec, LE32(0),
       "data file: free record 7 links to record 0", true},
      {"entry at a free record", "IN1", kPage + EntryAt(1), LE32(3),
       "primary index: entry [53 43 00 01 41] points at record 3, which is free", false},
      {"entry past the end", "IN2", kPage + EntryAt(2), LE32(500),
       "alternate index: entry [4D 49 13 8A 42] points at record 500, which is not in the data "
       "file",
       false},
      {"listing renumbered", "DAT", 5 * kRec + 7, recNum5,
       "primary index: listing SC 55 A at record 5 is missing (key [53 43 00 37 41])", false},
      {"item count 0", "IN1", kPage, std::string(1, '\0'), "primary index: page 1 holds 0 entries",
       false},
      {"item count 200", "IN2", kPage, std::string(1, '\xC8'),
       "alternate index: page 1 holds 200 entries", false},
      {"root past the end", "IN1", 8, LE32(40), "primary index: page 40 is outside the file",
       false},
      {"page size", "IN1", 12, std::string("\xCB\x04", 2), "primary index: header record size 1227",
       false},
      {"index missing", "IN2", 0, "",
       "alternate index: C:\\StampFil.IN2 cannot be opened: File not found", false},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.name);
    std::filesystem::remove_all(dir.path());
    std::filesystem::create_directory(dir.path());
    kept.clear();
    UseDirectory(dir);
    MakeTenLessTwo();
    const std::string file = Host(std::string("StampFil.") + d.file);
    if (d.bytes.empty()) {
      std::filesystem::remove(file);
    } else {
      Patch(file, d.offset, d.bytes);
    }
    const std::string damaged = CatalogBytes(dir);

    Printed check = Check();
    EXPECT_EQ(app::kCatalogProblems, check.code) << check.text;
    EXPECT_NE(std::string::npos, check.text.find(d.expected)) << check.text;
    EXPECT_TRUE(damaged == CatalogBytes(dir)) << "the check changed the files";
    app::CatalogPaths paths;
    ASSERT_TRUE(app::CatalogPathsFor(nullptr, paths));
    app::CatalogCheck c = app::CheckCatalog(paths);
    EXPECT_EQ(d.dataProblem, c.DataProblems > 0);

    Printed repair = Repair();
    EXPECT_EQ(app::kCatalogProblems, repair.code) << repair.text;
    EXPECT_NE(std::string::npos, repair.text.find("found: " + std::string(d.expected)))
        << repair.text;
    Printed after = Check();
    EXPECT_EQ(app::kCatalogConsistent, after.code) << after.text;
    // Nothing stored is lost: the listing whose number was changed on disk is found
    // under the number it now has.
    std::vector<Listing> expected = kept;
    for (Listing& l : expected) {
      if (d.bytes == recNum5 && l.number == "5") l.number = "55";
    }
    ExpectAllFound(expected);
    // The backups hold the damaged files as they were.
    std::string backedUp;
    for (const std::string& b : Backups()) backedUp += harness::ReadFileBytes(Host(b)) + "|";
    if (d.bytes.empty()) {
      EXPECT_EQ(2u, Backups().size());
    } else {
      EXPECT_TRUE(damaged + "|" == backedUp) << "the backups differ from the damaged files";
    }
  }
}

TEST_F(CheckRepair, LeakedRecordsAreANoteAndRepairReclaimsThem) {
  MakeTenLessTwo();
  // Record 5 freed by its content (as DeleteRec writes the link first) but never
  // entered in the header, its entries already gone: a delete stopped half-way.
  OpenCatalog();
  Listing five = MakeListing(5);
  std::int32_t ref = 5;
  catalog::CatalogKey k1 = PrimaryKeyOf(five), k2 = AlternateKeyOf(five);
  store::DeleteKey(app::PrimaryIndex, ref, k1);
  store::DeleteKey(app::AlternateIndex, ref, k2);
  CloseCatalog();
  Patch(Host("StampFil.DAT"), 5 * kRec, LE32(-1));
  Printed check = Check();
  EXPECT_EQ(app::kCatalogConsistent, check.code) << check.text;
  EXPECT_NE(std::string::npos,
            check.text.find("note: data file: 1 free records are on no free list"))
      << check.text;
  Printed repair = Repair();
  EXPECT_EQ(app::kCatalogConsistent, repair.code) << repair.text;
  EXPECT_NE(std::string::npos, repair.text.find("FreeCount 2 -> 3")) << repair.text;
  app::CatalogPaths paths;
  ASSERT_TRUE(app::CatalogPathsFor(nullptr, paths));
  app::CatalogCheck c = app::CheckCatalog(paths);
  EXPECT_EQ(3, c.FreeRecords);
  EXPECT_EQ(0, c.LeakedRecords);
  EXPECT_TRUE(c.Notes.empty());
}

TEST_F(CheckRepair, ListingsSharingAKeyNeedOnlyOneEntry) {
  OpenCatalog();
  Listing a = MakeListing(1, "lower");
  Listing b = MakeListing(1, "higher");
  b.altNumber = "9999";
  StoreCommitted(a);  // record 1 gets both keys
  StoreCommitted(b);  // record 2: its primary key is taken and stays out of the index
  CloseCatalog();
  Printed check = Check();
  EXPECT_EQ(app::kCatalogConsistent, check.code) << check.text;

  // With the lower record's entry gone the key must still be there: reported once.
  OpenCatalog();
  std::int32_t ref = 1;
  catalog::CatalogKey k = PrimaryKeyOf(a);
  store::DeleteKey(app::PrimaryIndex, ref, k);
  CloseCatalog();
  check = Check();
  EXPECT_EQ(app::kCatalogProblems, check.code);
  EXPECT_NE(std::string::npos, check.text.find("listing SC 1 A at record 1 is missing"));
  EXPECT_EQ(std::string::npos, check.text.find("at record 2 is missing")) << check.text;
  // The rebuild gives the key to the lower record again.
  EXPECT_EQ(app::kCatalogProblems, Repair().code);
  std::vector<Found> found = LookUp({a});
  EXPECT_EQ(1, found[0].primaryRec);
  EXPECT_EQ("lower", found[0].primaryDescription);
}

// A listing with neither number is a listing in use that no index holds, as an add stores
// it: never damage, and a repair keeps it as it is.
TEST_F(CheckRepair, AListingWithNeitherNumberIsSound) {
  OpenCatalog();
  StoreCommitted(MakeListing(1));
  Listing neither = MakeListing(2, "no numbers");
  neither.number.clear();
  neither.altNumber.clear();
  StoreCommitted(neither);
  CloseCatalog();
  const std::string before = CatalogBytes(dir);
  Printed check = Check();
  EXPECT_EQ(app::kCatalogConsistent, check.code) << check.text;
  EXPECT_NE(std::string::npos,
            check.text.find("2 listings, 0 free records; index entries 1 primary, 1 alternate"))
      << check.text;
  EXPECT_EQ(app::kCatalogConsistent, Repair().code);
  EXPECT_TRUE(before == CatalogBytes(dir)) << "the repair changed a sound catalog";
}

TEST_F(CheckRepair, ACatalogInUseIsRefusedAndLeftAlone) {
  MakeTenLessTwo();
  const std::string before = CatalogBytes(dir);
  // Another copy holds the lock (a lock on another open file counts even in-process).
  int other = ::open(Host("StampFil.DAT").c_str(), O_RDWR);
  ASSERT_GE(other, 0);
  ASSERT_EQ(0, ::flock(other, LOCK_EX | LOCK_NB));
  Printed check = Check();
  EXPECT_EQ(app::kCatalogUnusable, check.code);
  EXPECT_EQ("C:\\StampFil.DAT: the catalog is in use by another program\n", check.text);
  Printed repair = Repair();
  EXPECT_EQ(app::kCatalogUnusable, repair.code);
  EXPECT_EQ("C:\\StampFil.DAT: the catalog is in use by another program\n", repair.text);
  ::close(other);
  EXPECT_TRUE(before == CatalogBytes(dir)) << "the files changed";
  EXPECT_TRUE(Backups().empty());
}

TEST_F(CheckRepair, BackupsAreDatedAndNeverReplaced) {
  MakeTenLessTwo();
  Patch(Host("StampFil.DAT"), 4, LE32(9));  // something to repair
  // The scripted clock says 2026-12-22 14:03:07; a backup of that second exists.
  harness::WriteFileBytes(Host("StampFil-20261222-140307.DAT.bak"), "older backup");
  Printed repair = Repair();
  EXPECT_EQ(app::kCatalogProblems, repair.code) << repair.text;
  EXPECT_EQ(std::vector<std::string>(
                {"StampFil-20261222-140307-2.DAT.bak", "StampFil-20261222-140307.DAT.bak",
                 "StampFil-20261222-140307.IN1.bak", "StampFil-20261222-140307.IN2.bak"}),
            Backups());
  EXPECT_EQ("older backup", harness::ReadFileBytes(Host("StampFil-20261222-140307.DAT.bak")));
  EXPECT_NE(std::string::npos,
            repair.text.find("backup: " + Host("StampFil-20261222-140307-2.DAT.bak")));
}

TEST_F(CheckRepair, AFailedBackupChangesNothing) {
  MakeTenLessTwo();
  Patch(Host("StampFil.DAT"), 4, LE32(9));  // something to repair
  const std::string before = CatalogBytes(dir);
  for (int nth = 1; nth <= 3; ++nth) {
    SCOPED_TRACE(nth);
    platform::SetFaultInjector(platform::FailNth(platform::IoOp::Write, nth, ENOSPC));
    Printed repair = Repair();
    platform::SetFaultInjector(nullptr);
    EXPECT_EQ(app::kCatalogUnusable, repair.code);
    EXPECT_NE(std::string::npos, repair.text.find("backup failed:")) << repair.text;
    EXPECT_NE(std::string::npos, repair.text.find("nothing changed")) << repair.text;
    EXPECT_TRUE(before == CatalogBytes(dir)) << "the files changed";
  }
  // The partial copies are gone; backups made before the failure stay as full copies.
  for (const std::string& b : Backups()) {
    std::string ext = b.substr(b.size() - 7, 3);
    EXPECT_TRUE(harness::ReadFileBytes(Host("StampFil." + ext)) == harness::ReadFileBytes(Host(b)))
        << b;
  }
}

TEST_F(CheckRepair, AFailureDuringTheRebuildIsReportedAndTheBackupsRestoreIt) {
  MakeTenLessTwo();
  Patch(Host("StampFil.DAT"), 4, LE32(9));
  Patch(Host("StampFil.IN1"), 8, LE32(0));  // an empty tree: the index is rebuilt too
  const std::string before = CatalogBytes(dir);
  std::map<std::string, std::string> files;
  for (const char* ext : {"DAT", "IN1", "IN2"}) {
    files[ext] = harness::ReadFileBytes(Host(std::string("StampFil.") + ext));
  }
  // The three backups take one write each; the 4th is the data file's header, the 5th
  // and 6th make the new primary index file.
  for (long nth : {4L, 5L, 6L}) {
    SCOPED_TRACE(nth);
    for (const std::string& b : Backups()) std::filesystem::remove(Host(b));
    for (const auto& [ext, bytes] : files) harness::WriteFileBytes(Host("StampFil." + ext), bytes);
    harness::InstallScript();
    platform::SetFaultInjector(platform::FailNth(platform::IoOp::Write, nth, EIO));
    Printed repair = Repair();
    platform::SetFaultInjector(nullptr);
    ASSERT_EQ(app::kCatalogUnusable, repair.code) << repair.text;
    EXPECT_NE(std::string::npos, repair.text.find("repair failed:")) << repair.text;
    // Restoring the backups gives back exactly the files that were there.
    for (const std::string& b : Backups()) {
      std::string ext = b.substr(b.size() - 7, 3);
      std::filesystem::copy_file(Host(b), Host("StampFil." + ext),
                                 std::filesystem::copy_options::overwrite_existing);
    }
    EXPECT_TRUE(before == CatalogBytes(dir)) << "the files changed";
    // And a repair without the fault mends it.
    for (const std::string& b : Backups()) std::filesystem::remove(Host(b));
    EXPECT_EQ(app::kCatalogProblems, Repair().code);
    EXPECT_EQ(app::kCatalogConsistent, Check().code);
    ExpectAllFound(kept);
  }
}

TEST_F(CheckRepair, ADataFileWithoutAWholeHeaderBecomesAnEmptyCatalog) {
  // What a creation stopped before its header was written leaves behind; the program
  // itself stops in the fatal report on such a file at every start.
  for (const std::string& dat : {std::string(), std::string(100, 'x')}) {
    SCOPED_TRACE(dat.size());
    for (const std::string& b : Backups()) std::filesystem::remove(Host(b));
    for (const char* idx : {"StampFil.IN1", "StampFil.IN2"}) std::filesystem::remove(Host(idx));
    harness::WriteFileBytes(Host("StampFil.DAT"), dat);
    Printed check = Check();
    EXPECT_EQ(app::kCatalogProblems, check.code);
    EXPECT_NE(std::string::npos, check.text.find("data file: the file holds no header record"));
    Printed repair = Repair();
    EXPECT_EQ(app::kCatalogProblems, repair.code) << repair.text;
    EXPECT_EQ(app::kCatalogConsistent, Check().code);
    EXPECT_EQ(161u, harness::ReadFileBytes(Host("StampFil.DAT")).size());
    EXPECT_EQ(1u, Backups().size());  // no index file was there to back up
    EXPECT_EQ(dat, harness::ReadFileBytes(Host("StampFil-20261222-140307.DAT.bak")));
  }
}

TEST_F(CheckRepair, AFileWithAnotherRecordSizeIsNotTouched) {
  const std::string dat =
      LE32(-1) + LE32(0) + LE32(0) + std::string("\x64\x00", 2) + std::string(147, '\0');
  harness::WriteFileBytes(Host("StampFil.DAT"), dat);
  Printed check = Check();
  EXPECT_EQ(app::kCatalogProblems, check.code);
  EXPECT_NE(std::string::npos, check.text.find("data file: header record size 100"));
  Printed repair = Repair();
  EXPECT_EQ(app::kCatalogUnusable, repair.code) << repair.text;
  EXPECT_EQ("C:\\StampFil.DAT is not a catalog data file of 161-byte records; nothing changed\n",
            repair.text);
  EXPECT_EQ(dat, harness::ReadFileBytes(Host("StampFil.DAT")));
  EXPECT_TRUE(Backups().empty());
  EXPECT_FALSE(std::filesystem::exists(Host("StampFil.IN1")));
}

TEST_F(CheckRepair, AnUnreadableCatalogIsExitCodeTwo) {
  MakeTenLessTwo();
  // Root refuses no permission, so the refusal is injected.
  platform::SetFaultInjector([](platform::IoOp op, const std::string& what) {
    return op == platform::IoOp::Open && what.find("StampFil.DAT") != std::string::npos ? EACCES
                                                                                        : 0;
  });
  Printed check = Check();
  Printed repair = Repair();
  platform::SetFaultInjector(nullptr);
  EXPECT_EQ(app::kCatalogUnusable, check.code);
  EXPECT_EQ("C:\\StampFil.DAT cannot be opened: File access denied\n", check.text);
  EXPECT_EQ(app::kCatalogUnusable, repair.code);
  EXPECT_TRUE(Backups().empty());
}

TEST_F(CheckRepair, APipeOrDirectoryOfTheCatalogsNameIsRefusedNotWaitedOn) {
  ASSERT_EQ(0, ::mkfifo(Host("StampFil.DAT").c_str(), 0644));
  Printed check = Check();
  EXPECT_EQ(app::kCatalogUnusable, check.code);
  EXPECT_EQ("C:\\StampFil.DAT cannot be opened: File access denied\n", check.text);
  EXPECT_EQ(app::kCatalogUnusable, Repair().code);
  std::filesystem::remove(Host("StampFil.DAT"));
  std::filesystem::create_directory(Host("StampFil.DAT"));
  EXPECT_EQ(app::kCatalogUnusable, Check().code);
  EXPECT_EQ(app::kCatalogUnusable, Repair().code);
  EXPECT_TRUE(Backups().empty());
}

TEST_F(CheckRepair, AnUnreadableRecordIsAProblemNotAStop) {
  MakeTenLessTwo();
  // Reads fail after the header: the records cannot be read, the check still ends.
  platform::SetFaultInjector(platform::FailNth(platform::IoOp::Read, 2, EIO, true));
  Printed check = Check();
  platform::SetFaultInjector(nullptr);
  EXPECT_EQ(app::kCatalogProblems, check.code);
  EXPECT_FALSE(std::filesystem::exists(Host(store::kErrorLogName)));
}

TEST_F(CheckRepair, APartialLastRecordIsANoteAndRepairCutsIt) {
  MakeTenLessTwo();
  std::string dat = harness::ReadFileBytes(Host("StampFil.DAT"));
  harness::WriteFileBytes(Host("StampFil.DAT"), dat + std::string(40, '\0'));
  Printed check = Check();
  EXPECT_EQ(app::kCatalogConsistent, check.code) << check.text;
  EXPECT_NE(std::string::npos, check.text.find("40 bytes after the last whole record"));
  Printed repair = Repair();
  EXPECT_NE(std::string::npos, repair.text.find("40 bytes of a partial last record removed"))
      << repair.text;
  EXPECT_EQ(dat.size(), harness::ReadFileBytes(Host("StampFil.DAT")).size());
}

TEST_F(CheckRepair, OnASoundCatalogRepairChangesNoByteAndSaysSo) {
  MakeTenLessTwo();
  const std::string before = CatalogBytes(dir);
  int writes = 0;
  platform::SetFaultInjector([&](platform::IoOp op, const std::string&) {
    if (op == platform::IoOp::Write || op == platform::IoOp::Truncate) ++writes;
    return 0;
  });
  Printed repair = Repair();
  platform::SetFaultInjector(nullptr);
  EXPECT_EQ(app::kCatalogConsistent, repair.code) << repair.text;
  EXPECT_NE(std::string::npos, repair.text.find("nothing to repair")) << repair.text;
  EXPECT_EQ(std::string::npos, repair.text.find("repaired:")) << repair.text;
  EXPECT_EQ(0, writes);
  EXPECT_TRUE(before == CatalogBytes(dir)) << "the files changed";
  EXPECT_TRUE(Backups().empty());
}

// Damage of one part: the repair mends that part, keeps every intact listing, and
// rewrites nothing that was sound.
TEST_F(CheckRepair, RepairRewritesOnlyTheBrokenParts) {
  struct Case {
    const char* what;
    const char* file;
    std::size_t offset;
    std::string bytes;
    bool dataSame, in1Same, in2Same;
  };
  const Case cases[] = {
      // An empty tree beside listings: that index alone is made anew; the free list
      // (7, then 3) keeps its order.
      {"primary root cleared", "StampFil.IN1", 8, LE32(0), true, false, true},
      {"alternate root past the end", "StampFil.IN2", 8, LE32(99), true, true, false},
      // A count off: the header alone is rewritten, the links stay.
      {"free count off", "StampFil.DAT", 4, LE32(5), false, true, true},
      // A zeroed header: rebuilt from the records and the file's length.
      {"zeroed header", "StampFil.DAT", 0, std::string(14, '\0'), false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& b : Backups()) std::filesystem::remove(Host(b));
    for (const char* ext : {"DAT", "IN1", "IN2", "JNL"}) {
      std::filesystem::remove(Host(std::string("StampFil.") + ext));
    }
    kept.clear();
    MakeTenLessTwo();
    const std::string sound[3] = {harness::ReadFileBytes(Host("StampFil.DAT")),
                                  harness::ReadFileBytes(Host("StampFil.IN1")),
                                  harness::ReadFileBytes(Host("StampFil.IN2"))};
    Patch(Host(c.file), c.offset, c.bytes);
    const std::string damagedData = harness::ReadFileBytes(Host("StampFil.DAT"));
    Printed repair = Repair();
    EXPECT_EQ(app::kCatalogProblems, repair.code) << repair.text;
    EXPECT_EQ(app::kCatalogConsistent, Check().code);
    ExpectAllFound(kept);
    const bool same[3] = {harness::ReadFileBytes(Host("StampFil.DAT")) == sound[0],
                          harness::ReadFileBytes(Host("StampFil.IN1")) == sound[1],
                          harness::ReadFileBytes(Host("StampFil.IN2")) == sound[2]};
    if (c.dataSame) {
      EXPECT_TRUE(same[0]) << "the data file was rewritten";
    } else {
      // The header is mended; every record keeps its bytes, the free list its order.
      const std::string now = harness::ReadFileBytes(Host("StampFil.DAT"));
      EXPECT_TRUE(now == sound[0]) << "the data file is not as it was before the damage";
      EXPECT_FALSE(damagedData == now);
    }
    EXPECT_EQ(c.in1Same, same[1]);
    EXPECT_EQ(c.in2Same, same[2]);
  }
}

TEST_F(CheckRepair, AZeroedFirstBlockKeepsEveryListingAfterIt) {
  OpenCatalog();
  for (int i = 1; i <= 40; ++i) StoreCommitted(MakeListing(i));
  CloseCatalog();
  // The first 4 KiB: the header and records 1 to 24 whole, and the start of record 25,
  // which leaves it all zero too (its other bytes are zero).
  Patch(Host("StampFil.DAT"), 0, std::string(4096, '\0'));
  Printed check = Check();
  EXPECT_EQ(app::kCatalogProblems, check.code) << check.text;
  Printed repair = Repair();
  EXPECT_EQ(app::kCatalogProblems, repair.code) << repair.text;
  EXPECT_NE(std::string::npos, repair.text.find("25 records of zero bytes")) << repair.text;
  Printed after = Check();
  EXPECT_EQ(app::kCatalogConsistent, after.code) << after.text;
  std::vector<Listing> intact;
  for (int i = 26; i <= 40; ++i) intact.push_back(MakeListing(i));
  ExpectAllFound(intact);
  // The program opens it without a word and adds to it.
  harness::InstallScript();
  OpenCatalog();
  StoreCommitted(MakeListing(41));
  CloseCatalog();
  EXPECT_EQ(app::kCatalogConsistent, Check().code);
}

TEST_F(CheckRepair, TextLengthsBeyondTheirFieldAreReportedAndCut) {
  MakeTenLessTwo();
  // Record 4's Description (length byte at 58) claims 40 characters of its 30.
  Patch(Host("StampFil.DAT"), 4 * kRec + 58, std::string(1, '\x28'));
  const std::string damaged = harness::ReadFileBytes(Host("StampFil.DAT"));
  Printed check = Check();
  EXPECT_EQ(app::kCatalogProblems, check.code);
  EXPECT_NE(std::string::npos,
            check.text.find("data file: listing at record 4: the length of Description is 40, "
                            "beyond its 30 characters"))
      << check.text;
  Printed repair = Repair();
  EXPECT_EQ(app::kCatalogProblems, repair.code) << repair.text;
  EXPECT_EQ(app::kCatalogConsistent, Check().code);
  std::string expected = damaged;
  expected[4 * kRec + 58] = 30;
  EXPECT_TRUE(expected == harness::ReadFileBytes(Host("StampFil.DAT")))
      << "more than the length byte changed";
}

}  // namespace
}  // namespace reliability
