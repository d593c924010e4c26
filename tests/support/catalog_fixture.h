// Fixtures over real files: drives C: and D: on temporary directories, the program's state
// at a start, the catalog C:\StampFil made and opened, and listings stored and read back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/stamp_rec.h"
#include "store/index_file.h"
#include "tests/support/harness.h"

namespace harness {

// The program's state as at a start, for every test: the store started afresh (no file
// open, empty page buffer and record cache) and ProgramState reset to the catalog
// StampFil in C:\ with no files open.
void ResetProgramState();

// Drive C: on a fresh temporary directory, and D: on another when the test asks for it;
// C:\ is current. TearDown gives the process back the working directory it had before
// SetUp, which the drive map moved into C:. SetUp may be called again to start over.
class DriveTest : public ::testing::Test {
 protected:
  static constexpr bool kWithDriveD = true;
  explicit DriveTest(bool mapDriveD = false) : mapDriveD_(mapDriveD) {}
  void SetUp() override;
  void TearDown() override;

  // Host path of a file in C:'s directory, and its bytes ("" when it cannot be read).
  std::string HostFile(std::string_view name) const { return c_.File(name); }
  std::string FileBytes(std::string_view name) const { return ReadFileBytes(c_.File(name)); }

  TempDir c_, d_;

 private:
  bool mapDriveD_;
  std::string savedCwd_;
};

// DriveTest with the program as it starts: no fault injected, a scripted keyboard on a
// cleared console, the store started afresh, ProgramState reset to the catalog StampFil
// in C:\ with no files open. TearDown closes the catalog files a test left open (a halt
// on the way is left to the test to have checked).
class CatalogTest : public DriveTest {
 protected:
  using DriveTest::DriveTest;
  void SetUp() override;
  void TearDown() override;

  // Makes the catalog named by ProgramState through its creation screen, answered "y",
  // and leaves it open; a fresh key script follows. Fails the test when it is not open.
  void OpenNewCatalog();
  // OpenNewCatalog, then the catalog is closed again: the files are on disk, none is open.
  void MakeCatalog();
  // A new, empty catalog of that base name in C:\ made straight through the store (no
  // screen, no question), open as the program's catalog; any catalog open before is closed.
  void MakeCatalogFiles(const std::string& name = "StampFil");
};

// --- listings ---------------------------------------------------------------------------

// A listing with its two identifications and a description; every other field empty.
catalog::StampRec MakeListing(std::string_view type, std::string_view number,
                              std::string_view variety, std::string_view altType = "",
                              std::string_view altNumber = "", std::string_view altVariety = " ",
                              std::string_view description = "");
// Listing i of a numbered catalog: "A i" with no alternate, described "Stamp i", a mint
// value of 1.00 and one mint stamp held.
catalog::StampRec NumberedListing(int i);
// A listing with every field set (SC 1234 a, MI C12, "Washington, carmine", values and
// counts, an FDC count of -2): the one the listing screens are drawn with.
catalog::StampRec SampleListing();

// --- the open catalog (app::DataFile, app::PrimaryIndex, app::AlternateIndex) --------------

// Adds the listing's record to the data file, as it stands; returns its record number.
std::int32_t AddListingRecord(const catalog::StampRec& r);
// Adds the listing's key under record recNo to the primary (alternate) index when its
// (alternate) number is not empty. False when the store refused the key.
bool AddPrimaryKey(const catalog::StampRec& r, std::int32_t recNo);
bool AddAlternateKey(const catalog::StampRec& r, std::int32_t recNo);
// Stores a listing as the add action does, the record and a key in each index whose number
// is not empty, without committing; returns its record number.
std::int32_t StoreListing(const catalog::StampRec& r);
// Writes the data file header and the index pages held in memory to disk.
void FlushCatalog();
// The listing stored as record recNo of the data file.
catalog::StampRec StoredListing(std::int32_t recNo);
// The record numbers an index holds, in key order, from its start; the index is left at
// its end.
std::vector<std::int32_t> WalkIndex(store::IndexFile& index);

}  // namespace harness
