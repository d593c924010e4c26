// A file system with drive letters on the host: drives A: to Z: mapped to host
// directories, a current drive, a current directory per drive, DOS paths with "\",
// case-insensitive names, and the DOS result codes for every failure.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// DOS result codes used by the file layer.
constexpr int kDosFileNotFound = 2;
constexpr int kDosPathNotFound = 3;
constexpr int kDosTooManyFiles = 4;
constexpr int kDosAccessDenied = 5;
constexpr int kDosInvalidHandle = 6;
constexpr int kDosNoMemory = 8;
constexpr int kDosInvalidDrive = 15;
constexpr int kDosCurrentDir = 16;
constexpr int kDosNotSameDevice = 17;
constexpr int kDosNoMoreFiles = 18;
constexpr int kDosReadError = 100;
constexpr int kDosWriteError = 101;

// Maps a host errno to the DOS code (ENOENT 2, ENOTDIR 3, EACCES 5, ENOSPC 101, ...).
// `forWrite` picks 101 rather than 100 for an I/O error.
int DosErrorFromErrno(int err, bool forWrite = false);

// --- drives -----------------------------------------------------------------------
// Sets up the default map (C: = startDir, Z: = "/"), then applies `setting` (the
// CORVINAL_DRIVES value, "D=/mnt/usb;E=/srv/stamps", may be null or empty). On a bad
// entry returns false with a message naming it in `error`. Current drive C:, every
// drive's current directory its root.
bool InitDrives(const std::string& startDir, const char* setting, std::string& error);
// InitDrives for the program's start: C: is the process's working directory, the setting
// comes from the environment variable CORVINAL_DRIVES. False with a message in `error`
// also when the working directory cannot be read.
bool InitDrivesFromEnvironment(std::string& error);
bool DriveMapped(int drive);  // 0 = A
// Maps the first drive from D: to Y: that is not mapped to the host directory, its current
// directory its root, and returns it; -1 when every one is taken or the directory does not
// exist.
int MapFreeDrive(const std::string& hostDir);
std::string DriveRoot(int drive);  // host directory of a mapped drive, "" otherwise
int CurrentDrive();
// Makes the drive current when it is mapped; otherwise nothing happens.
void SetCurrentDrive(int drive);
// Current directory of a drive (-1: the current drive) with its letter: "C:\" or
// "C:\STAMPS". Letters as the host has them.
std::string CurrentDirectory(int drive = -1);

// --- paths ------------------------------------------------------------------------
// Turns a DOS path into a host path. Components that exist are matched exactly, then
// case-insensitively; a missing last component keeps its case. ".." stops at the drive
// root. Returns 0, 15 for an unmapped drive, 3 when a directory on the way is missing.
int ResolvePath(std::string_view dosPath, std::string& hostPath);

// Directory operations on DOS paths; each returns 0 or a DOS code.
// A leading "X:" also selects that drive. A directory whose current-directory name
// ("C:\\A\\B") would be longer than kMaxCurrentDirectory is refused with 3.
int ChangeDirectory(std::string_view dosPath);
constexpr std::size_t kMaxCurrentDirectory = 64;
// A new name with a character no DOS name can hold (* ? < > | " or a control character)
// is refused with 3, as DOS refuses it.
int MakeDirectory(std::string_view dosPath);
int RemoveDirectory(std::string_view dosPath);

// --- directory search -------------------------------------------------------------
struct DirEntry {
  std::string name;
  std::int64_t size = 0;
  bool isDirectory = false;
  std::tm modified{};
};
// Every entry (of any kind) matching the DOS wildcard mask ("*.*", "ST??FIL.*", "D:",
// "C:\STAMPS\*.DAT"), "." and ".." first outside a drive root, then by name without
// regard to case. Returns 0 with entries, or 18 (none match), 3 (the directory is missing
// or on an unmapped drive), 5 (it cannot be read). Directories list with size 0.
int FindEntries(std::string_view mask, std::vector<DirEntry>& entries);
// Free bytes on the drive's file system (-1: the current drive); -1 for a drive that is not
// mapped or whose file system cannot be asked.
std::int64_t DiskFree(int drive = -1);

// --- text files --------------------------------------------------------------------
// Written line by line with CR LF ends; any write failure is kept as the file's DOS code.
struct TextWriter {
  int fd = -1;
  int error = 0;  // first failure, a DOS code
  std::string buffer;
  std::size_t unsent = 0;  // bytes written since the host was last asked to send them on
};
int TextCreate(TextWriter& w, std::string_view dosPath);  // create or replace; 0 or code
void TextWrite(TextWriter& w, std::string_view bytes);
void TextWriteLine(TextWriter& w, std::string_view line);  // line + CR LF
int TextClose(TextWriter& w);  // flushes and closes; returns the first error or 0

// Read line by line; a line ends at CR LF or a bare LF; a Ctrl-Z (26) ends the file.
struct TextReader {
  int fd = -1;
  int error = 0;
  bool ended = false;
  std::string buffer;  // the bytes read; those from pos to held not yet taken
  std::size_t pos = 0;
  std::size_t held = 0;
};
int TextOpen(TextReader& r, std::string_view dosPath);  // 0 or code
bool TextReadLine(TextReader& r, std::string& line);    // false at the end or on error
// The same, the line left where it was read: valid until the reader is used again, with
// at least kTextLineSlack bytes readable behind it (what they hold is not said), so that
// a reader of fixed columns may look at several bytes at a time.
constexpr std::size_t kTextLineSlack = 64;
bool TextReadLine(TextReader& r, std::string_view& line);
void TextCloseReader(TextReader& r);

}  // namespace platform
