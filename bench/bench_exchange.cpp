// Import of a text file of 100,000 listings followed by the index rebuild, and the export
// of that catalog in both formats, on real files in a temporary directory.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <deque>
#include <filesystem>
#include <string>

#include "app/catalog_files.h"
#include "catalog/stamp_rec.h"
#include "exchange/exchange.h"
#include "exchange/utilities.h"
#include "platform/backend.h"
#include "platform/console.h"
#include "platform/dosfs.h"
#include "platform/keyboard.h"
#include "platform/real6.h"
#include "store/data_file.h"
#include "store/index_file.h"
#include "store/program_state.h"
#include "store/store_error.h"

namespace {

// Sets the length of the text file, the record count expected after an import and the items
// reported per iteration. WriteListings cuts it into types of 25,000, so 100,000 listings use the
// letters A to D.
constexpr int kListings = 100000;

// Keystrokes still to be read, one entry per key. They must be queued before the call that asks
// for a name, since nothing adds to the queue while that call runs.
std::deque<std::string> keys;

// A key source that types the queued keys; the name fields are all it is asked for.
void InstallKeys() {
  platform::Backend b;
  b.nextKey = [](std::string& bytes, bool) {
    // The flag that tells a waiting read from a poll is ignored here, so a poll takes a queued key
    // as well.
    if (keys.empty()) return false;
    bytes = keys.front();
    keys.pop_front();
    return true;
  };
  platform::SetBackend(b);
  platform::ConsoleReset();
}

// Queues one entry per character, then Enter: "OUT" becomes four entries.
void TypeName(const std::string& name) {
  for (char c : name) keys.push_back(std::string(1, c));
  keys.push_back("\r");
}

struct BenchDir {
  std::string path;
  BenchDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "corvinal-bench-XXXXXX").string();
    path = mkdtemp(tmpl.data());
  }
  // Runs when the benchmark function returns; both benchmarks close the catalog files before that.
  ~BenchDir() { std::filesystem::remove_all(path); }
};

void Setup(const std::string& dir) {
  InstallKeys();
  store::InitStore();
  std::string error;
  platform::InitDrives(dir, nullptr, error);
  app::ProgramState = app::ProgramStateRec{};
  app::ProgramState.Drive = "C:";
  app::ProgramState.Directory = "C:\\";
}

// Closes the previous iteration's catalog before its files are made again under the same names.
// FilesOpen is set by hand because the files are made directly, without OpenCatalogFiles.
void MakeCatalog() {
  app::CloseCatalogFiles();
  store::MakeFile(app::DataFile, "C:\\StampFil.DAT", 161);
  store::MakeIndex(app::PrimaryIndex, "C:\\StampFil.IN1", 5, 0);
  store::MakeIndex(app::AlternateIndex, "C:\\StampFil.IN2", 5, 0);
  app::ProgramState.FilesOpen = true;
}

// Listings with distinct keys in both catalogs: four types of 25,000 numbers each, the
// alternate numbers in another order than the primary ones.
void WriteListings() {
  platform::TextWriter w;
  platform::TextCreate(w, "C:\\LISTINGS.SDF");
  for (int i = 0; i < kListings; ++i) {
    catalog::StampRec r;
    // The integer division picks the letter and the remainder the number: listing 30,000 becomes
    // type B, number 5000, so no two listings share a primary key.
    r.CatType = std::string(1, static_cast<char>('A' + i / 25000)) + " ";
    r.CatNumber = std::to_string(i % 25000);
    r.CatVariety = " ";
    r.AltType = std::string(1, static_cast<char>('P' + i % 4)) + " ";
    r.AltNumber = std::to_string((i * 7919) % 25000);
    r.AltVariety = " ";
    r.IssueDate = "1902-05-01";
    r.Denomination = "5c";
    r.Description = "Generated listing " + std::to_string(i);
    r.Series = "Benchmark series";
    r.QtyIssued = platform::MakeReal6(1000000.0 + i);
    // Quarters from 0 to 249.75, and below eighths from 0 to 87.375.
    r.MintValue = platform::MakeReal6(i % 1000 / 4.0);
    r.UsedValue = platform::MakeReal6(i % 700 / 8.0);
    r.MintInv = static_cast<std::int16_t>(i % 5);
    platform::TextWriteLine(w, exchange::MakeSdfLine(r));
  }
  platform::TextClose(w);
}

void BM_ImportAndRebuild(benchmark::State& state) {
  BenchDir dir;
  Setup(dir.path);
  WriteListings();
  for (auto _ : state) {
    state.PauseTiming();
    // Preparation happens with the clock stopped. Without a new catalog the second iteration would
    // import on top of the first one's listings.
    MakeCatalog();
    TypeName("LISTINGS.SDF");
    state.ResumeTiming();
    exchange::ImportCatalog(exchange::kSdfFile);
    exchange::RebuildIndexes();
  }
  // The last iteration's catalog is still open here; the count has to be taken before it is
  // closed.
  if (store::UsedRecords(app::DataFile) != kListings) state.SkipWithError("listings missing");
  app::CloseCatalogFiles();
  state.SetItemsProcessed(state.iterations() * kListings);
}
BENCHMARK(BM_ImportAndRebuild)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Export(benchmark::State& state) {
  const auto format = static_cast<exchange::ExchangeFormat>(state.range(0));
  BenchDir dir;
  Setup(dir.path);
  WriteListings();
  MakeCatalog();
  TypeName("LISTINGS.SDF");
  exchange::ImportCatalog(exchange::kSdfFile);
  exchange::RebuildIndexes();
  for (auto _ : state) {
    TypeName("OUT");
    exchange::ExportCatalog(format);
  }
  auto size = std::filesystem::file_size(dir.path + "/OUT");
  // A complete export is 16,500,000 bytes as text and 16,100,000 bytes as records.
  if (size != static_cast<std::uintmax_t>(kListings) * (format == exchange::kSdfFile ? 165 : 161))
    state.SkipWithError("export incomplete");
  app::CloseCatalogFiles();
  state.SetItemsProcessed(state.iterations() * kListings);
}
BENCHMARK(BM_Export)
    ->Arg(exchange::kRecordFile)
    ->Arg(exchange::kSdfFile)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
