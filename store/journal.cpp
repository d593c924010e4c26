#include "store/journal.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "platform/byte_order.h"
#include "platform/dosfs.h"
#include "platform/hostio.h"
#include "store/page_buffer.h"
#include "store/record_cache.h"
#include "store/store_error.h"

namespace store {

namespace {

constexpr char kMagic[8] = {'C', 'R', 'V', 'J', 'R', 'N', 'L', '1'};
constexpr std::uint32_t kKindRedo = 1;
constexpr std::uint32_t kKindImport = 2;
constexpr int kCatalogFiles = 3;  // the data file, the primary and the alternate index
// No entry of a sound journal reaches this far into a catalog file.
constexpr std::uint64_t kOffsetLimit = std::uint64_t{1} << 42;

// The bytes of one record an action has written, and the part of them it wrote.
struct HeldRecord {
  std::vector<std::uint8_t> image;  // the whole record as the action leaves it
  std::size_t lo = 0, hi = 0;       // bytes [lo, hi) are to be written
};

DataFile journal;  // the journal file, under its DOS name for the fatal report
DataFile* files[kCatalogFiles] = {};
dev_t dataDevice = 0;
ino_t dataInode = 0;
bool capturing = false;
bool commitPending = false;  // the journal holds a change whose files are not yet committed
bool importInFlight = false;
std::uint32_t journalNumber = 0;  // of the journal written last
// The catalog files that hold images of a committed change that they have not committed
// themselves: the journal space that holds those images is not used again until they do.
bool unsynced[kCatalogFiles] = {};
bool settleFailed = false;  // such a file could not be committed: the journal must stay
// Where the next journal goes: after the last one, on a kJournalAlign boundary (0: the
// start, the journal emptied or the files' images all committed before it).
std::uint64_t journalEnd = 0;
std::uint64_t journalCapacity = kJournalCapacity;
bool journalEmpty = true;  // nothing written to the journal file since it was emptied
// The import's data file is being committed beside the work that follows it (the rebuild).
bool importCommitRunning = false;

std::uint64_t AlignUp(std::uint64_t n) {
  return (n + kJournalAlign - 1) / kJournalAlign * kJournalAlign;
}
std::map<std::pair<int, std::int32_t>, HeldRecord> held;

int FileCode(const DataFile& f) {
  for (int i = 0; i < kCatalogFiles; ++i) {
    if (files[i] == &f) return i;
  }
  return -1;
}

void Put32(std::uint8_t* p, std::uint32_t v) { PutLE32(p, static_cast<std::int32_t>(v)); }
std::uint32_t Get32(const std::uint8_t* p) { return static_cast<std::uint32_t>(GetLE32(p)); }

// The fields of a journal's header beyond its entries.
struct JournalHead {
  std::uint32_t kind = 0;
  std::uint32_t number = 0;
  std::uint64_t device = 0, inode = 0;
  std::uint64_t oldLength = 0, primaryInode = 0, alternateInode = 0;
};

std::uint32_t EntryCrc(std::uint32_t number, const std::uint8_t* head, const std::uint8_t* bytes,
                       std::size_t n) {
  std::uint8_t seed[4];
  Put32(seed, number);
  return Crc32(bytes, n, Crc32(head, 13, Crc32(seed, 4)));
}

// The number of the next journal; the entries' checks begin from it.
std::uint32_t NextJournalNumber() { return ++journalNumber; }

void AppendEntry(std::vector<std::uint8_t>& body, std::uint32_t number, int file,
                 std::uint64_t offset, const std::uint8_t* bytes, std::size_t n) {
  std::uint8_t head[kJournalEntryHead];
  head[0] = static_cast<std::uint8_t>(file);
  platform::PutLE64(head + 1, offset);
  Put32(head + 9, static_cast<std::uint32_t>(n));
  Put32(head + 13, EntryCrc(number, head, bytes, n));
  const std::size_t at = body.size();
  body.resize(at + kJournalEntryHead + n);
  std::memcpy(&body[at], head, kJournalEntryHead);
  if (n > 0) std::memcpy(&body[at + kJournalEntryHead], bytes, n);
}

std::vector<std::uint8_t> MakeJournal(const JournalHead& h, std::uint32_t entries,
                                      const std::vector<std::uint8_t>& body) {
  std::vector<std::uint8_t> out(kJournalHeaderSize + body.size(), 0);
  std::memcpy(out.data(), kMagic, sizeof kMagic);
  Put32(&out[8], h.kind);
  Put32(&out[12], entries);
  platform::PutLE64(&out[16], body.size());
  platform::PutLE64(&out[24], h.device);
  platform::PutLE64(&out[32], h.inode);
  platform::PutLE64(&out[40], h.oldLength);
  platform::PutLE64(&out[48], h.primaryInode);
  platform::PutLE64(&out[56], h.alternateInode);
  Put32(&out[64], Crc32(body.data(), body.size()));
  Put32(&out[68], h.number);
  Put32(&out[76], Crc32(out.data(), 76));
  if (!body.empty()) std::memcpy(&out[kJournalHeaderSize], body.data(), body.size());
  return out;
}

[[noreturn]] void FailOnHost(const DataFile& f, std::int32_t recNo, bool writing) {
  FailWith(f, static_cast<std::uint16_t>(platform::DosErrorFromErrno(errno, writing)), recNo);
}

// The journal file holds nothing (it was just emptied): the next change goes to its start.
void ForgetJournals() {
  journalEnd = 0;
  journalEmpty = true;
}

// Writes a journal whole at the offset without committing it.
void PutJournal(const std::vector<std::uint8_t>& bytes, std::uint64_t offset) {
  const ssize_t r =
      platform::IoPwrite(journal.Fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
  if (r < 0) FailOnHost(journal, 0, true);
  if (r != static_cast<ssize_t>(bytes.size())) FailWith(journal, platform::kDosWriteError, 0);
  journalEmpty = false;
}

// Commits the journal alone; a failure is fatal.
void SyncJournal() {
  MutableCounters().Commits++;
  if (platform::IoDataSync(journal.Fd) != 0) FailOnHost(journal, 0, true);
}

// Waits for the commit of the import's data file begun beside the import or the rebuild.
// Its failure is fatal for the data file unless fatal is false: then false is returned and
// the journal, which undoes the import, is kept.
bool FinishImportCommit(bool fatal) {
  if (!importCommitRunning) return true;
  importCommitRunning = false;
  if (platform::IoDataSyncFinish() == 0) return true;
  if (fatal) FailOnHost(*files[0], 0, true);
  unsynced[0] = true;
  settleFailed = true;
  return false;
}

bool AnyUnsynced() {
  for (bool u : unsynced) {
    if (u) return true;
  }
  return false;
}

// One round: the journal (when withJournal) and every catalog file that holds images it
// has not committed, the calls issued together. A failure is fatal for its file, unless
// fatal is false: then false is returned and the journal is kept.
bool SyncRound(bool withJournal, bool fatal) {
  if (!FinishImportCommit(fatal)) return false;
  std::vector<DataFile*> list;
  if (withJournal) list.push_back(&journal);
  for (int i = 0; i < kCatalogFiles; ++i) {
    if (unsynced[i] && files[i] && files[i]->Fd >= 0) list.push_back(files[i]);
  }
  if (list.empty()) return true;
  std::vector<int> fds;
  for (DataFile* f : list) fds.push_back(f->Fd);
  MutableCounters().Commits += fds.size();
  int failed = 0;
  if (platform::IoDataSyncAll(fds.data(), static_cast<int>(fds.size()), &failed) != 0) {
    if (fatal) FailOnHost(*list[static_cast<std::size_t>(failed)], 0, true);
    settleFailed = true;
    return false;
  }
  for (bool& u : unsynced) u = false;
  return true;
}

// Empties the journal durably; the files must have committed every image it holds.
void EmptyJournal() {
  if (platform::IoFtruncate(journal.Fd, 0) != 0) FailOnHost(journal, 0, true);
  SyncJournal();
  ForgetJournals();
}

bool SameBytes(int fd, std::uint64_t offset, const std::uint8_t* bytes, std::size_t n) {
  std::vector<std::uint8_t> now(n);
  return platform::IoPread(fd, now.data(), n, static_cast<off_t>(offset)) ==
             static_cast<ssize_t>(n) &&
         std::memcmp(now.data(), bytes, n) == 0;
}

std::string HostOf(const std::string& dosPath) {
  std::string host;
  return platform::ResolvePath(dosPath, host) == 0 ? host : std::string();
}

bool StatHost(const std::string& host, struct stat& st) {
  return !host.empty() && ::stat(host.c_str(), &st) == 0;
}

std::string DirectoryOf(const std::string& host) {
  const std::size_t slash = host.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : host.substr(0, slash);
}

// One entry of a journal read back.
struct ReadEntry {
  int file;
  std::uint64_t offset;
  const std::uint8_t* bytes;
  std::size_t size;
};

// Parses a journal, its bytes the size bytes at j (those beyond its end are
// left); false when it is torn, damaged or not a journal at all. end gets where it ends.
bool ParseJournal(const std::uint8_t* j, std::size_t size, JournalHead& h,
                  std::vector<ReadEntry>& entries, std::size_t& endAt) {
  if (size < static_cast<std::size_t>(kJournalHeaderSize)) return false;
  if (std::memcmp(j, kMagic, sizeof kMagic) != 0) return false;
  if (Get32(&j[76]) != Crc32(j, 76)) return false;
  h.kind = Get32(&j[8]);
  h.number = Get32(&j[68]);
  const std::uint32_t count = Get32(&j[12]);
  const std::uint64_t bodySize = platform::GetLE64(&j[16]);
  h.device = platform::GetLE64(&j[24]);
  h.inode = platform::GetLE64(&j[32]);
  h.oldLength = platform::GetLE64(&j[40]);
  h.primaryInode = platform::GetLE64(&j[48]);
  h.alternateInode = platform::GetLE64(&j[56]);
  if (h.kind != kKindRedo && h.kind != kKindImport) return false;
  if (bodySize > size - kJournalHeaderSize) return false;
  if (Get32(&j[64]) != Crc32(&j[kJournalHeaderSize], static_cast<std::size_t>(bodySize))) {
    return false;
  }
  std::size_t at = kJournalHeaderSize;
  const std::size_t end = kJournalHeaderSize + bodySize;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (end - at < static_cast<std::size_t>(kJournalEntryHead)) return false;
    const std::uint8_t* head = &j[at];
    const std::size_t n = Get32(head + 9);
    if (head[0] >= kCatalogFiles || n > end - at - kJournalEntryHead) return false;
    const std::uint8_t* bytes = head + kJournalEntryHead;
    if (Get32(head + 13) != EntryCrc(h.number, head, bytes, n)) return false;
    const std::uint64_t offset = platform::GetLE64(head + 1);
    if (offset >= kOffsetLimit) return false;
    entries.push_back({head[0], offset, bytes, n});
    at += kJournalEntryHead + n;
  }
  endAt = end;
  return at == end;
}

}  // namespace

std::uint32_t Crc32(const void* data, std::size_t size, std::uint32_t crc) {
  static std::uint32_t table[256];
  static bool made = false;
  if (!made) {
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[i] = c;
    }
    made = true;
  }
  crc = ~crc;
  const auto* p = static_cast<const std::uint8_t*>(data);
  for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

std::string JournalPathFor(const std::string& dataPath) {
  const std::size_t dot = dataPath.rfind('.');
  const std::size_t sep = dataPath.find_last_of("\\/:");
  const bool hasExt = dot != std::string::npos && (sep == std::string::npos || dot > sep);
  return (hasExt ? dataPath.substr(0, dot) : dataPath) + ".JNL";
}

std::string NewIndexPathFor(const std::string& indexPath) {
  // "X.IN1" -> "X.NI1": the same length, so that it fits wherever the old name fits.
  const std::size_t dot = indexPath.rfind('.');
  if (dot == std::string::npos || indexPath.size() - dot != 4) return indexPath + ".NEW";
  std::string path = indexPath;
  path[dot + 1] = 'N';
  path[dot + 2] = 'I';
  return path;
}

void AttachJournal(const std::string& journalPath, DataFile& data, IndexFile& primary,
                   IndexFile& alternate) {
  EnterOperation("AttachJournal");
  const bool undoneImport = importInFlight;  // set by the recovery just before
  DetachJournal();
  importInFlight = undoneImport;
  journal = DataFile{};
  journal.Name = journalPath;
  std::string host;
  int code = platform::ResolvePath(journalPath, host);
  if (code != 0) FailWith(journal, static_cast<std::uint16_t>(code), 0);
  journal.Fd = platform::IoOpen(host, O_RDWR);
  if (journal.Fd < 0 && errno == ENOENT) {
    // A new journal is a new name in the directory: committed before it is relied on.
    journal.Fd = platform::IoOpen(host, O_RDWR | O_CREAT | O_EXCL, 0644);
    if (journal.Fd >= 0 && platform::IoSyncDirectory(DirectoryOf(host)) != 0) {
      FailOnHost(journal, 0, true);
    }
  }
  if (journal.Fd < 0) FailOnHost(journal, 0, true);
  // The next journal's number follows the one in the file, so that the two differ.
  std::uint8_t head[kJournalHeaderSize];
  if (platform::IoPread(journal.Fd, head, sizeof head, 0) == kJournalHeaderSize) {
    journalNumber = std::max(journalNumber, Get32(&head[68]));
  }
  ForgetJournals();
  // Not empty: the undo of an import kept for the rebuild that follows.
  const off_t size = platform::IoFileSize(journal.Fd);
  journalEmpty = size <= 0;
  if (!journalEmpty) journalEnd = AlignUp(static_cast<std::uint64_t>(size));
  files[0] = &data;
  files[1] = &primary.File;
  files[2] = &alternate.File;
  struct stat st;
  if (::fstat(data.Fd, &st) == 0) {
    dataDevice = st.st_dev;
    dataInode = st.st_ino;
  }
  LeaveOperation();
}

void DetachJournal() {
  capturing = false;
  held.clear();
  if (journal.Fd >= 0) {
    // Every image the journal holds is in its file, committed: it has nothing left to do,
    // and is emptied for good (so that no later cut can bring its images back).
    SyncRound(false, false);
    if (!commitPending && !importInFlight && !settleFailed && !AnyUnsynced() && !journalEmpty) {
      if (platform::IoFtruncate(journal.Fd, 0) == 0) {
        MutableCounters().Commits++;
        platform::IoDataSync(journal.Fd);
      }
    }
    platform::IoClose(journal.Fd);
  }
  FinishImportCommit(false);  // when the journal was not reached (a stop on the way)
  journal = DataFile{};
  for (DataFile*& f : files) f = nullptr;
  for (bool& u : unsynced) u = false;
  commitPending = false;
  importInFlight = false;
  settleFailed = false;
  ForgetJournals();
}

void SettleJournal() {
  if (JournalAttached()) SyncRound(false, false);
}

void JournalFileClosing(const DataFile& f) {
  const int code = FileCode(f);
  if (code == 0) FinishImportCommit(false);  // before its descriptor goes
  if (code < 0 || !unsynced[code] || f.Fd < 0) return;
  MutableCounters().Commits++;
  if (platform::IoDataSync(f.Fd) == 0) {
    unsynced[code] = false;
  } else {
    settleFailed = true;
  }
}

void SetJournalCapacity(std::uint64_t bytes) { journalCapacity = bytes; }

void JournalFileSynced(const DataFile& f) {
  const int code = FileCode(f);
  if (code >= 0) unsynced[code] = false;
}

bool JournalAttached() { return journal.Fd >= 0; }

void BeginAction() {
  if (!JournalAttached()) return;
  held.clear();
  capturing = true;
}

bool ActionOpen() { return capturing; }

bool JournalHolds(const DataFile& f) { return capturing && FileCode(f) >= 0; }

void JournalWrite(DataFile& f, std::int32_t n, std::size_t start, std::size_t len,
                  const void* bytes) {
  const std::size_t recSize = f.FileRecSize;
  auto key = std::make_pair(FileCode(f), n);
  auto it = held.find(key);
  if (it == held.end()) {
    HeldRecord rec;
    rec.image.assign(recSize, 0);
    rec.lo = start;
    rec.hi = start + len;
    // A record only partly written keeps the rest of its bytes; one not yet whole in the
    // file (a page allocated at its end) is written whole, so the file holds whole records.
    if (start != 0 || len != recSize) {
      const ssize_t got =
          platform::IoPread(f.Fd, rec.image.data(), recSize, static_cast<off_t>(n) * recSize);
      if (got != static_cast<ssize_t>(recSize)) {
        rec.lo = 0;
        rec.hi = recSize;
      }
    }
    it = held.emplace(key, std::move(rec)).first;
  } else {
    it->second.lo = std::min(it->second.lo, start);
    it->second.hi = std::max(it->second.hi, start + len);
  }
  std::memcpy(it->second.image.data() + start, bytes, len);
  NoteRecordWritten(f, n, it->second.image.data());
}

bool JournalRead(const DataFile& f, std::int32_t n, void* buffer) {
  if (!capturing || held.empty()) return false;
  auto it = held.find(std::make_pair(FileCode(f), n));
  if (it == held.end()) return false;
  std::memcpy(buffer, it->second.image.data(), it->second.image.size());
  return true;
}

void CommitAction() {
  if (!capturing) return;
  if (held.empty()) {
    capturing = false;
    return;
  }
  EnterOperation("CommitAction");
  // The action keeps holding the files' writes until the end: should a step below fail,
  // the fatal path's closing writes nothing into them, and the next opening finds them as
  // they were (a journal not yet whole) or completes them from the journal.
  // What the file holds already (a header rewritten unchanged, as after an append) needs
  // neither the journal nor a write nor a commit.
  for (auto it = held.begin(); it != held.end();) {
    const DataFile& f = *files[it->first.first];
    const std::uint64_t offset =
        static_cast<std::uint64_t>(it->first.second) * f.FileRecSize + it->second.lo;
    if (SameBytes(f.Fd, offset, it->second.image.data() + it->second.lo,
                  it->second.hi - it->second.lo)) {
      it = held.erase(it);
    } else {
      ++it;
    }
  }
  if (held.empty()) {
    capturing = false;
    LeaveOperation();
    return;
  }
  std::vector<std::uint8_t> body;
  JournalHead h;
  h.number = NextJournalNumber();
  for (const auto& [key, rec] : held) {
    const std::uint64_t offset =
        static_cast<std::uint64_t>(key.second) * files[key.first]->FileRecSize + rec.lo;
    AppendEntry(body, h.number, key.first, offset, rec.image.data() + rec.lo, rec.hi - rec.lo);
  }
  h.kind = kKindRedo;
  h.device = dataDevice;
  h.inode = dataInode;
  const std::vector<std::uint8_t> bytes =
      MakeJournal(h, static_cast<std::uint32_t>(held.size()), body);
  // After the journals written since the files last committed: nothing they hold is
  // overwritten. Once they reach the capacity, the files commit every image of them (a
  // round of their own), the journal is emptied (a second one) and the next journal goes
  // to the start again.
  std::uint64_t at = journalEnd;
  commitPending = true;
  if (at > 0 && at + bytes.size() > journalCapacity) {
    SyncRound(false, true);
    EmptyJournal();  // durably, so that no part of the old journals can count again
    at = 0;
  }
  PutJournal(bytes, at);
  journalEnd = AlignUp(at + bytes.size());
  // The one round: the journal alone.
  SyncJournal();
  // The images into their files, committed when the journal starts over (or earlier).
  for (const auto& [key, rec] : held) {
    DataFile& f = *files[key.first];
    const off_t offset =
        static_cast<off_t>(key.second) * f.FileRecSize + static_cast<off_t>(rec.lo);
    const std::size_t n = rec.hi - rec.lo;
    const ssize_t r = platform::IoPwrite(f.Fd, rec.image.data() + rec.lo, n, offset);
    if (r < 0) FailOnHost(f, key.second, true);
    if (r != static_cast<ssize_t>(n)) FailWith(f, platform::kDosWriteError, key.second);
    MutableCounters().RecordWrites++;
    unsynced[key.first] = true;
  }
  commitPending = false;
  capturing = false;
  held.clear();
  LeaveOperation();
}

void BeginImport() {
  if (!JournalAttached()) return;
  EnterOperation("BeginImport");
  // The import writes the data file outside the journal: every journal of a change goes
  // first, durably, once its files have committed their images.
  SyncRound(false, true);
  if (!journalEmpty) EmptyJournal();
  DataFile& d = *files[0];
  const off_t length = platform::IoFileSize(d.Fd);
  if (length < 0) FailOnHost(d, 0, false);
  const std::size_t recSize = d.FileRecSize;
  std::vector<std::uint8_t> body;
  std::vector<std::uint8_t> rec(recSize);
  std::uint32_t entries = 0;
  JournalHead h;
  h.number = NextJournalNumber();
  auto keep = [&](std::uint64_t offset, std::size_t n) {
    if (n == 0) return;
    rec.resize(n);
    if (platform::IoPread(d.Fd, rec.data(), n, static_cast<off_t>(offset)) !=
        static_cast<ssize_t>(n)) {
      FailOnHost(d, static_cast<std::int32_t>(offset / recSize), false);
    }
    AppendEntry(body, h.number, 0, offset, rec.data(), n);
    ++entries;
  };
  keep(0, recSize);
  // The free records, which the import reuses first; a broken link ends the walk (the
  // import itself will stop on it).
  std::int32_t n = d.FirstFree;
  for (std::int32_t left = d.FreeCount; left > 0 && n >= 1 && n < d.RecCount; --left) {
    keep(static_cast<std::uint64_t>(n) * recSize, recSize);
    n = GetLE32(rec.data());
  }
  // Bytes of a partial last record, which the first record appended overwrites.
  const std::uint64_t whole = static_cast<std::uint64_t>(d.RecCount) * recSize;
  if (static_cast<std::uint64_t>(length) > whole)
    keep(whole, static_cast<std::size_t>(length - whole));
  h.kind = kKindImport;
  h.device = dataDevice;
  h.inode = dataInode;
  h.oldLength = static_cast<std::uint64_t>(length);
  struct stat st;
  if (files[1]->Fd >= 0 && ::fstat(files[1]->Fd, &st) == 0) h.primaryInode = st.st_ino;
  if (files[2]->Fd >= 0 && ::fstat(files[2]->Fd, &st) == 0) h.alternateInode = st.st_ino;
  const std::vector<std::uint8_t> bytes = MakeJournal(h, entries, body);
  PutJournal(bytes, 0);
  journalEnd = AlignUp(bytes.size());
  SyncJournal();
  importInFlight = true;
  LeaveOperation();
}

bool ImportInFlight() { return importInFlight; }

namespace {

// Begins a commit of the import's data file beside the work that follows, once the one
// begun before (if any) has ended (its failure is fatal); false while that one still runs.
bool BeginImportCommit() {
  if (importCommitRunning) {
    if (platform::IoDataSyncBusy()) return false;
    FinishImportCommit(true);
  }
  MutableCounters().Commits++;
  platform::IoDataSyncStart(files[0]->Fd);
  importCommitRunning = true;
  return true;
}

}  // namespace

bool DeferImportCommit(const DataFile& f) {
  if (!importInFlight || FileCode(f) != 0) return false;
  // Written again while that commit runs: the rebuild's round commits it once more.
  if (!BeginImportCommit()) unsynced[0] = true;
  return true;
}

bool CommitImportSoFar(const DataFile& f) {
  return importInFlight && FileCode(f) == 0 && BeginImportCommit();
}

void ReplaceIndexFiles(IndexFile* primary, const platform::CountedString<66>& primaryPath,
                       IndexFile* alternate, const platform::CountedString<66>& alternatePath) {
  EnterOperation("ReplaceIndexFiles");
  IndexFile* handles[2] = {primary, alternate};
  const platform::CountedString<66>* paths[2] = {&primaryPath, &alternatePath};
  BeginSyncRound();
  for (IndexFile* x : handles) {
    if (x) FlushIndex(*x);
  }
  // The journal's images are of the old index files; it must be empty, durably, before
  // the new ones take their names. The images it holds that their files have not yet
  // committed are committed first (in this round), the journal emptied after them.
  const bool pendingImages = AnyUnsynced();
  for (int i = 0; i < kCatalogFiles; ++i) {
    if (unsynced[i] && files[i] && files[i]->Fd >= 0) AddToSyncRound(*files[i]);
  }
  const bool emptyNow = JournalAttached() && !importInFlight;
  if (emptyNow && !pendingImages) {
    if (platform::IoFtruncate(journal.Fd, 0) != 0) FailOnHost(journal, 0, true);
    AddToSyncRound(journal);
  }
  EndSyncRound();
  // The imported records, committed while the indexes were built (their last part beside
  // the round), before the new files take the old names.
  FinishImportCommit(true);
  for (bool& u : unsynced) u = false;
  if (emptyNow && pendingImages) EmptyJournal();
  if (emptyNow) ForgetJournals();
  for (int i = 0; i < 2; ++i) {
    if (!handles[i]) continue;
    std::string from, to;
    int code = platform::ResolvePath(handles[i]->File.Name.View(), from);
    if (code == 0) code = platform::ResolvePath(paths[i]->View(), to);
    if (code != 0) FailWith(handles[i]->File, static_cast<std::uint16_t>(code), 0);
    if (platform::IoRename(from, to) != 0) FailOnHost(handles[i]->File, 0, true);
    handles[i]->File.Name = *paths[i];
  }
  if (SyncDirectoryOf(primaryPath.Str()) != 0) {
    FailOnHost(primary ? primary->File : alternate->File, 0, true);
  }
  if (importInFlight) {
    EmptyJournal();
    importInFlight = false;
  }
  LeaveOperation();
}

int SyncDirectoryOf(const std::string& dosPath) {
  const std::string host = HostOf(dosPath);
  if (host.empty()) return ENOENT;
  MutableCounters().Commits++;
  return platform::IoSyncDirectory(DirectoryOf(host)) == 0 ? 0 : errno;
}

void RemoveFileIfPresent(const std::string& dosPath) {
  const std::string host = HostOf(dosPath);
  struct stat st;
  if (StatHost(host, st)) platform::IoUnlink(host);
}

RecoveryReport RecoverJournal(const std::string& dataPath, const std::string& primaryPath,
                              const std::string& alternatePath) {
  RecoveryReport report;
  const std::string hosts[kCatalogFiles] = {HostOf(dataPath), HostOf(primaryPath),
                                            HostOf(alternatePath)};
  auto removeNewIndexes = [&] {
    RemoveFileIfPresent(NewIndexPathFor(primaryPath));
    RemoveFileIfPresent(NewIndexPathFor(alternatePath));
  };
  const std::string journalHost = HostOf(JournalPathFor(dataPath));
  int jfd = journalHost.empty() ? -1 : platform::IoOpen(journalHost, O_RDWR);
  if (jfd < 0) {
    removeNewIndexes();
    return report;
  }
  struct JournalCloser {
    int fd;
    ~JournalCloser() { platform::IoClose(fd); }
  } closer{jfd};
  const off_t size = platform::IoFileSize(jfd);
  if (size <= 0) {
    removeNewIndexes();
    return report;
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  if (platform::IoPread(jfd, bytes.data(), bytes.size(), 0) != size) {
    report.Error = std::string("the journal cannot be read: ") + std::strerror(errno);
    return report;
  }
  // The whole journals from the start, each on the kJournalAlign boundary after the one
  // before and numbered one higher; the first that is not ends them (it is torn, or bytes
  // an earlier journal left). An import's journal stands alone.
  struct Logged {
    JournalHead h;
    std::vector<ReadEntry> entries;
  };
  std::vector<Logged> logged;
  for (std::size_t at = 0; at < bytes.size();) {
    Logged x;
    std::size_t end = 0;
    if (!ParseJournal(&bytes[at], bytes.size() - at, x.h, x.entries, end)) break;
    if (!logged.empty() && (x.h.kind == kKindImport || logged.front().h.kind == kKindImport ||
                            x.h.number != logged.back().h.number + 1)) {
      break;
    }
    logged.push_back(std::move(x));
    at = static_cast<std::size_t>(AlignUp(at + end));
  }
  bool keepJournal = false;
  struct stat st;
  const bool foreign =
      !logged.empty() &&
      (!StatHost(hosts[0], st) || std::any_of(logged.begin(), logged.end(), [&](const Logged& x) {
        return st.st_dev != x.h.device || st.st_ino != x.h.inode;
      }));
  if (logged.empty()) {
    // Torn while it was written: the change never reached the files.
  } else if (foreign) {
    report.ForeignJournal = true;
  } else {
    const JournalHead& h = logged.back().h;
    int fds[kCatalogFiles] = {-1, -1, -1};
    bool touched[kCatalogFiles] = {false, false, false};
    auto closeAll = [&] {
      for (int& fd : fds) {
        if (fd >= 0) platform::IoClose(fd);
        fd = -1;
      }
    };
    for (int i = 0; i < kCatalogFiles; ++i) {
      // An index file that is not there is made anew at the opening; its images are left.
      fds[i] = hosts[i].empty() ? -1 : platform::IoOpen(hosts[i], O_RDWR);
    }
    if (fds[0] < 0) {
      report.Error = std::string("the data file cannot be opened: ") + std::strerror(errno);
      closeAll();
      return report;
    }
    // The bytes the entries cover, in runs: each run read from its file, its entries laid
    // over it in the order they were written, and written back where it then differs.
    struct Piece {
      std::uint64_t lo, hi;
      std::size_t order;
      const ReadEntry* e;
    };
    std::vector<Piece> pieces[kCatalogFiles];
    std::size_t order = 0;
    for (const Logged& x : logged) {
      for (const ReadEntry& e : x.entries) {
        if (fds[e.file] >= 0 && e.size > 0)
          pieces[e.file].push_back({e.offset, e.offset + e.size, order++, &e});
      }
    }
    bool mentioned[kCatalogFiles] = {false, false, false};
    for (int i = 0; i < kCatalogFiles; ++i) {
      std::vector<Piece>& v = pieces[i];
      std::sort(v.begin(), v.end(), [](const Piece& x, const Piece& y) { return x.lo < y.lo; });
      mentioned[i] = !v.empty();
      for (std::size_t first = 0; first < v.size();) {
        std::size_t last = first + 1;
        std::uint64_t lo = v[first].lo, hi = v[first].hi;
        while (last < v.size() && v[last].lo <= hi) hi = std::max(hi, v[last++].hi);
        std::sort(v.begin() + static_cast<std::ptrdiff_t>(first),
                  v.begin() + static_cast<std::ptrdiff_t>(last),
                  [](const Piece& x, const Piece& y) { return x.order < y.order; });
        const std::size_t n = static_cast<std::size_t>(hi - lo);
        std::vector<std::uint8_t> now(n, 0);
        const ssize_t got = platform::IoPread(fds[i], now.data(), n, static_cast<off_t>(lo));
        std::vector<std::uint8_t> want = now;
        for (std::size_t k = first; k < last; ++k) {
          std::memcpy(&want[static_cast<std::size_t>(v[k].lo - lo)], v[k].e->bytes, v[k].e->size);
        }
        first = last;
        if (got == static_cast<ssize_t>(n) && want == now) continue;
        if (platform::IoPwrite(fds[i], want.data(), n, static_cast<off_t>(lo)) !=
            static_cast<ssize_t>(n)) {
          report.Error = std::string("a catalog file cannot be written: ") + std::strerror(errno);
          closeAll();
          return report;
        }
        touched[i] = true;
        ++report.Entries;
      }
    }
    if (h.kind == kKindImport) {
      const off_t now = platform::IoFileSize(fds[0]);
      if (now >= 0 && static_cast<std::uint64_t>(now) != h.oldLength) {
        if (platform::IoFtruncate(fds[0], static_cast<off_t>(h.oldLength)) != 0) {
          report.Error = std::string("the data file cannot be shortened: ") + std::strerror(errno);
          closeAll();
          return report;
        }
        touched[0] = true;
        ++report.Entries;
      }
      // New index files that already took the old ones' place index the import.
      const std::uint64_t inodes[2] = {h.primaryInode, h.alternateInode};
      for (int i = 0; i < 2; ++i) {
        const bool present = StatHost(hosts[1 + i], st);
        const std::uint64_t inode = present ? st.st_ino : 0;
        if (inode != inodes[i]) report.RebuildNeeded = true;
      }
      report.ImportUndone = report.Entries > 0 || report.RebuildNeeded;
    }
    // Every file the journal holds images of is committed, also where they were found in
    // it already: the program that wrote them may have ended before its files committed.
    std::vector<int> sync;
    for (int i = 0; i < kCatalogFiles; ++i) {
      if (touched[i] || mentioned[i]) sync.push_back(fds[i]);
    }
    int failed = 0;
    if (!sync.empty() &&
        platform::IoDataSyncAll(sync.data(), static_cast<int>(sync.size()), &failed) != 0) {
      report.Error = std::string("a catalog file cannot be committed: ") + std::strerror(errno);
      closeAll();
      return report;
    }
    closeAll();
    report.Recovered = report.Entries > 0 || report.RebuildNeeded;
    // The undone import's indexes are rebuilt next; until they are in place the journal
    // stays, so that a cut during that rebuild undoes the import again.
    keepJournal = report.RebuildNeeded;
    importInFlight = report.RebuildNeeded;
  }
  if (!keepJournal) {
    if (platform::IoFtruncate(jfd, 0) != 0 || platform::IoDataSync(jfd) != 0) {
      report.Error = std::string("the journal cannot be emptied: ") + std::strerror(errno);
      return report;
    }
  }
  removeNewIndexes();
  return report;
}

}  // namespace store
