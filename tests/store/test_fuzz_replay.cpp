// Replays every input of the storage fuzz corpus (seeds and past findings) through the
// same entry as the fuzzer, under the sanitizers of the test build.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "tests/fuzz/store_fuzz_entry.h"

namespace {

std::vector<std::filesystem::path> CorpusFiles() {
  std::vector<std::filesystem::path> files;
  const std::filesystem::path dir =
      std::filesystem::path(CORVINAL_SOURCE_DIR) / "tests" / "fuzz" / "corpus_store";
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(FuzzReplayTest, EveryCorpusInputRunsToAnEnd) {
  const std::vector<std::filesystem::path> files = CorpusFiles();
  ASSERT_FALSE(files.empty());
  int completed = 0, stopped = 0;
  for (const auto& path : files) {
    SCOPED_TRACE(path.filename().string());
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    const int outcome = storefuzz::RunOne(bytes.data(), bytes.size());
    ASSERT_TRUE(outcome == 0 || outcome == 1);
    (outcome == 0 ? completed : stopped)++;
    // Whatever happened, no storage operation is left half-entered for the next run
    // unless the fatal path stopped it there.
    if (outcome == 0) {
      EXPECT_EQ(store::CurrentOperationDepth(), 0);
    }
    if (std::getenv("CORVINAL_FUZZ_VERBOSE")) {
      std::printf("%s: %s, error %u\n", path.filename().c_str(),
                  outcome == 0 ? "completed" : "stopped", store::StoreError);
    }
  }
  // The seeds cover both ways a run can end.
  EXPECT_GT(completed, 0);
  EXPECT_GT(stopped, 0);
}

}  // namespace
