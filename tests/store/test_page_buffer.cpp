// The page buffer's own rules: the least recently used slot is the one reused, a page is
// told by its index and its number together, and a page image goes in and out unchanged
// for every key length.
#include <random>

#include "store/page_buffer.h"
#include "tests/store/store_fixture.h"

namespace storetest {
namespace {

class PageBufferTest : public StoreTest {
 protected:
  // An index of `keys` ascending keys, flushed, so that none of its pages is resident.
  void MakeOnDisk(store::IndexFile& x, const std::string& path, std::uint64_t keys) {
    store::MakeIndex(x, path, 5, 0);
    AddRange(x, 1, keys);
    store::FlushIndex(x);
  }
};

TEST_F(PageBufferTest, TheLeastRecentlyUsedSlotIsReused) {
  store::IndexFile x;
  MakeOnDisk(x, "C:\\U.IN1", 5000);  // about 105 pages
  for (std::int32_t n = 1; n <= store::kPageStackSize; ++n) store::FetchPage(x, n);
  for (std::int32_t n = 1; n <= store::kPageStackSize; ++n)
    EXPECT_NE(store::ResidentPage(x, n), nullptr) << n;
  store::FetchPage(x, 1);   // page 1 becomes the most recently used
  store::FetchPage(x, 49);  // takes the slot of page 2, now the least recently used
  EXPECT_NE(store::ResidentPage(x, 1), nullptr);
  EXPECT_EQ(store::ResidentPage(x, 2), nullptr);
  store::FetchPage(x, 50);  // then page 3's
  EXPECT_EQ(store::ResidentPage(x, 3), nullptr);
  EXPECT_NE(store::ResidentPage(x, 4), nullptr);
  // Slots released by a flush keep their place in the order and are taken in turn.
  store::FlushIndex(x);
  for (std::int32_t n = 51; n < 51 + store::kPageStackSize; ++n) store::FetchPage(x, n);
  for (std::int32_t n = 51; n < 51 + store::kPageStackSize; ++n)
    EXPECT_NE(store::ResidentPage(x, n), nullptr) << n;
  store::CloseIndex(x);
}

TEST_F(PageBufferTest, APageIsToldByItsIndexAndItsNumber) {
  store::IndexFile a, b;
  MakeOnDisk(a, "C:\\A.IN1", 10);
  store::MakeIndex(b, "C:\\B.IN1", 5, 0);
  AddRange(b, 101, 120);
  store::FlushIndex(b);
  const store::Page& pa = store::FetchPage(a, 1).page;
  const store::Page& pb = store::FetchPage(b, 1).page;
  EXPECT_NE(&pa, &pb);
  EXPECT_EQ(pa.ItemCount, 10);
  EXPECT_EQ(pb.ItemCount, 20);
  EXPECT_EQ(store::ResidentPage(a, 1), &pa);
  EXPECT_EQ(store::ResidentPage(b, 1), &pb);
  // Freeing one index's page leaves the other's resident.
  store::FreePage(store::FetchPage(a, 1));
  EXPECT_EQ(store::ResidentPage(a, 1), nullptr);
  EXPECT_EQ(store::ResidentPage(b, 1), &pb);
  EXPECT_EQ(pb.ItemCount, 20);
}

TEST_F(PageBufferTest, PageImagesGoInAndOutUnchangedForEveryKeyLength) {
  std::mt19937 rng(11);
  for (int keyLen = 1; keyLen <= store::kMaxKeyLen; ++keyLen) {
    SCOPED_TRACE(keyLen);
    const std::size_t size = store::PageRecSize(keyLen);
    for (int trial = 0; trial < 20; ++trial) {
      // Any bytes, with a valid count and keys no longer than the key length in the used
      // entries; the unused entries keep whatever they hold.
      std::vector<std::uint8_t> image(size);
      for (std::uint8_t& b : image) b = static_cast<std::uint8_t>(rng());
      const int count = 1 + static_cast<int>(rng() % store::kPageSize);
      image[0] = static_cast<std::uint8_t>(count);
      for (int i = 0; i < count; ++i)
        image[5 + static_cast<std::size_t>(i) * (keyLen + 9) + 8] %= keyLen + 1;
      store::Page page;
      ASSERT_TRUE(store::UnpackPage(image.data(), keyLen, page));
      std::vector<std::uint8_t> out(size);
      store::PackPage(page, keyLen, out.data());
      ASSERT_EQ(out, image);
    }
  }
}

TEST_F(PageBufferTest, UnpackingTellsAPageThatCannotBeATreePage) {
  struct Case {
    const char* name;
    int count;
    int longKeyEntry;  // 1-based entry whose key length is 6; 0: none
    bool sound;
  };
  const Case cases[] = {
      {"sound", 3, 0, true},
      {"no entries", 0, 0, false},
      {"95 entries", 95, 0, false},
      {"a long key in use", 3, 2, false},
      {"a long key unused", 3, 4, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> image(store::PageRecSize(5), 0);
    image[0] = static_cast<std::uint8_t>(c.count);
    if (c.longKeyEntry > 0) image[5 + static_cast<std::size_t>(c.longKeyEntry - 1) * 14 + 8] = 6;
    store::Page page;
    EXPECT_EQ(store::UnpackPage(image.data(), 5, page), c.sound);
  }
}

}  // namespace
}  // namespace storetest
