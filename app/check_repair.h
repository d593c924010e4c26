// The catalog check and repair of the command line (--check, --repair): the data file's
// header and free list, both index trees, and the agreement of listings and index entries.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace app {

// Exit codes of both options.
constexpr int kCatalogConsistent = 0;  // nothing wrong was found
constexpr int kCatalogProblems = 1;    // problems were found (and, by --repair, mended)
constexpr int kCatalogUnusable = 2;    // the catalog could not be opened (or repaired)

// The three files of one catalog as DOS paths (Directory + DataName + extension); a path
// beginning with "/" is taken as a host path.
struct CatalogPaths {
  std::string Dat, In1, In2;
};

// The paths the program would open at start-up when given `path` (nullptr: none) as its
// argument, by the same rules (the drive map must be set up). Changes ProgramState's
// Drive, Directory and DataName as start-up does. False when the names do not fit the
// store's 66 characters.
bool CatalogPathsFor(const char* path, CatalogPaths& paths);

// What one check found. Problem lines begin with the file concerned ("data file: ",
// "primary index: ", "alternate index: "); notes are harmless findings.
struct CatalogCheck {
  bool Opened = false;    // the data file could be opened for reading
  std::string OpenError;  // why not, when Opened is false
  std::vector<std::string> Problems;
  std::vector<std::string> Notes;
  int DataProblems = 0;                       // Problems of the data file itself (the first ones)
  int LengthProblems = 0;                     // of those, text lengths beyond their field
  std::vector<std::int32_t> OverlongRecords;  // listings with such a length, once each
  std::vector<std::int32_t> ZeroRecords;      // records in use that hold only zero bytes
  std::int32_t Records = 0;                   // whole records, the header included
  std::int32_t Listings = 0;                  // records in use
  std::int32_t FreeRecords = 0;               // records on the free list
  std::int32_t LeakedRecords = 0;             // free by their content but on no list
  std::int64_t PrimaryEntries = 0;            // entries reachable in each index
  std::int64_t AlternateEntries = 0;
};

// Checks the catalog without changing a byte: every file is opened read-only, nothing is
// locked, no storage operation runs (so no fatal report and no CORVINAL.ERR). Damaged
// values are reported as problems. Needs the store's buffers (store::InitStore).
CatalogCheck CheckCatalog(const CatalogPaths& paths);

// --check [PATH]: checks the catalog PATH names (as at start-up) and prints one line per
// problem and a summary line to `out`. Refuses a catalog another copy holds open. Returns
// kCatalogConsistent, kCatalogProblems or kCatalogUnusable.
int RunCatalogCheck(const char* path, std::FILE* out);

// The clock's local time as YYYYMMDD-HHMMSS, the stamp in the names of backups.
std::string TimeStamp();

// --repair [PATH]: takes the catalog's lock (refused: kCatalogUnusable); on a sound
// catalog changes nothing. Otherwise copies the three files to dated backups beside them
// (never replacing one), mends only what is broken (the header, the free list, an index
// the check finds fault with, rebuilt from the listings with of equal keys the lower
// record number kept), commits, and prints what it changed. Returns
// kCatalogConsistent when nothing was wrong, kCatalogProblems when problems were found
// (and mended), kCatalogUnusable when the catalog could not be opened or a step failed;
// the backups then hold the files as they were.
int RunCatalogRepair(const char* path, std::FILE* out);

}  // namespace app
