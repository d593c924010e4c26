#include "store/key_inserter.h"

#include <algorithm>
#include <vector>

#include "store/page_buffer.h"

namespace store {

namespace {

std::atomic<bool> allowed{true};
// The inserters alive; made, ended and stopped on the caller's thread only. Never
// destroyed, so that an inserter ended as the program ends still finds it.
std::vector<KeyInserter*>& Live() {
  static auto* live = new std::vector<KeyInserter*>;
  return *live;
}

}  // namespace

bool KeyInserter::Suits(const IndexFile& x) {
  return allowed.load() && IndexIsOpen(x) && PagesAreResident(x) &&
         std::thread::hardware_concurrency() > 1;
}

void KeyInserter::Allow(bool allow) { allowed.store(allow); }

KeyInserter::KeyInserter(IndexFile& x) : index_(x) {
  thread_ = std::thread([this] { Run(); });
  Live().push_back(this);
}

KeyInserter::~KeyInserter() {
  Stop();
  std::vector<KeyInserter*>& live = Live();
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

void KeyInserter::Stop() {
  if (!thread_.joinable()) return;
  abandoned_.store(true, std::memory_order_release);
  published_.fetch_or(kEnd, std::memory_order_release);
  published_.notify_one();
  thread_.join();
}

void KeyInserter::StopAll() {
  for (KeyInserter* k : Live()) k->Stop();
}

void KeyInserter::Add(std::int32_t recNo, const IndexKey& key) {
  Entry& e = filling_.Entries[filling_.Count++];
  e.RecNo = recNo;
  e.Key = key;
  if (filling_.Count == kBatchKeys) Publish();
}

void KeyInserter::Publish() {
  if (filling_.Count == 0) return;
  // Only this thread changes the count of published batches.
  const unsigned count = published_.load(std::memory_order_relaxed) & ~kEnd;
  unsigned done = consumed_.load(std::memory_order_acquire);
  while (count - done >= kQueueBatches) {
    consumed_.wait(done, std::memory_order_acquire);
    done = consumed_.load(std::memory_order_acquire);
  }
  queue_[count % kQueueBatches] = filling_;
  filling_.Count = 0;
  published_.store(count + 1, std::memory_order_release);
  published_.notify_one();
}

std::int32_t KeyInserter::Queued() const {
  const unsigned batches = (published_.load(std::memory_order_relaxed) & ~kEnd) -
                           consumed_.load(std::memory_order_acquire);
  return static_cast<std::int32_t>(batches * kBatchKeys) + filling_.Count;
}

bool KeyInserter::ResidentRoomFor(std::int32_t others) const {
  return ResidentRoomForInsertions(Queued() + others);
}

std::optional<KeyInserter::Failure> KeyInserter::Finish() {
  Publish();
  published_.fetch_or(kEnd, std::memory_order_release);
  published_.notify_one();
  thread_.join();
  if (error_) std::rethrow_exception(error_);
  return failure_;
}

void KeyInserter::Run() {
  // A fatal failure here is reported by the caller's thread, in its place among the
  // caller's own work (Finish).
  DeferFatalErrors defer;
  unsigned next = 0;
  for (;;) {
    unsigned published = published_.load(std::memory_order_acquire);
    while ((published & ~kEnd) == next) {
      if (published & kEnd) return;
      published_.wait(published, std::memory_order_acquire);
      published = published_.load(std::memory_order_acquire);
    }
    if (abandoned_.load(std::memory_order_acquire)) return;
    Batch& batch = queue_[next % kQueueBatches];
    // After a failure the rest is only taken off the queue, so that Add never waits for
    // good.
    for (int i = 0; i < batch.Count && !failed_.load(std::memory_order_relaxed); ++i) {
      try {
        AddKey(index_, batch.Entries[i].RecNo, batch.Entries[i].Key);
      } catch (const DeferredFatal& fatal) {
        failure_ = Failure{fatal, batch.Entries[i].RecNo};
        failed_.store(true, std::memory_order_release);
      } catch (...) {
        error_ = std::current_exception();
        failed_.store(true, std::memory_order_release);
      }
    }
    ++next;
    consumed_.store(next, std::memory_order_release);
    consumed_.notify_one();
  }
}

}  // namespace store
