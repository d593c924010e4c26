/*
 * Gives each test real catalog files on temporary drives, and short ways to store listings and
 * read them back. Setup works from the outside in: the drives, then the fault injector and
 * keyboard script, then the store and program state; teardown closes the catalog before it leaves
 * the drives. The listing helpers keep no state of their own but work on the program's data file
 * and two indexes, so a catalog must be open before they are called. Store calls report through
 * the shared store::StoreOk, which has to be read before the next store call.
 */
#include "tests/support/catalog_fixture.h"

#include <unistd.h>

#include <climits>

#include "app/catalog_files.h"
#include "platform/dosfs.h"
#include "platform/hostio.h"
#include "platform/real6.h"
#include "store/data_file.h"
#include "store/program_state.h"
#include "store/store_error.h"

namespace harness {

void ResetProgramState() {
  store::InitStore();
  // Assigning a new record puts every field back to its default, the data name included; only the
  // drive and directory need values of their own.
  app::ProgramState = app::ProgramStateRec{};
  app::ProgramState.Drive = "C:";
  app::ProgramState.Directory = "C:\\";
}

void DriveTest::SetUp() {
  // A test may call SetUp again to start over; by then the drive map has moved the
  // working directory, so only the first call's is kept.
  if (savedCwd_.empty()) {
    char buf[PATH_MAX];
    ASSERT_NE(::getcwd(buf, sizeof buf), nullptr);
    savedCwd_ = buf;
  }
  // The setting has the form "D=<host path>"; a null pointer in its place leaves D: unmapped.
  std::string setting = mapDriveD_ ? "D=" + d_.path() : "";
  std::string error;
  ASSERT_TRUE(platform::InitDrives(c_.path(), mapDriveD_ ? setting.c_str() : nullptr, error))
      << error;
}

void DriveTest::TearDown() {
  // Empty when SetUp failed before it could note the directory. The process must leave C: here,
  // because the temporary directories are removed when the fixture object is destroyed, after
  // TearDown.
  if (!savedCwd_.empty()) {
    ASSERT_EQ(::chdir(savedCwd_.c_str()), 0);
  }
}

void CatalogTest::SetUp() {
  DriveTest::SetUp();
  // A failed ASSERT in DriveTest::SetUp returns only from that function, so without this check
  // setup would go on with no drives.
  if (HasFatalFailure()) return;
  platform::SetFaultInjector(nullptr);
  InstallScript();
  ResetProgramState();
}

void CatalogTest::TearDown() {
  // The injector goes first so that closing meets no planned failure, and the empty script turns
  // any question into a halt. RunUntilHalt catches that halt, so the working directory is still
  // restored.
  platform::SetFaultInjector(nullptr);
  InstallScript();
  RunUntilHalt(app::CloseCatalogFiles);
  DriveTest::TearDown();
}

void CatalogTest::OpenNewCatalog() {
  Keys({"y", kEnter});
  ASSERT_EQ(RunUntilHalt(app::OpenCatalogFiles), -1);
  ASSERT_TRUE(app::ProgramState.FilesOpen);
  // Drops keys the creation screen did not read, and clears the console for the test.
  InstallScript();
}

void CatalogTest::MakeCatalog() {
  OpenNewCatalog();
  if (HasFatalFailure()) return;
  app::CloseCatalogFiles();
}

void CatalogTest::MakeCatalogFiles(const std::string& name) {
  app::CloseCatalogFiles();
  app::ProgramState.DataName = name;
  const std::string base = "C:\\" + name;
  store::MakeFile(app::DataFile, base + ".DAT", catalog::kStampRecSize);
  ASSERT_TRUE(store::StoreOk);
  store::MakeIndex(app::PrimaryIndex, base + ".IN1", catalog::kCatalogKeyLength, 0);
  store::MakeIndex(app::AlternateIndex, base + ".IN2", catalog::kCatalogKeyLength, 0);
  // Set by hand, as this path does not go through app::OpenCatalogFiles.
  app::ProgramState.FilesOpen = true;
}

catalog::StampRec MakeListing(std::string_view type, std::string_view number,
                              std::string_view variety, std::string_view altType,
                              std::string_view altNumber, std::string_view altVariety,
                              std::string_view description) {
  catalog::StampRec r;
  r.CatType = type;
  r.CatNumber = number;
  r.CatVariety = variety;
  r.AltType = altType;
  r.AltNumber = altNumber;
  r.AltVariety = altVariety;
  r.Description = description;
  return r;
}

catalog::StampRec NumberedListing(int i) {
  catalog::StampRec r;
  r.CatType = "A ";
  // The number is not padded: listing 12 has "12". AltNumber stays empty, so StoreListing adds no
  // alternate key.
  r.CatNumber = std::to_string(i);
  r.CatVariety = " ";
  r.Description = "Stamp " + std::to_string(i);
  r.MintValue = platform::MakeReal6(1);
  r.MintInv = 1;
  return r;
}

catalog::StampRec SampleListing() {
  catalog::StampRec r;
  r.CatType = "SC";
  r.CatNumber = "1234";
  r.CatVariety = "a";
  r.AltType = "MI";
  r.AltNumber = "C12";
  r.AltVariety = " ";
  r.Denomination = "5c";
  r.IssueDate = "1932-07-01";
  r.Description = "Washington, carmine";
  r.Perforation = "11x10.5";
  r.Series = "Bicentennial";
  r.QtyIssued = platform::MakeReal6(1000000);
  r.NumInPBLP = 4;
  r.MintValue = platform::MakeReal6(1.25);
  r.UsedValue = platform::MakeReal6(0.2);
  r.PBLPValue = platform::MakeReal6(12.5);
  r.FDCValue = platform::MakeReal6(30);
  r.MintInv = 3;
  r.UsedInv = 12;
  r.PBLPInv = 1;
  r.FDCInv = -2;
  return r;
}

std::int32_t AddListingRecord(const catalog::StampRec& r) {
  std::uint8_t image[catalog::kStampRecSize];
  catalog::PackStampRec(r, image);
  std::int32_t recNo = 0;
  // AddRec chooses the record and hands its number back through recNo.
  store::AddRec(app::DataFile, recNo, image);
  return recNo;
}

bool AddPrimaryKey(const catalog::StampRec& r, std::int32_t recNo) {
  // True here means that nothing was refused, not that a key was added; StoreOk keeps its earlier
  // value.
  if (r.CatNumber.Empty()) return true;
  catalog::CatalogKey k = catalog::MakeCatalogKey(r.CatType, r.CatNumber, r.CatVariety);
  store::AddKey(app::PrimaryIndex, recNo, k);
  return store::StoreOk;
}

bool AddAlternateKey(const catalog::StampRec& r, std::int32_t recNo) {
  if (r.AltNumber.Empty()) return true;
  catalog::CatalogKey k = catalog::MakeCatalogKey(r.AltType, r.AltNumber, r.AltVariety);
  store::AddKey(app::AlternateIndex, recNo, k);
  return store::StoreOk;
}

// The results of both key adds are dropped, so the record stays even when an index refuses its
// key. A test about refusals should call the three steps itself.
std::int32_t StoreListing(const catalog::StampRec& r) {
  std::int32_t recNo = AddListingRecord(r);
  AddPrimaryKey(r, recNo);
  AddAlternateKey(r, recNo);
  return recNo;
}

void FlushCatalog() {
  store::FlushFile(app::DataFile);
  store::FlushIndex(app::PrimaryIndex);
  store::FlushIndex(app::AlternateIndex);
}

catalog::StampRec StoredListing(std::int32_t recNo) {
  std::uint8_t image[catalog::kStampRecSize];
  store::GetRec(app::DataFile, recNo, image);
  catalog::StampRec r;
  catalog::UnpackStampRec(image, r);
  return r;
}

std::vector<std::int32_t> WalkIndex(store::IndexFile& index) {
  std::vector<std::int32_t> refs;
  store::RewindIndex(index);
  std::int32_t ref = 0;
  store::IndexKey key;
  for (;;) {
    store::NextKey(index, ref, key);
    // The walk ends by NextKey clearing StoreOk, so StoreOk is false when this returns, even after
    // a full walk. An empty index gives an empty list.
    if (!store::StoreOk) break;
    refs.push_back(ref);
  }
  return refs;
}

}  // namespace harness
