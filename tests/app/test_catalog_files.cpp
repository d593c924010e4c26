#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/catalog_files.h"
#include "app/shell.h"
#include "catalog/stamp_rec.h"
#include "platform/backend.h"
#include "platform/console.h"
#include "platform/dosfs.h"
#include "platform/halt.h"
#include "platform/hostio.h"
#include "store/program_state.h"
#include "store/store_error.h"
#include "tests/support/catalog_fixture.h"
#include "tests/support/harness.h"

namespace {

using app::ProgramState;
using harness::Attr;
using harness::Row;

const unsigned kNormal = harness::ColourAttr(ui::kStyleNormal),
               kValue = harness::ColourAttr(ui::kStyleBright),
               kEditing = harness::ColourAttr(ui::kStyleHighlight);

// The header record of a fresh file: free list empty (-1), no free records, no root, the
// record size, zeros up to the record's end.
std::string FreshHeader(std::uint16_t recSize) {
  std::string h(recSize, '\0');
  h[0] = h[1] = h[2] = h[3] = '\xFF';
  h[12] = static_cast<char>(recSize & 0xFF);
  h[13] = static_cast<char>(recSize >> 8);
  return h;
}
constexpr std::uint16_t kIndexRecSize = 1321;  // (5 + 9) * 94 + 5

// A separate open file description of a host file, locked the way another running copy
// of the program would lock it.
class ForeignLock {
 public:
  explicit ForeignLock(const std::string& hostPath) : fd_(::open(hostPath.c_str(), O_RDWR)) {}
  ~ForeignLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool TryLock() { return fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0; }

 private:
  int fd_;
};

class CatalogFilesTest : public harness::CatalogTest {
 protected:
  CatalogFilesTest() : CatalogTest(kWithDriveD) {}
  void SetUp() override {
    // The error log of the fatal path lands in the current directory, C:'s.
    CatalogTest::SetUp();
    store::CloseFilesHook = app::CloseCatalogFiles;
  }
  void TearDown() override {
    CatalogTest::TearDown();
    store::CloseFilesHook = nullptr;
  }

  // Runs OpenCatalogFiles with the keys given; returns the halt code, -1 when it returned.
  int Open(std::initializer_list<std::string_view> keys = {}) {
    harness::Keys(keys);
    return harness::RunUntilHalt([] { app::OpenCatalogFiles(); });
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(HostFile(name)); }
  // No catalog file is open, the data file is still a fresh header, and its lock is gone.
  void ExpectClosedAndUnlocked() {
    EXPECT_FALSE(ProgramState.FilesOpen);
    EXPECT_FALSE(store::IndexIsOpen(app::PrimaryIndex));
    EXPECT_FALSE(store::FileIsOpen(app::DataFile));
    EXPECT_EQ(FileBytes("StampFil.DAT"), FreshHeader(161));
    ForeignLock other(HostFile("StampFil.DAT"));
    EXPECT_TRUE(other.TryLock());
  }
};

TEST_F(CatalogFilesTest, CreationScreenShowsTheCatalogAndAsks) {
  ProgramState.Directory = "C:";  // the missing backslash is added
  EXPECT_EQ(Open(), platform::kHaltScriptEnd);
  EXPECT_EQ(Row(3, 15, 35), "The Database Filename  is: StampFil");
  EXPECT_EQ(Row(4, 15, 29), "The Default  Drive     is: C:");
  EXPECT_EQ(Row(5, 15, 30), "The Default  Directory is: C:\\");
  EXPECT_EQ(Attr(3, 15), kNormal);
  EXPECT_EQ(Attr(3, 41), kNormal);
  for (int row : {3, 4, 5}) EXPECT_EQ(Attr(row, 42), kValue) << row;
  // The label is highlighted and the one-character field behind it is being edited.
  EXPECT_EQ(Row(11, 15, 43), "Data Files do not exist. Create them (Y/N)?");
  EXPECT_EQ(Attr(11, 15), kValue);
  EXPECT_EQ(Attr(11, 58), kEditing);
  EXPECT_EQ(platform::CursorAbsRow(), 11);
  EXPECT_EQ(platform::CursorAbsCol(), 58);
  // The key line: the empty prompt at column 50 clears nothing of it.
  EXPECT_EQ(Row(23, 10, 37), "Enter Y to create files N to continue");
  EXPECT_EQ(Attr(23, 10), kNormal);
  EXPECT_EQ(Attr(23, 16), kValue);
  EXPECT_EQ(Attr(23, 17), kNormal);
  EXPECT_EQ(Attr(23, 34), kValue);
  // The frame of DrawBox (5, 60): rows 7 to 16, columns 7 to 72.
  EXPECT_EQ(Row(7, 7, 4), " \xDA\xC4\xC4");
  EXPECT_EQ(Row(7, 69, 4), "\xC4\xC4\xBF ");
  EXPECT_EQ(Row(16, 7, 3), " \xC0\xC4");
  EXPECT_EQ(Row(12, 71, 2), "\xB3 ");
  EXPECT_TRUE(harness::MatchesGolden("app/golden/catalog_creation_screen.txt"));
  EXPECT_EQ(ProgramState.Directory.View(), "C:\\");
}

TEST_F(CatalogFilesTest, ALongDirectoryEndsAtColumn80) {
  const std::string dir = "C:\\" + std::string(45, 'S');
  std::filesystem::create_directories(HostFile(std::string(45, 'S')));
  ProgramState.Directory = dir;
  EXPECT_EQ(Open(), platform::kHaltScriptEnd);
  EXPECT_EQ(Row(5, 42), "C:\\" + std::string(35, 'S') + "\xAF");
  EXPECT_EQ(Row(6), std::string(80, ' '));
}

TEST_F(CatalogFilesTest, DecliningLeavesTheCatalogClosedAndMakesNothing) {
  for (const char* answer : {"n", "N"}) {
    SCOPED_TRACE(answer);
    harness::InstallScript();
    EXPECT_EQ(Open({answer, harness::kEnter}), -1);
    EXPECT_FALSE(ProgramState.FilesOpen);
    EXPECT_FALSE(Exists("StampFil.DAT"));
    EXPECT_FALSE(Exists("StampFil.IN1"));
    EXPECT_FALSE(Exists("StampFil.IN2"));
  }
}

TEST_F(CatalogFilesTest, AnInvalidAnswerBeepsAndAsksAgain) {
  long bells = platform::BellCount();
  // Empty, then "q"; "q" stands in the field when asked again.
  EXPECT_EQ(Open({harness::kEnter, "q", harness::kEnter}), platform::kHaltScriptEnd);
  EXPECT_EQ(platform::BellCount() - bells, 2);
  EXPECT_EQ(Row(11, 58, 1), "q");
  EXPECT_EQ(Attr(11, 58), kEditing);
  EXPECT_EQ(Row(3, 15, 35), "The Database Filename  is: StampFil");

  harness::InstallScript();
  bells = platform::BellCount();
  EXPECT_EQ(Open({"q", harness::kEnter, harness::kEnter, "n", harness::kEnter}), -1);
  EXPECT_EQ(platform::BellCount() - bells, 2);  // "q" kept by Enter beeps again
  EXPECT_FALSE(ProgramState.FilesOpen);
  EXPECT_FALSE(Exists("StampFil.DAT"));
}

TEST_F(CatalogFilesTest, YesCreatesThreeCommittedEmptyFiles) {
  for (const char* answer : {"y", "Y"}) {
    SCOPED_TRACE(answer);
    harness::InstallScript();
    std::filesystem::remove(HostFile("StampFil.DAT"));
    ASSERT_EQ(Open({answer, harness::kEnter}), -1);
    EXPECT_TRUE(ProgramState.FilesOpen);
    EXPECT_EQ(Row(13, 15, 29), "Creating Data and Index Files");
    EXPECT_EQ(Attr(13, 15), kValue);
    // On disk at once, before anything closes them.
    EXPECT_EQ(FileBytes("StampFil.DAT"), FreshHeader(161));
    EXPECT_EQ(FileBytes("StampFil.IN1"), FreshHeader(kIndexRecSize));
    EXPECT_EQ(FileBytes("StampFil.IN2"), FreshHeader(kIndexRecSize));
    EXPECT_TRUE(store::IndexIsOpen(app::PrimaryIndex));
    EXPECT_TRUE(store::IndexIsOpen(app::AlternateIndex));
    EXPECT_EQ(store::TotalRecords(app::DataFile), 1);
    app::CloseCatalogFiles();
    EXPECT_FALSE(ProgramState.FilesOpen);
    EXPECT_EQ(FileBytes("StampFil.DAT"), FreshHeader(161));
  }
}

TEST_F(CatalogFilesTest, PresentFilesOpenWithoutAQuestion) {
  MakeCatalog();
  platform::ConsoleReset();
  EXPECT_EQ(Open(), -1);
  EXPECT_TRUE(ProgramState.FilesOpen);
  EXPECT_TRUE(store::IndexIsOpen(app::PrimaryIndex));
  EXPECT_TRUE(store::IndexIsOpen(app::AlternateIndex));
  EXPECT_EQ(Row(11), std::string(80, ' '));
  EXPECT_EQ(Row(3), std::string(80, ' '));
}

TEST_F(CatalogFilesTest, FileNamesFollowDirectoryAndDataNameInTheirCase) {
  std::filesystem::create_directory(d_.File("STAMPS"));
  ProgramState.Drive = "D:";
  ProgramState.Directory = "D:\\STAMPS";
  ProgramState.DataName = "MyColl";
  ASSERT_EQ(Open({"y", harness::kEnter}), -1);
  EXPECT_EQ(Row(5, 42, 10), "D:\\STAMPS\\");
  EXPECT_TRUE(std::filesystem::exists(d_.File("STAMPS/MyColl.DAT")));
  EXPECT_TRUE(std::filesystem::exists(d_.File("STAMPS/MyColl.IN1")));
  EXPECT_TRUE(std::filesystem::exists(d_.File("STAMPS/MyColl.IN2")));
  EXPECT_FALSE(Exists("MyColl.DAT"));
}

TEST_F(CatalogFilesTest, TheDriveShownIsTheDirectorysDrive) {
  ProgramState.Drive = "D:";
  ProgramState.Directory = "C:\\";
  EXPECT_EQ(Open({"n", harness::kEnter}), -1);
  EXPECT_EQ(Row(4, 42, 2), "C:");
  EXPECT_EQ(Row(5, 42, 3), "C:\\");
  EXPECT_EQ(ProgramState.Drive.View(), "C:");  // and kept so
}

TEST_F(CatalogFilesTest, ACatalogLockedByAnotherCopyIsNeitherOpenedNorOffered) {
  MakeCatalog();
  const std::string dat = FileBytes("StampFil.DAT"), in1 = FileBytes("StampFil.IN1"),
                    in2 = FileBytes("StampFil.IN2");
  ForeignLock other(HostFile("StampFil.DAT"));
  ASSERT_TRUE(other.TryLock());
  platform::ConsoleReset();
  EXPECT_EQ(harness::RunUntilHalt([] { app::OpenCatalogFiles(); }), platform::kHaltScriptEnd);
  // 43 characters centred on row 14: column 40 - 43 div 2 = 19.
  EXPECT_EQ(Row(14, 19, 43), "Catalog files are in use by another program");
  EXPECT_EQ(Attr(14, 19), kValue);
  EXPECT_EQ(Row(25, 10, 28), "Press any key to continue...");
  EXPECT_EQ(Row(11), std::string(80, ' '));  // no creation screen
  EXPECT_FALSE(ProgramState.FilesOpen);

  // After the key the notice is left and nothing was written to the other copy's files.
  harness::InstallScript();
  harness::Keys({"x"});
  EXPECT_EQ(harness::RunUntilHalt([] { app::OpenCatalogFiles(); }), -1);
  EXPECT_FALSE(ProgramState.FilesOpen);
  EXPECT_FALSE(store::IndexIsOpen(app::PrimaryIndex));
  EXPECT_EQ(FileBytes("StampFil.DAT"), dat);
  EXPECT_EQ(FileBytes("StampFil.IN1"), in1);
  EXPECT_EQ(FileBytes("StampFil.IN2"), in2);
}

// Keys from a list; just before the first Enter is handed out, `between` runs once, as
// another copy of the program might while the question is on the screen.
void InstallKeysWithInterlude(std::vector<std::string> keys, std::function<void()> between) {
  auto left = std::make_shared<std::vector<std::string>>(std::move(keys));
  auto ran = std::make_shared<bool>(false);
  platform::Backend b;
  b.nextKey = [left, ran, between](std::string& bytes, bool wait) {
    if (!wait || left->empty()) return false;
    if (!*ran && left->front() == harness::kEnter) {
      *ran = true;
      between();
    }
    bytes = left->front();
    left->erase(left->begin());
    return true;
  };
  platform::SetBackend(b);
}

TEST_F(CatalogFilesTest, ACatalogMadeElsewhereDuringTheQuestionIsNeverReplaced) {
  // Another copy made the catalog and stored a listing; it has ended since.
  const std::string listing(161, 'L');
  InstallKeysWithInterlude({"y", harness::kEnter}, [&] {
    harness::WriteFileBytes(HostFile("StampFil.DAT"), FreshHeader(161) + listing);
    harness::WriteFileBytes(HostFile("StampFil.IN1"), FreshHeader(kIndexRecSize));
    harness::WriteFileBytes(HostFile("StampFil.IN2"), FreshHeader(kIndexRecSize));
  });
  ASSERT_EQ(harness::RunUntilHalt([] { app::OpenCatalogFiles(); }), -1);
  EXPECT_TRUE(ProgramState.FilesOpen);
  EXPECT_EQ(store::TotalRecords(app::DataFile), 2);
  EXPECT_EQ(FileBytes("StampFil.DAT"), FreshHeader(161) + listing);
  app::CloseCatalogFiles();

  // Another copy made it and still runs: the notice, and its files stay as they are.
  std::filesystem::remove(HostFile("StampFil.DAT"));
  std::unique_ptr<ForeignLock> other;
  InstallKeysWithInterlude({"y", harness::kEnter, "x"}, [&] {
    harness::WriteFileBytes(HostFile("StampFil.DAT"), FreshHeader(161) + listing);
    other = std::make_unique<ForeignLock>(HostFile("StampFil.DAT"));
    ASSERT_TRUE(other->TryLock());
  });
  ASSERT_EQ(harness::RunUntilHalt([] { app::OpenCatalogFiles(); }), -1);
  EXPECT_FALSE(ProgramState.FilesOpen);
  EXPECT_EQ(Row(14, 19, 43), "Catalog files are in use by another program");
  EXPECT_EQ(FileBytes("StampFil.DAT"), FreshHeader(161) + listing);
}

TEST_F(CatalogFilesTest, TheOpenCatalogIsLockedUntilItIsClosed) {
  MakeCatalog();
  ASSERT_EQ(Open(), -1);
  ASSERT_TRUE(ProgramState.FilesOpen);
  {
    ForeignLock other(HostFile("StampFil.DAT"));
    EXPECT_FALSE(other.TryLock());
  }
  app::CloseCatalogFiles();
  ForeignLock other(HostFile("StampFil.DAT"));
  EXPECT_TRUE(other.TryLock());
}

TEST_F(CatalogFilesTest, ReopeningClosesThePreviousCatalogFirst) {
  MakeCatalog();
  ASSERT_EQ(Open(), -1);
  ProgramState.DataName = "Other";
  EXPECT_EQ(Open({"n", harness::kEnter}), -1);
  EXPECT_FALSE(ProgramState.FilesOpen);
  ForeignLock other(HostFile("StampFil.DAT"));
  EXPECT_TRUE(other.TryLock());
}

TEST_F(CatalogFilesTest, ADataFileThatCannotBeOpenedIsNotOfferedForCreation) {
  MakeCatalog();
  const std::string dat = FileBytes("StampFil.DAT");
  const std::string datHost = HostFile("StampFil.DAT");
  platform::SetFaultInjector(harness::FailOn(platform::IoOp::Open, datHost, EACCES));
  platform::ConsoleReset();
  EXPECT_EQ(harness::RunUntilHalt([] { app::OpenCatalogFiles(); }), platform::kHaltScriptEnd);
  const std::string notice = "Catalog files cannot be opened: File access denied";
  EXPECT_EQ(Row(14, 40 - static_cast<int>(notice.size()) / 2, notice.size()), notice);
  EXPECT_EQ(Row(11), std::string(80, ' '));
  EXPECT_FALSE(ProgramState.FilesOpen);
  platform::SetFaultInjector(nullptr);
  EXPECT_EQ(FileBytes("StampFil.DAT"), dat);
}

TEST_F(CatalogFilesTest, CreatingWhereNoFileCanBeMadeEndsInTheFatalReportAndLeavesNoFile) {
  enum Refused { kNone, kAll, kIn1, kIn2 };
  struct Case {
    const char* what;
    const char* directory;
    Refused refused;  // which files of C:\ cannot be made
    std::string error;
    std::string file;  // the file named in the log
  };
  const Case cases[] = {
      {"a directory that does not exist", "C:\\NOSUCH\\", kNone, "3: Path not found",
       "C:\\NOSUCH\\StampFil.IN1"},
      {"a drive that does not exist", "Q:\\", kNone, "15: Invalid drive number",
       "Q:\\StampFil.IN1"},
      {"a directory that refuses new files", "C:\\", kAll, "5: File access denied",
       "C:\\StampFil.IN1"},
      {"the primary index refused after the data file was made", "C:\\", kIn1,
       "5: File access denied", "C:\\StampFil.IN1"},
      {"the alternate index refused after the others were made", "C:\\", kIn2,
       "5: File access denied", "C:\\StampFil.IN2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    harness::InstallScript();
    store::InitStore();
    store::CloseFilesHook = app::CloseCatalogFiles;
    ProgramState.Directory = c.directory;
    // The data file is looked for twice (it is missing) before it is made.
    auto dataOpens = std::make_shared<int>(0);
    const std::string dat = HostFile("StampFil.DAT"), in1 = HostFile("StampFil.IN1"),
                      in2 = HostFile("StampFil.IN2");
    const Refused refused = c.refused;
    platform::SetFaultInjector([=](platform::IoOp op, const std::string& what) {
      if (op != platform::IoOp::Open) return 0;
      if (what == dat && ++*dataOpens == 3 && refused == kAll) return EACCES;
      if (what == in1 && (refused == kAll || refused == kIn1)) return EACCES;
      if (what == in2 && refused == kIn2) return EACCES;
      return 0;
    });
    // "y" at the question, then a key for the error box.
    EXPECT_EQ(Open({"y", harness::kEnter, "x"}), platform::kHaltFatal);
    platform::SetFaultInjector(nullptr);
    EXPECT_EQ(harness::KeysLeft(), 0u);
    EXPECT_EQ(Row(20, 8, c.error.size()), c.error);
    EXPECT_EQ(Row(22, 21, 37), "See CORVINAL.ERR for more information");
    EXPECT_FALSE(ProgramState.FilesOpen);
    const std::string log = FileBytes(store::kErrorLogName);
    EXPECT_NE(log.find("Error " + c.error + "\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("File: " + c.file + "\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("in procedure/function MakeIndex\r\n"), std::string::npos) << log;
    std::filesystem::remove(HostFile(store::kErrorLogName));
    for (const char* name : {"StampFil.DAT", "StampFil.IN1", "StampFil.IN2"})
      EXPECT_FALSE(Exists(name)) << name;

    // Nothing was left for the next start to trip on: it asks again.
    harness::InstallScript();
    store::InitStore();
    EXPECT_EQ(Open({"n", harness::kEnter}), -1);
    EXPECT_EQ(Row(11, 15, 43), "Data Files do not exist. Create them (Y/N)?");
    EXPECT_FALSE(ProgramState.FilesOpen);
  }
}

TEST_F(CatalogFilesTest, FilesLeftEmptyByAStoppedCreationDoNotStopTheProgram) {
  // An empty data file is offered for creation again.
  harness::WriteFileBytes(HostFile("StampFil.DAT"), "");
  EXPECT_EQ(Open({"y", harness::kEnter}), -1);
  EXPECT_TRUE(ProgramState.FilesOpen);
  EXPECT_EQ(FileBytes("StampFil.DAT"), FreshHeader(161));
  app::CloseCatalogFiles();

  // An empty index file next to a sound data file is made anew from the listings.
  harness::WriteFileBytes(HostFile("StampFil.IN2"), "");
  harness::InstallScript();
  EXPECT_EQ(Open(), -1);
  EXPECT_TRUE(ProgramState.FilesOpen);
  EXPECT_TRUE(store::IndexIsOpen(app::AlternateIndex));
  EXPECT_EQ(FileBytes("StampFil.IN2"), FreshHeader(kIndexRecSize));
  EXPECT_FALSE(Exists(store::kErrorLogName));
}

TEST_F(CatalogFilesTest, APathTooLongForTheStoreIsRefusedNotCut) {
  // 59 characters of directory: the names would pass the store's 66 characters.
  std::string dir = "C:\\" + std::string(55, 'A') + "\\";
  ProgramState.Directory = dir;
  harness::Keys({"x"});
  EXPECT_EQ(harness::RunUntilHalt([] { app::OpenCatalogFiles(); }), -1);
  const std::string notice = "Catalog files cannot be opened: Path not found";
  EXPECT_EQ(Row(14, 40 - static_cast<int>(notice.size()) / 2, notice.size()), notice);
  EXPECT_FALSE(ProgramState.FilesOpen);
}

TEST_F(CatalogFilesTest, AnIndexThatCannotBeOpenedStaysUnopenedAndClosingSkipsIt) {
  MakeCatalog();
  const std::string in2Host = HostFile("StampFil.IN2");
  platform::SetFaultInjector(harness::FailOn(platform::IoOp::Open, in2Host, EACCES));
  ASSERT_EQ(Open(), -1);
  platform::SetFaultInjector(nullptr);
  EXPECT_TRUE(ProgramState.FilesOpen);
  EXPECT_TRUE(store::IndexIsOpen(app::PrimaryIndex));
  EXPECT_FALSE(store::IndexIsOpen(app::AlternateIndex));
  EXPECT_EQ(harness::RunUntilHalt([] { app::CloseCatalogFiles(); }), -1);
  ExpectClosedAndUnlocked();
}

TEST_F(CatalogFilesTest, ClosingTwiceClosesOnce) {
  MakeCatalog();
  ASSERT_EQ(Open(), -1);
  EXPECT_EQ(harness::RunUntilHalt([] {
              app::CloseCatalogFiles();
              app::CloseCatalogFiles();
            }),
            -1);
  EXPECT_FALSE(ProgramState.FilesOpen);
}

TEST_F(CatalogFilesTest, AFailedIndexCloseStillClosesTheOtherFiles) {
  MakeCatalog();
  ASSERT_EQ(Open(), -1);
  const std::string in2Fd = "fd:" + std::to_string(app::AlternateIndex.File.Fd);
  platform::SetFaultInjector(harness::FailOn(platform::IoOp::Write, in2Fd, EIO));
  harness::Keys({"x"});  // for the error box
  // The fatal path calls the close-files hook, which goes on with the primary index and
  // the data file, then the program stops with the fatal exit code.
  EXPECT_EQ(harness::RunUntilHalt([] { app::CloseCatalogFiles(); }), platform::kHaltFatal);
  platform::SetFaultInjector(nullptr);
  ExpectClosedAndUnlocked();
}

TEST_F(CatalogFilesTest, StartUpOpensTheCatalogAndMenuItem7SwitchesTheBanner) {
  MakeCatalog();
  catalog::SharedStampRec.MintInv = 5;
  harness::Keys({"7"});
  ASSERT_EQ(harness::RunUntilHalt([] {
              app::StartUp(0, nullptr);
              app::MainLoop();
            }),
            platform::kHaltScriptEnd);
  EXPECT_TRUE(ProgramState.FilesOpen);  // opened without a question
  EXPECT_EQ(catalog::SharedStampRec.MintInv, 0);
  EXPECT_TRUE(ProgramState.AlternateMode);
  EXPECT_EQ(Row(1, 28, 25), "ALTERNATE CATALOG LISTING");
  EXPECT_EQ(Attr(1, 28), kValue);
  EXPECT_EQ(Row(6, 25, 30), "STAMP INVENTORY/CATALOG SYSTEM");

  harness::InstallScript();
  harness::Keys({"7"});
  ASSERT_EQ(harness::RunUntilHalt([] { app::MainLoop(); }), platform::kHaltScriptEnd);
  EXPECT_FALSE(ProgramState.AlternateMode);
  EXPECT_EQ(Row(1), std::string(80, ' '));
  EXPECT_EQ(Row(6, 25, 30), "STAMP INVENTORY/CATALOG SYSTEM");

  // X leaves the loop and exit closes the files.
  harness::InstallScript();
  harness::Keys({"X"});
  ASSERT_EQ(harness::RunUntilHalt([] {
              app::MainLoop();
              app::ShutDown();
            }),
            -1);
  EXPECT_FALSE(ProgramState.FilesOpen);
  ForeignLock other(HostFile("StampFil.DAT"));
  EXPECT_TRUE(other.TryLock());
}

}  // namespace
