/*
 * Checks how a DOS path is taken apart and how the current drive is set and read. SplitPath
 * returns directory, name and extension in capitals, while TakeExtension and TakeName also cut
 * their part off the string they are handed. Order matters there: the extension goes first, then
 * the name, and what stays behind is the directory in its own case.
 */
#include <string>

#include "disk/path_parts.h"
#include "platform/dosfs.h"
#include "tests/support/catalog_fixture.h"
#include "tests/support/harness.h"

namespace {

// Name and extension are cut to 8 characters and to a dot with 3, so LONGFILENAME.TEXT gives
// LONGFILE and .TEX. A dot can end the directory too: A.B.C loses .C first, then splits behind the
// remaining dot into A. and B.
TEST(SplitPath, TakesPathsApart) {
  struct Case {
    const char *path, *dir, *name, *ext;
  } cases[] = {
      {"C:\\STAMPS\\MYCOLL.DAT", "C:\\STAMPS\\", "MYCOLL", ".DAT"},
      {"c:\\stamps\\mycoll", "C:\\STAMPS\\", "MYCOLL", ""},
      {"C:MYCOLL", "C:", "MYCOLL", ""},
      {"C:\\A.B\\NAME", "C:\\A.B\\", "NAME", ""},
      {"C:\\X\\LONGFILENAME.TEXT", "C:\\X\\", "LONGFILE", ".TEX"},
      {"MYCOLL.DAT", "", "MYCOLL", ".DAT"},
      {"C:", "", "C:", ""},
      {"", "", "", ""},
      {"mycoll", "", "MYCOLL", ""},
      {"averylongname", "", "AVERYLON", ""},
      {"\\", "", "\\", ""},
      {"C:\\STAMPS\\", "", "C:\\STAMP", ""},  // nothing behind the backslash: all is the name
      {"A.B.C", "A.", "B", ".C"},
  };
  for (const auto& c : cases) {
    disk::PathParts p = disk::SplitPath(c.path);
    EXPECT_EQ(p.Dir.Str(), c.dir) << c.path;
    EXPECT_EQ(p.Name.Str(), c.name) << c.path;
    EXPECT_EQ(p.Ext.Str(), c.ext) << c.path;
  }
}

TEST(SplitPath, LongPathsAreCutTo66First) {
  std::string dir = "C:\\" + std::string(60, 'D') + "\\";  // 64 characters
  disk::PathParts p = disk::SplitPath(dir + "NAME.DAT");   // 72: cut to "...\NA"
  EXPECT_EQ(p.Dir.Str(), dir);
  EXPECT_EQ(p.Name.Str(), "NA");
  EXPECT_EQ(p.Ext.Str(), "");
}

TEST(TakeParts, RemoveWhatTheyReturn) {
  platform::CountedString<66> path = "c:\\x.y\\name.text";
  EXPECT_EQ(disk::TakeExtension(path).Str(), ".TEX");
  EXPECT_EQ(path.Str(), "c:\\x.y\\name");  // the whole extension went
  EXPECT_EQ(disk::TakeExtension(path).Str(), "");
  EXPECT_EQ(path.Str(), "c:\\x.y\\name");
  EXPECT_EQ(disk::TakeName(path).Str(), "NAME");
  EXPECT_EQ(path.Str(), "c:\\x.y\\");
  EXPECT_EQ(disk::TakeName(path).Str(), "");  // the name behind the "\" is empty
  EXPECT_EQ(path.Str(), "c:\\x.y\\");

  platform::CountedString<66> dotFirst = ".profile";
  EXPECT_EQ(disk::TakeExtension(dotFirst).Str(), ".PRO");
  EXPECT_EQ(dotFirst.Str(), "");
  platform::CountedString<66> separatorFirst = "\\name";
  EXPECT_EQ(disk::TakeName(separatorFirst).Str(), "");  // the first character never counts
  EXPECT_EQ(separatorFirst.Str(), "\\name");
}

class CurrentDrive : public harness::DriveTest {
 protected:
  CurrentDrive() : DriveTest(kWithDriveD) {}
};

TEST_F(CurrentDrive, IsSetAndReadAsALetterAndAColon) {
  EXPECT_EQ(disk::GetCurrentDrive().Str(), "C:");
  // Drives count from 0 for A:, so 3 is D:, 16 is Q: and 25 is Z:. A number without a drive leaves
  // the current one as it was.
  disk::SetCurrentDrive(3);
  EXPECT_EQ(disk::GetCurrentDrive().Str(), "D:");
  disk::SetCurrentDrive(16);   // Q: does not exist
  disk::SetCurrentDrive(200);  // nor does this
  EXPECT_EQ(disk::GetCurrentDrive().Str(), "D:");
  disk::SetCurrentDrive(25);
  EXPECT_EQ(disk::GetCurrentDrive().Str(), "Z:");
}

}  // namespace
