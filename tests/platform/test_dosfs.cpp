/*
 * Runs the DOS-style drive, path, directory and text file functions against real temporary
 * directories and checks the outcome from the host side. The fixture maps C: and D: to fresh
 * directories, and the tests put files there, call the functions with DOS paths and compare DOS
 * error codes, where 0 means success. The drive map, the current directories, the process working
 * directory and the fault injector are shared by the whole process. InitDrives therefore comes
 * before each fixture test, and TearDown clears the injector and goes back to the starting
 * directory.
 */
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/dosfs.h"
#include "platform/hostio.h"
#include "tests/support/harness.h"

namespace {

using namespace platform;

// Resolves symbolic links so that expected paths can be compared with getcwd, which reports a path
// free of links. If the temporary directory were reached through a link, the two spellings would
// differ. A path that cannot be resolved comes back as given.
std::string Canonical(const std::string& p) {
  char buf[PATH_MAX];
  return ::realpath(p.c_str(), buf) ? std::string(buf) : p;
}

// Gives an empty string on failure; the chdir in TearDown would then fail and report it.
std::string WorkingDirectory() {
  char buf[PATH_MAX];
  return ::getcwd(buf, sizeof buf) ? std::string(buf) : "";
}

// Drive C: and drive D: on fresh temporary directories.
class DosFs : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must be read before InitDrives, which moves the process to the root of C:.
    saved_ = WorkingDirectory();
    c_ = Canonical(cDir_.path());
    d_ = Canonical(dDir_.path());
    std::string setting = "D=" + d_;
    std::string error;
    ASSERT_TRUE(InitDrives(c_, setting.c_str(), error)) << error;
  }
  // The injector goes first, so that a fault set by a test does not reach the next one. The chdir
  // takes the process out of the temporary directory before the fixture and its TempDir members
  // are destroyed.
  void TearDown() override {
    SetFaultInjector(nullptr);
    ASSERT_EQ(::chdir(saved_.c_str()), 0);
  }
  void MakeHostDir(const std::string& rel) { std::filesystem::create_directories(c_ + "/" + rel); }
  void MakeHostFile(const std::string& rel, std::string_view bytes = "") {
    harness::WriteFileBytes(c_ + "/" + rel, bytes);
  }
  // For paths expected to resolve: a nonzero code is recorded as a failure here, and the test goes
  // on with whatever host holds.
  std::string Resolve(std::string_view dos) {
    std::string host;
    EXPECT_EQ(ResolvePath(dos, host), 0) << dos;
    return host;
  }

  harness::TempDir cDir_, dDir_;
  std::string c_, d_, saved_;
};

// The direction matters for EIO, which is 100 for a read and 101 for a write, while ENOSPC gives
// 101 either way. An errno of 0 stays 0.
TEST(DosErrors, HostErrorsMapToDosCodes) {
  struct Case {
    int err;
    bool forWrite;
    int code;
  } cases[] = {
      {ENOENT, false, 2},    {ENOTDIR, false, 3},  {EMFILE, false, 4}, {ENFILE, false, 4},
      {EACCES, false, 5},    {EPERM, false, 5},    {EROFS, true, 5},   {EEXIST, false, 5},
      {ENOTEMPTY, false, 5}, {EBADF, false, 6},    {ENOMEM, false, 8}, {EBUSY, false, 16},
      {EXDEV, false, 17},    {EIO, false, 100},    {EIO, true, 101},   {ENOSPC, true, 101},
      {EFBIG, true, 101},    {ENOSPC, false, 101}, {0, false, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DosErrorFromErrno(c.err, c.forWrite), c.code) << "errno " << c.err;
  }
}

// --- the drive map ---------------------------------------------------------------------

TEST_F(DosFs, DefaultMapStartsOnTheRootOfC) {
  std::string error;
  ASSERT_TRUE(InitDrives(c_, nullptr, error));
  EXPECT_EQ(DriveRoot(2), c_);
  EXPECT_EQ(DriveRoot(25), "/");
  EXPECT_FALSE(DriveMapped(3));
  EXPECT_FALSE(DriveMapped(26));
  EXPECT_FALSE(DriveMapped(-1));
  EXPECT_EQ(CurrentDrive(), 2);
  EXPECT_EQ(CurrentDirectory(), "C:\\");
  EXPECT_EQ(WorkingDirectory(), c_);
}

// Covers the loose forms a setting may take: blanks around an entry, a small drive letter and
// empty entries between semicolons. An entry for C: takes precedence over the directory passed as
// the first argument.
TEST_F(DosFs, SettingAddsAndReplacesDrives) {
  std::string setting = " e=" + d_ + " ;C=" + d_ + ";;";
  std::string error;
  ASSERT_TRUE(InitDrives(c_, setting.c_str(), error)) << error;
  EXPECT_EQ(DriveRoot(4), d_);
  EXPECT_EQ(DriveRoot(2), d_);
  EXPECT_EQ(WorkingDirectory(), d_);
}

// An entry needs one letter, an equals sign and an existing directory. The message must quote the
// entry at fault: with a good E: entry followed by one for drive 1, it has to contain the second.
TEST_F(DosFs, BadSettingsAreRefusedNamingTheEntry) {
  MakeHostFile("plain.txt");
  struct Case {
    std::string setting, entry;
  } cases[] = {
      {"D" + d_, "D" + d_},
      {"D=", "D="},
      {"DD=" + d_, "DD=" + d_},
      {"E=" + d_ + ";1=" + d_, "1=" + d_},
      {"%=" + d_, "%=" + d_},
      {"F=" + c_ + "/missing", "F=" + c_ + "/missing"},
      {"G=" + c_ + "/plain.txt", "G=" + c_ + "/plain.txt"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(InitDrives(c_, c.setting.c_str(), error)) << c.setting;
    EXPECT_NE(error.find("\"" + c.entry + "\""), std::string::npos) << error;
  }
}

// --- resolution ------------------------------------------------------------------------

TEST_F(DosFs, ExistingNamesAreFoundInAnyCase) {
  MakeHostDir("Stamps");
  MakeHostFile("Stamps/StampFil.DAT");
  EXPECT_EQ(Resolve("c:\\stamps\\stampfil.dat"), c_ + "/Stamps/StampFil.DAT");
  EXPECT_EQ(Resolve("C:/STAMPS/STAMPFIL.DAT"), c_ + "/Stamps/StampFil.DAT");
  EXPECT_EQ(Resolve("\\Stamps"), c_ + "/Stamps");
  EXPECT_EQ(Resolve("C:"), c_);
  EXPECT_EQ(Resolve("Z:\\"), "/");
}

// Needs a host file system that tells case apart, since both files must exist side by side.
TEST_F(DosFs, ExactNameWinsOverOneThatDiffersInCase) {
  MakeHostFile("notes.txt", "lower");
  MakeHostFile("NOTES.TXT", "upper");
  EXPECT_EQ(Resolve("NOTES.TXT"), c_ + "/NOTES.TXT");
  EXPECT_EQ(Resolve("notes.txt"), c_ + "/notes.txt");
}

// Directories that exist take their host spelling, so STAMPS becomes Stamps, while a missing last
// name is kept as typed. A missing file is thus no error for ResolvePath; only a missing directory
// on the way is.
TEST_F(DosFs, NewNamesKeepTheCaseGiven) {
  MakeHostDir("Stamps");
  EXPECT_EQ(Resolve("c:\\STAMPS\\NewFile.Txt"), c_ + "/Stamps/NewFile.Txt");
  TextWriter w;
  ASSERT_EQ(TextCreate(w, "c:\\stamps\\NewFile.Txt"), 0);
  ASSERT_EQ(TextClose(w), 0);
  EXPECT_TRUE(std::filesystem::exists(c_ + "/Stamps/NewFile.Txt"));
}

// Going up from the root stays at the root. In the second path the steps are A, root, root, root,
// A, A and then y, giving /A/y.
TEST_F(DosFs, DotDotNeverLeavesTheDrive) {
  MakeHostDir("A");
  EXPECT_EQ(Resolve("C:\\..\\..\\x.dat"), c_ + "/x.dat");
  EXPECT_EQ(Resolve("C:\\A\\..\\..\\..\\A\\.\\y"), c_ + "/A/y");
  EXPECT_EQ(Resolve(".."), c_);
  EXPECT_EQ(Resolve("D:..\\..\\z"), d_ + "/z");
}

// Each drive remembers its own directory. "D:z" starts from the one remembered for D:, although C:
// is current, while "D:\z" starts from the root. ChangeDirectory("C:") selects the drive and
// leaves its directory as it was.
TEST_F(DosFs, RelativePathsFollowEachDrivesOwnDirectory) {
  MakeHostDir("Stamps/Old");
  std::filesystem::create_directories(d_ + "/Back");
  ASSERT_EQ(ChangeDirectory("C:\\stamps"), 0);
  ASSERT_EQ(ChangeDirectory("D:\\back"), 0);
  ASSERT_EQ(ChangeDirectory("C:"), 0);
  EXPECT_EQ(Resolve("x.dat"), c_ + "/Stamps/x.dat");
  EXPECT_EQ(Resolve("old\\..\\y"), c_ + "/Stamps/y");
  EXPECT_EQ(Resolve("D:z"), d_ + "/Back/z");
  EXPECT_EQ(Resolve("D:\\z"), d_ + "/z");
}

// An unmapped drive or one that is no letter gives 15; a missing directory, or a file used as one,
// gives 3.
TEST_F(DosFs, UnresolvablePathsGiveTheirCodes) {
  MakeHostFile("plain.txt");
  struct Case {
    const char* path;
    int code;
  } cases[] = {
      {"Q:\\x.dat", 15},
      {"1:\\x", 15},
      {"C:\\NODIR\\x.dat", 3},
      {"C:\\plain.txt\\x", 3},
  };
  for (const auto& c : cases) {
    std::string host = "unchanged";
    EXPECT_EQ(ResolvePath(c.path, host), c.code) << c.path;
  }
}

TEST_F(DosFs, OpeningGivesTheDosCodeOfTheFailure) {
  MakeHostFile("exists.txt", "x");
  TextReader r;
  EXPECT_EQ(TextOpen(r, "missing.txt"), 2);
  EXPECT_EQ(TextOpen(r, "C:\\nodir\\missing.txt"), 3);
  EXPECT_EQ(TextOpen(r, "Q:missing.txt"), 15);
  // The injector returns an errno to fail the operation or 0 to let it through. It sees the
  // resolved host path, which is why the small-letter name matches although EXISTS.TXT is opened.
  SetFaultInjector([](IoOp op, const std::string& what) {
    return op == IoOp::Open && what.ends_with("/exists.txt") ? EACCES : 0;
  });
  EXPECT_EQ(TextOpen(r, "EXISTS.TXT"), 5);
  std::string line;
  EXPECT_FALSE(TextReadLine(r, line));
  TextWriter w;
  // A failed create stays with the writer: the line written afterwards is dropped and TextClose
  // returns the same 5. The check at the end shows that the old contents were not cut off.
  EXPECT_EQ(TextCreate(w, "exists.txt"), 5);
  TextWriteLine(w, "lost");
  EXPECT_EQ(TextClose(w), 5);
  SetFaultInjector(nullptr);
  EXPECT_EQ(harness::ReadFileBytes(c_ + "/exists.txt"), "x");
}

// --- current drive and directories ------------------------------------------------------

TEST_F(DosFs, WorkingDirectoryFollowsTheCurrentDrive) {
  MakeHostDir("Stamps");
  ASSERT_EQ(ChangeDirectory("\\STAMPS"), 0);
  EXPECT_EQ(CurrentDirectory(), "C:\\Stamps");
  EXPECT_EQ(WorkingDirectory(), c_ + "/Stamps");

  SetCurrentDrive(3);
  EXPECT_EQ(CurrentDrive(), 3);
  EXPECT_EQ(CurrentDirectory(), "D:\\");
  EXPECT_EQ(WorkingDirectory(), d_);
  EXPECT_EQ(CurrentDirectory(2), "C:\\Stamps");

  SetCurrentDrive(16);  // Q: is not mapped
  // A number beyond the last letter is ignored as quietly as an unmapped drive, so D: stays
  // current.
  SetCurrentDrive(99);
  EXPECT_EQ(CurrentDrive(), 3);

  SetCurrentDrive(2);
  EXPECT_EQ(WorkingDirectory(), c_ + "/Stamps");
}

// The drive is switched before the directory is looked up, so the failure on D: leaves D: current
// at its root. An unmapped drive cannot be selected, and C: stays current after that failure.
TEST_F(DosFs, ChangeDirectorySelectsTheDriveEvenWhenItFails) {
  MakeHostFile("plain.txt");
  EXPECT_EQ(ChangeDirectory("D:\\nodir"), 3);
  EXPECT_EQ(CurrentDrive(), 3);
  EXPECT_EQ(CurrentDirectory(), "D:\\");
  EXPECT_EQ(ChangeDirectory("C:"), 0);
  EXPECT_EQ(CurrentDrive(), 2);
  EXPECT_EQ(ChangeDirectory("plain.txt"), 3);
  EXPECT_EQ(ChangeDirectory("Q:\\"), 15);
  EXPECT_EQ(CurrentDrive(), 2);
  EXPECT_EQ(WorkingDirectory(), c_);
}

TEST_F(DosFs, ACurrentDirectoryLongerThan64CharactersIsRefused) {
  // "C:\" and 61 characters of directories: 64; one more level is too long.
  const std::string a(30, 'a'), b(30, 'b');
  std::filesystem::create_directories(c_ + "/" + a + "/" + b + "/c");
  EXPECT_EQ(ChangeDirectory("C:\\" + a + "\\" + b), 0);
  EXPECT_EQ(CurrentDirectory().size(), 64u);
  // The directory exists, so length alone causes the refusal: "\c" would make 66 characters. Both
  // the DOS directory and the host's stay where they were.
  EXPECT_EQ(ChangeDirectory("c"), 3);
  EXPECT_EQ(CurrentDirectory(), "C:\\" + a + "\\" + b);
  EXPECT_EQ(WorkingDirectory(), c_ + "/" + a + "/" + b);
}

// Both levels are deleted while D: is current. On the return to C: neither Deeper nor Gone is
// there, so the search upwards ends at the root.
TEST_F(DosFs, AVanishedCurrentDirectoryGivesWayToItsParent) {
  MakeHostDir("Gone/Deeper");
  ASSERT_EQ(ChangeDirectory("gone\\deeper"), 0);
  SetCurrentDrive(3);
  std::filesystem::remove_all(c_ + "/Gone");
  SetCurrentDrive(2);
  EXPECT_EQ(CurrentDirectory(), "C:\\");
  EXPECT_EQ(WorkingDirectory(), c_);
}

TEST_F(DosFs, MakeAndRemoveDirectories) {
  MakeHostDir("Full");
  MakeHostFile("Full/x");
  EXPECT_EQ(MakeDirectory("C:\\NewDir"), 0);
  EXPECT_TRUE(std::filesystem::is_directory(c_ + "/NewDir"));
  EXPECT_EQ(MakeDirectory("c:\\newdir"), 5);  // exists already
  EXPECT_EQ(MakeDirectory("C:\\"), 5);        // the root
  EXPECT_EQ(MakeDirectory("C:\\A\\B"), 3);    // parent missing
  EXPECT_EQ(MakeDirectory("Q:\\A"), 15);
  // The host would accept these names, so the refusal has to come from the DOS rules. Each is
  // tried with and without a closing backslash, and the directory must stay empty after both.
  for (std::string name : {"a*b", "x?y", "<in", "out>", "p|q", "\"q\"", "tab\there", "\x1f"}) {
    EXPECT_EQ(MakeDirectory("C:\\NewDir\\" + name), 3) << name;
    EXPECT_EQ(MakeDirectory("C:\\NewDir\\" + name + "\\"), 3) << name;
    EXPECT_TRUE(std::filesystem::is_empty(c_ + "/NewDir")) << name;
  }

  EXPECT_EQ(RemoveDirectory("C:\\full"), 5);  // not empty
  EXPECT_EQ(RemoveDirectory("C:\\missing"), 3);
  EXPECT_EQ(RemoveDirectory("C:\\full\\x"), 3);  // a file
  EXPECT_EQ(RemoveDirectory("C:\\"), 5);
  ASSERT_EQ(ChangeDirectory("newdir"), 0);
  EXPECT_EQ(RemoveDirectory("C:\\NEWDIR"), 16);  // standing in it
  EXPECT_EQ(RemoveDirectory("."), 16);
  ASSERT_EQ(ChangeDirectory(".."), 0);
  EXPECT_EQ(RemoveDirectory("NEWDIR"), 0);
  EXPECT_FALSE(std::filesystem::exists(c_ + "/NewDir"));

  // The directory is empty and could be removed, so the 5 comes from the injected error. FailNth
  // with 1 fails the first operation of the given kind, and setting it again replaces the earlier
  // fault.
  MakeHostDir("Refused");
  SetFaultInjector(FailNth(IoOp::MakeDir, 1, EACCES));
  EXPECT_EQ(MakeDirectory("Other"), 5);
  SetFaultInjector(FailNth(IoOp::RemoveDir, 1, EPERM));
  EXPECT_EQ(RemoveDirectory("Refused"), 5);
}

// --- directory search -------------------------------------------------------------------

std::vector<std::string> Names(const std::vector<DirEntry>& entries) {
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.name);
  return names;
}

TEST_F(DosFs, MasksMatchDosStyle) {
  for (const char* f : {"STAMPFIL.DAT", "stampfil.in1", "STOKFIL.DAT", "README", "notes.txt",
                        "archive.tar.gz", ".profile", "STFIL.DAT"}) {
    MakeHostFile(f);
  }
  MakeHostDir("Sub");
  using V = std::vector<std::string>;
  struct Case {
    const char* mask;
    V names;
  } cases[] = {
      {"*.*",
       {".profile", "archive.tar.gz", "notes.txt", "README", "STAMPFIL.DAT", "stampfil.in1",
        "STFIL.DAT", "STOKFIL.DAT", "Sub"}},
      {"*",
       {".profile", "archive.tar.gz", "notes.txt", "README", "STAMPFIL.DAT", "stampfil.in1",
        "STFIL.DAT", "STOKFIL.DAT", "Sub"}},
      {"*.DAT", {"STAMPFIL.DAT", "STFIL.DAT", "STOKFIL.DAT"}},
      {"*.dat", {"STAMPFIL.DAT", "STFIL.DAT", "STOKFIL.DAT"}},
      {"ST??FIL.*", {"STOKFIL.DAT"}},
      {"STFIL???.*", {"STFIL.DAT"}},  // "?" matches nothing only where the name has ended
      {"STAMPFIL.*", {"STAMPFIL.DAT", "stampfil.in1"}},
      {"*.", {"README", "Sub"}},
      {"readme", {"README"}},
      {"*.gz", {"archive.tar.gz"}},
      {"STAMPFIL.IN?", {"stampfil.in1"}},
      {"C:",
       {".profile", "archive.tar.gz", "notes.txt", "README", "STAMPFIL.DAT", "stampfil.in1",
        "STFIL.DAT", "STOKFIL.DAT", "Sub"}},
      {"C:\\*.DAT", {"STAMPFIL.DAT", "STFIL.DAT", "STOKFIL.DAT"}},
      {"C:\\",
       {".profile", "archive.tar.gz", "notes.txt", "README", "STAMPFIL.DAT", "stampfil.in1",
        "STFIL.DAT", "STOKFIL.DAT", "Sub"}},
      {"c:\\sub", {"Sub"}},
  };
  for (const auto& c : cases) {
    std::vector<DirEntry> entries;
    EXPECT_EQ(FindEntries(c.mask, entries), 0) << c.mask;
    EXPECT_EQ(Names(entries), c.names) << c.mask;
  }
}

TEST_F(DosFs, DotEntriesComeFirstOutsideTheRoot) {
  MakeHostDir("Sub/Inner");
  MakeHostFile("Sub/b.txt", "12345");
  MakeHostFile("Sub/A.TXT");
  std::vector<DirEntry> entries;
  ASSERT_EQ(FindEntries("C:\\SUB\\*.*", entries), 0);
  EXPECT_EQ(Names(entries), (std::vector<std::string>{".", "..", "A.TXT", "b.txt", "Inner"}));
  EXPECT_TRUE(entries[0].isDirectory);
  EXPECT_TRUE(entries[1].isDirectory);
  // Index 3 is b.txt, behind the two dot entries and A.TXT. A directory reports size 0, whatever
  // size the host gives it.
  EXPECT_EQ(entries[3].size, 5);
  EXPECT_FALSE(entries[3].isDirectory);
  EXPECT_TRUE(entries[4].isDirectory);
  EXPECT_EQ(entries[4].size, 0);

  ASSERT_EQ(FindEntries("C:\\sub\\", entries), 0);
  EXPECT_EQ(entries.size(), 5u);
  // The vector is reused, so a search has to replace the earlier entries. The mask applies to the
  // dot entries too, and they drop out here.
  ASSERT_EQ(FindEntries("C:\\SUB\\*.TXT", entries), 0);
  EXPECT_EQ(Names(entries), (std::vector<std::string>{"A.TXT", "b.txt"}));

  // "C:" means the current directory of C:, where the dot entries belong too.
  ASSERT_EQ(ChangeDirectory("sub"), 0);
  ASSERT_EQ(FindEntries("C:", entries), 0);
  EXPECT_EQ(Names(entries).front(), ".");
  ASSERT_EQ(FindEntries("C:\\*.*", entries), 0);
  EXPECT_EQ(Names(entries), (std::vector<std::string>{"Sub"}));
}

TEST_F(DosFs, EntriesCarryTheirDateOfLastChange) {
  MakeHostFile("dated.dat", "abc");
  std::tm tm{};
  tm.tm_year = 1994 - 1900;
  tm.tm_mon = 6;
  tm.tm_mday = 9;
  tm.tm_hour = 12;
  // Lets mktime work out whether summer time applies. Noon keeps the date well away from midnight.
  tm.tm_isdst = -1;
  struct utimbuf times;
  times.actime = times.modtime = std::mktime(&tm);
  ASSERT_EQ(::utime((c_ + "/dated.dat").c_str(), &times), 0);
  std::vector<DirEntry> entries;
  ASSERT_EQ(FindEntries("DATED.DAT", entries), 0);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].size, 3);
  EXPECT_EQ(entries[0].modified.tm_year, 94);
  EXPECT_EQ(entries[0].modified.tm_mon, 6);
  EXPECT_EQ(entries[0].modified.tm_mday, 9);
}

// A directory that exists but holds no match gives 18, and one that cannot be reached gives 3. An
// unmapped drive is also 3 here, unlike the 15 from ResolvePath. The empty D: root counts as no
// match because a root has no dot entries.
TEST_F(DosFs, SearchesThatFindNothing) {
  MakeHostFile("plain.txt");
  std::vector<DirEntry> entries;
  EXPECT_EQ(FindEntries("*.XYZ", entries), 18);
  EXPECT_TRUE(entries.empty());
  EXPECT_EQ(FindEntries("D:*.*", entries), 18);  // an empty root
  EXPECT_EQ(FindEntries("C:\\NODIR\\*.*", entries), 3);
  EXPECT_EQ(FindEntries("C:\\plain.txt\\*.*", entries), 3);
  EXPECT_EQ(FindEntries("Q:*.*", entries), 3);
}

TEST_F(DosFs, FreeSpaceOfMappedDrivesOnly) {
  EXPECT_GT(DiskFree(), 0);
  EXPECT_GT(DiskFree(3), 0);
  EXPECT_EQ(DiskFree(16), -1);
}

// --- text files -------------------------------------------------------------------------

TEST_F(DosFs, LinesAreWrittenWithCrLf) {
  TextWriter w;
  ASSERT_EQ(TextCreate(w, "OUT.TXT"), 0);
  TextWriteLine(w, "first");
  TextWrite(w, "sec");
  TextWriteLine(w, "ond");
  TextWriteLine(w, "");
  EXPECT_EQ(TextClose(w), 0);
  EXPECT_EQ(harness::ReadFileBytes(c_ + "/OUT.TXT"), "first\r\nsecond\r\n\r\n");

  // The small-letter name finds the existing OUT.TXT, so the old file is cut to nothing and
  // rewritten under its own spelling. A closed writer may be used again.
  ASSERT_EQ(TextCreate(w, "out.txt"), 0);  // replaces
  TextWriteLine(w, "new");
  EXPECT_EQ(TextClose(w), 0);
  EXPECT_EQ(harness::ReadFileBytes(c_ + "/OUT.TXT"), "new\r\n");
}

// A long file goes out in pieces, and the host is asked along the way to send what it
// has to disk: the file holds every byte in order, and so does a pipe, where there is no
// disk to send them to.
TEST_F(DosFs, LongTextFilesArriveWhole) {
  std::string expected;
  for (int i = 0; expected.size() < (9u << 20); ++i)
    expected += std::string(static_cast<std::size_t>(i % 97), static_cast<char>('a' + i % 26)) +
                std::to_string(i) + "\r\n";
  // Passes the lines without their ends, since TextWriteLine adds CR LF itself. The search cannot
  // come up empty because the expected text finishes with CR LF.
  auto writeAll = [&](TextWriter& w) {
    std::size_t at = 0;
    while (at < expected.size()) {
      const std::size_t end = expected.find("\r\n", at);
      TextWriteLine(w, std::string_view(expected).substr(at, end - at));
      at = end + 2;
    }
  };
  TextWriter w;
  ASSERT_EQ(TextCreate(w, "LONG.TXT"), 0);
  writeAll(w);
  EXPECT_EQ(TextClose(w), 0);
  // Compared inside EXPECT_TRUE so that a mismatch does not print over 9 MiB of text.
  EXPECT_TRUE(harness::ReadFileBytes(c_ + "/LONG.TXT") == expected);

  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::string received;
  // The pipe has to be drained while the writer works: it holds far less than 9 MiB, and a writer
  // with no reader running would block for good.
  std::thread reader([&] {
    char buf[1 << 16];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
      received.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
  });
  TextWriter p;
  p.fd = fds[1];
  writeAll(p);
  // Closing the write end is what makes read return 0 and ends the thread's loop, so it must come
  // before the join. Only after the join may received be looked at.
  EXPECT_EQ(TextClose(p), 0);
  reader.join();
  EXPECT_TRUE(received == expected);
}

// TextReadLine returns false both at the end of the file and on a failed read, so r.error has to
// tell them apart. The code from a failed open is kept, and the loop then yields no lines.
std::vector<std::string> ReadAllLines(const std::string& dosPath, int& error) {
  TextReader r;
  std::vector<std::string> lines;
  error = TextOpen(r, dosPath);
  std::string line;
  while (TextReadLine(r, line)) lines.push_back(line);
  if (error == 0) error = r.error;
  TextCloseReader(r);
  return lines;
}

TEST_F(DosFs, LinesEndAtCrLfOrLfAndCtrlZEndsTheFile) {
  using V = std::vector<std::string>;
  // A lone CR stays part of its line, and a last line without an end still counts. Ctrl-Z after
  // "b" closes that line, but at the start of a line it adds no empty one. The literal is split
  // after \x1a because the "a" of "after" would otherwise be read as another hexadecimal digit.
  struct Case {
    std::string bytes;
    V lines;
  } cases[] = {
      {"one\r\ntwo\r\n", {"one", "two"}},
      {"one\ntwo\nthree", {"one", "two", "three"}},
      {"a\r\n\r\nb\n", {"a", "", "b"}},
      {"cr\rinside\r\n", {"cr\rinside"}},
      {"a\r\nb\x1a"
       "after\r\n",
       {"a", "b"}},
      {"a\r\n\x1a\r\n", {"a"}},
      {"\x1a", {}},
      {"", {}},
      {std::string(10000, 'x') + "\r\n" + std::string(5000, 'y'),
       {std::string(10000, 'x'), std::string(5000, 'y')}},
  };
  for (const auto& c : cases) {
    harness::WriteFileBytes(c_ + "/in.txt", c.bytes);
    int error = -1;
    EXPECT_EQ(ReadAllLines("IN.TXT", error), c.lines) << c.bytes.substr(0, 40);
    EXPECT_EQ(error, 0);
  }
}

// Lines of every length, some longer than one read of the file and one whose CR LF is
// cut by the end of a read, come whole.
TEST_F(DosFs, LinesLongerThanAReadComeWholeWithRoomBehindThem) {
  std::vector<std::string> lines;
  std::string bytes;
  std::mt19937 random(5);
  for (int i = 0; i < 400; ++i) {
    std::size_t length = random() % 3000;
    if (i == 7) length = 200000;
    if (i == 8) length = 65535 - bytes.size() % 65536;  // its CR ends a 64 KiB read
    if (i == 9) length = 0;
    std::string line;
    for (std::size_t k = 0; k < length; ++k) line += static_cast<char>('a' + random() % 26);
    lines.push_back(line);
    bytes += line + (i % 3 == 0 ? "\n" : "\r\n");
  }
  harness::WriteFileBytes(c_ + "/in.txt", bytes);
  TextReader r;
  ASSERT_EQ(TextOpen(r, "IN.TXT"), 0);
  std::string_view line;
  std::size_t n = 0;
  while (TextReadLine(r, line)) {
    // Stops the test before lines[n] is read out of range if the reader returns too many lines.
    ASSERT_LT(n, lines.size());
    ASSERT_EQ(line, lines[n]) << "line " << n;
    ++n;
  }
  EXPECT_EQ(n, lines.size());
  EXPECT_EQ(r.error, 0);
  EXPECT_TRUE(line.empty());
  TextCloseReader(r);
}

TEST_F(DosFs, AFullDiskIsReportedNotLost) {
  TextWriter w;
  ASSERT_EQ(TextCreate(w, "full.txt"), 0);
  // The last argument keeps the fault going after the first hit, which the second file relies on:
  // its flush at close fails without a new injector. It is set after TextCreate, so creating the
  // file is not affected.
  SetFaultInjector(FailNth(IoOp::Write, 1, ENOSPC, true));
  // More than one piece of the writer's buffer: the failure is met before the close.
  for (int i = 0; i < 5000; ++i) TextWriteLine(w, "a line that will not fit on the disk");
  EXPECT_EQ(w.error, 101);
  EXPECT_EQ(TextClose(w), 101);

  // A failure that only the last flush at close meets.
  ASSERT_EQ(TextCreate(w, "short.txt"), 0);
  TextWriteLine(w, "short");
  // One short line is still in the writer's buffer, so no write has been tried and no error is
  // known yet.
  EXPECT_EQ(w.error, 0);
  EXPECT_EQ(TextClose(w), 101);

  SetFaultInjector(FailNth(IoOp::Close, 1, EIO));
  ASSERT_EQ(TextCreate(w, "close.txt"), 0);
  TextWriteLine(w, "x");
  EXPECT_EQ(TextClose(w), 101);
}

TEST_F(DosFs, AFileSizeLimitIsAWriteError) {
  // A real refusal by the kernel (EFBIG), not an injected one.
  struct rlimit saved;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Going over the limit raises SIGXFSZ, whose default action ends the process. Ignoring it lets
  // write fail with EFBIG instead.
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // Only the soft limit is lowered, so it can be raised again without special rights. The 200
  // lines come to 10400 bytes, well past it.
  small.rlim_cur = 1000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  TextWriter w;
  int created = TextCreate(w, "big.txt");
  for (int i = 0; i < 200; ++i) TextWriteLine(w, std::string(50, 'x'));
  int closed = TextClose(w);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  // Limit and signal handler are put back before the results are checked, so that files written by
  // later tests are not held to 1000 bytes.
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(created, 0);
  EXPECT_EQ(closed, 101);
  EXPECT_LE(std::filesystem::file_size(c_ + "/big.txt"), 1000u);
}

// The open succeeds and the first read fails, so the 100 reaches the caller through r.error; an
// empty list alone would look like an empty file.
TEST_F(DosFs, AFailedReadIsReported) {
  harness::WriteFileBytes(c_ + "/in.txt", "one\r\n");
  SetFaultInjector(FailNth(IoOp::Read, 1, EIO));
  int error = 0;
  EXPECT_TRUE(ReadAllLines("in.txt", error).empty());
  EXPECT_EQ(error, 100);
}

}  // namespace
