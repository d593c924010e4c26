// The record layer's own buffers below the page buffer: read-ahead for a data file read
// record after record in order, and the records of a file whose writes are held back
// while it is built in one go (an index made anew, an import). Private to the store.
#pragma once

#include <cstdint>

#include "store/data_file.h"

namespace store {

// Records the cache holds at most, and the largest write it makes in one host call.
constexpr int kHeldRecords = 6144;
constexpr int kCoalescedBytes = 64 * 1024;

// Allocates the buffers (dropping earlier ones and everything they held). Without the
// memory the store runs without them: reads and writes then go to the host one by one.
void AllocateRecordBuffers();
// Makes the cache hold at most `records` records (1 to kHeldRecords) until the buffers are
// allocated again, so that tests reach its full state with small files.
void LimitHeldRecords(int records);

// --- read-ahead ------------------------------------------------------------------------
// Serves record n of a data file (records of at most 161 bytes) that is not held and was
// opened or made by the store (a handle filled in by hand is read record by record): from
// the read-ahead buffer when it holds the record, or, when n follows the record read
// before from the same open file, from a read of the records from n on. Returns false
// when read-ahead does not apply (the caller reads the record itself); true with the
// record in buffer, or with StoreError set when the read failed or n lies past the end.
bool ReadAhead(const DataFile& f, std::int32_t n, void* buffer);
// Keeps a copy read ahead true after record n was written.
void NoteRecordWritten(const DataFile& f, std::int32_t n, const void* buffer);
// Forgets what was read ahead from the open file (it is being closed or replaced).
void ForgetReadAhead(const DataFile& f);

// --- mapped reads ----------------------------------------------------------------------
// Maps the open data file (records of at most 161 bytes) for MappedRead; replaces an
// earlier mapping. Without a mapping reads go on as before.
void MapRecords(const DataFile& f);
// Copies record n of f from the mapping when it lies inside it (true), else false.
bool MappedRead(const DataFile& f, std::int32_t n, void* buffer);
// Drops the mapping of f, if it has one.
void UnmapRecords(const DataFile& f);
// Asks the processor to bring record n of f from the mapping into its cache, when it lies
// inside it; nothing else happens.
void PrefetchMapped(const DataFile& f, std::int32_t n);

// --- held writes -----------------------------------------------------------------------
// For a file with HoldWrites set: copies record n into buffer when it is held (true), or
// returns false.
bool ReadHeld(DataFile& f, std::int32_t n, void* buffer);
// Keeps record n of f in the cache, changed (to be written back) or as read. When the
// cache is full the least recently used record goes; if it was changed it is written
// first, together with the changed records that follow it in its file. Returns false
// when there is no cache (the caller writes a changed record itself).
bool HoldRecord(DataFile& f, std::int32_t n, const void* buffer, bool changed);
// Writes every changed held record of f in ascending record order, consecutive ones in
// one host call; they stay held, unchanged. A failed write is fatal for that record.
void WriteChangedHeld(DataFile& f);
// WriteChangedHeld, then forgets all of f's records.
void WriteBackHeld(DataFile& f);
// Forgets f's held records without writing them (its handle is being reused).
void DropHeld(const DataFile& f);

// The host write of one record for PutRec and for written-back records: fatal when it
// fails. Implemented by the data file module.
void WriteRecordThrough(DataFile& f, std::int32_t n, const void* buffer, std::size_t bytes);

}  // namespace store
