// Speed of the keyed file storage on real files: index insertion in random and in
// ascending order, lookups, a full walk, deleting everything, and data records of
// 161 bytes; with the index pages read and written per operation.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "platform/dosfs.h"
#include "store/data_file.h"
#include "store/index_file.h"
#include "store/store_error.h"

namespace {

// The files of a run, removed at exit (they reach tens of megabytes).
const std::string& BenchDir() {
  // The directory is made once, on the first call, along with the drive map and the store. The
  // string is allocated and never freed, so the exit handler below can still read the path after
  // static objects start to be destroyed.
  static const std::string* dir = [] {
    char tmpl[] = "/tmp/corvinal-bench-XXXXXX";
    auto* made = new std::string(mkdtemp(tmpl) ? tmpl : "");
    if (made->empty()) {
      std::fprintf(stderr, "cannot create a temporary directory\n");
      std::exit(1);
    }
    // The handler calls BenchDir again, which by then only returns the finished path. The error
    // code keeps a failed removal from throwing during exit.
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(BenchDir(), ec);
    });
    std::string error;
    platform::InitDrives(*made, nullptr, error);
    store::InitStore();
    return made;
  }();
  return *dir;
}

// Writes the number with its high byte first, so that comparing keys byte by byte gives numeric
// order: 255 becomes 00 00 00 00 FF and 258 becomes 00 00 00 01 02. The first byte stays 0, as
// four bytes hold the whole 32-bit value.
store::IndexKey KeyOf(std::uint32_t v) {
  std::string s(5, '\0');
  for (int i = 4; i >= 0; --i) {
    s[static_cast<std::size_t>(i)] = static_cast<char>(v & 0xFF);
    v >>= 8;
  }
  return store::IndexKey(s);
}

// Gives the numbers 0 to n - 1, each once. The fixed seed makes repeated runs of the program
// insert in the same shuffled order.
std::vector<std::uint32_t> Order(std::int64_t n, bool shuffled) {
  std::vector<std::uint32_t> v(static_cast<std::size_t>(n));
  std::iota(v.begin(), v.end(), 0u);
  if (shuffled) std::shuffle(v.begin(), v.end(), std::mt19937(12345));
  return v;
}

// The 5 passed to MakeIndex matches the five bytes that KeyOf produces; the two have to change
// together. Key v refers to record v + 1, so key 0 gets reference 1 and no key carries reference
// 0.
void BuildIndex(store::IndexFile& x, const char* path, const std::vector<std::uint32_t>& keys) {
  store::MakeIndex(x, path, 5, 0);
  for (std::uint32_t v : keys) {
    store::IndexKey k = KeyOf(v);
    store::AddKey(x, static_cast<std::int32_t>(v + 1), k);
  }
}

// Page transfers per operation since the counters were last reset.
void ReportPages(benchmark::State& state, double operations) {
  const store::StoreCounters c = store::GetStoreCounters();
  // `operations` must cover the same stretch as the counters: a reset before the loop goes with a
  // total over all iterations. Zero operations would divide by zero.
  state.counters["page_reads/op"] = static_cast<double>(c.PageReads) / operations;
  state.counters["page_writes/op"] = static_cast<double>(c.PageWrites) / operations;
  state.counters["ops/s"] = benchmark::Counter(operations, benchmark::Counter::kIsRate);
}

void AddKeys(benchmark::State& state, bool shuffled) {
  // Called for its side effect: the drive map must exist before a path on C: is used.
  BenchDir();
  const std::vector<std::uint32_t> keys = Order(state.range(0), shuffled);
  double ops = 0;
  // The counters run on through all iterations and are divided by the operations of all of them in
  // ReportPages.
  store::ResetStoreCounters();
  for (auto _ : state) {
    store::IndexFile x;
    BuildIndex(x, "C:\\ADD.IN1", keys);
    store::FlushIndex(x);  // the changed pages still resident count as part of the work
    state.PauseTiming();
    store::CloseIndex(x);
    state.ResumeTiming();
    ops += static_cast<double>(keys.size());
  }
  ReportPages(state, ops);
}

void BM_AddKeyRandom(benchmark::State& state) { AddKeys(state, true); }
void BM_AddKeyAscending(benchmark::State& state) { AddKeys(state, false); }

// One prepared index per size for the read-only benchmarks.
store::IndexFile& ReadyIndex(std::int64_t n) {
  // The library calls a benchmark function several times while it settles on an iteration count,
  // so the built indexes are kept between calls and shared by the lookup and the walk. References
  // into a std::map stay valid when another size is added.
  static std::map<std::int64_t, store::IndexFile> ready;
  auto it = ready.find(n);
  if (it != ready.end()) return it->second;
  store::IndexFile& x = ready[n];
  BenchDir();
  std::string path = "C:\\R";
  path += std::to_string(n);
  path += ".IN1";
  BuildIndex(x, path.c_str(), Order(n, true));
  store::FlushIndex(x);
  return x;
}

void BM_FindKeyRandom(benchmark::State& state) {
  store::IndexFile& x = ReadyIndex(state.range(0));
  std::mt19937 rng(99);
  // Both ends are inclusive: for 10,000 keys it draws 0 to 9,999, all of which BuildIndex
  // inserted.
  std::uniform_int_distribution<std::uint32_t> pick(0,
                                                    static_cast<std::uint32_t>(state.range(0) - 1));
  // Flushing ahead of the reset keeps page writes left over from earlier work out of the figures.
  store::FlushIndex(x);
  store::ResetStoreCounters();
  double ops = 0;
  for (auto _ : state) {
    store::IndexKey k = KeyOf(pick(rng));
    std::int32_t ref = 0;
    store::FindKey(x, ref, k);
    if (!store::StoreOk) state.SkipWithError("key not found");
    ops += 1;
  }
  ReportPages(state, ops);
}

void BM_WalkNextKey(benchmark::State& state) {
  store::IndexFile& x = ReadyIndex(state.range(0));
  store::FlushIndex(x);
  store::ResetStoreCounters();
  double ops = 0;
  for (auto _ : state) {
    std::int32_t ref = 0;
    store::IndexKey k;
    store::RewindIndex(x);
    std::int64_t seen = 0;
    // NextKey clears StoreOk after the last key, which ends the loop; the count then shows whether
    // the walk met all n keys.
    for (store::NextKey(x, ref, k); store::StoreOk; store::NextKey(x, ref, k)) ++seen;
    if (seen != state.range(0)) state.SkipWithError("walk incomplete");
    ops += static_cast<double>(seen);
  }
  ReportPages(state, ops);
}

void BM_DeleteKeyAll(benchmark::State& state) {
  BenchDir();
  const std::vector<std::uint32_t> keys = Order(state.range(0), true);
  std::vector<std::uint32_t> deletions = keys;
  // A second seed makes the deletion order independent of the insertion order.
  std::shuffle(deletions.begin(), deletions.end(), std::mt19937(777));
  double ops = 0;
  store::StoreCounters spent{};
  for (auto _ : state) {
    state.PauseTiming();
    store::IndexFile x;
    BuildIndex(x, "C:\\DEL.IN1", keys);
    store::FlushIndex(x);
    // Resetting after the build and its flush leaves only the deletions in the counters. They are
    // read again before CloseIndex, so page writes made by the close are not part of the result.
    store::ResetStoreCounters();
    state.ResumeTiming();
    for (std::uint32_t v : deletions) {
      store::IndexKey k = KeyOf(v);
      std::int32_t ref = 0;
      store::DeleteKey(x, ref, k);
    }
    state.PauseTiming();
    const store::StoreCounters c = store::GetStoreCounters();
    spent.PageReads += c.PageReads;
    spent.PageWrites += c.PageWrites;
    // A Root of 0 marks an empty index, so this shows that all keys are gone.
    if (x.Root != 0) state.SkipWithError("index not empty");
    store::CloseIndex(x);
    state.ResumeTiming();
    ops += static_cast<double>(deletions.size());
  }
  state.counters["page_reads/op"] = static_cast<double>(spent.PageReads) / ops;
  state.counters["page_writes/op"] = static_cast<double>(spent.PageWrites) / ops;
  state.counters["ops/s"] = benchmark::Counter(ops, benchmark::Counter::kIsRate);
}

void BM_AddRec(benchmark::State& state) {
  BenchDir();
  std::uint8_t rec[161] = {};
  double ops = 0;
  for (auto _ : state) {
    store::DataFile f;
    store::MakeFile(f, "C:\\ADD.DAT", 161);
    for (std::int64_t i = 0; i < state.range(0); ++i) {
      std::int32_t n = 0;
      // Varies one byte from record to record with the low eight bits of i: record 256 gets 0
      // again.
      rec[10] = static_cast<std::uint8_t>(i);
      store::AddRec(f, n, rec);
    }
    state.PauseTiming();
    store::CloseFile(f);
    state.ResumeTiming();
    ops += static_cast<double>(state.range(0));
  }
  state.counters["ops/s"] = benchmark::Counter(ops, benchmark::Counter::kIsRate);
}

void BM_GetRecRandom(benchmark::State& state) {
  BenchDir();
  static std::map<std::int64_t, store::DataFile> ready;
  store::DataFile& f = ready[state.range(0)];
  // Fills the file on the first call for a size only; later calls find it open and go straight to
  // the reads.
  if (!store::FileIsOpen(f)) {
    std::string path = "C:\\G";
    path += std::to_string(state.range(0));
    path += ".DAT";
    store::MakeFile(f, path, 161);
    std::uint8_t rec[161] = {};
    for (std::int64_t i = 0; i < state.range(0); ++i) {
      std::int32_t n = 0;
      store::AddRec(f, n, rec);
    }
  }
  std::mt19937 rng(5);
  // Record numbers start at 1, so the range is 1 to n where the keys above use 0 to n - 1.
  std::uniform_int_distribution<std::int32_t> pick(1, static_cast<std::int32_t>(state.range(0)));
  std::uint8_t buf[161];
  double ops = 0;
  for (auto _ : state) {
    store::GetRec(f, pick(rng), buf);
    // Keeps the compiler from dropping work whose result is never used.
    benchmark::DoNotOptimize(buf);
    ops += 1;
  }
  state.counters["ops/s"] = benchmark::Counter(ops, benchmark::Counter::kIsRate);
}

// Begins without an arrow because it is written after one: `->STORE_SIZES` expands to
// `->Arg(10000)->Arg(100000)->Arg(1000000)`. Each benchmark gets the number through
// state.range(0).
#define STORE_SIZES Arg(10000)->Arg(100000)->Arg(1000000)
BENCHMARK(BM_AddKeyRandom)->STORE_SIZES->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddKeyAscending)->STORE_SIZES->Unit(benchmark::kMillisecond);
// One iteration is a single lookup, so the default unit of nanoseconds stays; the entries in
// milliseconds handle a whole index or file per iteration.
BENCHMARK(BM_FindKeyRandom)->STORE_SIZES;
BENCHMARK(BM_WalkNextKey)->STORE_SIZES->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteKeyAll)->STORE_SIZES->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddRec)->STORE_SIZES->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetRecRandom)->STORE_SIZES;

}  // namespace

BENCHMARK_MAIN();
