// Drive letters over host directories: the drive map, the current drive and the current
// directory of each drive, DOS path resolution, directory search and text files.
#include "platform/dosfs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/hostio.h"

namespace platform {

namespace {

constexpr int kDriveCount = 26;
constexpr int kDriveC = 2;
constexpr int kDriveZ = 25;
// A text file is written in pieces of this size: a report of a large catalog in a few
// thousand host calls, not in one for every few lines.
constexpr std::size_t kTextWriteChunk = 64 * 1024;
// After this many bytes the host is asked to start writing them to disk, so that the
// commit at the close of a long file waits for its last part only.
constexpr std::size_t kTextWritebackBytes = 4 << 20;
constexpr char kCtrlZ = 26;

// Host directory of each drive ("" when unmapped), absolute and without a trailing "/"
// except for "/" itself.
std::array<std::string, kDriveCount> driveRoots;
// Current directory of each drive as host names of the components below its root.
std::array<std::vector<std::string>, kDriveCount> driveDirs;
int currentDrive = kDriveC;

// A DOS path taken apart: its drive and the host names of its components below the root.
struct ResolvedPath {
  int drive = 0;
  std::vector<std::string> parts;
  bool lastExists = true;  // false when the final component was not found on the host
};

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool SameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  }
  return true;
}

// Orders names without regard to case; names equal but for case by their bytes, so that
// the order never depends on the host's.
bool NameLess(const std::string& a, const std::string& b) {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    char x = UpperAscii(a[i]), y = UpperAscii(b[i]);
    if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

bool ValidDrive(int drive) { return drive >= 0 && drive < kDriveCount; }

std::string JoinHost(const std::string& root, const std::vector<std::string>& parts) {
  std::string path = root;
  for (const auto& p : parts) {
    if (path.empty() || path.back() != '/') path += '/';
    path += p;
  }
  return path;
}

bool IsDirectory(const std::string& hostPath) {
  struct stat st;
  return ::stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& hostPath) {
  struct stat st;
  return ::lstat(hostPath.c_str(), &st) == 0;
}

// Reads the names of a host directory without "." and ".."; false when it cannot be read.
bool ReadDirectoryNames(const std::string& hostDir, std::vector<std::string>& names, int& err) {
  int fd = IoOpen(hostDir, O_RDONLY | O_DIRECTORY);
  if (fd < 0) {
    err = errno;
    return false;
  }
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    err = errno;
    IoClose(fd);
    return false;
  }
  while (struct dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    names.push_back(std::move(name));
  }
  ::closedir(dir);
  return true;
}

// The host name of `given` inside hostDir: the exact name when it exists, else the first
// name (in name order) equal to it but for case; "" when there is none.
std::string MatchComponent(const std::string& hostDir, const std::string& given) {
  if (Exists(JoinHost(hostDir, {given}))) return given;
  std::vector<std::string> names;
  int err = 0;
  if (!ReadDirectoryNames(hostDir, names, err)) return "";
  std::sort(names.begin(), names.end());
  for (const auto& n : names) {
    if (SameNoCase(n, given)) return n;
  }
  return "";
}

// Parses an optional "X:" prefix. Returns the drive (the current one without a prefix)
// and leaves the rest in `rest`; -1 for a prefix that is no letter.
int TakeDrivePrefix(std::string_view dosPath, std::string_view& rest) {
  if (dosPath.size() >= 2 && dosPath[1] == ':') {
    rest = dosPath.substr(2);
    char letter = UpperAscii(dosPath[0]);
    if (letter < 'A' || letter > 'Z') return -1;
    return letter - 'A';
  }
  rest = dosPath;
  return currentDrive;
}

// Resolves a DOS path to its drive and host components. Returns 0, 15 for a drive that is
// not mapped, 3 when a directory on the way is missing or the path is malformed.
int ResolveParts(std::string_view dosPath, ResolvedPath& out) {
  std::string_view rest;
  int drive = TakeDrivePrefix(dosPath, rest);
  if (!ValidDrive(drive) || driveRoots[drive].empty()) return kDosInvalidDrive;
  if (rest.find('\0') != std::string_view::npos) return kDosPathNotFound;

  // Components are first reduced by "." and ".." as text, so ".." stops at the root
  // whatever the host directories are.
  std::vector<std::string> wanted;
  bool absolute = !rest.empty() && (rest[0] == '\\' || rest[0] == '/');
  if (!absolute) wanted = driveDirs[drive];
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t end = rest.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = rest.size();
    std::string_view part = rest.substr(start, end - start);
    if (part == "..") {
      if (!wanted.empty()) wanted.pop_back();
    } else if (!part.empty() && part != ".") {
      wanted.emplace_back(part);
    }
    start = end + 1;
  }

  out.drive = drive;
  out.parts.clear();
  out.lastExists = true;
  const std::string& root = driveRoots[drive];
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    std::string here = JoinHost(root, out.parts);
    std::string found = MatchComponent(here, wanted[i]);
    bool last = i + 1 == wanted.size();
    if (found.empty()) {
      if (!last) return kDosPathNotFound;
      out.parts.push_back(wanted[i]);
      out.lastExists = false;
      break;
    }
    out.parts.push_back(found);
    if (!last && !IsDirectory(JoinHost(root, out.parts))) return kDosPathNotFound;
  }
  return 0;
}

// Keeps the process working directory on the current directory of the current drive.
// A directory that has vanished from the host gives way to its nearest existing parent.
void FollowCurrentDirectory() {
  auto& dirs = driveDirs[currentDrive];
  while (true) {
    std::string host = JoinHost(driveRoots[currentDrive], dirs);
    if (::chdir(host.c_str()) == 0 || dirs.empty()) return;
    dirs.pop_back();
  }
}

std::string CanonicalDirectory(const std::string& dir) {
  char buf[PATH_MAX];
  if (!::realpath(dir.c_str(), buf)) return "";
  return buf;
}

}  // namespace

int DosErrorFromErrno(int err, bool forWrite) {
  switch (err) {
    case 0:
      return 0;
    case ENOENT:
      return kDosFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kDosPathNotFound;
    case EMFILE:
    case ENFILE:
      return kDosTooManyFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EEXIST:
    case ENOTEMPTY:
    case EISDIR:
      return kDosAccessDenied;
    case EBADF:
      return kDosInvalidHandle;
    case ENOMEM:
      return kDosNoMemory;
    case EBUSY:
      return kDosCurrentDir;
    case EXDEV:
      return kDosNotSameDevice;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
      return kDosWriteError;
    default:
      return forWrite ? kDosWriteError : kDosReadError;
  }
}

// --- drives -------------------------------------------------------------------------

bool InitDrives(const std::string& startDir, const char* setting, std::string& error) {
  error.clear();
  for (auto& r : driveRoots) r.clear();
  for (auto& d : driveDirs) d.clear();
  currentDrive = kDriveC;
  driveRoots[kDriveZ].assign(1, '/');
  std::string start = CanonicalDirectory(startDir);
  driveRoots[kDriveC] = start.empty() ? startDir : start;

  std::string_view list = setting ? setting : "";
  std::size_t pos = 0;
  while (pos <= list.size() && !list.empty()) {
    std::size_t end = list.find(';', pos);
    if (end == std::string_view::npos) end = list.size();
    std::string_view entry = list.substr(pos, end - pos);
    pos = end + 1;
    while (!entry.empty() && (entry.front() == ' ' || entry.front() == '\t'))
      entry.remove_prefix(1);
    while (!entry.empty() && (entry.back() == ' ' || entry.back() == '\t')) entry.remove_suffix(1);
    if (entry.empty()) continue;  // "D=/a;;E=/b" or a trailing ";"

    std::string shown = "CORVINAL_DRIVES entry \"" + std::string(entry) + "\"";
    if (entry.size() < 3 || entry[1] != '=') {
      error = shown + " is not of the form LETTER=DIRECTORY";
      return false;
    }
    char letter = UpperAscii(entry[0]);
    if (letter < 'A' || letter > 'Z') {
      error = shown + " names no drive from A to Z";
      return false;
    }
    std::string dir(entry.substr(2));
    if (dir.find('\0') != std::string::npos || !IsDirectory(dir)) {
      error = shown + ": the directory " + dir + " does not exist";
      return false;
    }
    std::string canonical = CanonicalDirectory(dir);
    driveRoots[letter - 'A'] = canonical.empty() ? dir : canonical;
  }
  FollowCurrentDirectory();
  return true;
}

bool InitDrivesFromEnvironment(std::string& error) {
  char buf[PATH_MAX];
  if (!::getcwd(buf, sizeof buf)) {
    error = std::string("the current directory cannot be read: ") + std::strerror(errno);
    return false;
  }
  return InitDrives(buf, std::getenv("CORVINAL_DRIVES"), error);
}

bool DriveMapped(int drive) { return ValidDrive(drive) && !driveRoots[drive].empty(); }

int MapFreeDrive(const std::string& hostDir) {
  if (hostDir.find('\0') != std::string::npos || !IsDirectory(hostDir)) return -1;
  // A: and B: are the floppy letters a DOS user does not expect a directory behind.
  for (int drive = 3; drive < kDriveZ; ++drive) {
    if (DriveMapped(drive)) continue;
    std::string canonical = CanonicalDirectory(hostDir);
    driveRoots[drive] = canonical.empty() ? hostDir : canonical;
    driveDirs[drive].clear();
    return drive;
  }
  return -1;
}

std::string DriveRoot(int drive) { return ValidDrive(drive) ? driveRoots[drive] : ""; }

int CurrentDrive() { return currentDrive; }

void SetCurrentDrive(int drive) {
  if (!DriveMapped(drive)) return;
  currentDrive = drive;
  FollowCurrentDirectory();
}

std::string CurrentDirectory(int drive) {
  if (drive < 0) drive = currentDrive;
  if (!ValidDrive(drive)) return "";
  std::string text(1, static_cast<char>('A' + drive));
  text += ":\\";
  const auto& dirs = driveDirs[drive];
  for (std::size_t i = 0; i < dirs.size(); ++i) {
    if (i > 0) text += '\\';
    text += dirs[i];
  }
  return text;
}

// --- paths ------------------------------------------------------------------------

int ResolvePath(std::string_view dosPath, std::string& hostPath) {
  ResolvedPath r;
  int code = ResolveParts(dosPath, r);
  if (code != 0) return code;
  hostPath = JoinHost(driveRoots[r.drive], r.parts);
  return 0;
}

int ChangeDirectory(std::string_view dosPath) {
  std::string_view rest;
  int drive = TakeDrivePrefix(dosPath, rest);
  if (!DriveMapped(drive)) return kDosInvalidDrive;
  // The drive of the path becomes current first, so the change below is always one of
  // the current drive and the working directory can follow it.
  SetCurrentDrive(drive);
  if (rest.empty()) return 0;
  ResolvedPath r;
  int code = ResolveParts(dosPath, r);
  if (code != 0) return code;
  if (!r.lastExists) return kDosPathNotFound;
  // As on DOS, a current directory is at most 64 characters with its drive: the program
  // keeps it in a field of that size, and a longer one would be cut to name another.
  std::size_t length = 3;
  for (std::size_t i = 0; i < r.parts.size(); ++i) length += r.parts[i].size() + (i > 0 ? 1 : 0);
  if (length > kMaxCurrentDirectory) return kDosPathNotFound;
  std::string host = JoinHost(driveRoots[drive], r.parts);
  if (::chdir(host.c_str()) != 0) {
    int err = errno;
    FollowCurrentDirectory();
    return err == ENOENT ? kDosPathNotFound : DosErrorFromErrno(err);
  }
  driveDirs[drive] = r.parts;
  return 0;
}

namespace {

// True when the last component of the path holds a character no DOS file name can hold,
// though the host would take it.
bool HasCharacterDosRefuses(std::string_view dosPath) {
  while (!dosPath.empty() && (dosPath.back() == '\\' || dosPath.back() == '/'))
    dosPath.remove_suffix(1);
  std::size_t from = dosPath.find_last_of("\\/:");
  std::string_view name = from == std::string_view::npos ? dosPath : dosPath.substr(from + 1);
  for (char c : name) {
    if (static_cast<unsigned char>(c) < 32 ||
        std::string_view("*?<>|\"").find(c) != std::string_view::npos)
      return true;
  }
  return false;
}

}  // namespace

int MakeDirectory(std::string_view dosPath) {
  ResolvedPath r;
  int code = ResolveParts(dosPath, r);
  if (code != 0) return code;
  if (HasCharacterDosRefuses(dosPath)) return kDosPathNotFound;
  if (r.lastExists) return kDosAccessDenied;  // also the drive root itself
  if (IoMkdir(JoinHost(driveRoots[r.drive], r.parts)) != 0) {
    return errno == ENOENT ? kDosPathNotFound : DosErrorFromErrno(errno, true);
  }
  return 0;
}

int RemoveDirectory(std::string_view dosPath) {
  ResolvedPath r;
  int code = ResolveParts(dosPath, r);
  if (code != 0) return code;
  if (!r.lastExists) return kDosPathNotFound;
  if (r.parts.empty()) return kDosAccessDenied;  // a drive's root stays
  std::string host = JoinHost(driveRoots[r.drive], r.parts);
  // Removing a directory that some drive is standing in would leave that drive (and
  // perhaps the process) in a directory that no longer exists.
  std::string canonical = CanonicalDirectory(host);
  for (int d = 0; d < kDriveCount; ++d) {
    if (driveRoots[d].empty()) continue;
    if (CanonicalDirectory(JoinHost(driveRoots[d], driveDirs[d])) == canonical) {
      return kDosCurrentDir;
    }
  }
  if (!IsDirectory(host)) return kDosPathNotFound;
  if (IoRmdir(host) != 0) {
    return errno == ENOENT ? kDosPathNotFound : DosErrorFromErrno(errno, true);
  }
  return 0;
}

// --- directory search ---------------------------------------------------------------

namespace {

// DOS wildcard match of one name part: "*" any run, "?" one character or nothing once
// the name is used up (names on DOS were padded with blanks), letters without case.
bool MatchPart(std::string_view pattern, std::string_view name) {
  if (pattern.empty()) return name.empty();
  char p = pattern.front();
  if (p == '*') {
    for (std::size_t skip = 0; skip <= name.size(); ++skip) {
      if (MatchPart(pattern.substr(1), name.substr(skip))) return true;
    }
    return false;
  }
  if (p == '?') {
    if (name.empty()) return MatchPart(pattern.substr(1), name);
    return MatchPart(pattern.substr(1), name.substr(1));
  }
  if (name.empty() || UpperAscii(p) != UpperAscii(name.front())) return false;
  return MatchPart(pattern.substr(1), name.substr(1));
}

// A mask with a "." matches name and extension apart, so "*.*" takes every name, dot or
// not, and "*.DAT" only names whose last extension is DAT; a mask without one is matched
// against the whole name.
bool MatchMask(std::string_view mask, std::string_view name) {
  std::size_t maskDot = mask.rfind('.');
  if (maskDot == std::string_view::npos) return MatchPart(mask, name);
  std::string_view base = name, ext;
  std::size_t nameDot = name.rfind('.');
  if (name != "." && name != ".." && nameDot != std::string_view::npos) {
    base = name.substr(0, nameDot);
    ext = name.substr(nameDot + 1);
  }
  return MatchPart(mask.substr(0, maskDot), base) && MatchPart(mask.substr(maskDot + 1), ext);
}

DirEntry MakeEntry(const std::string& name, const std::string& hostPath) {
  DirEntry e;
  e.name = name;
  struct stat st;
  if (::stat(hostPath.c_str(), &st) != 0 && ::lstat(hostPath.c_str(), &st) != 0) return e;
  e.isDirectory = S_ISDIR(st.st_mode);
  e.size = e.isDirectory ? 0 : static_cast<std::int64_t>(st.st_size);
  std::time_t t = st.st_mtime;
  localtime_r(&t, &e.modified);
  return e;
}

}  // namespace

int FindEntries(std::string_view mask, std::vector<DirEntry>& entries) {
  entries.clear();
  std::string full(mask);
  if (full.empty() || full.back() == ':' || full.back() == '\\' || full.back() == '/') {
    full += "*.*";
  }
  std::size_t cut = full.find_last_of("\\/");
  if (cut == std::string::npos && full.size() >= 2 && full[1] == ':') cut = 1;
  std::string dirPart = cut == std::string::npos ? "" : full.substr(0, cut + 1);
  std::string pattern = cut == std::string::npos ? full : full.substr(cut + 1);
  if (pattern.empty()) pattern = "*.*";

  ResolvedPath r;
  if (ResolveParts(dirPart, r) != 0 || !r.lastExists) return kDosPathNotFound;
  std::string hostDir = JoinHost(driveRoots[r.drive], r.parts);
  std::vector<std::string> names;
  int err = 0;
  if (!ReadDirectoryNames(hostDir, names, err)) {
    return (err == ENOENT || err == ENOTDIR) ? kDosPathNotFound : DosErrorFromErrno(err);
  }
  if (!r.parts.empty()) {
    std::vector<std::string> parent(r.parts.begin(), r.parts.end() - 1);
    if (MatchMask(pattern, ".")) entries.push_back(MakeEntry(".", hostDir));
    if (MatchMask(pattern, "..")) {
      entries.push_back(MakeEntry("..", JoinHost(driveRoots[r.drive], parent)));
    }
  }
  std::sort(names.begin(), names.end(), NameLess);
  for (const auto& n : names) {
    if (MatchMask(pattern, n)) entries.push_back(MakeEntry(n, JoinHost(hostDir, {n})));
  }
  return entries.empty() ? kDosNoMoreFiles : 0;
}

std::int64_t DiskFree(int drive) {
  if (drive < 0) drive = currentDrive;
  if (!DriveMapped(drive)) return -1;
  struct statvfs vfs;
  if (::statvfs(driveRoots[drive].c_str(), &vfs) != 0) return -1;
  return static_cast<std::int64_t>(vfs.f_bavail) * static_cast<std::int64_t>(vfs.f_frsize);
}

// --- text files ---------------------------------------------------------------------

namespace {

void FlushWriter(TextWriter& w) {
  if (w.buffer.empty()) return;
  if (w.error == 0) {
    ssize_t n = IoWrite(w.fd, w.buffer.data(), w.buffer.size());
    if (n < 0) {
      w.error = DosErrorFromErrno(errno, true);
    } else if (static_cast<std::size_t>(n) != w.buffer.size()) {
      w.error = kDosWriteError;
    } else if ((w.unsent += w.buffer.size()) >= kTextWritebackBytes) {
      IoStartWriteback(w.fd);
      w.unsent = 0;
    }
  }
  w.buffer.clear();
}

}  // namespace

int TextCreate(TextWriter& w, std::string_view dosPath) {
  if (w.fd >= 0) TextClose(w);
  w = TextWriter{};
  std::string host;
  int code = ResolvePath(dosPath, host);
  if (code == 0) {
    int fd = IoOpen(host, O_WRONLY | O_CREAT | O_TRUNC);
    if (fd < 0) {
      code = errno == ENOENT ? kDosPathNotFound : DosErrorFromErrno(errno, true);
    } else {
      w.fd = fd;
    }
  }
  w.error = code;
  return code;
}

void TextWrite(TextWriter& w, std::string_view bytes) {
  if (w.fd < 0) {
    if (w.error == 0) w.error = kDosInvalidHandle;
    return;
  }
  if (w.error != 0) return;
  w.buffer.append(bytes);
  if (w.buffer.size() >= kTextWriteChunk) FlushWriter(w);
}

void TextWriteLine(TextWriter& w, std::string_view line) {
  TextWrite(w, line);
  TextWrite(w, "\r\n");
}

int TextClose(TextWriter& w) {
  if (w.fd >= 0) {
    FlushWriter(w);
    // A file is on disk before its action reports success; a commit or a close can be
    // the first to hear of a failed write (full disk, network file).
    if (w.error == 0 && IoCommitIfFile(w.fd) != 0) w.error = DosErrorFromErrno(errno, true);
    if (IoClose(w.fd) != 0 && w.error == 0) w.error = DosErrorFromErrno(errno, true);
    w.fd = -1;
  }
  w.buffer.clear();
  return w.error;
}

int TextOpen(TextReader& r, std::string_view dosPath) {
  if (r.fd >= 0) TextCloseReader(r);
  r = TextReader{};
  std::string host;
  int code = ResolvePath(dosPath, host);
  if (code == 0) {
    int fd = IoOpen(host, O_RDONLY);
    if (fd < 0) {
      code = DosErrorFromErrno(errno);
    } else {
      struct stat st;
      if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        IoClose(fd);
        code = kDosAccessDenied;
      } else {
        r.fd = fd;
      }
    }
  }
  r.error = code;
  if (code != 0) r.ended = true;
  return code;
}

namespace {

// Bytes asked of the host at a time: a few reads per megabyte of text.
constexpr std::size_t kReadChunk = 64 * 1024;

// The first LF or Ctrl-Z at or after pos, before end, or npos: the LF is found with one
// scan and only the line before it is searched for Ctrl-Z.
std::size_t FindLineEnd(const std::string& buffer, std::size_t pos, std::size_t end) {
  if (pos >= end) return std::string::npos;
  const char* from = buffer.data() + pos;
  const std::size_t rest = end - pos;
  // NOLINTNEXTLINE(bugprone-not-null-terminated-result): a byte search, not a string copy
  const void* lf = std::memchr(from, '\n', rest);
  const std::size_t span =
      lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - from) : rest;
  if (const void* eof = std::memchr(from, kCtrlZ, span))
    return pos + static_cast<std::size_t>(static_cast<const char*>(eof) - from);
  return lf ? pos + span : std::string::npos;
}

// Reads the next chunk behind the bytes held, first moving them to the front of the
// buffer (the lines before them were taken). False when the read failed.
bool ReadChunk(TextReader& r) {
  if (r.pos > 0) {
    std::memmove(r.buffer.data(), r.buffer.data() + r.pos, r.held - r.pos);
    r.held -= r.pos;
    r.pos = 0;
  }
  // The room behind what a read can fill stays, whatever the read brings.
  if (r.buffer.size() < r.held + kReadChunk + kTextLineSlack)
    r.buffer.resize(r.held + kReadChunk + kTextLineSlack);
  ssize_t n = IoRead(r.fd, r.buffer.data() + r.held, kReadChunk);
  if (n < 0) {
    r.error = errno == EBADF ? kDosInvalidHandle : kDosReadError;
    return false;
  }
  if (n == 0) r.ended = true;
  r.held += static_cast<std::size_t>(n);
  return true;
}

}  // namespace

bool TextReadLine(TextReader& r, std::string_view& line) {
  line = {};
  if (r.fd < 0 || r.error != 0) {
    if (r.fd < 0 && r.error == 0) r.error = kDosInvalidHandle;
    return false;
  }
  // Bytes from pos on already searched in vain: a line longer than a chunk is scanned once.
  std::size_t searched = 0;
  while (true) {
    std::size_t stop = FindLineEnd(r.buffer, r.pos + searched, r.held);
    if (stop != std::string::npos || r.ended) {
      bool atEnd = stop == std::string::npos || r.buffer[stop] == kCtrlZ;
      std::size_t end = stop == std::string::npos ? r.held : stop;
      // Ctrl-Z or the end of the file: what is left is the last line, if anything.
      bool any = end > r.pos;
      line = std::string_view(r.buffer.data() + r.pos, end - r.pos);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (atEnd) {
        r.ended = true;
        r.pos = r.held;  // the bytes stay until the next call, which finds nothing more
        return any;
      }
      r.pos = stop + 1;
      return true;
    }
    searched = r.held - r.pos;
    if (!ReadChunk(r)) {
      line = {};
      return false;
    }
  }
}

bool TextReadLine(TextReader& r, std::string& line) {
  std::string_view view;
  bool got = TextReadLine(r, view);
  line.assign(view);
  return got;
}

void TextCloseReader(TextReader& r) {
  if (r.fd >= 0) IoClose(r.fd);
  r.fd = -1;
  r.buffer.clear();
  r.buffer.shrink_to_fit();
  r.pos = 0;
  r.held = 0;
  r.ended = true;
}

}  // namespace platform
