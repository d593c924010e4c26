/*
 * Turns the arguments of one run into a single action, carries it out on the catalog without the
 * screen and returns the process exit code. RunCommandLine calls RunAction, which parses the
 * arguments, sets up the drive map and hands the parsed options to the function of the chosen
 * command. Those that work on an open catalog get it through OpenCatalog, which fills
 * ProgramState, and then share the store's global DataFile, PrimaryIndex and AlternateIndex. A
 * command that has opened the catalog closes it with CloseCatalogFiles before it returns. A fatal
 * storage error leaves the command as a HaltException, which RunAction turns into a message and an
 * exit code.
 */
#include "app/command_line.h"

#include <fcntl.h>
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "app/catalog_files.h"
#include "app/check_repair.h"
#include "catalog/stamp_rec.h"
#include "corvinal_version.h"
#include "exchange/csv.h"
#include "exchange/utilities.h"
#include "platform/backend.h"
#include "platform/dosfs.h"
#include "platform/halt.h"
#include "platform/hostio.h"
#include "reports/report_select.h"
#include "reports/report_writer.h"
#include "store/data_file.h"
#include "store/index_file.h"
#include "store/journal.h"
#include "store/program_state.h"
#include "store/store_error.h"

namespace app {

namespace {

using corvinal::kVersionText;
// An import prints at most this many faults and then counts the rest: 27 faults give 20 lines and
// "7 more faults".
constexpr int kFaultsShown = 20;
// Stands in messages where the file name would be when FILE is "-".
constexpr const char* kStandardInput = "standard input";

// Printed with fputs and not as a format, so a percent sign in it would need no doubling. The
// options named here have to agree with kLongOptions and with the checks at the end of
// ParseOptions.
constexpr const char* kUsageText =
    "Usage: corvinal [CATALOG]\n"
    "       corvinal --export FILE [CATALOG]\n"
    "       corvinal --import FILE [CATALOG]\n"
    "       corvinal --report TYPE [--range RANGE] [--alternate] [CATALOG]\n"
    "       corvinal --find TEXT [CATALOG]\n"
    "       corvinal --backup DIR [CATALOG]\n"
    "       corvinal --stats [--alternate] [CATALOG]\n"
    "       corvinal --check [CATALOG] | --repair [CATALOG]\n"
    "       corvinal -h | --help | -V | --version\n"
    "\n"
    "Corvinal keeps the catalog and inventory of a stamp collection in a full-screen\n"
    "terminal of at least 80 x 24 characters.\n"
    "\n"
    "CATALOG  the catalog's data file, for example C:\\STAMPS\\MYCOLL.DAT or\n"
    "         /home/ann/mycoll.dat; without it the catalog is StampFil.DAT in the\n"
    "         current directory. Its index files (.IN1, .IN2) lie beside it.\n"
    "\n"
    "Commands, one per run, without the screen:\n"
    "--export FILE  every listing as CSV in UTF-8 with a header row, in primary\n"
    "          catalog order, then those without a primary number (FILE - : standard\n"
    "          output)\n"
    "--import FILE  adds the listings of a CSV file (FILE - : standard input); any\n"
    "          fault refuses the whole file\n"
    "--report TYPE  a report to standard output as the report screen writes it to a\n"
    "          file; TYPE is description, general, inventory or xref\n"
    "--range RANGE  catalog (the default), mint, used, pblp, fdc, or a partial range\n"
    "          TYPE,NUMBER[,VARIETY]..TYPE,NUMBER[,VARIETY], as US,1..US,99,b\n"
    "--alternate  follows the alternate catalog, as after Switch Catalog\n"
    "--find TEXT  the listings with TEXT in a text field, capitals or not, as CSV\n"
    "--backup DIR  dated copies of the three files in DIR, checked\n"
    "--stats   the figures of the statistics screen\n"
    "--check   verifies the catalog's files without changing them: exit code 0 when\n"
    "          they are consistent, 1 when problems were found, 2 when the catalog\n"
    "          cannot be opened\n"
    "--repair  changes nothing on a sound catalog; otherwise copies the three files\n"
    "          to dated .bak files beside them and mends only what is broken\n"
    "\n"
    "Exit codes of the other commands: 0 done, 1 the action failed (an import\n"
    "refused stores nothing), 2 a usage error, or the catalog cannot be opened or\n"
    "is in use by another program.\n"
    "\n"
    "Main menu keys:\n"
    "  1  View a stamp catalog listing      5  Print or display a report\n"
    "  2  Add a stamp catalog listing       6  Utilities\n"
    "  3  Update a stamp catalog listing    7  Switch catalog (primary/alternate)\n"
    "  4  Delete a stamp catalog listing    8  Display statistics\n"
    "  X  Exit.  Up and Down move the highlight, Enter runs the highlighted item.\n"
    "\n"
    "Environment:\n"
    "  NO_COLOR          set and not empty: monochrome screens, no colour sent\n"
    "  CORVINAL_DRIVES   drive letters for host directories, as \"D=/mnt/usb;E=/srv\"\n"
    "                    (C: is the starting directory, Z: is /)\n"
    "  CORVINAL_PRINTER  where printed reports go: a file or device path, or\n"
    "                    \"|command\" to pipe them into a command (default: lpr or lp)\n";

// kScreen doubles as "no action named yet": ParseOptions starts from it and refuses a second
// action as soon as the value differs.
enum class Action {
  kScreen,
  kHelp,
  kVersion,
  kCheck,
  kRepair,
  kExport,
  kImport,
  kReport,
  kFind,
  kBackup,
  kStats
};

// What ParseOptions found. The range and catalog pointers point into argv and are not copies, so
// argv must outlive this; nullptr means that the option or name was not given.
struct Options {
  Action action = Action::kScreen;
  std::string actionName;  // the option that named it, for messages
  std::string argument;    // FILE, TYPE, TEXT or DIR
  const char* range = nullptr;
  bool alternate = false;
  const char* catalog = nullptr;
};

// Where a command writes: results to out, messages and progress to err. The streams belong to the
// caller, and nothing here closes them.
struct Streams {
  std::FILE* out;
  std::FILE* err;
};

// A usage error, said as "corvinal: ..." with the exit code 2.
int Usage(const Streams& s, const std::string& message) {
  // Also serves for a catalog that cannot be opened, which shares the exit code with usage errors.
  // The code is returned so that a caller can print and leave in one statement.
  std::fprintf(s.err, "corvinal: %s\n", message.c_str());
  return kExitUsage;
}

// The counterpart of Usage for an action that was understood but did not succeed; it differs only
// in the exit code.
int Fail(const Streams& s, const std::string& message) {
  std::fprintf(s.err, "corvinal: %s\n", message.c_str());
  return kExitFailed;
}

// Takes the error number as a value, so that a caller can save errno before a clean-up call that
// may change it. The text is copied out of strerror's storage at once.
std::string ErrnoText(int err) { return std::strerror(err); }

// --- progress on a terminal -----------------------------------------------------------------

// When the command started: progress is shown once it has taken more than a second.
std::chrono::steady_clock::time_point commandStart;

// A count on standard error for a long export or import, shown only on a terminal and only
// once the command has taken more than a second; each stage ends its line with its total.
class Progress {
 public:
  // The verb is kept as a pointer, so it must outlive the object; the callers pass string
  // literals. When standard error is not a terminal, Step and the destructor print nothing.
  Progress(std::FILE* err, const char* verb, std::size_t total)
      : err_(err), verb_(verb), total_(total), tty_(::isatty(::fileno(err)) == 1) {}
  // Ends the stage with the full total, because the last Step shown may have been well short of
  // it. A stage that showed no count still gets this line once the command as a whole has run for
  // a second; a quicker one leaves no trace.
  ~Progress() {
    if (!tty_) return;
    if (!shown_ && Clock::now() - commandStart < std::chrono::seconds(1)) return;
    std::fprintf(err_, "\rcorvinal: %s %zu of %zu listings\n", verb_, total_, total_);
  }
  void Step(std::size_t done) {
    // The clock is read only at every 256th listing (256, 512, 768 and so on), which keeps the
    // cost of a call in the inner loop to a mask and a compare.
    if (!tty_ || (done & 255) != 0) return;
    const auto now = Clock::now();
    // The second is counted from the start of the command and not of this stage, so a later stage
    // may show its count at once. After the first count, at least 200 milliseconds pass between
    // two updates, to spare a slow terminal.
    if (now - commandStart < std::chrono::seconds(1) ||
        (shown_ && now - last_ < std::chrono::milliseconds(200))) {
      return;
    }
    last_ = now;
    shown_ = true;
    // The carriage return puts the cursor back at the start of the line, so each count overwrites
    // the one before; the line feed comes only from the destructor.
    std::fprintf(err_, "\rcorvinal: %s %zu of %zu listings", verb_, done, total_);
    std::fflush(err_);
  }

 private:
  using Clock = std::chrono::steady_clock;
  std::FILE* err_;
  const char* verb_;
  std::size_t total_;
  bool tty_;
  bool shown_ = false;
  // Has a meaning only once shown_ is true; Step tests shown_ before it looks at this.
  Clock::time_point last_;
};

// --- the catalog ----------------------------------------------------------------------------

// The store's fatal path waits for a key before it closes the files; without a screen
// there is none to wait for, so it goes on at once. Page breaks find no key waiting.
void UseBackendWithoutKeys() {
  // Starts from the backend in force and replaces only the two members that need a keyboard or a
  // screen; the others stay as they were.
  platform::Backend backend = platform::CurrentBackend();
  // A caller that only polls is told that no key is there, and one that waits gets Enter at once.
  // Answering Enter to a poll as well would look like a user who keeps pressing the key.
  backend.nextKey = [](std::string& bytes, bool wait) {
    if (!wait) return false;
    bytes = "\r";
    return true;
  };
  backend.present = nullptr;
  platform::SetBackend(backend);
}

// Opens the catalog the argument names, as the screen program would find it. Returns
// kExitOk with it open, or the exit code after the message. `missing` (when given) is set
// instead of failing when there is no data file.
int OpenCatalog(const Options& o, const Streams& s, bool exclusive, bool* missing = nullptr) {
  CatalogPaths paths;
  // Besides filling the paths, this sets Drive, Directory and DataName in ProgramState.
  // DataFileName builds on them, so it must not be called before this has run.
  if (!CatalogPathsFor(o.catalog, paths)) {
    return Usage(s, paths.Dat + ": the catalog's path is too long");
  }
  store::InitStore();
  // Lets the store close the catalog's files on its fatal path, where control does not come back
  // to the command that opened them.
  store::CloseFilesHook = CloseCatalogFiles;
  UseBackendWithoutKeys();
  int code = 0;
  std::string notice;
  // The second argument is false, so a catalog that is not there is reported as kMissing and not
  // made. RunImport makes one with a second call that passes true.
  const CatalogOpenOutcome outcome = OpenCatalogWithoutScreen(exclusive, false, code, notice);
  // A notice is printed whatever the outcome, so it may also accompany a catalog that did open.
  if (!notice.empty()) std::fprintf(s.err, "corvinal: %s: %s\n", paths.Dat.c_str(), notice.c_str());
  switch (outcome) {
    case CatalogOpenOutcome::kOpened:
      return kExitOk;
    case CatalogOpenOutcome::kInUse:
      return Usage(s, paths.Dat + ": the catalog is in use by another program");
    case CatalogOpenOutcome::kMissing:
      // Here kExitOk comes back with no catalog open. A caller that passes `missing` must test it
      // before it touches DataFile or the indexes.
      if (missing != nullptr) {
        *missing = true;
        return kExitOk;
      }
      return Usage(s, paths.Dat + ": there is no such catalog");
    case CatalogOpenOutcome::kRefused:
      break;
  }
  return Usage(s, paths.Dat + ": the catalog cannot be opened: " +
                      store::ErrorText(static_cast<std::uint16_t>(code)).Str());
}

// The DOS path of the data file from ProgramState. A root such as "C:\" already ends in a
// backslash and gets no second one. The name ends in the four characters ".DAT", which RunBackup
// counts on when it cuts them off.
std::string DataFileName() {
  std::string dir = ProgramState.Directory.Str();
  if (dir.empty() || dir.back() != '\\') dir += '\\';
  return dir + ProgramState.DataName.Str() + ".DAT";
}

// Reads one record and unpacks it. The number is not checked here: it must be from 1 to
// TotalRecords - 1, as ListingsInPrimaryOrder delivers it, since record 0 is the file's header.
catalog::StampRec ReadListing(std::int32_t recNo) {
  std::uint8_t image[catalog::kStampRecSize];
  store::GetRec(DataFile, recNo, image);
  catalog::StampRec rec;
  catalog::UnpackStampRec(image, rec);
  return rec;
}

// Every listing of the data file: those of the primary index in key order, then every
// other listing in use (without a primary number, or left out of the index) in record order.
std::vector<std::int32_t> ListingsInPrimaryOrder() {
  std::vector<std::int32_t> order;
  const std::int32_t total = store::TotalRecords(DataFile);
  // One flag for each record number, so that a record comes out once even when the index names it
  // twice, and so that the second pass can tell what the first has taken. For example, with 5
  // records in all and an index that gives 3, 1, 3, 9, the first pass yields 3, 1, and the second
  // looks at 2 and 4.
  std::vector<bool> seen(static_cast<std::size_t>(total > 0 ? total : 0), false);
  store::RewindIndex(PrimaryIndex);
  store::RewindIndex(AlternateIndex);
  std::int32_t ref = 0;
  store::IndexKey key;
  for (;;) {
    store::NextKey(PrimaryIndex, ref, key);
    // StoreOk turning false after NextKey is the end of the index, which is how this loop ends
    // normally.
    if (!store::StoreOk) break;
    // A reference outside the data file is passed over before it can index the vector or reach
    // GetRec; this lets a listing export go on past such an index entry.
    if (ref < 1 || ref >= total || seen[static_cast<std::size_t>(ref)]) continue;
    seen[static_cast<std::size_t>(ref)] = true;
    order.push_back(ref);
  }
  // GetRec delivers a whole record, so the buffer needs the full record size although only four
  // bytes are looked at.
  std::uint8_t status[catalog::kStampRecSize];
  for (std::int32_t r = 1; r < total; ++r) {
    if (seen[static_cast<std::size_t>(r)]) continue;
    store::GetRec(DataFile, r, status);
    // A record counts as in use when its first four bytes are all zero; anything else there marks
    // it as free, and it is left out.
    if ((status[0] | status[1] | status[2] | status[3]) == 0) order.push_back(r);
  }
  return order;
}

// --- output files ---------------------------------------------------------------------------

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // A write may take only part of the bytes, as pipes often do: of 10 bytes with 4 written, the
    // remaining 6 go round again. An interrupted call is simply repeated.
    ssize_t n = platform::IoWrite(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Callers explain a failure through errno, and a write that returns 0 sets none; without
      // this the message would show some earlier error.
      if (n == 0) errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Commits a directory, so that a name made or changed in it survives a power cut.
void SyncDirectory(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  // Committing the directory is an extra: the file itself is already in place, so a directory that
  // cannot be opened is no reason to fail.
  if (fd < 0) return;
  platform::IoFsync(fd);
  ::close(fd);
}

// The part before the last slash: "a.csv" gives ".", "/a.csv" gives "/" and "/srv/x/a.csv" gives
// "/srv/x". The root is a case of its own because cutting at position 0 would leave an empty name.
std::string DirectoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Device and inode together identify a file whatever name leads to it, so another spelling of the
// path, a link or a relative name is recognised too.
bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Guards against an export that names one of the catalog's own files. It compares with the open
// descriptors and therefore works only while the catalog is open.
bool IsOpenCatalogFile(const struct stat& target) {
  for (int fd : {DataFile.Fd, PrimaryIndex.File.Fd, AlternateIndex.File.Fd}) {
    struct stat st;
    if (fd >= 0 && ::fstat(fd, &st) == 0 && SameFile(st, target)) return true;
  }
  return false;
}

// Writes `bytes` as the file at the host path: into a new file beside it that is committed
// and then renamed over it, so that a reader sees the old file or the whole new one. A
// device or pipe of that name is written to as it is. "" or the reason it failed.
std::string ReplaceFile(const std::string& path, std::string_view bytes) {
  struct stat st;
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (exists) {
    if (S_ISDIR(st.st_mode)) return "it is a directory";
    if (IsOpenCatalogFile(st)) return "it is a file of the catalog";
    // A device or pipe must not be replaced by a regular file, so the rename is not used for it.
    // There is no old content to keep whole either.
    if (!S_ISREG(st.st_mode)) {
      int fd = platform::IoOpen(path, O_WRONLY);
      if (fd < 0) return ErrnoText(errno);
      bool ok = WriteAll(fd, bytes);
      // Closing may change errno, so the reason for a failed write is saved first. A close that
      // fails after a good write counts as a failure in its own right.
      int saved = errno;
      if (platform::IoClose(fd) != 0 && ok) return ErrnoText(errno);
      return ok ? "" : ErrnoText(saved);
    }
  }
  std::string temp;
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    // The temporary file lies in the target's own directory because rename works only within one
    // file system. The process number and a counter make the name, and O_EXCL makes sure that no
    // existing file is taken over.
    temp = path + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
    fd = platform::IoOpen(temp, O_WRONLY | O_CREAT | O_EXCL, 0666);
    // Only a name that is already taken is worth another try; any other error would come again.
    // The limit ends the search after attempt 101.
    if (fd < 0 && (errno != EEXIST || attempt > 100)) return ErrnoText(errno);
  }
  std::string reason;
  // The file keeps the permissions it had: a private export stays private.
  if (exists && ::fchmod(fd, st.st_mode & 07777) != 0) reason = ErrnoText(errno);
  // The order matters: the content reaches the disk before the rename below gives it the final
  // name. The other way round, a power cut could leave the name on an incomplete file.
  if (reason.empty() && (!WriteAll(fd, bytes) || platform::IoFsync(fd) != 0)) {
    reason = ErrnoText(errno);
  }
  // A close can report a write error that came late, so it is checked before the old file is given
  // up. An earlier reason is kept, as it is the cause.
  if (platform::IoClose(fd) != 0 && reason.empty()) reason = ErrnoText(errno);
  if (reason.empty() && ::rename(temp.c_str(), path.c_str()) != 0) reason = ErrnoText(errno);
  // Until the rename succeeds the old file is untouched, so removing the temporary one is all the
  // clean-up a failure needs.
  if (!reason.empty()) {
    ::unlink(temp.c_str());
    return reason;
  }
  SyncDirectory(DirectoryOf(path));
  return "";
}

// Sends the bytes to FILE: standard output for "-", else the file replaced as a whole.
int WriteOutput(const Options& o, const Streams& s, std::string_view bytes) {
  if (o.argument == "-") {
    // The bytes go straight to the descriptor, past the stream's buffer. Text already in the
    // buffer has to leave first or it would come out after them.
    std::fflush(s.out);
    if (!WriteAll(::fileno(s.out), bytes)) return Fail(s, "standard output: " + ErrnoText(errno));
    return kExitOk;
  }
  std::string reason = ReplaceFile(o.argument, bytes);
  if (!reason.empty()) return Fail(s, o.argument + ": cannot be written: " + reason);
  return kExitOk;
}

// The whole of FILE ("-": standard input); false with the reason.
bool ReadInput(const std::string& name, std::string& text, std::string& reason) {
  // Descriptor 0 belongs to the process and was not opened here, which is why the closes below
  // leave it alone.
  int fd = name == "-" ? 0 : platform::IoOpen(name, O_RDONLY);
  if (fd < 0) {
    reason = ErrnoText(errno);
    return false;
  }
  struct stat st;
  // A directory can be opened for reading and would fail only at the first read; testing here
  // gives a plainer reason.
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    reason = "it is a directory";
    if (fd != 0) platform::IoClose(fd);
    return false;
  }
  char buf[1 << 16];
  for (;;) {
    ssize_t n = platform::IoRead(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      reason = ErrnoText(errno);
      if (fd != 0) platform::IoClose(fd);
      return false;
    }
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  if (fd != 0) platform::IoClose(fd);
  return true;
}

// --- the commands -----------------------------------------------------------------------------

int RunExport(const Options& o, const Streams& s) {
  int code = OpenCatalog(o, s, false);
  if (code != kExitOk) return code;
  // The numbers are collected first and the listings read one by one afterwards, so the total for
  // the progress count is known from the start.
  const std::vector<std::int32_t> order = ListingsInPrimaryOrder();
  std::string csv = exchange::CsvHeaderRow();
  {
    // The inner block ends the progress object, and so its line on the terminal, before the output
    // is written.
    Progress progress(s.err, "exporting", order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
      csv += exchange::CsvListingRow(ReadListing(order[i]));
      progress.Step(i + 1);
    }
  }
  // The catalog must still be open here: ReplaceFile recognises the catalog's own files by their
  // open descriptors, and after CloseCatalogFiles it could no longer refuse them.
  code = WriteOutput(o, s, csv);
  CloseCatalogFiles();
  return code;
}

// A listing that was read without faults, kept with its line in the CSV file so that a later
// duplicate can name that line.
struct ImportRow {
  catalog::StampRec rec;
  int line = 0;
};

// A duplicate identification: against the listings read before in the file, or against
// the catalog's index when it is open.
void CheckIdentification(const ImportRow& row, bool alternate, bool catalogOpen,
                         std::map<std::string, int>& inFile,
                         std::vector<exchange::CsvFault>& faults) {
  const catalog::StampRec& r = row.rec;
  const platform::CountedString<10>& number = alternate ? r.AltNumber : r.CatNumber;
  // A listing without a number has no identification in this catalog, so any number of such
  // listings may stand side by side.
  if (number.Empty()) return;
  catalog::CatalogKey key = alternate
                                ? catalog::MakeCatalogKey(r.AltType, r.AltNumber, r.AltVariety)
                                : catalog::MakeCatalogKey(r.CatType, r.CatNumber, r.CatVariety);
  const char* field = alternate ? "alternate_number" : "catalog_number";
  const char* what = alternate ? "alternate" : "catalog";
  auto [it, added] = inFile.emplace(key.Str(), row.line);
  if (!added) {
    faults.push_back({row.line, field,
                      std::string("the same ") + what + " identification as line " +
                          std::to_string(it->second)});
    // A duplicate within the file is reported once for this field; the index is not asked about it
    // as well, since the first line with the key has already been looked up.
    return;
  }
  if (!catalogOpen) return;
  std::int32_t ref = 0;
  store::IndexKey probe = key;
  store::FindKey(alternate ? AlternateIndex : PrimaryIndex, ref, probe);
  // StoreOk after FindKey means that the key was found, which for an import is the fault.
  if (store::StoreOk) {
    faults.push_back(
        {row.line, field,
         std::string("a listing with this ") + what + " identification is in the catalog"});
  }
}

// Adds all listings of a CSV file or none. Every row is read and checked, and the faults of the
// whole file are gathered, before the first record is stored; only then is a missing catalog made.
int RunImport(const Options& o, const Streams& s) {
  const std::string shown = o.argument == "-" ? kStandardInput : o.argument;
  std::string text, reason;
  // The input is read to its end before the catalog is opened, so the catalog is not held while a
  // slow pipe delivers its data.
  if (!ReadInput(o.argument, text, reason)) return Fail(s, shown + ": cannot be read: " + reason);
  bool missing = false;
  int code = OpenCatalog(o, s, true, &missing);
  if (code != kExitOk) return code;
  // A new catalog is made only in a directory that is there: a mistyped one is the user's
  // to put right, not a storage failure.
  std::string host;
  struct stat dir;
  if (missing && (platform::ResolvePath(DataFileName(), host) != 0 ||
                  ::stat(DirectoryOf(host).c_str(), &dir) != 0 || !S_ISDIR(dir.st_mode))) {
    return Usage(s, DataFileName() + ": the catalog's directory does not exist");
  }

  std::vector<exchange::CsvFault> faults;
  std::vector<exchange::CsvRecord> records = exchange::SplitCsv(text, faults);
  std::vector<ImportRow> rows;
  if (records.empty() || records.front().line != 1) {
    if (faults.empty()) faults.push_back({1, "header", "the file has no header row"});
  } else {
    std::vector<int> columns = exchange::MapCsvHeader(records.front(), faults);
    // Two maps, because the same text may be a primary number in one listing and an alternate
    // number in another without being a duplicate.
    std::map<std::string, int> primary, alternate;
    Progress progress(s.err, "checking", records.size() - 1);
    for (std::size_t i = 1; i < records.size(); ++i) {
      progress.Step(i);
      // A row of empty cells is what a spreadsheet writes for a blank row: no listing.
      bool blank = true;
      for (const std::string& f : records[i].fields) blank = blank && f.empty();
      if (blank) continue;
      ImportRow row;
      row.line = records[i].line;
      // A row with faults is left out, but the loop goes on, so that one run reports the faults of
      // all rows and not just the first.
      if (!exchange::ReadCsvListing(records[i], columns, row.rec, faults)) continue;
      CheckIdentification(row, false, !missing, primary, faults);
      CheckIdentification(row, true, !missing, alternate, faults);
      rows.push_back(row);
    }
  }
  if (!faults.empty()) {
    // Faults arrive from several checks and not in line order. The stable sort puts them in the
    // order of the file and keeps those of one line in the order they were found.
    std::stable_sort(
        faults.begin(), faults.end(),
        [](const exchange::CsvFault& a, const exchange::CsvFault& b) { return a.line < b.line; });
    for (std::size_t i = 0; i < faults.size() && i < kFaultsShown; ++i) {
      std::fprintf(s.err, "corvinal: %s:%d: %s: %s\n", shown.c_str(), faults[i].line,
                   faults[i].field.c_str(), faults[i].reason.c_str());
    }
    if (faults.size() > kFaultsShown) {
      std::fprintf(s.err, "corvinal: %s: %zu more faults\n", shown.c_str(),
                   faults.size() - kFaultsShown);
    }
    CloseCatalogFiles();
    return Fail(s, shown + ": nothing imported");
  }

  if (missing) {
    // Only a file that passed every check makes a new catalog.
    int openCode = 0;
    std::string notice;
    if (OpenCatalogWithoutScreen(true, true, openCode, notice) != CatalogOpenOutcome::kOpened) {
      return Usage(s, DataFileName() + ": the catalog cannot be made: " +
                          store::ErrorText(static_cast<std::uint16_t>(openCode)).Str());
    }
  }
  // Stored as the import of the screens stores its records: what they may overwrite goes
  // to the journal first, the records are written in batches, and the rebuild of both
  // indexes that follows puts them in place and ends the journal, so that a cut anywhere
  // leaves the catalog as it was or with every row.
  store::BeginImport();
  store::HoldWrites(DataFile);
  {
    Progress progress(s.err, "importing", rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      std::uint8_t image[catalog::kStampRecSize];
      catalog::PackStampRec(rows[i].rec, image);
      std::int32_t recNo = 0;
      // The record number handed back is not needed, as no index entries are made here:
      // RebuildIndexes builds them from the data file afterwards.
      store::AddRec(DataFile, recNo, image);
      progress.Step(i + 1);
    }
  }
  exchange::RebuildIndexes();
  const std::string name = DataFileName();
  CloseCatalogFiles();
  std::fprintf(s.out, "%zu %s imported into %s%s\n", rows.size(),
               rows.size() == 1 ? "listing" : "listings", name.c_str(),
               missing ? " (a new catalog)" : "");
  return kExitOk;
}

// One identification of a partial range, "TYPE,NUMBER[,VARIETY]", as the key entry screen
// would build its key.
bool ParseIdentification(std::string_view text, catalog::CatalogKey& key, std::string& reason) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (;;) {
    std::size_t comma = text.find(',', from);
    // Without a further comma the count is npos, which takes the rest of the text. "US,1,b" gives
    // three parts, and "US," gives two, the second empty.
    parts.emplace_back(text.substr(from, comma == std::string_view::npos ? comma : comma - from));
    if (comma == std::string_view::npos) break;
    from = comma + 1;
  }
  if (parts.size() < 2 || parts.size() > 3) {
    reason = "\"" + std::string(text) + "\" is not TYPE,NUMBER or TYPE,NUMBER,VARIETY";
    return false;
  }
  std::string bytes[3];
  const std::size_t widths[3] = {2, 10, 1};
  const char* names[3] = {"type", "number", "variety"};
  for (std::size_t i = 0; i < parts.size() && i < std::size(bytes); ++i) {
    std::string why;
    if (!exchange::Cp437FromUtf8(parts[i], bytes[i], why)) {
      reason = "\"" + parts[i] + "\": " + why;
      return false;
    }
    // The length is measured after the conversion to code page 437, where a character is one byte.
    // An accented letter that takes two bytes in UTF-8 therefore counts once.
    if (bytes[i].size() > widths[i]) {
      reason = "the " + std::string(names[i]) + " \"" + parts[i] + "\" is longer than " +
               std::to_string(widths[i]) + (widths[i] == 1 ? " character" : " characters");
      return false;
    }
  }
  std::string type = bytes[0];
  // Only the type is raised to capitals, so "us,1" means the same as "US,1"; the case of number
  // and variety is kept.
  for (char& c : type) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  // A type of one letter is filled up to the two characters of its field, and a variety left out
  // becomes a blank: "A,5" builds its key from "A ", "5" and " ".
  if (type.size() == 1) type += ' ';
  key = catalog::MakeCatalogKey(type, bytes[1], bytes[2].empty() ? " " : bytes[2]);
  return true;
}

int RunReport(const Options& o, const Streams& s) {
  static const std::map<std::string, std::int16_t> kTypes = {
      {"description", reports::kTypeDescription},
      {"general", reports::kTypeGeneral},
      {"inventory", reports::kTypeInventory},
      {"xref", reports::kTypeXReference},
  };
  static const std::map<std::string, std::int16_t> kRanges = {
      {"catalog", reports::kRangeCatalog}, {"mint", reports::kRangeMint},
      {"used", reports::kRangeUsed},       {"pblp", reports::kRangePBLP},
      {"fdc", reports::kRangeFDC},
  };
  // Type and range are checked before the catalog is opened, so a mistyped word is reported
  // without touching any file.
  auto type = kTypes.find(o.argument);
  if (type == kTypes.end()) {
    return Usage(s, "--report: unknown type \"" + o.argument +
                        "\" (description, general, inventory or xref)");
  }
  std::int16_t range = reports::kRangeCatalog;
  catalog::CatalogKey start, end;
  if (o.range != nullptr) {
    std::string_view r = o.range;
    const std::size_t dots = r.find("..");
    // Two dots mark a partial range, and their absence a named one: "US,1..US,99,b" splits into
    // "US,1" and "US,99,b", while "mint" is looked up in kRanges.
    if (dots != std::string_view::npos) {
      if (r.find("..", dots + 2) != std::string_view::npos) {
        return Usage(s, "--range: \"" + std::string(r) + "\" has more than one \"..\"");
      }
      std::string reason;
      if (!ParseIdentification(r.substr(0, dots), start, reason) ||
          !ParseIdentification(r.substr(dots + 2), end, reason)) {
        return Usage(s, "--range: " + reason);
      }
      range = reports::kRangePartial;
    } else {
      auto named = kRanges.find(std::string(r));
      if (named == kRanges.end()) {
        return Usage(s, "--range: unknown range \"" + std::string(r) +
                            "\" (catalog, mint, used, pblp, fdc or FROM..TO)");
      }
      range = named->second;
    }
  }
  int code = OpenCatalog(o, s, false);
  if (code != kExitOk) return code;
  ProgramState.AlternateMode = o.alternate;
  // The report goes to a descriptor and not through the stream, so text waiting in the buffer is
  // sent ahead of it. The duplicate keeps the stream's own descriptor usable for the final flush
  // in RunCommandLine, even after the duplicate is closed.
  std::fflush(s.out);
  int fd = ::dup(::fileno(s.out));
  if (fd < 0) {
    CloseCatalogFiles();
    return Fail(s, "standard output: " + ErrnoText(errno));
  }
  const int failed = reports::WriteReportToDescriptor(fd, type->second, range, start, end);
  CloseCatalogFiles();
  if (failed != 0) return Fail(s, "standard output: the report could not be written");
  return kExitOk;
}

int RunFind(const Options& o, const Streams& s) {
  std::string bytes, reason;
  if (!exchange::Cp437FromUtf8(o.argument, bytes, reason)) {
    return Usage(s, "--find: \"" + o.argument + "\": " + reason);
  }
  // The text is brought to code page 437 and folded once, before the loop; ListingContains is then
  // given the same folded text for each listing.
  const std::string needle = exchange::FoldCp437Case(bytes);
  int code = OpenCatalog(o, s, false);
  if (code != kExitOk) return code;
  std::string csv = exchange::CsvHeaderRow();
  for (std::int32_t recNo : ListingsInPrimaryOrder()) {
    catalog::StampRec rec = ReadListing(recNo);
    if (exchange::ListingContains(rec, needle)) csv += exchange::CsvListingRow(rec);
  }
  CloseCatalogFiles();
  // The argument of --find is the text sought, which WriteOutput would take for a file name. A
  // copy with "-" in its place sends the rows to standard output.
  Options toOut = o;
  toOut.argument = "-";
  return WriteOutput(toOut, s, csv);
}

int RunStats(const Options& o, const Streams& s) {
  int code = OpenCatalog(o, s, false);
  if (code != kExitOk) return code;
  ProgramState.AlternateMode = o.alternate;
  std::fprintf(s.out, "total records: %d\n", static_cast<int>(store::TotalRecords(DataFile)));
  std::fprintf(s.out, "records in use: %d\n", static_cast<int>(store::UsedRecords(DataFile)));
  std::fprintf(s.out, "data file name: %s\n", ProgramState.DataName.Str().c_str());
  std::fprintf(s.out, "drive: %s\n", ProgramState.Drive.Str().c_str());
  std::fprintf(s.out, "directory: %s\n", ProgramState.Directory.Str().c_str());
  // Skips the leading words by their length so that only the number is shown; kVersionText has to
  // begin with exactly this text.
  std::fprintf(s.out, "version: %s\n", kVersionText + std::strlen("Corvinal Version "));
  CloseCatalogFiles();
  return kExitOk;
}

// --- backup -------------------------------------------------------------------------------------

std::string BaseName(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "StampFil.DAT" -> "StampFil", ".DAT"
void SplitExtension(const std::string& name, std::string& stem, std::string& ext) {
  // The last dot counts: "a.b.dat" gives "a.b" and ".dat". A name without a dot is all stem, with
  // an empty extension.
  std::size_t dot = name.rfind('.');
  stem = dot == std::string::npos ? name : name.substr(0, dot);
  ext = dot == std::string::npos ? "" : name.substr(dot);
}

// Copies one file into a descriptor already created for it, and commits it.
std::string CopyInto(const std::string& from, int to) {
  int in = platform::IoOpen(from, O_RDONLY);
  if (in < 0) return from + ": " + ErrnoText(errno);
  std::vector<char> buf(1 << 16);
  std::string reason;
  for (;;) {
    ssize_t n = platform::IoRead(in, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      reason = from + ": " + ErrnoText(errno);
      break;
    }
    if (n == 0) break;
    // A write error carries no file name here because RunBackup puts the copy's name in front; a
    // read error names the source itself.
    if (!WriteAll(to, std::string_view(buf.data(), static_cast<std::size_t>(n)))) {
      reason = ErrnoText(errno);
      break;
    }
  }
  platform::IoClose(in);
  if (reason.empty() && platform::IoFsync(to) != 0) reason = ErrnoText(errno);
  return reason;
}

// Makes three new files under one common name, fills them, closes the catalog and then checks the
// copies as a catalog of their own. Copies that are complete but fail the check are kept, as they
// may be the best there is.
int RunBackup(const Options& o, const Streams& s) {
  struct stat st;
  if (::stat(o.argument.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return Fail(s, o.argument + ": not a directory");
  }
  int code = OpenCatalog(o, s, false);
  if (code != kExitOk) return code;
  const std::string dat = DataFileName();
  // Cuts off ".DAT", so that the three extensions can be put on the same base.
  const std::string base = dat.substr(0, dat.size() - 4);
  std::string sources[3];
  const char* exts[3] = {".DAT", ".IN1", ".IN2"};
  for (int i = 0; i < 3; ++i) {
    if (platform::ResolvePath(base + exts[i], sources[i]) != 0) {
      CloseCatalogFiles();
      return Fail(s, base + exts[i] + ": cannot be found");
    }
  }
  std::string stem, ext;
  SplitExtension(BaseName(sources[0]), stem, ext);
  const std::string stamp = TimeStamp();
  // back() is allowed here because an empty argument has already failed the stat above.
  const std::string dir = o.argument.back() == '/' ? o.argument : o.argument + "/";

  // Three new names of one stamp, never one that exists; a backup made in the same second
  // gets "-2", "-3", ...
  std::string copies[3];
  int fds[3] = {-1, -1, -1};
  std::string reason;
  // Each round tries for all three names with one suffix. If one is taken, the files made in this
  // round are removed and the next round starts again with the next number, so the three copies
  // keep one common name.
  for (int attempt = 1; reason.empty() && fds[2] < 0; ++attempt) {
    const std::string name =
        dir + stem + "-" + stamp + (attempt > 1 ? "-" + std::to_string(attempt) : "");
    int made = 0;
    for (; made < 3; ++made) {
      std::string sourceStem, sourceExt;
      // The stem comes from the data file alone, but each extension is taken from its own source
      // file, so the copies keep the extensions as spelled on the host.
      SplitExtension(BaseName(sources[made]), sourceStem, sourceExt);
      copies[made] = name + sourceExt;
      fds[made] = platform::IoOpen(copies[made], O_WRONLY | O_CREAT | O_EXCL, 0666);
      if (fds[made] < 0) break;
    }
    if (made == 3) break;
    // Saved before the clean-up below, whose calls may change errno.
    const int err = errno;
    for (int k = 0; k < made; ++k) {
      platform::IoClose(fds[k]);
      fds[k] = -1;
      ::unlink(copies[k].c_str());
    }
    if (err != EEXIST || attempt >= 1000) reason = copies[made] + ": " + ErrnoText(err);
  }
  for (int i = 0; i < 3 && reason.empty(); ++i) {
    std::string why = CopyInto(sources[i], fds[i]);
    if (!why.empty()) reason = copies[i] + ": " + why;
  }
  // Each descriptor still open is closed even after a failure, and a failed close counts as a
  // failed backup; the first reason is the one reported.
  for (int i = 0; i < 3; ++i) {
    if (fds[i] >= 0 && platform::IoClose(fds[i]) != 0 && reason.empty()) {
      reason = copies[i] + ": " + ErrnoText(errno);
    }
  }
  CloseCatalogFiles();
  if (!reason.empty()) {
    for (const std::string& c : copies) {
      if (!c.empty()) ::unlink(c.c_str());
    }
    return Fail(s, "the backup failed: " + reason);
  }
  SyncDirectory(dir);

  CatalogPaths copyPaths{copies[0], copies[1], copies[2]};
  // The check reads the copies back from their new names, so it covers what was really written and
  // not just that the calls succeeded.
  CatalogCheck check = CheckCatalog(copyPaths);
  for (const std::string& c : copies) std::fprintf(s.out, "%s\n", c.c_str());
  if (!check.Opened || !check.Problems.empty()) {
    for (const std::string& p : check.Problems) std::fprintf(s.err, "corvinal: %s\n", p.c_str());
    return Fail(s,
                "the copies do not pass the catalog check (the catalog itself may be "
                "damaged: see corvinal --check); they are kept");
  }
  std::fprintf(s.out, "backup checked: %d listings\n", static_cast<int>(check.Listings));
  return kExitOk;
}

// --- parsing
// --------------------------------------------------------------------------------------

enum OptionCode {
  // Starts above the values of a char, so that a long option without a letter cannot be mistaken
  // for a short one such as 'h'.
  kOptCheck = 256,
  kOptRepair,
  kOptExport,
  kOptImport,
  kOptReport,
  kOptRange,
  kOptAlternate,
  kOptFind,
  kOptBackup,
  kOptStats,
};

// A null flag pointer makes getopt_long return the value in the last column, which the switch in
// ParseOptions handles. The row of zeros ends the table and has to stay last.
const option kLongOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {"check", no_argument, nullptr, kOptCheck},
    {"repair", no_argument, nullptr, kOptRepair},
    {"export", required_argument, nullptr, kOptExport},
    {"import", required_argument, nullptr, kOptImport},
    {"report", required_argument, nullptr, kOptReport},
    {"range", required_argument, nullptr, kOptRange},
    {"alternate", no_argument, nullptr, kOptAlternate},
    {"find", required_argument, nullptr, kOptFind},
    {"backup", required_argument, nullptr, kOptBackup},
    {"stats", no_argument, nullptr, kOptStats},
    {nullptr, 0, nullptr, 0},
};

// Parses argv into `o`; kExitOk, or the exit code of a usage error after its message.
int ParseOptions(int argc, char** argv, Options& o, const Streams& s) {
  optind = 0;  // a fresh scan, also for a second call in one process
  // Silences getopt's own messages; errors are worded here and go to the stream that the caller
  // chose.
  opterr = 0;
  for (;;) {
    int longIndex = -1;
    // The colon at the start of the short options makes a missing argument come back as ':' and
    // not as '?', so the two errors can have different messages.
    const int c = ::getopt_long(argc, argv, ":hV", kLongOptions, &longIndex);
    if (c == -1) break;
    // The option as the user would name it; an unknown long one stands just before optind.
    std::string given = longIndex >= 0            ? std::string("--") + kLongOptions[longIndex].name
                        : optopt != 0 && c == '?' ? std::string("-") + static_cast<char>(optopt)
                        : c == '?' || c == ':'    ? std::string(argv[optind - 1])
                                                  : std::string("-") + static_cast<char>(c);
    Action action = Action::kScreen;
    switch (c) {
      case 'h':
        action = Action::kHelp;
        break;
      case 'V':
        action = Action::kVersion;
        break;
      case kOptCheck:
        action = Action::kCheck;
        break;
      case kOptRepair:
        action = Action::kRepair;
        break;
      case kOptExport:
        action = Action::kExport;
        break;
      case kOptImport:
        action = Action::kImport;
        break;
      case kOptReport:
        action = Action::kReport;
        break;
      case kOptFind:
        action = Action::kFind;
        break;
      case kOptBackup:
        action = Action::kBackup;
        break;
      case kOptStats:
        action = Action::kStats;
        break;
      case kOptRange:
        // Range and alternate only modify an action and may stand before or after it; `continue`
        // skips the test for a second action. Whether they suit the action is checked after the
        // loop, when it is known.
        o.range = optarg;
        continue;
      case kOptAlternate:
        o.alternate = true;
        continue;
      case ':':
        return Usage(s, given + " needs an argument (see corvinal --help)");
      default: {
        // An unknown option may carry a value: "--colour=red" is reported as "--colour".
        std::size_t eq = given.find('=');
        if (eq != std::string::npos) given.resize(eq);
        return Usage(s, "unknown option " + given + " (see corvinal --help)");
      }
    }
    // Any second action is refused, the same one repeated included, and so are --help and
    // --version beside another: "--check --stats" gives "one action at a time: --check and
    // --stats".
    if (o.action != Action::kScreen) {
      return Usage(s, "one action at a time: " + o.actionName + " and " + given);
    }
    o.action = action;
    o.actionName = given;
    if (optarg != nullptr) o.argument = optarg;
  }
  if (optind < argc) {
    o.catalog = argv[optind];
    if (std::strcmp(o.catalog, "-") == 0) return Usage(s, "\"-\" is not a catalog name");
    // The screen program takes its first argument and leaves the others, as it always has.
    if (o.action != Action::kScreen && optind + 1 < argc) {
      return Usage(s,
                   std::string("one catalog at a time: ") + argv[optind + 1] + " is one too many");
    }
  }
  if (o.range != nullptr && o.action != Action::kReport) {
    return Usage(s, "--range belongs to --report");
  }
  if (o.alternate && o.action != Action::kReport && o.action != Action::kStats) {
    return Usage(s, "--alternate belongs to --report and --stats");
  }
  return kExitOk;
}

}  // namespace

namespace {

// Help and version are answered before the drive map is set up, so they work even when its setting
// is bad. The catalog name is handed back through the reference because the screen, for which
// kStartScreen is returned, needs it too.
int RunAction(int argc, char** argv, const char*& catalog, std::FILE* out, std::FILE* err) {
  const Streams s{out, err};
  Options o;
  int code = ParseOptions(argc, argv, o, s);
  if (code != kExitOk) return code;
  catalog = o.catalog;
  if (o.action == Action::kHelp) {
    std::fputs(kUsageText, out);
    return kExitOk;
  }
  if (o.action == Action::kVersion) {
    std::fprintf(out, "%s\n", kVersionText);
    return kExitOk;
  }
  // The drive map comes before anything else, so that a bad setting is reported here on
  // standard error, before the screen would start.
  std::string error;
  if (!platform::InitDrivesFromEnvironment(error)) return Usage(s, error);
  try {
    switch (o.action) {
      case Action::kScreen:
        return kStartScreen;
      case Action::kCheck:
        return RunCatalogCheck(o.catalog, out);
      case Action::kRepair:
        return RunCatalogRepair(o.catalog, out);
      case Action::kExport:
        return RunExport(o, s);
      case Action::kImport:
        return RunImport(o, s);
      case Action::kReport:
        return RunReport(o, s);
      case Action::kFind:
        return RunFind(o, s);
      case Action::kBackup:
        return RunBackup(o, s);
      case Action::kStats:
        return RunStats(o, s);
      default:
        break;
    }
  } catch (const platform::HaltException& halt) {
    // The store's functions return no error to the commands; a fatal one arrives here as an
    // exception, with its number still in StoreError.
    std::fprintf(err, "corvinal: storage error %u %s (see %s); the command stopped\n",
                 static_cast<unsigned>(store::StoreError),
                 store::ErrorText(store::StoreError).Str().c_str(), store::kErrorLogName);
    // A halt with code 0 must not look like success to a calling script, so it becomes
    // kExitFailed; other codes pass through.
    return halt.code == 0 ? kExitFailed : halt.code;
  }
  return kExitOk;
}

}  // namespace

int RunCommandLine(int argc, char** argv, const char*& catalog, std::FILE* out, std::FILE* err) {
  // Set before anything else runs, as each Progress object measures its first second from here.
  commandStart = std::chrono::steady_clock::now();
  const int code = RunAction(argc, argv, catalog, out, err);
  // What was printed must have arrived: a full disk or a closed pipe is a failure too.
  if (code != kStartScreen && (std::fflush(out) != 0 || std::ferror(out) != 0)) {
    std::fprintf(err, "corvinal: standard output: %s\n", ErrnoText(errno).c_str());
    // Only a success is turned into a failure; a command that already failed keeps its own, more
    // telling code.
    return code == kExitOk ? kExitFailed : code;
  }
  return code;
}

}  // namespace app
