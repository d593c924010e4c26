// The printer "PRN": a path, a command fed through a pipe, the lpr/lp default, failures.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/dosfs.h"
#include "platform/hostio.h"
#include "platform/printer.h"
#include "tests/support/harness.h"

namespace {

using harness::ScopedEnv;

// The bytes of a report: line ends, a form feed and the condensed-print code.
const std::string kSample = std::string("\x0f\x0c") + "Catalog     Den." + "\r\n" + "\r\n";

// Writes the body behind a `#!/bin/sh` line and sets the execute bits, without which a PATH search
// would pass the file over. The body goes in unquoted, so callers quote their own paths.
void MakeScript(const std::string& path, const std::string& body) {
  harness::WriteFileBytes(path, "#!/bin/sh\n" + body + "\n");
  ::chmod(path.c_str(), 0755);
}

class PrinterTest : public ::testing::Test {
 protected:
  // The injector is set outside the fixture object, so one left in place would fail opens or
  // writes in a later test.
  void TearDown() override { platform::SetFaultInjector(nullptr); }
  harness::TempDir dir;
};

TEST_F(PrinterTest, PathPrinterGetsExactlyTheBytesAndReplacesAnOldFile) {
  std::string out = dir.File("prn.out");
  // The old content is 50 bytes and the new one 25 (22 of kSample plus "end"). An open that did
  // not truncate would leave the last 25 old bytes behind and fail the comparison.
  harness::WriteFileBytes(out, "an older and much longer content that must go away");
  ScopedEnv env(platform::kPrinterVariable, out.c_str());
  platform::Printer p;
  ASSERT_EQ(platform::PrinterOpen(p), 0);
  EXPECT_TRUE(platform::PrinterIsOpen(p));
  platform::PrinterWrite(p, kSample);
  platform::PrinterWrite(p, "end");
  EXPECT_EQ(platform::PrinterClose(p), 0);
  EXPECT_FALSE(platform::PrinterIsOpen(p));
  EXPECT_EQ(harness::ReadFileBytes(out), kSample + "end");
}

TEST_F(PrinterTest, CommandPrinterReceivesTheBytesOnItsInput) {
  std::string out = dir.File("piped.out");
  // The leading bar selects a command instead of a path. The single quotes keep the shell from
  // splitting the file name.
  std::string setting = "|cat > '" + out + "'";
  ScopedEnv env(platform::kPrinterVariable, setting.c_str());
  platform::Printer p;
  ASSERT_EQ(platform::PrinterOpen(p), 0);
  platform::PrinterWrite(p, kSample);
  EXPECT_EQ(platform::PrinterClose(p), 0);
  // The file is read straight after the close, so PrinterClose has to wait until the command has
  // ended.
  EXPECT_EQ(harness::ReadFileBytes(out), kSample);
}

TEST_F(PrinterTest, CommandThatFailsOrEndsEarlyFailsTheReport) {
  {
    // cat drains the input before the exit, so the status 3 is the only sign of failure, and it
    // can surface only at the close.
    ScopedEnv env(platform::kPrinterVariable, "|cat > /dev/null; exit 3");
    platform::Printer p;
    ASSERT_EQ(platform::PrinterOpen(p), 0);
    platform::PrinterWrite(p, kSample);
    EXPECT_EQ(platform::PrinterClose(p), platform::kDosWriteError);
  }
  {
    // The command stops reading after 10 bytes: the writes hit a closed pipe, which must
    // be a failed write and not a SIGPIPE that kills the program.
    std::string out = dir.File("head.out");
    std::string setting = "|head -c 10 > '" + out + "'";
    ScopedEnv env(platform::kPrinterVariable, setting.c_str());
    platform::Printer p;
    ASSERT_EQ(platform::PrinterOpen(p), 0);
    std::string page(4096, 'x');
    // Up to 4,096,000 bytes, far more than a pipe buffers, so the writer cannot finish before head
    // is gone. The loop ends at the first recorded error.
    for (int i = 0; i < 1000 && p.error == 0; ++i) platform::PrinterWrite(p, page);
    EXPECT_NE(p.error, 0);
    EXPECT_NE(platform::PrinterClose(p), 0);
    EXPECT_EQ(harness::ReadFileBytes(out), std::string(10, 'x'));
  }
  {
    ScopedEnv env(platform::kPrinterVariable, "|no-such-print-command-here");
    platform::Printer p;
    // The open succeeds because the shell itself starts; that the command is missing shows only in
    // its exit status, collected at the close.
    ASSERT_EQ(platform::PrinterOpen(p), 0);
    platform::PrinterWrite(p, kSample);
    EXPECT_NE(platform::PrinterClose(p), 0);
  }
}

TEST_F(PrinterTest, CommandDoesNotInheritTheProgramsFiles) {
  // A spooler that outlives the report must not keep the catalog files (and their lock).
  int fd = ::open(dir.File("held").c_str(), O_CREAT | O_RDWR, 0644);
  ASSERT_GE(fd, 0);
  // F_DUPFD returns the lowest free descriptor from 57 up. The assertion below pins it to 57
  // because the shell command tests for that very number.
  int high = ::fcntl(fd, F_DUPFD, 57);  // without close-on-exec
  ASSERT_EQ(high, 57);
  std::string out = dir.File("fds.out");
  std::string setting =
      "|cat > /dev/null; if test -e /proc/self/fd/57; then echo leaked; else echo closed; fi > '" +
      out + "'";
  ScopedEnv env(platform::kPrinterVariable, setting.c_str());
  platform::Printer p;
  ASSERT_EQ(platform::PrinterOpen(p), 0);
  EXPECT_EQ(platform::PrinterClose(p), 0);
  EXPECT_EQ(harness::ReadFileBytes(out), "closed\n");
  ::close(high);
  ::close(fd);
}

TEST_F(PrinterTest, UnsetUsesLprThenLpFromPath) {
  std::string bin = dir.File("bin");
  ASSERT_EQ(::mkdir(bin.c_str(), 0755), 0);
  std::string base = "/bin:/usr/bin";
  ScopedEnv unset(platform::kPrinterVariable, nullptr);
  // The test's directory comes first so that its scripts win over host commands of the same name;
  // the base directories stay because the scripts need cat.
  std::string path = bin + ":" + base;
  ScopedEnv pathEnv("PATH", path.c_str());

  MakeScript(bin + "/lp", "cat > '" + dir.File("lp.out") + "'");
  {
    platform::Printer p;
    ASSERT_EQ(platform::PrinterOpen(p), 0);
    platform::PrinterWrite(p, kSample);
    EXPECT_EQ(platform::PrinterClose(p), 0);
    EXPECT_EQ(harness::ReadFileBytes(dir.File("lp.out")), kSample);
  }
  // lp is still there, so output in lpr.out shows that lpr is preferred when both exist.
  MakeScript(bin + "/lpr", "cat > '" + dir.File("lpr.out") + "'");
  {
    platform::Printer p;
    ASSERT_EQ(platform::PrinterOpen(p), 0);
    platform::PrinterWrite(p, "via lpr");
    EXPECT_EQ(platform::PrinterClose(p), 0);
    EXPECT_EQ(harness::ReadFileBytes(dir.File("lpr.out")), "via lpr");
  }
}

TEST_F(PrinterTest, NoPrinterAtAllFailsToOpen) {
  struct Case {
    const char* setting;  // nullptr: unset
    bool emptyPath;       // PATH holding neither lpr nor lp
  };
  std::string missing = dir.File("no-such-dir/prn.out");
  harness::TempDir empty;
  // The bar-only settings name no command, and the last two paths cannot be opened as files: one
  // lacks its parent directory, the other is a directory. These four keep the normal PATH, so the
  // setting itself causes the failure.
  for (Case c : {Case{nullptr, true}, Case{"", true}, Case{"|", false}, Case{"|   ", false},
                 Case{missing.c_str(), false}, Case{dir.path().c_str(), false}}) {
    SCOPED_TRACE(c.setting ? c.setting : "(unset)");
    ScopedEnv env(platform::kPrinterVariable, c.setting);
    ScopedEnv pathEnv("PATH", c.emptyPath ? empty.path().c_str() : std::getenv("PATH"));
    platform::Printer p;
    EXPECT_NE(platform::PrinterOpen(p), 0);
    EXPECT_FALSE(platform::PrinterIsOpen(p));
    platform::PrinterWrite(p, kSample);  // harmless on a printer that did not open
    // A caller that checks only the close still learns that nothing was printed.
    EXPECT_NE(platform::PrinterClose(p), 0);
  }
}

TEST_F(PrinterTest, HostFailuresAreReported) {
  std::string out = dir.File("prn.out");
  ScopedEnv env(platform::kPrinterVariable, out.c_str());
  {
    platform::SetFaultInjector(platform::FailNth(platform::IoOp::Open, 1, EACCES));
    platform::Printer p;
    EXPECT_EQ(platform::PrinterOpen(p), platform::kDosAccessDenied);
    EXPECT_FALSE(platform::PrinterIsOpen(p));
  }
  {
    // Counting to the second write works because each PrinterWrite reaches the host separately.
    // "first " lands in the file, "second" meets ENOSPC, and "third" must neither add bytes nor
    // clear the error that the close returns.
    platform::SetFaultInjector(platform::FailNth(platform::IoOp::Write, 2, ENOSPC, true));
    platform::Printer p;
    ASSERT_EQ(platform::PrinterOpen(p), 0);
    platform::PrinterWrite(p, "first ");
    platform::PrinterWrite(p, "second");
    platform::PrinterWrite(p, "third");
    EXPECT_EQ(p.error, platform::kDosWriteError);
    EXPECT_EQ(platform::PrinterClose(p), platform::kDosWriteError);
    EXPECT_EQ(harness::ReadFileBytes(out), "first ");
  }
}

}  // namespace
