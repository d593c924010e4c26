#include "app/catalog_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>

#include "catalog/stamp_rec.h"
#include "exchange/utilities.h"
#include "platform/backend.h"
#include "platform/console.h"
#include "platform/dosfs.h"
#include "platform/halt.h"
#include "platform/hostio.h"
#include "store/journal.h"
#include "store/program_state.h"
#include "store/store_error.h"
#include "ui/editor.h"
#include "ui/menus.h"
#include "ui/screen.h"

namespace app {

namespace {

constexpr std::uint8_t kNoDuplicates = 0;
constexpr std::size_t kMaxPathLength = 66;  // the store's path capacity

// How far a CloseCatalogFiles in progress has got: 0 none, then 1 to 3 for the step
// begun. The fatal path calls CloseCatalogFiles again when a step fails; that call goes
// on behind the failed step instead of repeating it.
int closeStep = 0;

using StorePath = platform::CountedString<kMaxPathLength>;

// Another copy of the program has this catalog open: it holds the lock.
// A reader shares its lock with other readers; a copy that changes the catalog holds it
// alone.
bool LockedByAnotherCopy(int fd, bool exclusive = true) {
  if (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) return false;
  // A file system without locks leaves the catalog usable, as it was without a lock.
  return errno == EWOULDBLOCK;
}

// Gives up the data file without writing to it: its header belongs to whoever holds it.
void AbandonDataFile() {
  if (DataFile.Fd >= 0) platform::IoClose(DataFile.Fd);
  DataFile = store::DataFile{};
}

void ShowOpenNotice(std::string_view notice) {
  ui::ClearEolAt(14, 1);
  ui::WriteCentered(notice, 14, ui::kStyleBright);
  ui::WaitAnyKey();
}

void ShowCannotOpen(int code) {
  ShowOpenNotice("Catalog files cannot be opened: " +
                 store::ErrorText(static_cast<std::uint16_t>(code)).Str());
}

bool IsYes(std::string_view a) { return a == "Y" || a == "y"; }
bool IsNo(std::string_view a) { return a == "N" || a == "n"; }

// The creation screen; true when the user asked for the files to be made.
bool AskToCreate() {
  ui::SetStyle(ui::kStyleNormal);
  platform::ClearScreen();
  ui::DrawBox(5, 60);
  std::string answer;
  do {
    ui::WriteAt("The Database Filename  is: ", 3, 15, ui::kStyleNormal);
    ui::WriteAt("The Default  Drive     is: ", 4, 15, ui::kStyleNormal);
    ui::WriteAt("The Default  Directory is: ", 5, 15, ui::kStyleNormal);
    // The files are made where the directory says, so that is the drive to show.
    std::string_view dir = ProgramState.Directory.View();
    if (!dir.empty() && (ProgramState.Drive.Empty() || ProgramState.Drive.data[0] != dir[0])) {
      ProgramState.Drive = std::string(1, dir[0]) + ":";
    }
    ui::WriteAt(ProgramState.DataName, 3, 42, ui::kStyleBright);
    ui::WriteAt(ProgramState.Drive, 4, 42, ui::kStyleBright);
    ui::WriteAt(ui::FitToColumns(ProgramState.Directory.View(), 42, platform::kScreenCols), 5, 42,
                ui::kStyleBright);
    ui::WriteAt("Enter Y to create files N to continue", 23, 10, ui::kStyleNormal);
    ui::WriteAt("Y", 23, 16, ui::kStyleBright);
    ui::WriteAt("N", 23, 34, ui::kStyleBright);
    ui::InputString(answer, ui::kStyleHighlight, 1, "Data Files do not exist. Create them (Y/N)?",
                    11, 15, "", 23, 50);
    if (!IsYes(answer) && !IsNo(answer)) platform::WriteText("\a");
  } while (!IsYes(answer) && !IsNo(answer));
  return IsYes(answer);
}

struct CatalogNames {
  std::string dat, in1, in2;
};

using OpenOutcome = CatalogOpenOutcome;

void ShowInUse() { ShowOpenNotice("Catalog files are in use by another program"); }

// True when the file exists and holds no byte: what a creation stopped between making a
// file and writing its header leaves. Such a file holds nothing to keep, and opening it
// would end the program at every start.
bool IsEmptyFile(const std::string& dosPath) {
  std::string host;
  struct stat st;
  return platform::ResolvePath(dosPath, host) == 0 && ::stat(host.c_str(), &st) == 0 &&
         S_ISREG(st.st_mode) && st.st_size == 0;
}

// True when the file exists and is shorter than its header record: an index file left so
// is made anew from the listings, like a missing one.
bool ShorterThan(const std::string& dosPath, off_t bytes) {
  std::string host;
  struct stat st;
  return platform::ResolvePath(dosPath, host) == 0 && ::stat(host.c_str(), &st) == 0 &&
         S_ISREG(st.st_mode) && st.st_size < bytes;
}

// The notice of the last recovery, shown once the catalog is open.
std::string recoveryNotice;

// An index whose header cannot be true of its file or of the data file: a root or free
// page past the file's end, or an empty tree while listings carry numbers for it. It is
// made anew, as a missing one is.
bool IndexHeaderDisagrees(const store::IndexFile& x, bool listingsHaveNumbers) {
  const std::int32_t pages = store::TotalRecords(x.File);
  if (x.Root < 0 || x.Root >= pages) return true;
  if (x.File.FreeCount < 0 || x.File.FreeCount >= pages) return true;
  if (x.File.FirstFree != -1 && (x.File.FirstFree < 1 || x.File.FirstFree >= pages)) return true;
  return x.Root == 0 && listingsHaveNumbers;
}

// Whether some listing in use carries a primary / an alternate number; read only when an
// index is empty, and only until both are seen.
void FindNumberedListings(bool& primary, bool& alternate) {
  primary = alternate = false;
  if (store::UsedRecords(DataFile) <= 0) return;
  std::uint8_t image[catalog::kStampRecSize];
  catalog::StampRec rec;
  const std::int32_t total = store::TotalRecords(DataFile);
  for (std::int32_t r = 1; r < total && !(primary && alternate); ++r) {
    store::GetRec(DataFile, r, image);
    catalog::UnpackStampRec(image, rec);
    if (rec.RecStatus != 0) continue;
    primary |= !rec.CatNumber.Empty();
    alternate |= !rec.AltNumber.Empty();
  }
}

void AppendRecoveryLog(const std::string& dataPath, const std::string& what) {
  std::tm t = platform::CurrentBackend().now ? platform::CurrentBackend().now() : std::tm{};
  const std::string line = "Corvinal recovered " + dataPath + " at " + std::to_string(t.tm_hour) +
                           ":" + std::to_string(t.tm_min) + ":" + std::to_string(t.tm_sec) + " " +
                           std::to_string(t.tm_mon + 1) + "/" + std::to_string(t.tm_mday) + "/" +
                           std::to_string(t.tm_year + 1900) + ": " + what + "\r\n";
  int fd = platform::IoOpen(kRecoveryLogName, O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (fd < 0) return;
  platform::IoWrite(fd, line.data(), line.size());
  platform::IoClose(fd);
}

// Opens the catalog's handles on the files as they are, without the lock (its caller
// holds it), and makes both indexes anew.
void RebuildAfterUndoneImport(const CatalogNames& names) {
  store::OpenFile(DataFile, StorePath(names.dat), catalog::kStampRecSize);
  if (!store::StoreOk) return;
  store::OpenIndex(PrimaryIndex, StorePath(names.in1), catalog::kCatalogKeyLength, kNoDuplicates);
  store::OpenIndex(AlternateIndex, StorePath(names.in2), catalog::kCatalogKeyLength, kNoDuplicates);
  store::AttachJournal(store::JournalPathFor(names.dat), DataFile, PrimaryIndex, AlternateIndex);
  ProgramState.FilesOpen = true;
  exchange::RebuildIndexes();
  CloseCatalogFiles();
}

// Opens the data file and both indexes when the data file exists and no other copy holds
// it. kRefused leaves the DOS code of the failed open in code.
OpenOutcome OpenExisting(const CatalogNames& names, int& code, bool exclusive = true) {
  if (IsEmptyFile(names.dat)) return OpenOutcome::kMissing;  // offered for creation again
  CatalogRecovery recovery = RecoverCatalogFiles(names.dat, names.in1, names.in2);
  if (!recovery.Error.empty()) {
    code = platform::kDosWriteError;
    return OpenOutcome::kRefused;
  }
  if (recovery.Recovered) recoveryNotice = recovery.Notice;
  store::OpenFile(DataFile, StorePath(names.dat), catalog::kStampRecSize);
  if (!store::StoreOk) {
    // Only a file that is not there may be created; one that exists but is refused would
    // be replaced by the creation.
    code = store::StoreError;
    AbandonDataFile();
    // A drive that does not exist only means the file cannot be found there.
    bool missing = code == platform::kDosFileNotFound || code == platform::kDosPathNotFound ||
                   code == platform::kDosInvalidDrive;
    return missing ? OpenOutcome::kMissing : OpenOutcome::kRefused;
  }
  if (LockedByAnotherCopy(DataFile.Fd, exclusive)) {
    AbandonDataFile();
    return OpenOutcome::kInUse;
  }
  // An index file without a whole header counts as missing and is made anew below.
  for (const std::string* in : {&names.in1, &names.in2}) {
    std::string host;
    if (ShorterThan(*in, store::PageRecSize(catalog::kCatalogKeyLength)) &&
        platform::ResolvePath(*in, host) == 0)
      ::unlink(host.c_str());
  }
  store::OpenIndex(PrimaryIndex, StorePath(names.in1), catalog::kCatalogKeyLength, kNoDuplicates);
  bool indexMissing = !store::StoreOk && store::StoreError == platform::kDosFileNotFound;
  store::OpenIndex(AlternateIndex, StorePath(names.in2), catalog::kCatalogKeyLength, kNoDuplicates);
  indexMissing |= !store::StoreOk && store::StoreError == platform::kDosFileNotFound;
  ProgramState.FilesOpen = true;
  store::AttachJournal(store::JournalPathFor(names.dat), DataFile, PrimaryIndex, AlternateIndex);
  bool primaryNumbers = false, alternateNumbers = false;
  if ((store::IndexIsOpen(PrimaryIndex) && PrimaryIndex.Root == 0) ||
      (store::IndexIsOpen(AlternateIndex) && AlternateIndex.Root == 0)) {
    FindNumberedListings(primaryNumbers, alternateNumbers);
  }
  const bool distrusted =
      (store::IndexIsOpen(PrimaryIndex) && IndexHeaderDisagrees(PrimaryIndex, primaryNumbers)) ||
      (store::IndexIsOpen(AlternateIndex) &&
       IndexHeaderDisagrees(AlternateIndex, alternateNumbers));
  // An index file lost next to its data file, or one that cannot be right, is made anew
  // from the listings at once: left so, the next listing added would end the program, or
  // a listing stored would not be found.
  // A reader makes them only while no other reader shares the catalog.
  if (indexMissing || distrusted) {
    if (!exclusive && LockedByAnotherCopy(DataFile.Fd, true)) {
      CloseCatalogFiles();
      return OpenOutcome::kInUse;
    }
    exchange::RebuildIndexes();
    if (!exclusive) ::flock(DataFile.Fd, LOCK_SH | LOCK_NB);
  }
  return OpenOutcome::kOpened;
}

// Closes and removes the files a creation cut short by the fatal path has made (those
// whose handle is still open: the close-files hook closes nothing before the catalog is
// open). Left behind, a data file without its indexes would be opened at the next start
// instead of being offered for creation again.
void RemovePartialCreation(const CatalogNames& names) {
  auto remove = [](store::DataFile& f, const std::string& dosPath) {
    if (f.Fd < 0) return;
    platform::IoClose(f.Fd);
    f = store::DataFile{};
    std::string host;
    if (platform::ResolvePath(dosPath, host) == 0) ::unlink(host.c_str());
  };
  remove(AlternateIndex.File, names.in2);
  remove(PrimaryIndex.File, names.in1);
  remove(DataFile, names.dat);
}

// Makes the three files and commits them, so that they are a valid empty catalog on disk
// at once. A data file that cannot be made (its directory is missing or refuses new
// files) is not reported by MakeFile; MakeIndex then ends the program with the system's
// error for the primary index, which cannot be made there either. kInUse when another
// copy took the new data file first.
OpenOutcome MakeCatalog(const CatalogNames& names) {
  // A journal left by an earlier catalog of the name belongs to files that are gone.
  store::RemoveFileIfPresent(store::JournalPathFor(names.dat));
  try {
    store::MakeFile(DataFile, StorePath(names.dat), catalog::kStampRecSize);
    if (store::StoreOk && LockedByAnotherCopy(DataFile.Fd)) {
      AbandonDataFile();
      return OpenOutcome::kInUse;
    }
    store::MakeIndex(PrimaryIndex, StorePath(names.in1), catalog::kCatalogKeyLength, kNoDuplicates);
    store::MakeIndex(AlternateIndex, StorePath(names.in2), catalog::kCatalogKeyLength,
                     kNoDuplicates);
  } catch (const platform::HaltException&) {
    RemovePartialCreation(names);
    throw;
  }
  ProgramState.FilesOpen = true;
  store::BeginSyncRound();
  store::FlushFile(DataFile);
  store::FlushIndex(PrimaryIndex);
  store::FlushIndex(AlternateIndex);
  store::EndSyncRound();
  // The three new names are on disk only once their directory is committed.
  if (store::SyncDirectoryOf(names.dat) != 0) {
    store::StoreError = static_cast<std::uint16_t>(platform::DosErrorFromErrno(errno, true));
    store::CheckStoreError(DataFile, 0);
  }
  store::AttachJournal(store::JournalPathFor(names.dat), DataFile, PrimaryIndex, AlternateIndex);
  return OpenOutcome::kOpened;
}

void CreateCatalog(const CatalogNames& names) {
  ui::WriteAt("Creating Data and Index Files", 13, 15, ui::kStyleBright);
  if (MakeCatalog(names) == OpenOutcome::kInUse) ShowInUse();
}

// The three names of the settings in ProgramState, Directory given its closing "\".
// False when they do not fit the store: a name cut to its capacity would make the three
// files one and the same.
bool NamesFromSettings(CatalogNames& names) {
  std::string directory = ProgramState.Directory.Str();
  if (directory.empty() || directory.back() != '\\') directory += '\\';
  ProgramState.Directory = directory;
  const std::string base = directory + ProgramState.DataName.Str();
  names = CatalogNames{base + ".DAT", base + ".IN1", base + ".IN2"};
  return names.in2.size() <= kMaxPathLength;
}

}  // namespace

CatalogOpenOutcome OpenCatalogWithoutScreen(bool exclusive, bool create, int& code,
                                            std::string& notice) {
  CloseCatalogFiles();
  code = 0;
  notice.clear();
  CatalogNames names;
  if (!NamesFromSettings(names)) {
    code = platform::kDosPathNotFound;
    return OpenOutcome::kRefused;
  }
  OpenOutcome outcome = OpenExisting(names, code, exclusive);
  if (outcome == OpenOutcome::kMissing && create) outcome = MakeCatalog(names);
  notice = recoveryNotice;
  recoveryNotice.clear();
  return outcome;
}

CatalogRecovery RecoverCatalogFiles(const std::string& dataPath, const std::string& primaryPath,
                                    const std::string& alternatePath) {
  CatalogRecovery result;
  std::string host;
  if (platform::ResolvePath(dataPath, host) != 0) return result;
  // Without a journal that holds anything, nothing is in flight: only new index files
  // left by a rebuild cut short are let go.
  std::string journalHost;
  struct stat st;
  if (platform::ResolvePath(store::JournalPathFor(dataPath), journalHost) != 0 ||
      ::stat(journalHost.c_str(), &st) != 0 || st.st_size == 0) {
    store::RemoveFileIfPresent(store::NewIndexPathFor(primaryPath));
    store::RemoveFileIfPresent(store::NewIndexPathFor(alternatePath));
    return result;
  }
  int fd = platform::IoOpen(host, O_RDWR);
  if (fd < 0) return result;  // the opening that follows reports it
  // Only the copy that holds the catalog may change it; another that has it open has
  // recovered it already.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    platform::IoClose(fd);
    result.InUse = true;
    return result;
  }
  store::RecoveryReport r = store::RecoverJournal(dataPath, primaryPath, alternatePath);
  if (r.Error.empty() && r.RebuildNeeded) {
    RebuildAfterUndoneImport(CatalogNames{dataPath, primaryPath, alternatePath});
  }
  platform::IoClose(fd);
  if (!r.Error.empty()) {
    result.Error = r.Error;
    AppendRecoveryLog(dataPath, "not recovered: " + r.Error);
  } else if (r.ImportUndone) {
    result.Recovered = true;
    result.Notice = "An interrupted import was undone";
    AppendRecoveryLog(dataPath, "an interrupted import was undone and the indexes checked");
  } else if (r.Recovered) {
    result.Recovered = true;
    result.Notice = "An interrupted change was completed from the journal";
    AppendRecoveryLog(dataPath, "an interrupted change was completed from the journal (" +
                                    std::to_string(r.Entries) + " writes)");
  } else if (r.ForeignJournal) {
    AppendRecoveryLog(dataPath, "a journal written for other files was set aside");
  }
  return result;
}

void OpenCatalogFiles() {
  CloseCatalogFiles();

  CatalogNames names;
  if (!NamesFromSettings(names)) {
    ShowCannotOpen(platform::kDosPathNotFound);
    return;
  }

  int code = 0;
  OpenOutcome outcome = OpenExisting(names, code);
  if (outcome == OpenOutcome::kMissing) {
    if (!AskToCreate()) return;
    // Another copy may have made the catalog while the question was on the screen; its
    // files are opened (or found locked), never replaced.
    outcome = OpenExisting(names, code);
    if (outcome == OpenOutcome::kMissing) {
      CreateCatalog(names);
      return;
    }
  }
  if (outcome == OpenOutcome::kInUse) ShowInUse();
  if (outcome == OpenOutcome::kRefused) ShowCannotOpen(code);
  if (!recoveryNotice.empty()) {
    if (outcome == OpenOutcome::kOpened) ShowOpenNotice(recoveryNotice);
    recoveryNotice.clear();
  }
}

void CloseCatalogFiles() {
  if (!ProgramState.FilesOpen) return;
  if (closeStep < 1) {
    closeStep = 1;
    // The images of the last change that its files have not committed yet, together.
    store::SettleJournal();
    if (store::IndexIsOpen(AlternateIndex)) store::CloseIndex(AlternateIndex);
  }
  if (closeStep < 2) {
    closeStep = 2;
    if (store::IndexIsOpen(PrimaryIndex)) store::CloseIndex(PrimaryIndex);
  }
  if (closeStep < 3) {
    closeStep = 3;
    store::CloseFile(DataFile);
  }
  store::DetachJournal();
  closeStep = 0;
  ProgramState.FilesOpen = false;
}

}  // namespace app
