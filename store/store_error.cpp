/*
 * Turns a failing store operation into the program's fatal stop. Store code leaves a code in
 * StoreError, and CheckStoreError passes a nonzero one to ReportFatalError, which writes the log,
 * draws the error box, waits for a key, runs CloseFilesHook and halts. Names pushed by
 * EnterOperation and popped by LeaveOperation tell the log where the failure happened. Error code,
 * names and deferral flag are kept per thread: while a DeferFatalErrors object lives, a fatal is
 * thrown as a DeferredFatal instead, which ReportDeferredFatal can replay on another thread.
 * CloseFilesHook must be set after InitStore, which clears it.
 */
#include "store/store_error.h"

#include <fcntl.h>

#include <cstring>
#include <string>

#include "platform/backend.h"
#include "platform/console.h"
#include "platform/halt.h"
#include "platform/hostio.h"
#include "platform/keyboard.h"
#include "store/data_file.h"
#include "store/index_file.h"
#include "store/key_inserter.h"
#include "store/page_buffer.h"

namespace store {

thread_local bool StoreOk = true;
thread_local std::uint16_t StoreError = 0;
std::function<void()> CloseFilesHook;

namespace {

constexpr int kMaxOperations = 255;

thread_local int operationDepth = 0;
thread_local platform::CountedString<40> activeOperations[kMaxOperations];
thread_local bool deferFatal = false;
// Shared by all threads, unlike the state above. Set just before CloseFilesHook runs, so that a
// second fatal raised while closing files halts at once instead of starting over.
bool inFatal = false;

struct ErrorEntry {
  std::uint16_t code;
  const char* text;
};

constexpr ErrorEntry kErrorTexts[] = {
    {1, "Invalid DOS function code"},
    {2, "File not found"},
    {3, "Path not found"},
    {4, "Too many open files"},
    {5, "File access denied"},
    {6, "Invalid file handle"},
    {8, "Not enough memory"},
    {12, "Invalid file access code"},
    {15, "Invalid drive number"},
    {16, "Cannot remove current directory"},
    {17, "Cannot rename across drives"},
    {100, "Disk read error"},
    {101, "Disk write error"},
    {102, "File not assigned"},
    {103, "File not open"},
    {104, "File not open for input"},
    {105, "File not open for output"},
    {106, "Invalid numeric format"},
    {200, "Division by zero"},
    {201, "Range check error"},
    {202, "Stack overflow error"},
    {203, "Heap overflow error"},
    {204, "Invalid pointer operation"},
    {1000, "Record size is greater than MaxDataRecSize"},
    {1001, "Record size is too small"},
    {1002, "Key length is greater than MaxKeyLen"},
    {1003, "Data File created with different record size"},
    {1004, "Index File created with different key or page size"},
    {1005, "Not enough memory for page stack"},
    {1006, "Data File is damaged"},
    {1007, "Index File is damaged"},
    {1008, "Index File is full"},
};

// The log is plain DOS text; a failed write is ignored, as the program stops anyway.
void WriteLogLine(int fd, const std::string& line) {
  std::string out = line + "\r\n";
  (void)platform::IoWrite(fd, out.data(), out.size());
}

// Writes CORVINAL.ERR in the current directory; false when it could not be created.
bool WriteErrorLog(const std::string& errorText, const platform::CountedString<66>& fileName,
                   std::int32_t recNo) {
  int fd = platform::IoOpen(kErrorLogName, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  std::tm now = platform::CurrentBackend().now();
  // tm_mon counts from 0 and tm_year from 1900, hence the additions. Numbers are not padded:
  // 09:05:03 is logged as 9:5:3.
  WriteLogLine(fd, "Corvinal Fatal Error generated at  " + std::to_string(now.tm_hour) + ":" +
                       std::to_string(now.tm_min) + ":" + std::to_string(now.tm_sec) + " " +
                       std::to_string(now.tm_mon + 1) + "/" + std::to_string(now.tm_mday) + "/" +
                       std::to_string(now.tm_year + 1900));
  WriteLogLine(fd, "");
  // errorText brings its own ": " or is empty, so code 1007 gives "Error 1007: Index File is
  // damaged" and a code absent from the table gives the number alone.
  WriteLogLine(fd, "Error " + std::to_string(StoreError) + errorText);
  WriteLogLine(fd, "");
  if (!fileName.Empty()) {
    WriteLogLine(fd, "File: " + fileName.Str());
    WriteLogLine(fd, "Record: " + std::to_string(recNo));
  }
  WriteLogLine(fd, "");
  WriteLogLine(fd, "Error occured in procedure/function " + ActiveOperation(operationDepth));
  if (operationDepth > 2) WriteLogLine(fd, "As a result from a call to " + ActiveOperation(1));
  (void)platform::IoClose(fd);
  return true;
}

void WriteAtAbs(int row, int col, std::string_view bytes) {
  platform::MoveCursor(row, col);
  platform::WriteText(bytes);
}

// The double-line box of 70 x 5 low on the screen (rows 18-23, columns 5-75), with
// output then restricted to its text area (rows 19-22, columns 7-73).
void DrawErrorBox() {
  constexpr int kLeft = 40 - 70 / 2, kRight = kLeft + 70;
  constexpr int kTop = 12 - 5 / 2 + 8, kBottom = kTop + 5;
  constexpr std::uint8_t kBoxAttr = 0x0F;  // colour 15 on background 0
  platform::ResetWindow();
  platform::SetTextAttr(kBoxAttr);
  platform::ClearRegion(kTop, kLeft, kBottom, kRight);
  const std::string horizontal(kRight - kLeft - 1, static_cast<char>(205));
  WriteAtAbs(
      kTop, kLeft,
      std::string(1, static_cast<char>(201)) + horizontal + std::string(1, static_cast<char>(187)));
  for (int row = kTop + 1; row < kBottom; ++row) {
    WriteAtAbs(row, kLeft, std::string(1, static_cast<char>(186)));
    WriteAtAbs(row, kRight, std::string(1, static_cast<char>(186)));
  }
  WriteAtAbs(
      kBottom, kLeft,
      std::string(1, static_cast<char>(200)) + horizontal + std::string(1, static_cast<char>(188)));
  const std::string title = " Corvinal Error ";
  const int width = kRight - kLeft + 1;
  // Centres the title on the top edge: the box is 71 columns wide and the title has 16 characters,
  // so it starts at column 5 - 1 + 35 - 8 = 31.
  WriteAtAbs(kTop, kLeft - 1 + width / 2 - static_cast<int>(title.size() / 2), title);
  platform::SetTextAttr(kBoxAttr);
  platform::SetWindow(kTop + 1, kLeft + 2, kBottom - 1, kRight - 2);
}

}  // namespace

platform::CountedString<80> ErrorText(std::uint16_t code) {
  for (const ErrorEntry& e : kErrorTexts) {
    if (e.code == code) return platform::CountedString<80>(e.text);
  }
  return {};
}

void EnterOperation(const platform::CountedString<40>& name) {
  // At a depth of 255 a further name is dropped, which keeps operationDepth within the array.
  if (operationDepth < kMaxOperations) activeOperations[operationDepth] = name.View();
  if (operationDepth < kMaxOperations) ++operationDepth;
}

void LeaveOperation() {
  if (operationDepth > 0) --operationDepth;
}

int CurrentOperationDepth() { return operationDepth; }

std::string ActiveOperation(int i) {
  // Entries count from 1, the outermost, to operationDepth, the innermost; any other number gives
  // an empty string.
  if (i < 1 || i > operationDepth) return "";
  return activeOperations[i - 1].Str();
}

void CheckStoreError(const DataFile& file, std::int32_t recNo) {
  if (StoreError == 0) return;
  // The handle's name may carry a NUL inside its counted length; the report gets only the part
  // before it.
  std::string_view name = file.Name.View();
  std::size_t nul = name.find('\0');
  if (nul != std::string_view::npos) name = name.substr(0, nul);
  ReportFatalError(platform::CountedString<66>(name), recNo);
}

void CheckStoreError(const IndexFile& index, std::int32_t recNo) {
  CheckStoreError(index.File, recNo);
}

DeferFatalErrors::DeferFatalErrors() : outer_(deferFatal), depth_(operationDepth) {
  deferFatal = true;
}

// A thrown fatal can unwind past LeaveOperation calls, so the depth goes back to its value at
// construction. Restoring outer_ rather than false keeps an enclosing deferral in force when these
// objects nest.
DeferFatalErrors::~DeferFatalErrors() {
  deferFatal = outer_;
  operationDepth = depth_;
}

// Rebuilds the failing thread's error code and operation names in this thread's own copies, since
// the log is written from those. If this thread is deferring too, the fatal is thrown again.
void ReportDeferredFatal(const DeferredFatal& fatal) {
  StoreError = fatal.Code;
  operationDepth = 0;
  for (const platform::CountedString<40>& name : fatal.Operations) EnterOperation(name);
  ReportFatalError(fatal.FileName, fatal.RecNo);
}

void ReportFatalError(const platform::CountedString<66>& fileName, std::int32_t recNo) {
  // Comes before any output or shutdown, which are left to whoever catches the fatal. The names
  // are copied because they are thread_local and the catcher may report them from another thread.
  if (deferFatal) {
    DeferredFatal fatal{StoreError, fileName, recNo, {}};
    for (int i = 0; i < operationDepth && i < kMaxOperations; ++i)
      fatal.Operations.push_back(activeOperations[i]);
    throw fatal;
  }
  if (inFatal) platform::Halt(platform::kHaltFatal);
  // Indexes being built on threads of their own are left as they are.
  KeyInserter::StopAll();
  platform::Bell();
  std::string errorText = ErrorText(StoreError).Str();
  if (!errorText.empty()) errorText = platform::CountedString<80>(": " + errorText).Str();
  const bool logged = WriteErrorLog(errorText, fileName, recNo);
  const std::string message = logged ? std::string("See ") + kErrorLogName + " for more information"
                                     : std::string("Could not create error file ") + kErrorLogName;
  DrawErrorBox();
  platform::MoveCursor(2, 2);
  platform::WriteText(std::to_string(StoreError) + errorText);
  platform::MoveCursor(4, 33 - static_cast<int>(message.size() / 2));
  platform::WriteText(message);
  (void)platform::ReadChar();
  platform::ResetWindow();
  platform::MoveCursor(24, 1);
  // Clears the bright bit of the box's attribute, turning 0x0F into 0x07.
  platform::SetTextAttr(platform::TextAttr() & ~0x08);
  platform::ClearToEol();
  if (CloseFilesHook) {
    inFatal = true;
    CloseFilesHook();
  }
  platform::Halt(platform::kHaltFatal);
}

bool InFatal() { return inFatal; }

void InitStore() {
  StoreOk = true;
  StoreError = 0;
  operationDepth = 0;
  CloseFilesHook = nullptr;
  inFatal = false;
  // The hook is null by now, so a shortage of memory here is logged and shown, but no files are
  // closed before the halt.
  if (!AllocateStoreBuffers()) {
    StoreError = kErrNoPageStack;
    ReportFatalError(platform::CountedString<66>(), 0);
  }
}

}  // namespace store
