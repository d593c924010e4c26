#include "app/check_repair.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/catalog_files.h"
#include "app/startup_settings.h"
#include "catalog/stamp_rec.h"
#include "exchange/utilities.h"
#include "platform/backend.h"
#include "platform/byte_order.h"
#include "platform/dosfs.h"
#include "platform/halt.h"
#include "platform/hostio.h"
#include "store/data_file.h"
#include "store/index_file.h"
#include "store/journal.h"
#include "store/program_state.h"
#include "store/store_error.h"
#include "store/tree_check.h"

namespace app {

std::string TimeStamp() {
  std::tm t = platform::CurrentBackend().now ? platform::CurrentBackend().now() : std::tm{};
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d-%02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  return buf;
}

namespace {

using catalog::kStampRecSize;
constexpr std::size_t kStorePathLength = 66;
constexpr std::uint8_t kKeyLength = catalog::kCatalogKeyLength;
constexpr std::uint16_t kPageRecSize = store::PageRecSize(kKeyLength);
constexpr std::int32_t kRecordsPerRead = 4096;

const char* const kDataLabel = "data file: ";
const char* const kIndexLabels[2] = {"primary index: ", "alternate index: "};

std::string HexKey(const std::string& key) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char b : key) {
    if (!out.empty()) out += ' ';
    out += hex[b >> 4];
    out += hex[b & 15];
  }
  return "[" + out + "]";
}

// The tree checker names the file kind itself ("data: ...", "index: ..."); the check's
// own label says which file it is.
std::string WithoutKind(const std::string& problem) {
  for (const char* kind : {"data: ", "index: "}) {
    if (problem.rfind(kind, 0) == 0) return problem.substr(std::strlen(kind));
  }
  return problem;
}

std::string DosText(int code) {
  std::string text = store::ErrorText(static_cast<std::uint16_t>(code)).Str();
  return text.empty() ? "error " + std::to_string(code) : text;
}

// A host descriptor that closes itself.
struct HostFile {
  int fd = -1;
  HostFile() = default;
  HostFile(const HostFile&) = delete;
  HostFile& operator=(const HostFile&) = delete;
  ~HostFile() {
    if (fd >= 0) platform::IoClose(fd);
  }
};

// Opens the host file of a DOS path; 0 or a DOS code. Only a regular file is a catalog
// file: a pipe or device of that name is refused rather than waited on.
int OpenDosPath(const std::string& dosPath, int flags, HostFile& file, std::string& host) {
  // A path beginning with "/" is the host's own (a copy made by a backup).
  int code = 0;
  if (!dosPath.empty() && dosPath[0] == '/') {
    host = dosPath;
  } else {
    code = platform::ResolvePath(dosPath, host);
  }
  if (code != 0) return code;
  file.fd = platform::IoOpen(host, flags | O_NONBLOCK);
  if (file.fd < 0) return platform::DosErrorFromErrno(errno, (flags & O_ACCMODE) != O_RDONLY);
  struct stat st;
  if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    platform::IoClose(file.fd);
    file.fd = -1;
    return platform::kDosAccessDenied;
  }
  return 0;
}

bool ReadExactly(int fd, std::uint8_t* out, std::size_t count, off_t offset) {
  return platform::IoPread(fd, out, count, offset) == static_cast<ssize_t>(count);
}

// One listing's two keys as the index would hold them; empty numbers have none.
struct ListingKeys {
  bool inUse = false;
  bool hasKey[2] = {false, false};
  std::string key[2];
  std::string shown[2];  // type, number and variety as a reader would write them
};

std::string ShowIdent(std::string_view type, std::string_view number, std::string_view variety) {
  std::string s = std::string(type) + " " + std::string(number) + " " + std::string(variety);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

ListingKeys KeysOfRecord(const std::uint8_t* image) {
  ListingKeys k;
  catalog::StampRec rec;
  catalog::UnpackStampRec(image, rec);
  k.inUse = rec.RecStatus == 0;
  if (!k.inUse) return k;
  if (!rec.CatNumber.Empty()) {
    k.hasKey[0] = true;
    k.key[0] = catalog::MakeCatalogKey(rec.CatType, rec.CatNumber, rec.CatVariety).Str();
    k.shown[0] = ShowIdent(rec.CatType, rec.CatNumber, rec.CatVariety);
  }
  if (!rec.AltNumber.Empty()) {
    k.hasKey[1] = true;
    k.key[1] = catalog::MakeCatalogKey(rec.AltType, rec.AltNumber, rec.AltVariety).Str();
    k.shown[1] = ShowIdent(rec.AltType, rec.AltNumber, rec.AltVariety);
  }
  return k;
}

struct IndexEntry {
  std::string key;
  std::int32_t ref;
};

// Collects the entries reachable from the root, reading pages straight from the file
// through the store's page codec. Damage is the tree checker's to report; this walk only
// stays safe on it: page numbers outside the file, pages met twice and item counts above
// 94 are not followed, and a key longer than the key length is cut to it.
void CollectEntries(int fd, std::int32_t pages, std::int32_t page, int depth,
                    std::vector<bool>& seen, std::vector<IndexEntry>& entries) {
  if (page < 1 || page >= pages || depth > store::kMaxPathDepth) return;
  if (seen[static_cast<std::size_t>(page)]) return;
  seen[static_cast<std::size_t>(page)] = true;
  std::vector<std::uint8_t> bytes(kPageRecSize);
  if (!ReadExactly(fd, bytes.data(), bytes.size(), static_cast<off_t>(page) * kPageRecSize)) {
    return;
  }
  auto image = std::make_unique<store::Page>();
  store::UnpackPage(bytes.data(), kKeyLength, *image);  // soundness is the checker's to judge
  const int count = std::min<int>(image->ItemCount, store::kPageSize);
  CollectEntries(fd, pages, image->LeftChild, depth + 1, seen, entries);
  for (int i = 1; i <= count; ++i) {
    const store::PageItem& item = image->Items[i];
    const int len = std::min<int>(item.Key.len, kKeyLength);
    entries.push_back(
        {std::string(reinterpret_cast<const char*>(item.Key.data), len), item.DataRef});
    CollectEntries(fd, pages, item.RightChild, depth + 1, seen, entries);
  }
}

// Checks one index file: its tree, then every entry against the listings and every
// listing's key against the entries.
void CheckIndex(const std::string& dosPath, int which, const std::vector<ListingKeys>& listings,
                std::int32_t dataRecords, CatalogCheck& result) {
  const std::string label = kIndexLabels[which];
  auto problem = [&](const std::string& text) { result.Problems.push_back(label + text); };
  HostFile file;
  std::string host;
  int code = OpenDosPath(dosPath, O_RDONLY, file, host);
  if (code != 0) {
    problem(dosPath + " cannot be opened: " + DosText(code));
    return;
  }
  const off_t size = platform::IoFileSize(file.fd);
  std::uint8_t header[store::kHeaderSize];
  if (size < kPageRecSize || !ReadExactly(file.fd, header, sizeof header, 0)) {
    problem("the file holds no header record");
    return;
  }
  if (size % kPageRecSize != 0) {
    result.Notes.push_back(label + std::to_string(size % kPageRecSize) +
                           " bytes after the last whole page");
  }
  store::IndexFile x;
  x.File.Fd = file.fd;
  x.File.Name = platform::CountedString<kStorePathLength>(dosPath);
  x.File.FileRecSize = kPageRecSize;
  store::UnpackHeader(header, x.File);
  const off_t pages = size / kPageRecSize;
  x.File.RecCount = pages > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(pages);
  x.KeyLen = kKeyLength;
  x.AllowDuplicates = false;
  x.Root = x.File.RootPage;

  store::TreeReport tree = store::CheckIndexTree(x);
  for (const std::string& p : tree.Problems) problem(WithoutKind(p));
  if (tree.UnusedPages > 0) {
    result.Notes.push_back(label + std::to_string(tree.UnusedPages) +
                           " pages neither in the tree nor on the free list");
  }
  (which == 0 ? result.PrimaryEntries : result.AlternateEntries) = tree.EntryCount;

  std::vector<IndexEntry> entries;
  std::vector<bool> seen(static_cast<std::size_t>(x.File.RecCount), false);
  CollectEntries(file.fd, x.File.RecCount, x.Root, 1, seen, entries);
  x.File.Fd = -1;  // the descriptor stays with `file`

  std::map<std::string, std::int32_t> present;
  for (const IndexEntry& e : entries) {
    present.emplace(e.key, e.ref);
    const std::string entry =
        "entry " + HexKey(e.key) + " points at record " + std::to_string(e.ref);
    if (e.ref < 1 || e.ref >= dataRecords) {
      problem(entry + ", which is not in the data file");
      continue;
    }
    const ListingKeys& l = listings[static_cast<std::size_t>(e.ref)];
    if (!l.inUse) {
      problem(entry + ", which is free");
    } else if (!l.hasKey[which]) {
      problem(entry + ", whose listing has no number in this catalog");
    } else if (l.key[which] != e.key) {
      problem(entry + ", whose listing " + l.shown[which] + " has the key " + HexKey(l.key[which]));
    }
  }
  // Of several listings with one key only the lowest record needs the entry, so each key
  // is looked for once, at the first record that carries it.
  std::map<std::string, bool> looked;
  for (std::size_t r = 1; r < listings.size(); ++r) {
    const ListingKeys& l = listings[r];
    if (!l.inUse || !l.hasKey[which]) continue;
    if (!looked.emplace(l.key[which], true).second) continue;
    if (present.count(l.key[which]) == 0) {
      problem("listing " + l.shown[which] + " at record " + std::to_string(r) +
              " is missing (key " + HexKey(l.key[which]) + ")");
    }
  }
}

// The problems of a listing's text lengths: a length byte beyond its field's capacity is
// no text this program wrote (a reader cuts it to the capacity).
int CheckTextLengths(const std::uint8_t* image, std::int32_t recNo, CatalogCheck& result) {
  int found = 0;
  for (const catalog::TextFieldPlace& t : catalog::kTextFields) {
    if (image[t.offset] <= t.capacity) continue;
    result.Problems.push_back(std::string(kDataLabel) + "listing at record " +
                              std::to_string(recNo) + ": the length of " + t.name + " is " +
                              std::to_string(image[t.offset]) + ", beyond its " +
                              std::to_string(t.capacity) + " characters");
    ++found;
  }
  return found;
}

bool AllZero(const std::uint8_t* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (p[i] != 0) return false;
  }
  return true;
}

// The header, free list and records of the data file; fills `listings` (indexed by
// record number) for the index checks.
void CheckData(int fd, CatalogCheck& result, std::vector<ListingKeys>& listings) {
  auto problem = [&](const std::string& text) { result.Problems.push_back(kDataLabel + text); };
  const off_t size = platform::IoFileSize(fd);
  std::uint8_t header[store::kHeaderSize];
  if (size < kStampRecSize || !ReadExactly(fd, header, sizeof header, 0)) {
    problem("the file holds no header record");
    return;
  }
  store::DataFile f;
  f.Fd = fd;
  f.FileRecSize = kStampRecSize;
  store::UnpackHeader(header, f);
  const off_t records = size / kStampRecSize;
  f.RecCount = records > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(records);
  result.Records = f.RecCount;
  if (size % kStampRecSize != 0) {
    // Only an append cut short leaves these; the next listing added overwrites them.
    result.Notes.push_back(std::string(kDataLabel) + std::to_string(size % kStampRecSize) +
                           " bytes after the last whole record");
  }
  store::DataReport data = store::CheckDataFile(f);
  for (const std::string& p : data.Problems) problem(WithoutKind(p));
  if (f.RootPage != 0) problem("header RootPage is " + std::to_string(f.RootPage) + ", not 0");
  result.FreeRecords = data.FreeRecords;

  listings.assign(static_cast<std::size_t>(f.RecCount), ListingKeys{});
  std::vector<std::uint8_t> chunk(static_cast<std::size_t>(kRecordsPerRead) * kStampRecSize);
  std::int32_t freeByContent = 0;
  for (std::int32_t first = 1; first < f.RecCount; first += kRecordsPerRead) {
    const std::int32_t n = std::min(kRecordsPerRead, f.RecCount - first);
    const std::size_t bytes = static_cast<std::size_t>(n) * kStampRecSize;
    if (!ReadExactly(fd, chunk.data(), bytes, static_cast<off_t>(first) * kStampRecSize)) {
      problem("records from " + std::to_string(first) + " on cannot be read");
      listings.resize(static_cast<std::size_t>(first));
      break;
    }
    for (std::int32_t i = 0; i < n; ++i) {
      const std::uint8_t* image = &chunk[static_cast<std::size_t>(i) * kStampRecSize];
      ListingKeys k = KeysOfRecord(image);
      if (k.inUse) {
        ++result.Listings;
        if (const int overlong = CheckTextLengths(image, first + i, result)) {
          result.LengthProblems += overlong;
          result.OverlongRecords.push_back(first + i);
        }
        if (AllZero(image, kStampRecSize)) result.ZeroRecords.push_back(first + i);
      } else {
        ++freeByContent;
      }
      listings[static_cast<std::size_t>(first + i)] = std::move(k);
    }
  }
  // A record taken off the free list but not yet written, or freed but not yet linked in,
  // when the program was stopped: space lost, nothing else.
  if (result.Problems.empty() && freeByContent > result.FreeRecords) {
    result.LeakedRecords = freeByContent - result.FreeRecords;
    result.Notes.push_back(std::string(kDataLabel) + std::to_string(result.LeakedRecords) +
                           " free records are on no free list (--repair reclaims them)");
  }
}

// The shared or exclusive lock the program holds while a catalog is open; false when
// another copy holds it. A file system without locks gives no protection, as for the
// program itself.
bool TakeCatalogLock(int fd, bool exclusive) {
  if (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) return true;
  return errno != EWOULDBLOCK;
}

std::string SummaryLine(const CatalogPaths& paths, const CatalogCheck& c) {
  std::string s = paths.Dat + ": " + std::to_string(c.Listings) + " listings, " +
                  std::to_string(c.FreeRecords) + " free records; index entries " +
                  std::to_string(c.PrimaryEntries) + " primary, " +
                  std::to_string(c.AlternateEntries) + " alternate: ";
  if (c.Problems.empty()) return s + "consistent";
  return s + std::to_string(c.Problems.size()) +
         (c.Problems.size() == 1 ? " problem found" : " problems found");
}

void PrintCheck(const CatalogPaths& paths, const CatalogCheck& c, std::FILE* out) {
  for (const std::string& p : c.Problems) std::fprintf(out, "%s\n", p.c_str());
  for (const std::string& n : c.Notes) std::fprintf(out, "note: %s\n", n.c_str());
  std::fprintf(out, "%s\n", SummaryLine(paths, c).c_str());
}

// --- repair -------------------------------------------------------------------------

// "dir/StampFil.DAT" -> "dir/StampFil-<stamp>[-n].DAT.bak"
std::string BackupName(const std::string& host, const std::string& stamp, int attempt) {
  std::size_t slash = host.rfind('/');
  std::size_t dot = host.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = host.size();
  std::string name = host.substr(0, dot) + "-" + stamp;
  if (attempt > 1) name += "-" + std::to_string(attempt);
  return name + host.substr(dot) + ".bak";
}

// Copies the file to a new backup beside it; "" with a message in `error` on failure
// (a partial copy is removed).
std::string MakeBackup(const std::string& host, std::string& error) {
  HostFile in;
  in.fd = platform::IoOpen(host, O_RDONLY);
  if (in.fd < 0) {
    error = host + " cannot be read: " + std::strerror(errno);
    return "";
  }
  const std::string stamp = TimeStamp();
  std::string name;
  HostFile out;
  for (int attempt = 1; out.fd < 0; ++attempt) {
    name = BackupName(host, stamp, attempt);
    out.fd = platform::IoOpen(name, O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (out.fd < 0 && (errno != EEXIST || attempt >= 1000)) {
      error = name + " cannot be created: " + std::strerror(errno);
      return "";
    }
  }
  std::vector<char> buf(1 << 16);
  bool ok = true;
  for (;;) {
    ssize_t r = platform::IoRead(in.fd, buf.data(), buf.size());
    if (r < 0) {
      error = host + " cannot be read: " + std::strerror(errno);
      ok = false;
      break;
    }
    if (r == 0) break;
    if (platform::IoWrite(out.fd, buf.data(), static_cast<std::size_t>(r)) != r) {
      error = name + " cannot be written: " + std::strerror(errno);
      ok = false;
      break;
    }
  }
  if (ok && platform::IoFsync(out.fd) != 0) {
    error = name + " cannot be written: " + std::strerror(errno);
    ok = false;
  }
  int closed = platform::IoClose(out.fd);
  out.fd = -1;
  if (ok && closed != 0) {
    error = name + " cannot be written: " + std::strerror(errno);
    ok = false;
  }
  if (!ok) {
    ::unlink(name.c_str());
    return "";
  }
  return name;
}

// Relinks every record whose first four bytes are not 0, lowest first, writes the header
// and cuts off a partial last record. Returns false with a message on a failed step.
bool RebuildFreeList(int fd, bool keepOrder, std::int32_t& freeCount,
                     std::vector<std::string>& changes, std::string& error) {
  const off_t size = platform::IoFileSize(fd);
  std::uint8_t header[kStampRecSize];
  if (size < kStampRecSize || !ReadExactly(fd, header, sizeof header, 0)) {
    error = "the data file's header cannot be read";
    return false;
  }
  const std::int32_t records =
      static_cast<std::int32_t>(std::min<off_t>(size / kStampRecSize, INT32_MAX));
  std::vector<std::int32_t> freeRecords;
  std::vector<std::int32_t> links;  // the link each free record holds now
  std::uint8_t status[4];
  for (std::int32_t r = 1; r < records; ++r) {
    if (!ReadExactly(fd, status, 4, static_cast<off_t>(r) * kStampRecSize)) {
      error = "record " + std::to_string(r) + " cannot be read";
      return false;
    }
    const std::int32_t link = platform::GetLE32(status);
    if (link != 0) {
      freeRecords.push_back(r);
      links.push_back(link);
    }
  }
  if (keepOrder) {
    // The list as it runs from its head (the header's first free record, or, when that
    // is no free record, the one no other links to), as far as it stays on free records;
    // then the records free by their content alone, lowest first.
    std::map<std::int32_t, std::int32_t> linkOf;
    for (std::size_t i = 0; i < freeRecords.size(); ++i) linkOf[freeRecords[i]] = links[i];
    std::vector<std::int32_t> order;
    std::vector<bool> taken(static_cast<std::size_t>(records), false);
    store::DataFile was;
    store::UnpackHeader(header, was);
    std::int32_t head = was.FirstFree;
    if (!linkOf.count(head)) {
      std::map<std::int32_t, bool> linkedTo;
      for (const auto& [r, link] : linkOf) linkedTo[link] = true;
      head = -1;
      for (const auto& [r, link] : linkOf) {
        if (!linkedTo.count(r)) {
          head = r;
          break;
        }
      }
    }
    for (std::int32_t r = head;
         r >= 1 && r < records && linkOf.count(r) && !taken[static_cast<std::size_t>(r)];
         r = linkOf[r]) {
      taken[static_cast<std::size_t>(r)] = true;
      order.push_back(r);
    }
    for (std::int32_t r : freeRecords) {
      if (!taken[static_cast<std::size_t>(r)]) order.push_back(r);
    }
    links.clear();
    for (std::int32_t r : order) links.push_back(linkOf[r]);
    freeRecords = order;
  }
  int relinked = 0;
  for (std::size_t i = 0; i < freeRecords.size(); ++i) {
    const std::int32_t next = i + 1 < freeRecords.size() ? freeRecords[i + 1] : -1;
    if (links[i] == next) continue;
    std::uint8_t link[4];
    platform::PutLE32(link, next);
    if (platform::IoPwrite(fd, link, 4, static_cast<off_t>(freeRecords[i]) * kStampRecSize) != 4) {
      error = "record " + std::to_string(freeRecords[i]) +
              " cannot be written: " + std::strerror(errno);
      return false;
    }
    ++relinked;
  }
  freeCount = static_cast<std::int32_t>(freeRecords.size());
  std::uint8_t fresh[kStampRecSize] = {};
  store::DataFile rebuilt;
  rebuilt.FirstFree = freeRecords.empty() ? store::kEndOfFreeList : freeRecords.front();
  rebuilt.FreeCount = freeCount;
  rebuilt.RecSize = kStampRecSize;
  store::PackHeader(rebuilt, fresh);
  if (std::memcmp(fresh, header, sizeof fresh) != 0) {
    if (platform::IoPwrite(fd, fresh, sizeof fresh, 0) != static_cast<ssize_t>(sizeof fresh)) {
      error = "the data file's header cannot be written: " + std::string(std::strerror(errno));
      return false;
    }
    store::DataFile was;
    store::UnpackHeader(header, was);
    changes.push_back("data file: header rewritten: FirstFree " + std::to_string(was.FirstFree) +
                      " -> " + std::to_string(rebuilt.FirstFree) + ", FreeCount " +
                      std::to_string(was.FreeCount) + " -> " + std::to_string(freeCount));
  }
  if (relinked > 0) {
    changes.push_back("data file: " + std::to_string(relinked) + " free-list links rewritten");
  }
  const off_t whole = static_cast<off_t>(records) * kStampRecSize;
  if (size != whole) {
    if (platform::IoFtruncate(fd, whole) != 0) {
      error = "the data file cannot be shortened: " + std::string(std::strerror(errno));
      return false;
    }
    changes.push_back("data file: " + std::to_string(size - whole) +
                      " bytes of a partial last record removed");
  }
  if (platform::IoFsync(fd) != 0) {
    error = "the data file cannot be committed: " + std::string(std::strerror(errno));
    return false;
  }
  return true;
}

// Makes the indexes named anew through the program's own rebuild (the other is opened
// and left as it is); false when the store stopped (its log, CORVINAL.ERR, tells why).
bool RebuildIndexesOf(const CatalogPaths& paths, const bool rebuild[2], std::string& error) {
  store::InitStore();
  store::CloseFilesHook = CloseCatalogFiles;
  ProgramState.FilesOpen = false;
  try {
    store::OpenFile(DataFile, platform::CountedString<kStorePathLength>(paths.Dat), kStampRecSize);
    if (!store::StoreOk) {
      error = paths.Dat + " cannot be opened: " + DosText(store::StoreError);
      return false;
    }
    store::IndexFile* handles[2] = {&PrimaryIndex, &AlternateIndex};
    const std::string* names[2] = {&paths.In1, &paths.In2};
    for (int i = 0; i < 2; ++i) {
      const platform::CountedString<kStorePathLength> name(*names[i]);
      if (rebuild[i]) {
        // The handle names the file without opening it: the rebuild makes it afresh.
        *handles[i] = store::IndexFile{};
        handles[i]->File.Name = name;
      } else {
        store::OpenIndex(*handles[i], name, kKeyLength, 0);
      }
    }
    ProgramState.FilesOpen = true;
    exchange::RebuildIndexFiles(rebuild[0], rebuild[1]);
    CloseCatalogFiles();
  } catch (const platform::HaltException&) {
    // The fatal report found no key to wait for and stopped before closing anything; the
    // files are let go without another write, which could only fail again.
    for (int* fd : {&AlternateIndex.File.Fd, &PrimaryIndex.File.Fd, &DataFile.Fd}) {
      if (*fd >= 0) platform::IoClose(*fd);
      *fd = -1;
    }
    ProgramState.FilesOpen = false;
    error = "the index rebuild failed: error " + std::to_string(store::StoreError) + " " +
            store::ErrorText(store::StoreError).Str() + " (see " + store::kErrorLogName + ")";
    return false;
  }
  return true;
}

// Whether the check noted something of the data file the repair mends (records free by
// their content on no list, bytes of a partial last record).
bool DataNotes(const CatalogCheck& c) {
  for (const std::string& n : c.Notes) {
    if (n.rfind(kDataLabel, 0) == 0) return true;
  }
  return false;
}

// Whether the records after a damaged header read as a catalog's: listings whose texts fit
// their fields and free records whose links stay inside the file, at most one record in
// ten otherwise (zeroed records count for neither).
bool RecordsLookLikeListings(int fd, off_t size) {
  const std::int32_t records =
      static_cast<std::int32_t>(std::min<off_t>(size / kStampRecSize, INT32_MAX));
  std::int64_t sound = 0, other = 0;
  std::vector<std::uint8_t> chunk(static_cast<std::size_t>(kRecordsPerRead) * kStampRecSize);
  for (std::int32_t first = 1; first < records; first += kRecordsPerRead) {
    const std::int32_t n = std::min(kRecordsPerRead, records - first);
    if (!ReadExactly(fd, chunk.data(), static_cast<std::size_t>(n) * kStampRecSize,
                     static_cast<off_t>(first) * kStampRecSize)) {
      return false;
    }
    for (std::int32_t i = 0; i < n; ++i) {
      const std::uint8_t* r = &chunk[static_cast<std::size_t>(i) * kStampRecSize];
      if (AllZero(r, kStampRecSize)) continue;
      const std::int32_t link = platform::GetLE32(r);
      bool ok = link == -1 || (link >= 1 && link < records);
      if (link == 0) {
        ok = true;
        for (const catalog::TextFieldPlace& t : catalog::kTextFields)
          ok = ok && r[t.offset] <= t.capacity;
      }
      (ok ? sound : other)++;
    }
  }
  return sound > 0 && other * 10 <= sound;
}

// Cuts each text length beyond its field to the field's capacity, as a reader takes it.
bool ClampTextLengths(int fd, const std::vector<std::int32_t>& recs,
                      std::vector<std::string>& changes, std::string& error) {
  for (std::int32_t r : recs) {
    std::uint8_t image[kStampRecSize];
    const off_t at = static_cast<off_t>(r) * kStampRecSize;
    if (!ReadExactly(fd, image, sizeof image, at)) {
      error = "record " + std::to_string(r) + " cannot be read";
      return false;
    }
    for (const catalog::TextFieldPlace& t : catalog::kTextFields) {
      if (image[t.offset] > t.capacity) image[t.offset] = static_cast<std::uint8_t>(t.capacity);
    }
    if (platform::IoPwrite(fd, image, sizeof image, at) != static_cast<ssize_t>(sizeof image)) {
      error = "record " + std::to_string(r) + " cannot be written: " + std::strerror(errno);
      return false;
    }
  }
  if (!recs.empty()) {
    changes.push_back("data file: text lengths beyond their fields cut to them in " +
                      std::to_string(recs.size()) + " listings");
  }
  return true;
}

// Marks zeroed records free (their first four bytes no longer 0), for the free list that
// is rebuilt next: with the header they are what a zeroed block of the file left.
bool FreeZeroedRecords(int fd, const std::vector<std::int32_t>& recs,
                       std::vector<std::string>& changes, std::string& error) {
  for (std::int32_t r : recs) {
    std::uint8_t link[4];
    platform::PutLE32(link, store::kEndOfFreeList);
    if (platform::IoPwrite(fd, link, 4, static_cast<off_t>(r) * kStampRecSize) != 4) {
      error = "record " + std::to_string(r) + " cannot be written: " + std::strerror(errno);
      return false;
    }
  }
  if (!recs.empty()) {
    changes.push_back("data file: " + std::to_string(recs.size()) +
                      " records of zero bytes (a zeroed block, like the header) freed");
  }
  return true;
}

}  // namespace

bool CatalogPathsFor(const char* path, CatalogPaths& paths) {
  char program[] = "corvinal";
  std::string arg = path ? path : "";
  std::vector<char> argBytes(arg.begin(), arg.end());
  argBytes.push_back('\0');
  char* argv[] = {program, path ? argBytes.data() : nullptr, nullptr};
  LoadStartupSettings(path ? 2 : 1, argv);
  std::string directory = ProgramState.Directory.Str();
  if (directory.empty() || directory.back() != '\\') directory += '\\';
  const std::string base = directory + ProgramState.DataName.Str();
  paths = {base + ".DAT", base + ".IN1", base + ".IN2"};
  return paths.In2.size() <= kStorePathLength;
}

CatalogCheck CheckCatalog(const CatalogPaths& paths) {
  CatalogCheck result;
  HostFile data;
  std::string host;
  int code = OpenDosPath(paths.Dat, O_RDONLY, data, host);
  if (code != 0) {
    result.OpenError = paths.Dat + " cannot be opened: " + DosText(code);
    return result;
  }
  result.Opened = true;
  std::vector<ListingKeys> listings;
  CheckData(data.fd, result, listings);
  result.DataProblems = static_cast<int>(result.Problems.size());
  if (listings.empty()) listings.resize(1);  // record 0, so entries are range-checked
  const std::int32_t records = static_cast<std::int32_t>(listings.size());
  CheckIndex(paths.In1, 0, listings, records, result);
  CheckIndex(paths.In2, 1, listings, records, result);
  return result;
}

namespace {

// The catalog's three names from the argument, and the store started; false (with the
// reason written to out) when the names do not fit the store.
bool StartOnCatalog(const char* path, CatalogPaths& paths, std::FILE* out) {
  if (!CatalogPathsFor(path, paths)) {
    std::fprintf(out, "%s: the catalog's path is longer than %zu characters\n", paths.Dat.c_str(),
                 kStorePathLength - 4);
    return false;
  }
  store::InitStore();
  return true;
}

int ReportInUse(const CatalogPaths& paths, std::FILE* out) {
  std::fprintf(out, "%s: the catalog is in use by another program\n", paths.Dat.c_str());
  return kCatalogUnusable;
}

// Recovery comes first, as at every opening: a change cut short is finished (or an
// import undone) before the files are looked at. False when the catalog is not to be
// looked at further (the reason written to out).
bool RecoverFirst(const CatalogPaths& paths, std::FILE* out, int& exitCode) {
  CatalogRecovery r = RecoverCatalogFiles(paths.Dat, paths.In1, paths.In2);
  if (r.InUse) {
    exitCode = ReportInUse(paths, out);
    return false;
  }
  if (!r.Error.empty()) {
    std::fprintf(out, "%s: recovery failed: %s; nothing else was done\n", paths.Dat.c_str(),
                 r.Error.c_str());
    exitCode = kCatalogUnusable;
    return false;
  }
  if (r.Recovered) std::fprintf(out, "recovered: %s\n", r.Notice.c_str());
  return true;
}

}  // namespace

int RunCatalogCheck(const char* path, std::FILE* out) {
  CatalogPaths paths;
  if (!StartOnCatalog(path, paths, out)) return kCatalogUnusable;
  int exitCode = kCatalogUnusable;
  if (!RecoverFirst(paths, out, exitCode)) return exitCode;
  HostFile lock;
  std::string host;
  int code = OpenDosPath(paths.Dat, O_RDONLY, lock, host);
  if (code == 0 && !TakeCatalogLock(lock.fd, false)) {
    return ReportInUse(paths, out);
  }
  CatalogCheck c = CheckCatalog(paths);
  if (!c.Opened) {
    std::fprintf(out, "%s\n", c.OpenError.c_str());
    return kCatalogUnusable;
  }
  PrintCheck(paths, c, out);
  return c.Problems.empty() ? kCatalogConsistent : kCatalogProblems;
}

int RunCatalogRepair(const char* path, std::FILE* out) {
  CatalogPaths paths;
  if (!StartOnCatalog(path, paths, out)) return kCatalogUnusable;
  int exitCode = kCatalogUnusable;
  if (!RecoverFirst(paths, out, exitCode)) return exitCode;
  HostFile data;
  std::string host;
  int code = OpenDosPath(paths.Dat, O_RDWR, data, host);
  if (code != 0) {
    std::fprintf(out, "%s cannot be opened: %s\n", paths.Dat.c_str(), DosText(code).c_str());
    return kCatalogUnusable;
  }
  if (!TakeCatalogLock(data.fd, true)) {
    return ReportInUse(paths, out);
  }
  std::uint8_t header[store::kHeaderSize];
  const off_t size = platform::IoFileSize(data.fd);
  // A file shorter than one record holds no listing (a creation cut short leaves one). A
  // header with another record size or a root page is damaged when the records after it
  // read as listings and free records (a zeroed first block); otherwise the file is not
  // recognisably a catalog, and rebuilding would turn whatever it is into one.
  const bool noHeader = size >= 0 && size < kStampRecSize;
  bool headerBroken = noHeader;
  if (!noHeader) {
    store::DataFile found;
    if (size < 0 || !ReadExactly(data.fd, header, sizeof header, 0)) {
      std::fprintf(out, "%s cannot be read: %s\n", paths.Dat.c_str(), std::strerror(errno));
      return kCatalogUnusable;
    }
    store::UnpackHeader(header, found);
    headerBroken = found.RecSize != kStampRecSize || found.RootPage != 0;
    if (headerBroken && !RecordsLookLikeListings(data.fd, size)) {
      std::fprintf(out, "%s is not a catalog data file of %u-byte records; nothing changed\n",
                   paths.Dat.c_str(), kStampRecSize);
      return kCatalogUnusable;
    }
  }

  const CatalogCheck before = CheckCatalog(paths);
  // A sound catalog is left byte for byte as it is.
  if (!headerBroken && before.Problems.empty() && !DataNotes(before)) {
    PrintCheck(paths, before, out);
    std::fprintf(out, "nothing to repair\n");
    return kCatalogConsistent;
  }
  for (const std::string& p : before.Problems) std::fprintf(out, "found: %s\n", p.c_str());

  std::string error;
  for (const std::string* dos : {&paths.Dat, &paths.In1, &paths.In2}) {
    std::string fileHost;
    if (platform::ResolvePath(*dos, fileHost) != 0 || ::access(fileHost.c_str(), F_OK) != 0) {
      continue;  // an index file that is missing is simply made anew
    }
    std::string backup = MakeBackup(fileHost, error);
    if (backup.empty()) {
      std::fprintf(out, "backup failed: %s; nothing changed\n", error.c_str());
      return kCatalogUnusable;
    }
    std::fprintf(out, "backup: %s\n", backup.c_str());
  }
  // The backups' names are on disk before anything they keep is changed.
  store::SyncDirectoryOf(paths.Dat);

  // The data file: only what is broken is rewritten. The free list (and the header that
  // heads it) is rebuilt when the check found it wrong or the header damaged; an intact
  // one keeps its order.
  std::vector<std::string> changes;
  auto failed = [&](const std::string& what) {
    std::fprintf(out, "repair failed: %s; the backups hold the files as they were\n", what.c_str());
    return kCatalogUnusable;
  };
  if (noHeader) {
    std::uint8_t fresh[kStampRecSize] = {};
    store::DataFile empty;
    empty.FirstFree = store::kEndOfFreeList;
    empty.RecSize = kStampRecSize;
    store::PackHeader(empty, fresh);
    if (platform::IoPwrite(data.fd, fresh, sizeof fresh, 0) != static_cast<ssize_t>(sizeof fresh)) {
      return failed("the data file's header cannot be written: " +
                    std::string(std::strerror(errno)));
    }
    changes.push_back("data file: " + std::to_string(size) +
                      " bytes without a whole header replaced by an empty catalog's header");
  }
  if (!ClampTextLengths(data.fd, before.OverlongRecords, changes, error)) return failed(error);
  if (headerBroken && !FreeZeroedRecords(data.fd, before.ZeroRecords, changes, error)) {
    return failed(error);
  }
  const bool freeListBroken = headerBroken || before.DataProblems > before.LengthProblems;
  std::int32_t freeCount = 0;
  if (freeListBroken || DataNotes(before)) {
    if (!RebuildFreeList(data.fd, true, freeCount, changes, error)) return failed(error);
  } else if (!before.OverlongRecords.empty() && platform::IoFsync(data.fd) != 0) {
    return failed("the data file cannot be committed: " + std::string(std::strerror(errno)));
  }

  // The indexes: each one the check of the mended data file still finds fault with.
  const CatalogCheck mid = CheckCatalog(paths);
  bool rebuild[2] = {false, false};
  for (const std::string& p : mid.Problems) {
    for (int i = 0; i < 2; ++i) rebuild[i] |= p.rfind(kIndexLabels[i], 0) == 0;
  }
  if ((rebuild[0] || rebuild[1]) && !RebuildIndexesOf(paths, rebuild, error)) {
    return failed(error);
  }
  const CatalogCheck after = CheckCatalog(paths);
  for (const std::string& c : changes) std::fprintf(out, "repaired: %s\n", c.c_str());
  const char* names[2] = {"primary", "alternate"};
  const std::int64_t was[2] = {before.PrimaryEntries, before.AlternateEntries};
  const std::int64_t now[2] = {after.PrimaryEntries, after.AlternateEntries};
  for (int i = 0; i < 2; ++i) {
    if (!rebuild[i]) continue;
    std::fprintf(out, "repaired: %s index rebuilt: %lld entries (was %lld)\n", names[i],
                 static_cast<long long>(now[i]), static_cast<long long>(was[i]));
  }
  for (const std::string& p : after.Problems) std::fprintf(out, "remains: %s\n", p.c_str());
  std::fprintf(out, "%s\n", SummaryLine(paths, after).c_str());
  // Notes alone are no damage: mending them leaves a catalog that was consistent.
  if (!after.Problems.empty()) return kCatalogProblems;
  return before.Problems.empty() && !headerBroken ? kCatalogConsistent : kCatalogProblems;
}

}  // namespace app
