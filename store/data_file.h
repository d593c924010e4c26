// Files of fixed-length records addressed by number, with a header in record 0 and a
// last-in, first-out free list through which deleted records are reused.
#pragma once

#include <cstdint>

#include "platform/counted_string.h"

namespace store {

// On-disk format. Record n starts at byte n * RecSize; integers are little-endian.
//
//   Record 0, the header:
//   offset  size  field
//        0     4  FirstFree  signed; -1 (FF FF FF FF) when no record is free
//        4     4  FreeCount  signed
//        8     4  RootPage   signed; 0 in a data file, the root page in an index file
//       12     2  RecSize    unsigned
//       14  rest  zero bytes
//
//   A record in use holds the caller's bytes (its first four bytes zero by convention).
//   A free record holds the number of the next free record in its first four bytes
//   (signed, -1 ends the list); the rest carries no meaning.
constexpr int kHeaderSize = 14;
constexpr std::uint16_t kMaxDataRecSize = 161;
constexpr std::uint16_t kMinDataRecSize = 14;
constexpr int kWorkBufferSize = 1330;
constexpr std::int32_t kEndOfFreeList = -1;

// The handle of one open file, owned by the caller. FirstFree, FreeCount, RootPage and
// RecSize are the header; RecCount (records in the file, record 0 and free ones
// included) is the file's length at opening, kept in memory from then on.
struct DataFile {
  // A handle stands for one opening of its file: a copy would write the header and free
  // list behind the original's back, so handles are never copied. A fresh one may be
  // moved in to reset a handle.
  DataFile() = default;
  DataFile(const DataFile&) = delete;
  DataFile& operator=(const DataFile&) = delete;
  DataFile(DataFile&&) = default;
  DataFile& operator=(DataFile&&) = default;

  int Fd = -1;                       // host descriptor, -1 when not open
  platform::CountedString<66> Name;  // the path it was opened under, for the log
  std::uint16_t FileRecSize = 0;     // size used for positioning and transfers
  std::int32_t FirstFree = 0;
  std::int32_t FreeCount = 0;
  std::int32_t RootPage = 0;
  std::uint16_t RecSize = 0;
  std::int32_t RecCount = 0;
  std::uint32_t OpenSerial = 0;  // tells this opening from earlier ones of the descriptor
  bool HoldWrites = false;       // writes wait in the record cache (HoldWrites below)
};

// The header's kHeaderSize bytes from the handle's FirstFree, FreeCount, RootPage and
// RecSize, and back; the bytes behind them are left alone. The one codec of record 0,
// also used by the catalog check, which reads files without opening them.
void PackHeader(const DataFile& f, std::uint8_t* out);
void UnpackHeader(const std::uint8_t* in, DataFile& f);

// Creates (or empties) the file at the DOS path and writes a fresh header; RecCount 1.
// StoreOk false when the file could not be created (StoreError stays 0, nothing shown).
// A record size above 161 or below 14 is fatal (1000, 1001) after the file was created.
void MakeFile(DataFile& f, const platform::CountedString<66>& path, std::uint16_t recSize);
// Opens an existing file and loads its header. StoreOk false with the DOS code in
// StoreError when it cannot be opened (2 for a missing file; nothing shown). A size out
// of range (1000, 1001), an unreadable header (100) or a header with another record
// size (1003) is fatal.
void OpenFile(DataFile& f, const platform::CountedString<66>& path, std::uint16_t recSize);
// Writes the header and closes the file; the handle is unusable afterwards.
void CloseFile(DataFile& f);
// Writes the header and commits the file to disk (fdatasync: its bytes and length). While
// an action of the journal holds the file's writes, the commit is left to the action;
// inside a sync round, to the end of the round.
void FlushFile(DataFile& f);
// Between BeginSyncRound and EndSyncRound, FlushFile writes but does not commit; the end
// commits every file flushed meanwhile with the calls issued together (one round of
// waiting for the disk instead of one per file). A failed commit is fatal.
void BeginSyncRound();
void EndSyncRound();
// Adds an open file to the round (as FlushFile does, without writing its header).
void AddToSyncRound(DataFile& f);
// Reads record n (RecSize bytes) into buffer; n outside the file is fatal (100).
void GetRec(DataFile& f, std::int32_t n, void* buffer);
// Writes buffer as record n; n = RecCount appends. A failed write is fatal (101).
void PutRec(DataFile& f, std::int32_t n, const void* buffer);
// Stores buffer in a free record (the one freed last) or a new one; n gets its number.
// Reusing a free record writes the header first, so a crash can only leak a record.
void AddRec(DataFile& f, std::int32_t& n, const void* buffer);
// Stores count records, their images one after another, as AddRec would one by one: free
// records first, the rest appended at the end in one host write (not held), so that a
// bulk import pays for its bytes only. A failed write is fatal (101).
void AddRecs(DataFile& f, const std::uint8_t* images, std::int32_t count);
// Puts record n (in use, 1 <= n < RecCount) on the free list; writes the record's link
// (its first four bytes only: the rest keeps what it held), then the header. A number
// outside the file is fatal (1006).
void DeleteRec(DataFile& f, std::int32_t n);
// Lets the writes of an open file wait in the store's record cache until the next
// FlushFile or CloseFile, which writes them in record order, consecutive records in one
// host call, before the header; reads see them. For a file written in one go (an index
// made anew, an import): a stop before the flush loses what is held, as it loses the
// unfinished rest. The header is still written at once, after the held records. When the
// cache is full, the least recently used record is written early.
void HoldWrites(DataFile& f);
// Starts the host writing what has reached the file so far (the records an import added),
// so that the commit that follows waits less; changes nothing in what the file holds. With
// an import in flight it begins committing the file instead, beside the import
// (CommitImportSoFar), when no such commit still runs.
void StartWriteback(DataFile& f);
// For a pass that reads the records of an open file in an order of its own (a walk in key
// order): until EndScatteredReads (or the file is closed), GetRec copies records from a
// read-only view of the file instead of making a host read for each. Writes to the file
// show in the view; records beyond its end (added since) are read from the file.
void BeginScatteredReads(DataFile& f);
void EndScatteredReads(DataFile& f);
// Begins scattered reads of the file and ends them on leaving the scope.
struct ScatteredReads {
  explicit ScatteredReads(DataFile& f) : file(f) { BeginScatteredReads(f); }
  ~ScatteredReads() { EndScatteredReads(file); }
  ScatteredReads(const ScatteredReads&) = delete;
  ScatteredReads& operator=(const ScatteredReads&) = delete;
  DataFile& file;
};
// RecCount, and the records in use (RecCount - FreeCount - 1). Not operations: no log name.
std::int32_t TotalRecords(const DataFile& f);
std::int32_t UsedRecords(const DataFile& f);
// True between a successful MakeFile/OpenFile and CloseFile.
bool FileIsOpen(const DataFile& f);

// Counters of the transfers the store has made, for benchmarks and tests.
struct StoreCounters {
  std::uint64_t RecordReads = 0;   // every GetRec
  std::uint64_t RecordWrites = 0;  // every PutRec
  std::uint64_t PageReads = 0;     // index pages read into the page buffer
  std::uint64_t PageWrites = 0;    // index pages written back from it
  std::uint64_t Commits = 0;       // fsync calls
};
StoreCounters GetStoreCounters();
void ResetStoreCounters();

}  // namespace store
