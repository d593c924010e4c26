#include <unistd.h>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "app/startup_settings.h"
#include "platform/dosfs.h"
#include "store/program_state.h"
#include "tests/support/catalog_fixture.h"
#include "tests/support/harness.h"

namespace {

using app::ProgramState;

// Drives C: and D: on temporary directories, C: current at its root.
class StartupSettings : public harness::DriveTest {
 protected:
  StartupSettings() : DriveTest(kWithDriveD) {}
  void SetUp() override {
    DriveTest::SetUp();
    ProgramState = app::ProgramStateRec{};
  }

  void Load(const char* argument) {
    std::vector<char*> argv = {const_cast<char*>("corvinal")};
    if (argument) argv.push_back(const_cast<char*>(argument));
    argv.push_back(nullptr);
    app::LoadStartupSettings(static_cast<int>(argv.size()) - 1, argv.data());
  }
};

TEST_F(StartupSettings, ArgumentSelectsDriveDirectoryAndName) {
  struct Case {
    const char *argument, *drive, *directory, *name;
  } cases[] = {
      {nullptr, "C:", "C:\\", "StampFil"},
      {"d:\\stamps\\mycoll.dat", "D:", "D:\\STAMPS\\", "MYCOLL"},
      {"d:\\stamps\\mycoll", "D:", "D:\\STAMPS\\", "MYCOLL"},
      {"d:\\stamps\\", "D:", "D:\\STAMPS\\", "STAMPFIL"},
      {"d:\\stamps", "D:", "D:\\", "STAMPS"},
      {"d:", "D:", "D:\\", "STAMPFIL"},
      {"mycoll", "C:", "C:\\", "MYCOLL"},
      {"mycoll.xyz", "C:", "C:\\", "MYCOLL"},
      {"c:\\my.dir\\coll", "C:", "C:\\", "MY"},
      {"d:\\stamps\\averylongname", "D:", "D:\\STAMPS\\", "AVERYLON"},
      // Host paths lie on Z:, and "/" separates as "\" does.
      {"/tmp/x/mycoll.dat", "Z:", "Z:\\TMP\\X\\", "MYCOLL"},
      {"/home/ann/coll.dat", "Z:", "Z:\\HOME\\ANN\\", "COLL"},
      {"/", "Z:", "Z:\\", "STAMPFIL"},
      // In a host path only the file name's own extension goes; in a DOS path everything
      // from the first dot on.
      {"/home/ann.lee/coll.dat", "Z:", "Z:\\HOME\\ANN.LEE\\", "COLL"},
      {"/home/ann.lee/coll", "Z:", "Z:\\HOME\\ANN.LEE\\", "COLL"},
      {"/tmp/x.y/", "Z:", "Z:\\TMP\\X.Y\\", "STAMPFIL"},
      {"z:\\home\\ann.lee\\coll", "Z:", "Z:\\HOME\\", "ANN"},
      {"d:/stamps/mycoll", "D:", "D:\\STAMPS\\", "MYCOLL"},
      {"stamps/mycoll", "C:", "C:STAMPS\\", "MYCOLL"},
      {":coll", "C:", "C:\\", "COLL"},
  };
  for (const auto& c : cases) {
    ProgramState = app::ProgramStateRec{};
    Load(c.argument);
    const char* shown = c.argument ? c.argument : "(none)";
    EXPECT_EQ(ProgramState.Drive.Str(), c.drive) << shown;
    EXPECT_EQ(ProgramState.Directory.Str(), c.directory) << shown;
    EXPECT_EQ(ProgramState.DataName.Str(), c.name) << shown;
  }
}

TEST_F(StartupSettings, ArgumentsAreCutTo64Characters) {
  std::string arg = "d:\\" + std::string(58, 's') + "\\mycoll.dat";  // cut inside the name
  Load(arg.c_str());
  EXPECT_EQ(ProgramState.Directory.Str(), "D:\\" + std::string(58, 'S') + "\\");
  EXPECT_EQ(ProgramState.DataName.Str(), "MY");
}

TEST_F(StartupSettings, FlagsAreClearedAndTheCurrentDirectoryIsTaken) {
  std::filesystem::create_directories(d_.path() + "/Stamps");
  ASSERT_EQ(platform::ChangeDirectory("D:\\stamps"), 0);
  ProgramState.FilesOpen = ProgramState.NewEntryMode = true;
  ProgramState.AlternateMode = ProgramState.EscapePressed = true;
  ProgramState.DataName = "Other";
  Load(nullptr);
  EXPECT_FALSE(ProgramState.FilesOpen);
  EXPECT_FALSE(ProgramState.NewEntryMode);
  EXPECT_FALSE(ProgramState.AlternateMode);
  EXPECT_FALSE(ProgramState.EscapePressed);
  EXPECT_EQ(ProgramState.Drive.Str(), "D:");
  EXPECT_EQ(ProgramState.Directory.Str(), "D:\\Stamps");
  EXPECT_EQ(ProgramState.DataName.Str(), "StampFil");

  // A relative name goes on the current drive, at its root.
  Load("mycoll");
  EXPECT_EQ(ProgramState.Drive.Str(), "D:");
  EXPECT_EQ(ProgramState.Directory.Str(), "D:\\");
}

TEST_F(StartupSettings, TheHostPathArgumentNamesTheRealFile) {
  // The upper-cased path still finds the file, whatever case the host gave it.
  std::filesystem::create_directories(c_.path() + "/Coll");
  harness::WriteFileBytes(c_.path() + "/Coll/mycoll.dat", "x");
  std::string arg = c_.path() + "/Coll/mycoll.dat";
  Load(arg.c_str());
  ASSERT_EQ(ProgramState.Drive.Str(), "Z:");
  std::string host;
  std::string dosPath = ProgramState.Directory.Str() + ProgramState.DataName.Str() + ".DAT";
  ASSERT_EQ(platform::ResolvePath(dosPath, host), 0) << dosPath;
  char buf[PATH_MAX];
  ASSERT_NE(::realpath(host.c_str(), buf), nullptr) << host;
  EXPECT_EQ(std::string(buf), std::filesystem::canonical(arg).string());
}

// A catalog argument longer than the 64 characters of the path: its directory becomes a
// drive of its own, so the file opened is exactly the one named.
TEST_F(StartupSettings, ALongHostDirectoryIsMappedToAFreeDrive) {
  const std::string dir = c_.path() + "/Documents/Stamp Collection/Great Britain and Ireland";
  std::filesystem::create_directories(dir);
  const std::string named = dir + "/gb.dat";
  harness::WriteFileBytes(named, "x");
  ASSERT_GT(named.size(), 64u);

  std::string arg = named, error;
  ASSERT_TRUE(app::FitCatalogArgument(arg, error)) << error;
  EXPECT_EQ(arg, "E:\\gb.dat");  // C: and D: are taken
  Load(arg.c_str());
  EXPECT_EQ(ProgramState.Drive.Str(), "E:");
  EXPECT_EQ(ProgramState.Directory.Str(), "E:\\");
  EXPECT_EQ(ProgramState.DataName.Str(), "GB");
  std::string host;
  ASSERT_EQ(platform::ResolvePath("E:\\GB.DAT", host), 0);
  EXPECT_EQ(std::filesystem::canonical(host), std::filesystem::canonical(named));

  // A path that fits stays as it is, and so does a relative DOS one.
  for (std::string shortArg : {std::string("/tmp/coll.dat"), std::string("d:\\stamps\\mycoll")}) {
    std::string kept = shortArg;
    EXPECT_TRUE(app::FitCatalogArgument(kept, error));
    EXPECT_EQ(kept, shortArg);
  }
}

TEST_F(StartupSettings, ALongDirectoryThatIsMissingOrHasNoFreeDriveIsRefused) {
  std::string arg = c_.path() + "/" + std::string(70, 'm') + "/gb.dat", error;
  EXPECT_FALSE(app::FitCatalogArgument(arg, error));
  EXPECT_NE(error.find("does not exist"), std::string::npos) << error;

  const std::string dir = c_.path() + "/" + std::string(70, 'd');
  std::filesystem::create_directories(dir);
  std::string setting;
  for (char letter = 'D'; letter <= 'Y'; ++letter) setting += std::string(1, letter) + "=/tmp;";
  ASSERT_TRUE(platform::InitDrives(c_.path(), setting.c_str(), error)) << error;
  arg = dir + "/gb.dat";
  EXPECT_FALSE(app::FitCatalogArgument(arg, error));
  EXPECT_NE(error.find("CORVINAL_DRIVES=\"D=" + std::filesystem::canonical(dir).string()),
            std::string::npos)
      << error;
  EXPECT_EQ(arg, dir + "/gb.dat");
}

}  // namespace
