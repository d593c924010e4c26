// Replays the corpora of the SDF, number, import and catalog fuzz targets (their seeds and
// every finding kept) through the same entries as the fuzzers, under the sanitizers of
// the test build: each input must run to its end with its properties intact.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

#include "tests/fuzz/reliability_fuzz_entry.h"

namespace {

using Entry = std::function<std::string(const std::uint8_t*, std::size_t)>;

void ReplayCorpus(const std::string& name, const Entry& entry) {
  const std::filesystem::path dir =
      std::filesystem::path(CORVINAL_SOURCE_DIR) / "tests" / "fuzz" / ("corpus_" + name);
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    if (e.is_regular_file()) files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty()) << dir;
  for (const auto& path : files) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    EXPECT_EQ("", entry(bytes.data(), bytes.size())) << name << "/" << path.filename().string();
  }
}

TEST(FuzzReplay, SdfLines) { ReplayCorpus("sdf", reliabilityfuzz::RunSdf); }
TEST(FuzzReplay, NumberConversions) { ReplayCorpus("numbers", reliabilityfuzz::RunNumbers); }
TEST(FuzzReplay, ImportOfAnyFile) { ReplayCorpus("import", reliabilityfuzz::RunImport); }
TEST(FuzzReplay, CheckAndRepairOfDamagedCatalogs) {
  ReplayCorpus("catalog", reliabilityfuzz::RunCatalog);
}

}  // namespace
