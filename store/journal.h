// The catalog's journal: every change to the three catalog files goes first into a file of
// its own beside them (NAME.JNL), so that a power cut at any moment leaves the catalog as
// it was before the change or as it is after it, never in between. Recovery at the next
// opening finishes a change the journal holds whole, and ignores one it holds torn.
//
// A change is durable once its journal is: the files commit its images later, before the
// journal space that holds them is used again. So each change's journal goes after the one
// before, and commits alone (one commit, one round); once the journals reach
// kJournalCapacity, the files commit all their images (a round of their own), the journal
// is emptied and committed, and the next journal goes to the start again.
#pragma once

#include <cstdint>
#include <string>

#include "platform/counted_string.h"
#include "store/data_file.h"
#include "store/index_file.h"

namespace store {

// On-disk format (integers little-endian). One journal after another, as below, each at
// the first multiple of kJournalAlign (4,096) at or after the end of the one before, the
// first at byte 0 (a journal of a single change, as an earlier run may leave, is the
// same). They count from the start for as long as each is whole and numbered one higher
// than the one before; the first that is not ends them (torn, or bytes an earlier journal
// left). Recovery carries out those of changes in order, the later one's images over the
// earlier one's; an import's journal stands alone at byte 0 (the file emptied just before
// it).
//
// A journal: a header of 80 bytes:
//
//   offset  size  field
//        0     8  magic "CRVJRNL1"
//        8     4  kind: 1 the new images of a change (replayed by recovery),
//                       2 the data file as it was before an import (put back by recovery)
//       12     4  number of entries
//       16     8  bytes of entries after the header
//       24     8  device of the data file the journal was written for
//       32     8  its inode
//       40     8  kind 2: the data file's length before the import
//       48     8  kind 2: inode of the primary index file before the import
//       56     8  kind 2: inode of the alternate index file before the import
//       64     4  CRC-32 of all the entries' bytes
//       68     4  number of this journal: one higher than the one before it in the file
//       72     4  zero
//       76     4  CRC-32 of bytes 0 to 75
//
// Then the entries, one after the other:
//
//        0     1  file: 0 the data file, 1 the primary index, 2 the alternate index
//        1     8  byte offset in that file
//        9     4  length n
//       13     4  CRC-32 of bytes 0 to 12 and of the n bytes that follow, begun from the
//                 journal's number (so that no entry of an earlier journal passes)
//       17     n  the bytes to be found at that offset
//
// A journal is whole when its header, its entries as a whole and every entry pass their
// checks: a journal torn while it overwrote an earlier one, part old and part new, does
// not. An empty (or missing) journal means that no change is in flight.
constexpr int kJournalHeaderSize = 80;
constexpr int kJournalEntryHead = 17;
constexpr std::uint64_t kJournalAlign = 4096;
constexpr std::uint64_t kJournalCapacity = 262144;  // where the journals start over

// The file names beside a catalog's data file: "X.DAT" -> "X.JNL", and the names the index
// rebuild makes its new files under before they take the place of "X.IN1" and "X.IN2".
std::string JournalPathFor(const std::string& dataPath);
std::string NewIndexPathFor(const std::string& indexPath);

// Binds the journal to the open catalog (the handles must stay where they are while it is
// attached) and opens its file, creating it empty when missing. A failure is fatal.
void AttachJournal(const std::string& journalPath, DataFile& data, IndexFile& primary,
                   IndexFile& alternate);
// Lets the catalog go: a change begun and not committed is dropped (its writes never reach
// the files), the files still open commit the images of the changes, and the journal
// is emptied durably unless it still holds a change whose files have not been committed (a
// fatal failure during the commit, or a file that failed its commit: the next opening
// finishes it).
void DetachJournal();
bool JournalAttached();
// Commits, together, the images of the changes that their files have not committed yet
// (before they are closed); a failure keeps the journal for the next opening.
void SettleJournal();

// From BeginAction to CommitAction every write to the three catalog files is held in
// memory, and reads see it; FlushFile and FlushIndex write their headers there and commit
// nothing. CommitAction then writes what is held to the journal after the one before and
// commits it (one round), then writes it into the files, which commit it when the journal
// starts over, at the close, or before anything else relies on them. Nothing held: nothing
// is written. A failure is fatal.
void BeginAction();
void CommitAction();
bool ActionOpen();

// An import adds records in bulk, too many to journal: BeginImport journals instead the
// data file's length, its header and every free record (all that the import may
// overwrite), so that recovery can put the file back as it was. The files commit the
// changes' images and the journal is emptied durably first. The journal stays until
// the index rebuild that follows has put its new files in place (ReplaceIndexFiles).
void BeginImport();
bool ImportInFlight();
// While an import is in flight, a flush of its data file does not wait for its commit: the
// commit begins beside the rebuild that follows, and the rebuild waits for it before the
// new index files take the old names (a cut before then undoes the import, whatever the
// file holds). A flush while it runs leaves its writes to the rebuild's round. True when
// f is that file. A failure of the commit is fatal for the data file.
bool DeferImportCommit(const DataFile& f);
// While an import is in flight, begins committing what its data file f holds so far,
// beside the import, unless a commit begun before still runs; true when it began.
bool CommitImportSoFar(const DataFile& f);

// The end of an index rebuild: writes both new index files out and commits them together
// with the images of the changes the catalog files have not committed; the journal is
// emptied (in the same round when there were none, or in one after it) unless an import
// is in flight, whose undo the rename would otherwise outlive; then renames them over the
// old ones, commits the directory, and then empties the journal of an import durably. The handles
// take the old names. A null handle stands for an index that was not rebuilt.
void ReplaceIndexFiles(IndexFile* primary, const platform::CountedString<66>& primaryPath,
                       IndexFile* alternate, const platform::CountedString<66>& alternatePath);

// Commits the directory that holds the file of the DOS path (after it was made or renamed);
// 0, or the host's errno.
int SyncDirectoryOf(const std::string& dosPath);
// Removes the file of the DOS path if it exists (a journal of an earlier catalog of the
// name, left-over new index files); the directory is not committed.
void RemoveFileIfPresent(const std::string& dosPath);

// What recovery found and did.
struct RecoveryReport {
  bool Recovered = false;       // a change in flight was finished, or an import undone
  bool ImportUndone = false;    // it was an import
  bool RebuildNeeded = false;   // the import's new index files had already replaced the old
  bool ForeignJournal = false;  // a journal written for other files was set aside
  int Entries = 0;              // entries that changed bytes in the files
  std::string Error;            // a step that failed (host message); nothing else was done
};

// Recovery, before anything reads the catalog; the caller holds the catalog's lock. Reads
// the journal beside the data file: its whole journals written for these files are carried
// out (the images written where they differ, every file they hold images of committed), a
// torn one ends them, and all are dropped when one was written for other files; then the journal is
// emptied (unless an import was undone whose indexes must still be rebuilt: ImportInFlight is then
// true until the rebuild) and left-over new index files are removed. Touches nothing else and never
// ends in the fatal report.
RecoveryReport RecoverJournal(const std::string& dataPath, const std::string& primaryPath,
                              const std::string& alternatePath);

// CRC-32 (the polynomial of zip and PNG), continued from crc.
std::uint32_t Crc32(const void* data, std::size_t size, std::uint32_t crc = 0);

// --- inside the store: the data file module's hooks --------------------------------
// True while an action holds the writes of f.
bool JournalHolds(const DataFile& f);
// Holds bytes [start, start + len) of record n of f.
void JournalWrite(DataFile& f, std::int32_t n, std::size_t start, std::size_t len,
                  const void* bytes);
// Copies record n of f into buffer when the action holds it.
bool JournalRead(const DataFile& f, std::int32_t n, void* buffer);
// Where the journals start over (kJournalCapacity unless set; the power-loss simulation
// sets it small so that its short runs start over often).
void SetJournalCapacity(std::uint64_t bytes);
// f is about to be closed: it commits the images of the changes it holds first (a
// failure keeps the journal). f was committed: it holds none.
void JournalFileClosing(const DataFile& f);
void JournalFileSynced(const DataFile& f);

}  // namespace store
