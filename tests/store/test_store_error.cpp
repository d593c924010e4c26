// The fatal path: error texts, the log lines at each nesting depth, the error box, the
// key wait, the close-files hook and the exit code.
#include <cerrno>

#include "platform/console.h"
#include "store/page_buffer.h"
#include "tests/store/store_fixture.h"

namespace storetest {
namespace {

using store::StoreError;

// A plain TEST without the store fixture, since ErrorText needs no open file. The last rows have
// no text of their own and must give an empty string; 7 and 1009 lie just outside runs of known
// codes.
TEST(ErrorTextTest, TableAndUnknownCodes) {
  struct Case {
    std::uint16_t code;
    const char* text;
  } cases[] = {
      {1, "Invalid DOS function code"},
      {2, "File not found"},
      {17, "Cannot rename across drives"},
      {100, "Disk read error"},
      {101, "Disk write error"},
      {103, "File not open"},
      {204, "Invalid pointer operation"},
      {1000, "Record size is greater than MaxDataRecSize"},
      {1003, "Data File created with different record size"},
      {1005, "Not enough memory for page stack"},
      {1006, "Data File is damaged"},
      {1007, "Index File is damaged"},
      {1008, "Index File is full"},
      {0, ""},
      {7, ""},
      {107, ""},
      {1009, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(store::ErrorText(c.code).Str(), c.text) << c.code;
}

// The tests provoke a failure on a small file or index, then look at the log, the screen or the
// hook. RunFatal goes through the key wait to the final halt, while harness::RunUntilHalt, given
// no key, stops in the wait with the box still showing.
class FatalTest : public StoreTest {
 protected:
  // A data file of record size 20 with two records.
  void MakeSmallFile(store::DataFile& f) {
    // Record 0 is the header, so the two records added below are numbers 1 and 2. A read of record
    // 3 or higher is therefore past the end and fails with error 100, which the tests use as their
    // simplest fatal failure.
    store::MakeFile(f, "C:\\SMALL.DAT", 20);
    ASSERT_TRUE(store::StoreOk);
    std::uint8_t rec[20] = {};
    std::int32_t n = 0;
    store::AddRec(f, n, rec);
    store::AddRec(f, n, rec);
  }
  // An index with 200 keys, flushed, closed and opened again so no page is resident.
  void MakeIndexOnDisk(store::IndexFile& x, const char* path) {
    store::MakeIndex(x, path, 5, 0);
    // 200 keys are more than one page takes, so the root has split and there is a real path to
    // read from disk.
    AddRange(x, 1, 200);
    store::CloseIndex(x);
    store::OpenIndex(x, path, 5, 0);
    ASSERT_TRUE(store::StoreOk);
  }
};

TEST_F(FatalTest, DirectGetRecLogsDepthOne) {
  store::DataFile f;
  MakeSmallFile(f);
  // The bell count keeps running, so it is compared as a difference from this value.
  long bells = platform::BellCount();
  std::uint8_t buf[20];
  EXPECT_EQ(RunFatal([&] { store::GetRec(f, 5, buf); }), platform::kHaltFatal);
  EXPECT_EQ(StoreError, 100);
  EXPECT_EQ(platform::BellCount(), bells + 1);
  std::vector<std::string> expected = {
      "Corvinal Fatal Error generated at  14:3:7 12/22/2026",
      "",
      "Error 100: Disk read error",
      "",
      "File: C:\\SMALL.DAT",
      "Record: 5",
      "",
      "Error occured in procedure/function GetRec",
  };
  // With a single operation active the log is exactly these eight lines. An outer operation would
  // add a ninth, "As a result from a call to ...".
  EXPECT_EQ(LogLines(), expected);
}

TEST_F(FatalTest, LogNumbersCarryNoLeadingZeros) {
  // The clock is replaced before the failure, because the first log line takes its time from it.
  // tm_mon counts from 0 and tm_year from 1900, so 5 and 91 must come out as 6 and 1991.
  platform::CurrentBackend().now = [] {
    std::tm tm{};
    tm.tm_hour = 9;
    tm.tm_min = 5;
    tm.tm_sec = 7;
    tm.tm_mon = 5;
    tm.tm_mday = 21;
    tm.tm_year = 1991 - 1900;
    return tm;
  };
  store::DataFile f;
  MakeSmallFile(f);
  std::uint8_t buf[20];
  RunFatal([&] { store::GetRec(f, 3, buf); });
  ASSERT_FALSE(LogLines().empty());
  EXPECT_EQ(LogLines()[0], "Corvinal Fatal Error generated at  9:5:7 6/21/1991");
}

TEST_F(FatalTest, ReadFailureInsideFindKeyNamesGetRecWithoutOuterLine) {
  store::IndexFile x;
  MakeIndexOnDisk(x, "C:\\KEYS.IN1");
  // The fault hits the first read FindKey makes. That read only happens because the index was
  // closed and opened again; with the root still resident the search would not need the disk for
  // it.
  platform::SetFaultInjector(platform::FailNth(platform::IoOp::Read, 1, EIO));
  store::IndexKey k = KeyOf(50);
  std::int32_t ref = 0;
  EXPECT_EQ(RunFatal([&] { store::FindKey(x, ref, k); }), platform::kHaltFatal);
  std::vector<std::string> lines = LogLines();
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[2], "Error 100: Disk read error");
  EXPECT_EQ(lines[4], "File: C:\\KEYS.IN1");
  // The search starts at the root, so that is the page whose read fails. Its number is taken from
  // the handle because splits move the root.
  EXPECT_EQ(lines[5], "Record: " + std::to_string(x.Root));
  EXPECT_EQ(lines[7], "Error occured in procedure/function GetRec");
}

TEST_F(FatalTest, HeaderWriteFailureInsideCloseIndexNamesTheOuterCall) {
  store::IndexFile x;
  MakeIndexOnDisk(x, "C:\\STAMPFIL.IN1");
  // Nothing has changed since the index was opened, so the first write in CloseIndex is the
  // header, written as record 0 through PutRec. The log names the innermost operation first, then
  // the one that called it.
  platform::SetFaultInjector(platform::FailNth(platform::IoOp::Write, 1, ENOSPC));
  EXPECT_EQ(RunFatal([&] { store::CloseIndex(x); }), platform::kHaltFatal);
  std::vector<std::string> expected = {
      "Corvinal Fatal Error generated at  14:3:7 12/22/2026",
      "",
      "Error 101: Disk write error",
      "",
      "File: C:\\STAMPFIL.IN1",
      "Record: 0",
      "",
      "Error occured in procedure/function PutRec",
      "As a result from a call to CloseIndex",
  };
  EXPECT_EQ(LogLines(), expected);
}

TEST_F(FatalTest, FailingCloseNamesCloseFile) {
  store::IndexFile x;
  MakeIndexOnDisk(x, "C:\\KEYS.IN1");
  platform::SetFaultInjector(platform::FailNth(platform::IoOp::Close, 1, EIO));
  EXPECT_EQ(RunFatal([&] { store::CloseIndex(x); }), platform::kHaltFatal);
  std::vector<std::string> lines = LogLines();
  // Eight lines, not nine: unlike a failed header write, a failed close is logged without a line
  // for CloseIndex.
  ASSERT_EQ(lines.size(), 8u);
  // A close concerns the whole file, so the record number is 0.
  EXPECT_EQ(lines[5], "Record: 0");
  EXPECT_EQ(lines[7], "Error occured in procedure/function CloseFile");
}

TEST_F(FatalTest, FailingCommitNamesFlushFileUnderFlushIndex) {
  store::IndexFile x;
  MakeIndexOnDisk(x, "C:\\KEYS.IN1");
  // Only the commit fails, so the writes before it go through. It is still reported as 101, the
  // same code as a failed write.
  platform::SetFaultInjector(platform::FailNth(platform::IoOp::Commit, 1, EIO));
  EXPECT_EQ(RunFatal([&] { store::FlushIndex(x); }), platform::kHaltFatal);
  std::vector<std::string> lines = LogLines();
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[2], "Error 101: Disk write error");
  EXPECT_EQ(lines[7], "Error occured in procedure/function FlushFile");
}

TEST_F(FatalTest, OtherRecordSizeNamesOpenFile) {
  store::DataFile f;
  MakeSmallFile(f);
  store::CloseFile(f);
  // The file was made with size 20. The mismatch is fatal inside OpenFile and is not handed back
  // through StoreOk.
  EXPECT_EQ(RunFatal([&] { store::OpenFile(f, "C:\\SMALL.DAT", 21); }), platform::kHaltFatal);
  std::vector<std::string> lines = LogLines();
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[2], "Error 1003: Data File created with different record size");
  EXPECT_EQ(lines[7], "Error occured in procedure/function OpenFile");
}

TEST_F(FatalTest, ErrorBoxFrameTitleTextAndAttributes) {
  store::DataFile f;
  MakeSmallFile(f);
  std::uint8_t buf[20];
  // Stop in the key wait to see the box as the user sees it.
  EXPECT_EQ(harness::RunUntilHalt([&] { store::GetRec(f, 9, buf); }), platform::kHaltScriptEnd);
  auto ch = [](int row, int col) { return static_cast<unsigned>(platform::CellAt(row, col).ch); };
  EXPECT_EQ(ch(18, 5), 201u);
  EXPECT_EQ(ch(18, 75), 187u);
  EXPECT_EQ(ch(23, 5), 200u);
  EXPECT_EQ(ch(23, 75), 188u);
  for (int col = 6; col <= 74; ++col) {
    // Columns 31 to 46 of the top edge hold the 16-character title, checked on its own below. The
    // bottom edge has no gap.
    if (col < 31 || col > 46) {
      EXPECT_EQ(ch(18, col), 205u) << col;
    }
    EXPECT_EQ(ch(23, col), 205u) << col;
  }
  for (int row = 19; row <= 22; ++row) {
    EXPECT_EQ(ch(row, 5), 186u) << row;
    EXPECT_EQ(ch(row, 75), 186u) << row;
  }
  EXPECT_EQ(harness::Row(18, 31, 16), " Corvinal Error ");
  EXPECT_EQ(harness::Row(20, 7, 25), " 100: Disk read error    ");
  // Read from column 7, 14 blanks put the 37-character text at column 21, and one blank follows:
  // 14 + 37 + 1 = 52.
  EXPECT_EQ(harness::Row(22, 7, 52),
            std::string(14, ' ') + "See CORVINAL.ERR for more information" + " ");
  for (int row = 18; row <= 23; ++row) {
    for (int col = 5; col <= 75; ++col)
      EXPECT_EQ(harness::Attr(row, col), 0x0Fu) << row << "," << col;
  }
  // Nothing outside the rectangle.
  EXPECT_EQ(harness::Row(17), std::string(80, ' '));
  EXPECT_EQ(harness::Row(24), std::string(80, ' '));
  EXPECT_EQ(harness::Row(20, 76, 5), std::string(5, ' '));
}

TEST_F(FatalTest, AfterTheKeyTheCursorRowIsClearedInLowIntensity) {
  store::DataFile f;
  MakeSmallFile(f);
  std::uint8_t buf[20];
  platform::ResetWindow();
  // Row 24 lies just below the box, which ends at row 23. Giving it text and another colour first
  // makes both the clearing and the change to 0x07 visible afterwards.
  platform::SetTextAttr(0x1E);
  platform::MoveCursor(24, 1);
  platform::WriteText("old text on row 24");
  EXPECT_EQ(RunFatal([&] { store::GetRec(f, 9, buf); }), platform::kHaltFatal);
  EXPECT_EQ(platform::CursorAbsRow(), 24);
  EXPECT_EQ(platform::CursorAbsCol(), 1);
  EXPECT_EQ(platform::TextAttr(), 0x07);
  EXPECT_EQ(harness::Row(24), std::string(80, ' '));
  EXPECT_EQ(harness::Attr(24, 1), 0x07u);
  EXPECT_EQ(harness::Attr(24, 80), 0x07u);
  // The one key queued for the wait has been taken, and no second one was asked for.
  EXPECT_EQ(harness::KeysLeft(), 0u);
}

TEST_F(FatalTest, LogThatCannotBeCreatedChangesTheMessage) {
  store::DataFile f;
  MakeSmallFile(f);
  // The injector returns an errno value, or 0 to let the call through. Matching on the name fails
  // only the log's creation and leaves the data file alone.
  platform::SetFaultInjector([](platform::IoOp op, const std::string& what) {
    return op == platform::IoOp::Open && what.find("CORVINAL.ERR") != std::string::npos ? EACCES
                                                                                        : 0;
  });
  int calls = 0;
  store::CloseFilesHook = [&] { ++calls; };
  std::uint8_t buf[20];
  EXPECT_EQ(harness::RunUntilHalt([&] { store::GetRec(f, 9, buf); }), platform::kHaltScriptEnd);
  // This text has 40 characters and starts two columns further left than the usual one: 12 + 40 =
  // 52.
  EXPECT_EQ(harness::Row(22, 7, 52),
            std::string(12, ' ') + "Could not create error file CORVINAL.ERR");
  EXPECT_EQ(FileBytes("CORVINAL.ERR"), "");
  // The files are still closed and the program still stops with 0.
  EXPECT_EQ(RunFatal([&] { store::GetRec(f, 9, buf); }), platform::kHaltFatal);
  // The first run halted in the key wait, before the hook, so only the second run counts.
  EXPECT_EQ(calls, 1);
}

TEST_F(FatalTest, HookRunsOnceAndAFailureInsideItStopsAtOnce) {
  store::DataFile f;
  MakeSmallFile(f);
  long bells = platform::BellCount();
  int calls = 0;
  std::uint8_t buf[20];
  // The hook clears the screen before failing again, so a second box would show up on the blank
  // rows. The nested GetRec must halt and not return, or ADD_FAILURE is reached.
  store::CloseFilesHook = [&] {
    ++calls;
    EXPECT_TRUE(store::InFatal());
    platform::ResetWindow();
    platform::SetTextAttr(0x07);
    platform::ClearScreen();
    store::GetRec(f, 7, buf);  // fails again
    ADD_FAILURE() << "the second failure returned";
  };
  EXPECT_FALSE(store::InFatal());
  EXPECT_EQ(RunFatal([&] { store::GetRec(f, 6, buf); }), platform::kHaltFatal);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(platform::BellCount(), bells + 1);
  // No second box, and the log keeps the first failure.
  EXPECT_EQ(harness::Row(18), std::string(80, ' '));
  std::vector<std::string> lines = LogLines();
  ASSERT_GE(lines.size(), 6u);
  // Record 6 is the outer failure; 7 here would mean that the one inside the hook had replaced it.
  EXPECT_EQ(lines[5], "Record: 6");
}

TEST_F(FatalTest, StartUpWithoutMemoryLogsNoFileAndCallsNoHook) {
  int calls = 0;
  store::CloseFilesHook = [&] { ++calls; };
  // The failure comes before any file or operation is involved, so the log drops the File and
  // Record lines, leaving six, and the operation name at the end is empty.
  store::FailNextBufferAllocation();
  EXPECT_EQ(RunFatal([] { store::InitStore(); }), platform::kHaltFatal);
  EXPECT_EQ(calls, 0);
  std::vector<std::string> expected = {
      "Corvinal Fatal Error generated at  14:3:7 12/22/2026",
      "",
      "Error 1005: Not enough memory for page stack",
      "",
      "",
      "Error occured in procedure/function ",
  };
  EXPECT_EQ(LogLines(), expected);
  EXPECT_EQ(harness::Row(20, 8, 44), "1005: Not enough memory for page stack      ");
}

TEST_F(FatalTest, CodeWithoutTextShowsTheBareNumber) {
  // ReportFatalError takes its code from StoreError, so it is set by hand. Code 7 has no text, and
  // both the log and the box then leave out the colon as well.
  StoreError = 7;
  EXPECT_EQ(RunFatal([] { store::ReportFatalError("C:\\X.DAT", 3); }), platform::kHaltFatal);
  std::vector<std::string> lines = LogLines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[2], "Error 7");
  EXPECT_EQ(harness::Row(20, 8, 4), "7   ");
}

TEST_F(FatalTest, OperationsNestAndUnwind) {
  store::DataFile f;
  MakeSmallFile(f);
  EXPECT_EQ(store::CurrentOperationDepth(), 0);
  store::EnterOperation("Outer");
  std::uint8_t buf[20];
  // GetRec enters and leaves an operation of its own, so a successful call must bring the depth
  // back to 1 with "Outer" still in place. Positions count from 1, the outermost.
  store::GetRec(f, 1, buf);
  EXPECT_EQ(store::CurrentOperationDepth(), 1);
  EXPECT_EQ(store::ActiveOperation(1), "Outer");
  store::LeaveOperation();
  EXPECT_EQ(store::CurrentOperationDepth(), 0);
}

}  // namespace
}  // namespace storetest
