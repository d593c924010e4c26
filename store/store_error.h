// The fatal path of the keyed file storage: result flags, error texts, the tracking of
// which storage operation runs, the error log "CORVINAL.ERR", the error box, and start-up.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/counted_string.h"

namespace store {

struct DataFile;
struct IndexFile;

// Result of the last storage operation. Written only by the store module; read by every
// caller. StoreOk carries the ordinary outcomes (found, opened, ...); StoreError holds the
// code of the last step that set one (0 = none). Each thread has its own (the program's
// is the main thread's; a helper thread of the store, KeyInserter, has the other).
extern thread_local bool StoreOk;
extern thread_local std::uint16_t StoreError;

// Codes of the storage layer itself (the operating system's codes are 1 to 106).
constexpr std::uint16_t kErrRecordTooBig = 1000;
constexpr std::uint16_t kErrRecordTooSmall = 1001;
constexpr std::uint16_t kErrKeyTooLong = 1002;
constexpr std::uint16_t kErrRecordSize = 1003;
constexpr std::uint16_t kErrIndexSize = 1004;
constexpr std::uint16_t kErrNoPageStack = 1005;
constexpr std::uint16_t kErrDataDamaged = 1006;
constexpr std::uint16_t kErrIndexDamaged = 1007;
constexpr std::uint16_t kErrIndexFull = 1008;
constexpr std::uint16_t kErrFileNotOpen = 103;

// Name of the error log, created in the current directory on a fatal failure.
constexpr const char* kErrorLogName = "CORVINAL.ERR";

// The text of an error code ("Disk write error" for 101), or an empty text.
platform::CountedString<80> ErrorText(std::uint16_t code);

// Called first and last by every public storage operation with its own name
// ("GetRec", "FindKey", ...), so that the log can name where a failure happened. The
// names are kept per thread.
void EnterOperation(const platform::CountedString<40>& name);
void LeaveOperation();
// Number of active operations and the name of the i-th (1 = outermost); "" past the end.
int CurrentOperationDepth();
std::string ActiveOperation(int i);

// If StoreError is not 0, reports it as fatal for the file (named as it was opened) and
// the record number; never returns then. Otherwise does nothing.
void CheckStoreError(const DataFile& file, std::int32_t recNo);
void CheckStoreError(const IndexFile& index, std::int32_t recNo);

// Beeps, writes CORVINAL.ERR, shows the error box, waits for a key, calls
// CloseFilesHook once and stops the program with exit code 1 (platform::kHaltFatal). Entered
// again while the hook runs, it stops at once. An empty name: no file is concerned.
[[noreturn]] void ReportFatalError(const platform::CountedString<66>& fileName, std::int32_t recNo);

// A fatal failure held back instead of reported: all that its report shows.
struct DeferredFatal {
  std::uint16_t Code = 0;
  platform::CountedString<66> FileName;
  std::int32_t RecNo = 0;
  std::vector<platform::CountedString<40>> Operations;  // outermost first
};
// While one lives on a thread, a fatal failure of the store on that thread does not report
// but throws the DeferredFatal that ReportDeferredFatal reports later, so that work done
// on two threads at once ends in the report that the same work done in order would show,
// drawn once, by the main thread. The operations of the thread are as on entry afterwards.
class DeferFatalErrors {
 public:
  DeferFatalErrors();
  ~DeferFatalErrors();
  DeferFatalErrors(const DeferFatalErrors&) = delete;
  DeferFatalErrors& operator=(const DeferFatalErrors&) = delete;

 private:
  bool outer_;
  int depth_;
};
// Reports a failure held back, as ReportFatalError would have at its place: the code and
// the operations it happened in are those of then.
[[noreturn]] void ReportDeferredFatal(const DeferredFatal& fatal);

// The application's close-files routine, called from the fatal path; empty: none.
extern std::function<void()> CloseFilesHook;
// True once the fatal path has started calling CloseFilesHook.
bool InFatal();

// Storage start-up, once before anything else of the store is used: resets the state
// above (hook none, not in the fatal path) and allocates the page buffer, its use order
// and the work buffer. Too little memory ends in the fatal report with code 1005.
// Running it again starts afresh (tests do), forgetting every resident page.
void InitStore();

}  // namespace store
