// One index built on a thread of its own while the caller builds another: the index
// rebuild makes its two indexes at once. The keys go in through the same AddKey, in the
// order they were given, so the file comes out as if they had been added on the caller's
// thread; only the time differs.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <optional>
#include <thread>

#include "store/index_file.h"
#include "store/store_error.h"

namespace store {

class KeyInserter {
 public:
  // A fatal failure of an insertion on the thread, held back (DeferFatalErrors), and the
  // record number of the key whose insertion met it. The keys after it are not inserted.
  struct Failure {
    DeferredFatal Fatal;
    std::int32_t RecNo = 0;
  };

  // True when the index can be built on a thread of its own: it is open, its pages are
  // held in memory (HoldPageWrites), and the host has more than one processor.
  static bool Suits(const IndexFile& x);
  // For tests: false makes Suits false until it is allowed again.
  static void Allow(bool allowed);

  // Starts the thread for the index; the caller leaves the index alone until Finish. The
  // thread may fail to start (std::system_error), as any thread may.
  explicit KeyInserter(IndexFile& x);
  // Stops the thread; keys not yet inserted then are dropped.
  ~KeyInserter();
  KeyInserter(const KeyInserter&) = delete;
  KeyInserter& operator=(const KeyInserter&) = delete;

  // Queues AddKey(x, recNo, key); waits while the queue is full.
  void Add(std::int32_t recNo, const IndexKey& key);
  // True once an insertion has failed (Finish tells how).
  bool Failed() const { return failed_.load(std::memory_order_acquire); }
  // The keys queued and not yet inserted.
  std::int32_t Queued() const;
  // True when the pages held by all indexes can take the keys queued and `others` more
  // insertions elsewhere without reaching their limit (the point at which an index stops
  // being held in memory, which must not happen while the thread runs).
  bool ResidentRoomFor(std::int32_t others) const;
  // Waits until every key queued is inserted and ends the thread. Returns the failure
  // that stopped it, if one did; an exception other than a fatal failure is thrown again
  // here. Afterwards the index is the caller's again and Add must not be called.
  std::optional<Failure> Finish();

  // Stops the thread of every inserter still running, dropping the keys not yet inserted:
  // the fatal report does so before the catalog files are closed under them (an import
  // that builds the indexes as it goes meets its own failures on the caller's thread).
  static void StopAll();

 private:
  void Stop();

  static constexpr int kBatchKeys = 128;
  static constexpr unsigned kQueueBatches = 2;
  struct Entry {
    std::int32_t RecNo = 0;
    IndexKey Key;
  };
  struct Batch {
    int Count = 0;
    Entry Entries[kBatchKeys];
  };

  // The flag in published_ that says no batch comes after the ones counted.
  static constexpr unsigned kEnd = 1u << 31;

  void Publish();
  void Run();

  IndexFile& index_;
  Batch filling_;  // the caller's batch, not yet queued
  Batch queue_[kQueueBatches];
  std::atomic<unsigned> published_{0};  // batches queued, and kEnd
  std::atomic<unsigned> consumed_{0};   // batches the thread is done with
  std::atomic<bool> abandoned_{false};  // the queued keys are not wanted any more
  std::atomic<bool> failed_{false};
  std::optional<Failure> failure_;
  std::exception_ptr error_;
  std::thread thread_;
};

}  // namespace store
