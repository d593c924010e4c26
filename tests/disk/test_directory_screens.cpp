// The directory screen, the data file name screen and the directory listing, run on
// scripted keys over drives C: and D: mapped to temporary directories.
#include <sys/stat.h>
#include <utime.h>

#include <ctime>
#include <filesystem>
#include <regex>
#include <string>

#include "disk/directory_screens.h"
#include "platform/dosfs.h"
#include "platform/halt.h"
#include "store/program_state.h"
#include "tests/support/catalog_fixture.h"
#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;
using app::ProgramState;
using harness::Attr;
using harness::Keys;
using harness::Row;
using harness::RunUntilHalt;
using harness::Text;

// The expected colours are computed from the ui styles through the harness, so they can be
// compared directly with what Attr reads from a screen cell.
const unsigned kStyle0 = harness::ColourAttr(ui::kStyleNormal),
               kStyle1 = harness::ColourAttr(ui::kStyleHighlight),
               kStyle2 = harness::ColourAttr(ui::kStyleBright),
               kStyle3 = harness::ColourAttr(ui::kStylePrompt),
               kStyle7 = harness::ColourAttr(ui::kStyleNotice);
// The value RunUntilHalt gives when the screen function returns by itself. A script that runs dry
// gives kHaltScriptEnd instead, and many tests stop that way on purpose, to look at the screen
// while it waits for a key.
constexpr int kReturned = -1;

// The tests work from both sides of the mapping. Platform calls take DOS paths such as C:\STAMPS,
// while c_.File and d_.File give the host path of the same entry, so a result can be checked
// without going through the code under test.
class DiskScreens : public harness::CatalogTest {
 protected:
  DiskScreens() : CatalogTest(kWithDriveD) {}

  // Creates a host file of `size` bytes whose last change is the given local date.
  static void MakeFile(const std::string& path, std::size_t size, int year, int month, int day) {
    harness::WriteFileBytes(path, std::string(size, 'x'));
    // The date has to be set after the write, because writing the file sets its change time to
    // now.
    SetDate(path, year, month, day);
  }
  static void SetDate(const std::string& path, int year, int month, int day) {
    // Years count from 1900 and months from 0, so 2024, 3, 7 is stored as 124, 2, 7. Noon keeps
    // the date clear of midnight, and -1 lets mktime work out whether daylight saving applies on
    // that day.
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = 12;
    tm.tm_isdst = -1;
    struct utimbuf times;
    times.actime = times.modtime = std::mktime(&tm);
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(utime(path.c_str(), &times), 0);
  }
};

// --- DirectoryUtilities -----------------------------------------------------------------

TEST_F(DiskScreens, DirectoryScreenLayout) {
  // No keys are scripted, so the run halts when the menu bar first asks for one, with the whole
  // layout still on the screen.
  ASSERT_EQ(platform::ChangeDirectory("C:\\"), 0);
  EXPECT_EQ(RunUntilHalt(disk::DirectoryUtilities), platform::kHaltScriptEnd);

  EXPECT_EQ(Row(9, 28, 24), "Directory Path Utilities");
  EXPECT_EQ(Attr(9, 28), kStyle2);
  EXPECT_EQ(Row(11, 10, 21), "Current directory is ");
  EXPECT_EQ(Attr(11, 10), kStyle0);
  EXPECT_EQ(Row(11, 31, 4), "C:\\ ");
  EXPECT_EQ(Attr(11, 31), kStyle2);
  EXPECT_EQ(Row(3, 5, 8), "Select: ");
  EXPECT_EQ(Attr(3, 5), kStyle2);
  EXPECT_EQ(Row(3, 15, 8), "Make New");
  EXPECT_EQ(Attr(3, 15), kStyle1);
  EXPECT_EQ(Row(3, 26, 15), "Remove Existing");
  EXPECT_EQ(Attr(3, 26), kStyle0);
  EXPECT_EQ(Row(3, 44, 14), "Change Current");
  EXPECT_EQ(Row(3, 61, 4), "Quit");
  EXPECT_EQ(Row(4, 2, 79), std::string(79, ' ')) << "the descriptions are empty";
  // The frame of an 8 x 70 box: rows 5 to 17, columns 2 to 77.
  EXPECT_EQ(static_cast<unsigned char>(Row(5, 3, 1)[0]), 218);
  // Code page 437 has the lower right corner at 217. Where char is signed the byte would read as
  // -39 without the cast.
  EXPECT_EQ(static_cast<unsigned char>(Row(17, 76, 1)[0]), 217);
  EXPECT_EQ(ProgramState.Directory.Str(), "C:\\");
}

TEST_F(DiskScreens, MakeNewWithEnterAtOnceReportsTheError) {
  ASSERT_EQ(platform::MakeDirectory("C:\\STAMPS"), 0);
  ASSERT_EQ(platform::ChangeDirectory("C:\\STAMPS"), 0);
  // The letter picks the choice directly. The field starts out holding the current directory, so
  // Enter at once asks to make C:\STAMPS, which exists already.
  Keys({"m", harness::kEnter});
  EXPECT_EQ(RunUntilHalt(disk::DirectoryUtilities), platform::kHaltScriptEnd);

  const std::string error = "******* Error: Path C:\\STAMPS does not exist *******";
  EXPECT_EQ(Row(1, 10, static_cast<int>(error.size())), error);
  EXPECT_EQ(Attr(1, 10), kStyle7);
  // The last column of the text is 10 + size - 1. Here the line has 52 characters and ends in
  // column 61.
  EXPECT_EQ(Attr(1, 9 + static_cast<int>(error.size())), kStyle7);
  EXPECT_EQ(Row(23, 10, 23), "Press Enter to Continue");
  EXPECT_EQ(Attr(23, 10), kStyle3);
  EXPECT_EQ(Attr(23, 50), kStyle1) << "the one-column answer field";
}

TEST_F(DiskScreens, ErrorLineIsClearedAfterEnterAndTheScreenGoesOn) {
  // The first Enter submits the pre-filled path, the second answers the pause under the error, and
  // "q" is then read by the bar again.
  Keys({"m", harness::kEnter, harness::kEnter, "q"});
  EXPECT_EQ(RunUntilHalt(disk::DirectoryUtilities), kReturned);
  EXPECT_EQ(Row(1, 10, 71), std::string(71, ' '));
  EXPECT_EQ(Attr(1, 10), kStyle0);
  EXPECT_EQ(ProgramState.Directory.Str(), "C:\\");
}

// The message has one wording whatever the cause, so "does not exist" also appears for a directory
// that exists or is not empty. It quotes the entry as typed, not completed to a full path.
TEST_F(DiskScreens, EveryFailedOperationShowsTheSameLine) {
  ASSERT_EQ(platform::MakeDirectory("C:\\FULL"), 0);
  harness::WriteFileBytes(c_.File("FULL/INSIDE.DAT"), "x");
  struct Case {
    const char* key;
    const char* entry;
  } cases[] = {
      {"m", "FULL"},                  // exists already
      {"r", "FULL"},                  // not empty
      {"r", "NOSUCH"},                // not found
      {"c", "NOSUCH"},                // not found
      {"c", "Q:"},                    // a drive that is not mapped
      {"c", "C:\\FULL\\INSIDE.DAT"},  // not a directory
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.entry);
    // The run before used up its script, so each case installs a new one before it queues keys.
    harness::InstallScript();
    Keys({c.key});
    Text(c.entry);
    Keys({harness::kEnter});
    // The error waits for Enter. Ending the script there keeps the line on the screen for the
    // checks below.
    EXPECT_EQ(RunUntilHalt(disk::DirectoryUtilities), platform::kHaltScriptEnd);
    std::string error = std::string("******* Error: Path ") + c.entry + " does not exist *******";
    EXPECT_EQ(Row(1, 10, static_cast<int>(error.size())), error);
    // This also covers the failed changes, the one to the unmapped Q: included: the current
    // directory has to stay where it was.
    EXPECT_EQ(platform::CurrentDirectory(), "C:\\");
  }
  // The attempt to remove the directory with a file in it must have left it in place.
  EXPECT_TRUE(fs::is_directory(c_.File("FULL")));
}

TEST_F(DiskScreens, MakeNewRefusesCharactersNoDosNameHolds) {
  // A POSIX host accepts these characters in a name, so the refusal has to come from the DOS side.
  // The empty host directory checked below shows that nothing was made before the error appeared.
  for (const char* entry : {"a*b", "x?y", "<in", "out>", "p|q", "say\"hi"}) {
    SCOPED_TRACE(entry);
    harness::InstallScript();
    Keys({"m"});
    Text(entry);
    Keys({harness::kEnter});
    EXPECT_EQ(RunUntilHalt(disk::DirectoryUtilities), platform::kHaltScriptEnd);
    std::string error = std::string("******* Error: Path ") + entry + " does not exist *******";
    EXPECT_EQ(Row(1, 10, static_cast<int>(error.size())), error);
    EXPECT_EQ(Attr(1, 10), kStyle7);
    EXPECT_TRUE(fs::is_empty(c_.path()));
  }
}

TEST_F(DiskScreens, MakeChangeIntoAndRemoveANewDirectory) {
  // The typed name replaces the pre-filled path. A successful operation has no pause, so "c" goes
  // straight to the bar; if making the directory failed, the pause would read that key instead.
  Keys({"m"});
  Text("NEWDIR");
  Keys({harness::kEnter, "c"});
  Text("NEWDIR");
  Keys({harness::kEnter});
  EXPECT_EQ(RunUntilHalt(disk::DirectoryUtilities), platform::kHaltScriptEnd);
  EXPECT_TRUE(fs::is_directory(c_.File("NEWDIR")));
  // The trailing blank in the expected text shows that the path ends there.
  EXPECT_EQ(Row(11, 31, 10), "C:\\NEWDIR ");
  EXPECT_EQ(ProgramState.Directory.Str(), "C:\\NEWDIR");
  EXPECT_EQ(platform::CurrentDirectory(), "C:\\NEWDIR");
  EXPECT_EQ(Row(1, 1, 80), std::string(80, ' ')) << "no error";

  // A directory in use as a current directory stays; from its parent it can go.
  harness::InstallScript();
  // The current directory carries over from the first run, so this one starts inside C:\NEWDIR and
  // has to leave it before "r".
  Keys({"c"});
  Text("..");
  Keys({harness::kEnter, "r"});
  Text("NEWDIR");
  Keys({harness::kEnter, "q"});
  EXPECT_EQ(RunUntilHalt(disk::DirectoryUtilities), kReturned);
  EXPECT_FALSE(fs::exists(c_.File("NEWDIR")));
  EXPECT_EQ(ProgramState.Directory.Str(), "C:\\");
  EXPECT_EQ(Row(1, 1, 80), std::string(80, ' ')) << "no error";
}

TEST_F(DiskScreens, TwoDotsMoveToTheParentAndRowElevenShowsIt) {
  ASSERT_EQ(platform::MakeDirectory("C:\\STAMPS"), 0);
  ASSERT_EQ(platform::MakeDirectory("C:\\STAMPS\\OLD"), 0);
  ASSERT_EQ(platform::ChangeDirectory("C:\\STAMPS\\OLD"), 0);
  Keys({"c"});
  Text("..");
  Keys({harness::kEnter});
  EXPECT_EQ(RunUntilHalt(disk::DirectoryUtilities), platform::kHaltScriptEnd);
  EXPECT_EQ(platform::CurrentDirectory(), "C:\\STAMPS");
  EXPECT_EQ(ProgramState.Directory.Str(), "C:\\STAMPS");
  // The longer name shown before leaves nothing behind.
  EXPECT_EQ(Row(11, 31, 44), "C:\\STAMPS" + std::string(35, ' '));
  // C:\STAMPS fills columns 31 to 39. Column 40 held the backslash before OLD, and must now be
  // blank in the normal style, not just blank.
  EXPECT_EQ(Attr(11, 40), kStyle0);
}

TEST_F(DiskScreens, TwoDotsStopAtTheDriveRoot) {
  Keys({"c"});
  // The run already starts in the root, so both steps up have nowhere to go, and this counts as
  // success: "q" is read by the bar and not by an error pause.
  Text("..\\..");
  Keys({harness::kEnter, "q"});
  EXPECT_EQ(RunUntilHalt(disk::DirectoryUtilities), kReturned);
  EXPECT_EQ(platform::CurrentDirectory(), "C:\\");
  // The working directory of the host process follows the DOS one. Both paths are made canonical
  // because a temporary directory may be reached through a symbolic link.
  EXPECT_EQ(fs::canonical(fs::current_path()), fs::canonical(c_.path()));
}

TEST_F(DiskScreens, ChangingToAnotherDrivesDirectoryKeepsDrive) {
  fs::create_directory(d_.File("STAMPS"));
  Keys({"c"});
  Text("D:\\STAMPS");
  Keys({harness::kEnter, "q"});
  EXPECT_EQ(RunUntilHalt(disk::DirectoryUtilities), kReturned);
  // Drives are numbered from 0 for A:, so 3 is D:.
  EXPECT_EQ(platform::CurrentDrive(), 3);
  EXPECT_EQ(platform::CurrentDirectory(), "D:\\STAMPS");
  EXPECT_EQ(ProgramState.Directory.Str(), "D:\\STAMPS");
  // The current drive and the default drive are separate. This screen moves the first and updates
  // Directory, but leaves Drive alone.
  EXPECT_EQ(ProgramState.Drive.Str(), "C:");
}

TEST_F(DiskScreens, ADriveAloneSelectsItAndAFailedChangeStillSelectsIt) {
  Keys({"c"});
  Text("D:");
  Keys({harness::kEnter});
  EXPECT_EQ(RunUntilHalt(disk::DirectoryUtilities), platform::kHaltScriptEnd);
  EXPECT_EQ(platform::CurrentDrive(), 3);
  EXPECT_EQ(Row(11, 31, 4), "D:\\ ");
  EXPECT_EQ(Row(1, 1, 80), std::string(80, ' ')) << "no error";

  // The first run ended on D:. Without going back to C: the check for drive 3 below would pass
  // even if the failed change selected nothing.
  ASSERT_EQ(platform::ChangeDirectory("C:\\"), 0);
  harness::InstallScript();
  Keys({"c"});
  Text("D:\\NOSUCH");
  Keys({harness::kEnter, harness::kEnter, "q"});
  EXPECT_EQ(RunUntilHalt(disk::DirectoryUtilities), kReturned);
  EXPECT_EQ(platform::CurrentDrive(), 3);
  // The missing directory is refused after the drive has been selected, so Directory shows where
  // D: stands, its root.
  EXPECT_EQ(ProgramState.Directory.Str(), "D:\\");
}

TEST_F(DiskScreens, EscOnTheBarActsOnTheHighlightedChoice) {
  // Right moves the highlight from Make New to Remove Existing, and Esc then opens that choice
  // just as its letter would.
  Keys({harness::kRight, harness::kEsc});
  EXPECT_EQ(RunUntilHalt(disk::DirectoryUtilities), platform::kHaltScriptEnd);
  EXPECT_EQ(Row(13, 10, 18), "Remove directory: ");
  EXPECT_EQ(Attr(13, 10), kStyle2);
  EXPECT_EQ(Row(13, 28, 3), "C:\\");
  EXPECT_EQ(Attr(13, 28), kStyle1);
  EXPECT_EQ(Row(23, 10, 33), "Enter name of directory to remove");
  // The Esc was used up by the bar, so the flag must not still be set when the name field opens.
  EXPECT_FALSE(ProgramState.EscapePressed);
}

TEST_F(DiskScreens, EscInTheFieldKeepsTheDirectoryAndChangesNothing) {
  ASSERT_EQ(platform::MakeDirectory("C:\\STAMPS"), 0);
  ASSERT_EQ(platform::ChangeDirectory("C:\\STAMPS"), 0);
  // Change Current, type a new name, Esc gives back the current directory: a change to
  // where we already are succeeds.
  Keys({"c"});
  Text("..");
  Keys({harness::kEsc, "q"});
  EXPECT_EQ(RunUntilHalt(disk::DirectoryUtilities), kReturned);
  EXPECT_EQ(platform::CurrentDirectory(), "C:\\STAMPS");
  EXPECT_EQ(Row(1, 1, 80), std::string(80, ' '));
}

// --- ChangeDataFileName ---------------------------------------------------------------

TEST_F(DiskScreens, DataFileNameScreenLayout) {
  EXPECT_EQ(RunUntilHalt(disk::ChangeDataFileName), platform::kHaltScriptEnd);
  EXPECT_EQ(Row(10, 10, 35), "Current Data  File Name is StampFil");
  EXPECT_EQ(Attr(10, 10), kStyle2);
  EXPECT_EQ(Attr(10, 44), kStyle2);
  EXPECT_EQ(Row(11, 10, 25), "Desired Data  File Name: ");
  // The field takes 12 columns, 35 to 46, which leaves room for a name with its extension,
  // although at most 8 characters are kept.
  EXPECT_EQ(Row(11, 35, 12), "StampFil    ");
  EXPECT_EQ(Attr(11, 35), kStyle1);
  EXPECT_EQ(Attr(11, 46), kStyle1);
  EXPECT_EQ(Row(23, 10, 50), "Enter desired name for Data File without extension");
  EXPECT_EQ(Attr(23, 10), kStyle3);
}

// The entry is cut at its dot and then to 8 characters. "abcdefghij.x" just fits the field, loses
// ".x" and ends as "abcdefgh". An empty entry keeps the old name, but ".x" is not empty: nothing
// stands before its dot, so the name becomes empty.
TEST_F(DiskScreens, DataFileNameEntries) {
  struct Case {
    std::vector<std::string> keys;
    const char* expected;
  } cases[] = {
      {{"mycoll.dat"}, "mycoll"},
      {{"MyColl"}, "MyColl"},
      {{"averylongname"}, "averylon"},  // the field holds 12; 8 are kept
      {{"abcdefghij.x"}, "abcdefgh"},
      {{harness::Ctrl('Y')}, "StampFil"},  // an empty entry keeps the name
      {{harness::kEsc}, "StampFil"},
      {{".x"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    harness::InstallScript();
    // Each run may change the name, and the cases that keep it expect to find this one.
    ProgramState.DataName = "StampFil";
    for (const auto& k : c.keys) {
      // A two-byte string that starts with a zero byte is a single key and must be sent whole.
      // Other strings may hold several characters and go through Text.
      if (k.size() == 2 && k[0] == '\0') {
        Keys({k});
      } else {
        Text(k);
      }
    }
    Keys({harness::kEnter});
    EXPECT_EQ(RunUntilHalt(disk::ChangeDataFileName), kReturned);
    EXPECT_EQ(ProgramState.DataName.Str(), c.expected);
  }
}

// --- ListDirectory --------------------------------------------------------------------

// The listing line of an entry as it stands from column 1.
std::string EntryLine(const std::string& name, const std::string& rest) {
  // The name is padded so that the rest starts in column 19: "zeta" makes 3 + 4 + 1 = 8 characters
  // and gets ten more blanks. A name longer than 14 characters gets no padding and pushes the rest
  // to the right.
  std::string line = "   " + name + " ";
  while (line.size() < 3 + 15) line += ' ';
  return line + rest;
}

bool IsFreeSpaceLine(const std::string& row) {
  // The amount depends on the host disk, so only its form is checked. regex_match has to cover the
  // whole row, which rules out leftovers after the text.
  return std::regex_match(row, std::regex("     [0-9]+ Bytes Free *"));
}

TEST_F(DiskScreens, ListingFormBeforeTheSearch) {
  ASSERT_EQ(platform::MakeDirectory("C:\\STAMPS"), 0);
  ASSERT_EQ(platform::ChangeDirectory("C:\\STAMPS"), 0);
  // A wrong value is planted here to show that the screen refreshes Directory from the file system
  // before it draws the form.
  ProgramState.Directory = "C:\\";
  EXPECT_EQ(RunUntilHalt(disk::ListDirectory), platform::kHaltScriptEnd);
  EXPECT_EQ(ProgramState.Directory.Str(), "C:\\STAMPS");
  EXPECT_EQ(Row(10, 10, 30), "Current Directory is C:\\STAMPS");
  EXPECT_EQ(Attr(10, 10), kStyle2);
  EXPECT_EQ(Row(11, 10, 24), "Desired Directory Mask: ");
  // The pre-filled mask is longer than the field and shown whole.
  EXPECT_EQ(Row(11, 34, 14), "C:\\STAMPS\\*.* ");
  EXPECT_EQ(Attr(11, 34), kStyle1);
  EXPECT_EQ(Row(23, 10, 47), "Enter desired file mask for Drive:\\Dir\\FileMask");
}

TEST_F(DiskScreens, ALongPrefilledMaskEndsAtColumn80) {
  const std::string dir(58, 'S');
  std::filesystem::create_directories(c_.File(dir));
  ASSERT_EQ(platform::ChangeDirectory("C:\\" + dir), 0);
  EXPECT_EQ(RunUntilHalt(disk::ListDirectory), platform::kHaltScriptEnd);
  // The mask is 3 + 58 + 4 = 65 characters long, but from column 34 only 47 columns remain. "C:\"
  // and 44 letters fill them, and the blank row 12 shows that the remainder does not wrap.
  EXPECT_EQ(Row(11, 34), "C:\\" + std::string(44, 'S'));
  EXPECT_EQ(Row(12), std::string(80, ' '));
  EXPECT_EQ(Row(10, 10, 21), "Current Directory is ");
}

// With 20 entries to a page, 45 files give two full pages and one of five. The root lists no dot
// entries, so the files alone fill the rows.
class Listing45 : public DiskScreens {
 protected:
  void SetUp() override {
    DiskScreens::SetUp();
    for (int i = 1; i <= 45; ++i) {
      char name[16];
      // The leading zero makes name order equal to number order; without it F10 would sort before
      // F2.
      std::snprintf(name, sizeof name, "F%02d.DAT", i);
      MakeFile(c_.File(name), static_cast<std::size_t>(i * 100), 2024, 3, 7);
    }
  }
  static std::string Line(int i) {
    char name[16], rest[40];
    std::snprintf(name, sizeof name, "F%02d.DAT", i);
    // The size is right-aligned in ten columns, and month and day are filled with blanks to two
    // places. File 7 gives "       700   3- 7-2024", and the sizes differ so that swapped lines
    // would show.
    std::snprintf(rest, sizeof rest, "%10d   3- 7-2024", i * 100);
    return EntryLine(name, rest);
  }
  void ExpectPage(int first, int last) {
    EXPECT_EQ(Row(1, 1, 23), "   Directory of C:\\*.* ");
    EXPECT_EQ(Attr(1, 4), kStyle2);
    for (int i = first; i <= last; ++i) {
      // Entries start on row 4 whatever the page: on the page from 21 to 40, file 40 lands on 4 +
      // 40 - 21 = 23.
      int row = 4 + i - first;
      // All 80 columns are compared, so text left from an earlier page would fail the check.
      EXPECT_EQ(Row(row), Line(i) + std::string(80 - Line(i).size(), ' ')) << "row " << row;
      EXPECT_EQ(Attr(row, 4), kStyle0);
    }
  }
};

TEST_F(Listing45, PagesOfTwentyTwentyAndFiveWithTheFreeSpaceLine) {
  Keys({harness::kEnter});
  EXPECT_EQ(RunUntilHalt(disk::ListDirectory), platform::kHaltScriptEnd);
  ExpectPage(1, 20);
  // The free space is written after the last entry, so row 24 stays blank on this page and the
  // next.
  EXPECT_EQ(Row(24), std::string(80, ' '));
  EXPECT_EQ(Row(25, 10, 28), "Press any key to continue...");
  EXPECT_EQ(Attr(25, 10), kStyle7);
  EXPECT_EQ(Row(2), std::string(80, ' ')) << "the screen was cleared";

  harness::InstallScript();
  // Each run starts again from the form with one more key than the last and so stops one page
  // further on. The first Enter accepts the pre-filled mask.
  Keys({harness::kEnter, "x"});
  EXPECT_EQ(RunUntilHalt(disk::ListDirectory), platform::kHaltScriptEnd);
  ExpectPage(21, 40);
  EXPECT_EQ(Row(24), std::string(80, ' '));

  harness::InstallScript();
  Keys({harness::kEnter, "x", "x"});
  EXPECT_EQ(RunUntilHalt(disk::ListDirectory), platform::kHaltScriptEnd);
  ExpectPage(41, 45);
  // Five entries end on row 8; a blank row separates them from the free space on row 10.
  EXPECT_EQ(Row(9), std::string(80, ' '));
  EXPECT_TRUE(IsFreeSpaceLine(Row(10))) << Row(10);
  EXPECT_EQ(Row(25, 10, 28), "Press any key to continue...");

  harness::InstallScript();
  Keys({harness::kEnter, "x", "x", "x"});
  EXPECT_EQ(RunUntilHalt(disk::ListDirectory), kReturned);
  EXPECT_TRUE(IsFreeSpaceLine(Row(10)));
  EXPECT_EQ(Row(25), std::string(80, ' ')) << "the pause is gone";
}

TEST_F(Listing45, EscAtTheFirstPauseEndsTheListing) {
  Keys({harness::kEnter, harness::kEsc});
  EXPECT_EQ(RunUntilHalt(disk::ListDirectory), kReturned);
  ExpectPage(1, 20);
  // Ending early skips the free space line too, and the pause text is wiped before the return.
  for (int row = 24; row <= 25; ++row) EXPECT_EQ(Row(row), std::string(80, ' '));
  // The Esc that ended the listing must not stay behind as a flag for the code that runs next.
  EXPECT_FALSE(ProgramState.EscapePressed);
  EXPECT_EQ(harness::KeysLeft(), 0u);
}

TEST_F(DiskScreens, AFullLastPageKeepsTheFreeSpaceLineAboveThePause) {
  // Twenty entries fill rows 4 to 23 exactly. The free space then goes to row 24 without the blank
  // row seen on shorter pages, and no second page is started for it.
  for (int i = 1; i <= 20; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "G%02d.TXT", i);
    MakeFile(c_.File(name), 1, 2025, 12, 31);
  }
  Keys({harness::kEnter});
  EXPECT_EQ(RunUntilHalt(disk::ListDirectory), platform::kHaltScriptEnd);
  EXPECT_EQ(Row(23, 1, 40), EntryLine("G20.TXT", "         1  12-31-2025"));
  EXPECT_TRUE(IsFreeSpaceLine(Row(24))) << Row(24);
  EXPECT_EQ(Row(25, 10, 28), "Press any key to continue...");
}

TEST_F(DiskScreens, HostNamesShowInCodePage437AndLongOnesAreCutToOneRow) {
  const std::string longName(97, 'L');
  MakeFile(c_.File(longName), 5, 2024, 1, 2);
  MakeFile(c_.File("Timbres \xC3\xA9t\xC3\xA9.dat"), 6, 2024, 1, 2);  // é
  MakeFile(c_.File("euro\xE2\x82\xAC.txt"), 7, 2024, 1, 2);           // €: no code
  for (int i = 1; i <= 18; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "N%02d.DAT", i);
    MakeFile(c_.File(name), 1, 2024, 1, 2);
  }
  Keys({harness::kEnter});
  EXPECT_EQ(RunUntilHalt(disk::ListDirectory), platform::kHaltScriptEnd);
  // 21 entries: the heading stays, twenty fill rows 4 to 23, one row each.
  EXPECT_EQ(Row(1, 1, 23), "   Directory of C:\\*.* ");
  // "euro" comes before the capital L, so the order ignores case; by byte value the capitals would
  // come first. The euro sign has no place in code page 437 and shows as a question mark.
  EXPECT_EQ(Row(4, 1, 40), EntryLine("euro?.txt", "         7   1- 2-2024"));
  // The name is cut to 52 characters and 0xAF, the » of code page 437, marks the cut. That makes 3
  // + 52 + 1 + 1 + 22 = 79 columns, one short of the row, so the line does not wrap.
  EXPECT_EQ(Row(5, 1, 80), "   " + std::string(52, 'L') + "\xAF " + "         5   1- 2-2024" + " ");
  EXPECT_EQ(Row(6, 4, 10), "N01.DAT   ");
  EXPECT_EQ(Row(23, 4, 8), "N18.DAT ");
  EXPECT_EQ(Row(25, 10, 28), "Press any key to continue...");
  harness::InstallScript();
  Keys({harness::kEnter, "x"});
  EXPECT_EQ(RunUntilHalt(disk::ListDirectory), platform::kHaltScriptEnd);
  // é takes two bytes in UTF-8 but is the single code 0x82 here. The name counts 15 characters,
  // one too many for the padding, so the line is 41 columns long instead of 40.
  EXPECT_EQ(Row(4, 1, 41), EntryLine("Timbres \x82t\x82.dat", "         6   1- 2-2024"));
}

TEST_F(DiskScreens, EmptyMaskListsTheCurrentDirectoryWithDotsFirst) {
  ASSERT_EQ(platform::MakeDirectory("C:\\STAMPS"), 0);
  ASSERT_EQ(platform::MakeDirectory("C:\\STAMPS\\zeta"), 0);
  MakeFile(c_.File("STAMPS/beta.dat"), 161, 2023, 11, 5);
  MakeFile(c_.File("STAMPS/Alpha.IN1"), 1024, 2001, 1, 19);
  SetDate(c_.File("STAMPS/zeta"), 2022, 6, 1);
  // This file lies outside the current directory and must not turn up in the listing.
  MakeFile(c_.File("OUTSIDE.DAT"), 1, 2020, 1, 1);
  ASSERT_EQ(platform::ChangeDirectory("C:\\STAMPS"), 0);
  // The pre-filled mask is longer than the field: one Ctrl-Y leaves its 13th character.
  Keys({harness::Ctrl('Y'), harness::Ctrl('Y'), harness::kEnter});
  EXPECT_EQ(RunUntilHalt(disk::ListDirectory), platform::kHaltScriptEnd);
  // The empty mask is replaced by *.* and the heading shows it without a path.
  EXPECT_EQ(Row(1, 4, 17), "Directory of *.* ");
  // Only the name part is compared for the two dot entries, since their dates come from the host
  // and are not set here.
  EXPECT_EQ(Row(4, 1, 18), EntryLine(".", "").substr(0, 18));
  EXPECT_EQ(Row(5, 1, 18), EntryLine("..", "").substr(0, 18));
  EXPECT_EQ(Row(6, 1, 40), EntryLine("Alpha.IN1", "      1024   1-19-2001"));
  EXPECT_EQ(Row(7, 1, 40), EntryLine("beta.dat", "       161  11- 5-2023"));
  EXPECT_EQ(Row(8, 1, 40), EntryLine("zeta", "         0   6- 1-2022"));
  EXPECT_TRUE(IsFreeSpaceLine(Row(10))) << Row(10);
}

TEST_F(DiskScreens, MaskOfADriveListsThatDrivesCurrentDirectory) {
  fs::create_directory(d_.File("STAMPS"));
  MakeFile(d_.File("STAMPS/OND.DAT"), 7, 2024, 2, 29);
  MakeFile(d_.File("ROOT.DAT"), 9, 2024, 2, 29);
  // Each drive remembers its own directory. D: is set first, and the next change makes C: current
  // again while D: stays at \STAMPS.
  ASSERT_EQ(platform::ChangeDirectory("D:\\STAMPS"), 0);
  ASSERT_EQ(platform::ChangeDirectory("C:\\"), 0);
  Keys({"D", ":", harness::kEnter});
  EXPECT_EQ(RunUntilHalt(disk::ListDirectory), platform::kHaltScriptEnd);
  EXPECT_EQ(Row(1, 4, 19), "Directory of D:*.* ");
  EXPECT_EQ(Row(4, 4, 1), ".");
  EXPECT_EQ(Row(5, 4, 2), "..");
  EXPECT_EQ(Row(6, 1, 40), EntryLine("OND.DAT", "         7   2-29-2024"));
  // ROOT.DAT would stand here if the root of D: were listed instead.
  EXPECT_EQ(Row(7), std::string(80, ' '));
  EXPECT_EQ(platform::CurrentDrive(), 2) << "the listing changes no drive";
}

TEST_F(DiskScreens, MaskMatchingNothingWritesTheFreeSpaceUnderTheForm) {
  MakeFile(c_.File("ONE.DAT"), 1, 2024, 1, 1);
  // No match, a missing directory and an unmapped drive all end alike: no error is shown, and with
  // no first entry the screen is neither cleared nor given a heading. The free space therefore
  // goes under the mask on row 11.
  for (const char* mask : {"*.XYZ", "C:\\NOPE\\*.*", "Q:*.*"}) {
    SCOPED_TRACE(mask);
    harness::InstallScript();
    Text(mask);
    Keys({harness::kEnter});
    EXPECT_EQ(RunUntilHalt(disk::ListDirectory), platform::kHaltScriptEnd);
    EXPECT_EQ(Row(1), std::string(80, ' ')) << "no heading";
    EXPECT_EQ(Row(10, 10, 24), "Current Directory is C:\\") << "not cleared";
    EXPECT_EQ(Row(11, 10, 24), "Desired Directory Mask: ");
    EXPECT_TRUE(IsFreeSpaceLine(Row(12))) << Row(12);
    EXPECT_EQ(Row(25, 10, 28), "Press any key to continue...");
  }
}

TEST_F(DiskScreens, LongHostNamesAreListedWholeAndPushTheLine) {
  MakeFile(c_.File("a-very-long-host-name.txt"), 42, 2024, 10, 12);
  MakeFile(c_.File("TWELVECHARS."), 3, 2024, 10, 12);
  Keys({harness::kEnter});
  EXPECT_EQ(RunUntilHalt(disk::ListDirectory), platform::kHaltScriptEnd);
  const std::string longLine = "   a-very-long-host-name.txt         42  10-12-2024";
  // One column more than the text is read, to show that nothing follows the date.
  EXPECT_EQ(Row(4, 1, static_cast<int>(longLine.size()) + 1), longLine + " ");
  // The final dot of the host name is kept, and with 12 characters the name still fits the
  // padding.
  EXPECT_EQ(Row(5, 1, 40), EntryLine("TWELVECHARS.", "         3  10-12-2024"));
}

}  // namespace
