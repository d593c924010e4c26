// The default drive screen on scripted keys, over drive C: and a mapped drive D:.
#include <filesystem>
#include <string>
#include <vector>

#include "disk/drive_screen.h"
#include "platform/dosfs.h"
#include "platform/halt.h"
#include "store/program_state.h"
#include "tests/support/catalog_fixture.h"
#include "tests/support/harness.h"
#include "ui/screen.h"

namespace {

using app::ProgramState;
using harness::Attr;
using harness::Keys;
using harness::Row;
using harness::RunUntilHalt;

// Drive numbers as platform::CurrentDrive reports them, counted from 0 for A:.
constexpr int kDriveC = 2, kDriveD = 3;

class DriveScreen : public harness::CatalogTest {
 protected:
  DriveScreen() : CatalogTest(kWithDriveD) {}
  // Both drives get a current directory of their own, so a switch to D: should arrive in D:\COLL
  // and not in its root. C: is changed last because that also makes it the current drive.
  void SetUp() override {
    CatalogTest::SetUp();
    std::filesystem::create_directory(c_.File("STAMPS"));
    std::filesystem::create_directory(d_.File("COLL"));
    ASSERT_EQ(platform::ChangeDirectory("D:\\COLL"), 0);
    ASSERT_EQ(platform::ChangeDirectory("C:\\STAMPS"), 0);
    ProgramState.Directory = "C:\\STAMPS";
  }
};

TEST_F(DriveScreen, Layout) {
  // With no keys scripted, the run halts while the field waits for input, so the field still has
  // its editing colours.
  EXPECT_EQ(RunUntilHalt(disk::ChangeDefaultDrive), platform::kHaltScriptEnd);
  EXPECT_EQ(Row(11, 10, 25), "Current Default Drive is ");
  EXPECT_EQ(Attr(11, 10), harness::ColourAttr(ui::kStyleNormal));
  EXPECT_EQ(Row(11, 35, 2), "C:");
  EXPECT_EQ(Attr(11, 35), harness::ColourAttr(ui::kStyleBright));
  EXPECT_EQ(Row(13, 10, 29), "Enter desired default drive: ");
  EXPECT_EQ(Attr(13, 10), harness::ColourAttr(ui::kStyleBright))
      << "the label of the field being edited";
  EXPECT_EQ(Row(13, 39, 2), "C:");
  EXPECT_EQ(Attr(13, 39), harness::ColourAttr(ui::kStyleHighlight));
  EXPECT_EQ(Attr(13, 40), harness::ColourAttr(ui::kStyleHighlight));
  EXPECT_EQ(Row(23, 10, 20), "CHANGE DEFAULT DRIVE");
  EXPECT_EQ(Attr(23, 10), harness::ColourAttr(ui::kStylePrompt));
}

TEST_F(DriveScreen, Entries) {
  struct Case {
    const char* name;
    std::vector<std::string> keys;
    int currentDrive;
    const char* drive;
    const char* directory;
  } cases[] = {
      {"d selects D:", {"d", harness::kEnter}, kDriveD, "D:", "D:\\COLL"},
      {"D selects D:", {"D", harness::kEnter}, kDriveD, "D:", "D:\\COLL"},
      {"a drive and more text", {"d", ":", harness::kEnter}, kDriveD, "D:", "D:\\COLL"},
      {"Esc keeps the drive", {"d", harness::kEsc}, kDriveC, "C:", "C:\\STAMPS"},
      {"an empty entry keeps the drive",
       {harness::Ctrl('Y'), harness::kEnter},
       kDriveC,
       "C:",
       "C:\\STAMPS"},
      {"Enter at once keeps the drive", {harness::kEnter}, kDriveC, "C:", "C:\\STAMPS"},
      // An unmapped drive: the file system stays on C:, Drive takes the letter.
      {"an unmapped drive", {"q", harness::kEnter}, kDriveC, "Q:", "C:\\STAMPS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A case may leave D: current or Q: in Drive, so the whole set-up runs again before the next
    // one.
    SetUp();
    // The planted text shows that the screen writes Directory anew even when the drive is kept.
    ProgramState.Directory = "stale";
    for (const auto& k : c.keys) Keys({k});
    // -1 means that the screen returned by itself and did not run out of keys.
    EXPECT_EQ(RunUntilHalt(disk::ChangeDefaultDrive), -1);
    EXPECT_EQ(platform::CurrentDrive(), c.currentDrive);
    EXPECT_EQ(ProgramState.Drive.Str(), c.drive);
    EXPECT_EQ(ProgramState.Directory.Str(), c.directory);
    // Nothing may be left unread: in the case with more text the colon goes into the field and is
    // not passed on to the next screen.
    EXPECT_EQ(harness::KeysLeft(), 0u);
  }
}

TEST_F(DriveScreen, ANonLetterRepeatsTheScreenWithoutClearingIt) {
  // The digit is refused without a message or a pause. The screen asks again, and the script ends
  // at that second question.
  Keys({"1", harness::kEnter});
  EXPECT_EQ(RunUntilHalt(disk::ChangeDefaultDrive), platform::kHaltScriptEnd);
  // Asked again: the field shows the current drive once more, in the editing style.
  EXPECT_EQ(Row(13, 39, 2), "C:");
  EXPECT_EQ(Attr(13, 39), harness::ColourAttr(ui::kStyleHighlight));
  EXPECT_EQ(platform::CurrentDrive(), kDriveC);
  EXPECT_EQ(ProgramState.Drive.Str(), "C:");

  SetUp();
  // Two refusals in a row must not end the loop; the letter that follows is still accepted.
  Keys({"1", harness::kEnter, "#", harness::kEnter, "d", harness::kEnter});
  EXPECT_EQ(RunUntilHalt(disk::ChangeDefaultDrive), -1);
  EXPECT_EQ(platform::CurrentDrive(), kDriveD);
  EXPECT_EQ(ProgramState.Drive.Str(), "D:");
  EXPECT_EQ(ProgramState.Directory.Str(), "D:\\COLL");
}

TEST_F(DriveScreen, TheScreenIsWrittenOverWhatIsThere) {
  // Row 2 is not used by this screen, so the text survives only if nothing clears the display
  // first.
  ui::WriteAt("utilities", 2, 5, 2);
  Keys({"d", harness::kEnter});
  EXPECT_EQ(RunUntilHalt(disk::ChangeDefaultDrive), -1);
  EXPECT_EQ(Row(2, 5, 9), "utilities");
}

}  // namespace
