// Shared set-up for the storage tests: drive C: on a fresh temporary directory, a
// scripted keyboard, the store started afresh, and helpers to read the files back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/dosfs.h"
#include "platform/halt.h"
#include "platform/hostio.h"
#include "store/data_file.h"
#include "store/index_file.h"
#include "store/store_error.h"
#include "store/tree_check.h"
#include "tests/support/catalog_fixture.h"
#include "tests/support/harness.h"

namespace storetest {

class StoreTest : public harness::DriveTest {
 protected:
  void SetUp() override {
    DriveTest::SetUp();
    platform::SetFaultInjector(nullptr);
    harness::InstallScript();
    store::InitStore();
  }
  void TearDown() override {
    platform::SetFaultInjector(nullptr);
    DriveTest::TearDown();
  }

  // Runs fn expecting the fatal path: a key is queued for its key wait. Returns the halt
  // code (-1 when fn returned).
  int RunFatal(const std::function<void()>& fn) {
    harness::Keys({"x"});
    return harness::RunUntilHalt(fn);
  }

  // The error log as lines (CR LF ends), empty when there is none.
  std::vector<std::string> LogLines() const {
    std::string text = FileBytes(store::kErrorLogName);
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
      std::size_t end = text.find("\r\n", pos);
      if (end == std::string::npos) {
        lines.push_back(text.substr(pos) + "<no CR LF>");
        break;
      }
      lines.push_back(text.substr(pos, end - pos));
      pos = end + 2;
    }
    return lines;
  }
};

// A 5-byte key whose byte order is the numeric order of v (big-endian, 40 bits).
inline store::IndexKey KeyOf(std::uint64_t v) {
  std::string s(5, '\0');
  for (int i = 4; i >= 0; --i) {
    s[static_cast<std::size_t>(i)] = static_cast<char>(v & 0xFF);
    v >>= 8;
  }
  return store::IndexKey(s);
}
inline std::uint64_t ValueOf(const store::IndexKey& k) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < k.Length(); ++i) v = (v << 8) | static_cast<unsigned char>(k.data[i]);
  return v;
}

inline std::int32_t LE32At(const std::string& bytes, std::size_t offset) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[offset + i]);
  return static_cast<std::int32_t>(v);
}
inline unsigned ByteAt(const std::string& bytes, std::size_t offset) {
  return static_cast<unsigned char>(bytes[offset]);
}

// A page as stored in a file with 5-byte keys: record n of 1,321 bytes.
struct DiskPage {
  unsigned ItemCount = 0;
  std::int32_t LeftChild = 0;
  std::vector<std::int32_t> DataRef, RightChild;  // index 0 is entry 1
  std::vector<std::uint64_t> Key;
};
inline DiskPage ReadDiskPage(const std::string& file, std::int32_t n, int keyLen = 5) {
  const std::size_t size = store::PageRecSize(keyLen);
  const std::size_t base = static_cast<std::size_t>(n) * size;
  DiskPage p;
  p.ItemCount = ByteAt(file, base);
  p.LeftChild = LE32At(file, base + 1);
  for (unsigned i = 0; i < p.ItemCount && i < 94; ++i) {
    const std::size_t e = base + 5 + i * static_cast<std::size_t>(keyLen + 9);
    p.DataRef.push_back(LE32At(file, e));
    p.RightChild.push_back(LE32At(file, e + 4));
    std::uint64_t v = 0;
    for (unsigned j = 0; j < ByteAt(file, e + 8); ++j) v = (v << 8) | ByteAt(file, e + 9 + j);
    p.Key.push_back(v);
  }
  return p;
}

// Adds keys first..last (numeric) with data reference = the number.
inline void AddRange(store::IndexFile& x, std::uint64_t first, std::uint64_t last) {
  for (std::uint64_t v = first; v <= last; ++v) {
    store::IndexKey k = KeyOf(v);
    store::AddKey(x, static_cast<std::int32_t>(v), k);
    ASSERT_TRUE(store::StoreOk) << "adding " << v;
  }
}

}  // namespace storetest
