/*
 * Checks the listing record in memory: how its fields become a five-byte catalog key and a
 * 161-byte image, and how they come back. The key builder is first held against bytes worked out
 * by hand; the last test then uses it as the yardstick for the functions that take a key straight
 * from an image. SampleRecord and SampleImage describe the same listing twice, independently, so a
 * change to one needs the same change in the other. The clearing test works on the global
 * SharedStampRec and fills it first.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "catalog/stamp_rec.h"
#include "tests/support/catalog_fixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes KeyBytes(const catalog::CatalogKey& key) {
  // EXPECT is used because an ASSERT would need a function returning void; a wrong length is
  // reported and the bytes are still compared.
  EXPECT_EQ(key.Length(), catalog::kCatalogKeyLength);
  std::string_view v = key.View();
  return Bytes(v.begin(), v.end());
}

struct KeyCase {
  std::string type, number, variety;
  Bytes key;
};

TEST(MakeCatalogKey, BuildsTypeNumberValueAndVariety) {
  // A number that cannot be read completely counts as the value read so far minus 1: "123A" gives
  // 123 - 1 = 122, and a text with no leading digits gives 0 - 1, stored as 0xFFFF. Of any result
  // only the low 16 bits are kept, high byte first, so -5 becomes 65536 - 5 = 0xFFFB. Different
  // texts can therefore share a key.
  const KeyCase cases[] = {
      {"A", "123", "", {0x41, 0x20, 0x00, 0x7B, 0x20}},
      {"A ", "123A", " ", {0x41, 0x20, 0x00, 0x7A, 0x20}},  // same as 122
      {"A ", "122", " ", {0x41, 0x20, 0x00, 0x7A, 0x20}},
      {"A ", "12 ", " ", {0x41, 0x20, 0x00, 0x0B, 0x20}},  // 12 followed by a blank: 11
      {"A ", " 42", " ", {0x41, 0x20, 0x00, 0x2A, 0x20}},
      {"A ", "", " ", {0x41, 0x20, 0xFF, 0xFF, 0x20}},
      {"A ", "C12", " ", {0x41, 0x20, 0xFF, 0xFF, 0x20}},
      {"A ", "-", " ", {0x41, 0x20, 0xFF, 0xFF, 0x20}},
      {"A ", "$", " ", {0x41, 0x20, 0xFF, 0xFF, 0x20}},
      {"A ", "-5", " ", {0x41, 0x20, 0xFF, 0xFB, 0x20}},
      {"A ", "32768", " ", {0x41, 0x20, 0x80, 0x00, 0x20}},
      {"A ", "65535", " ", {0x41, 0x20, 0xFF, 0xFF, 0x20}},
      {"A ", "$1F", " ", {0x41, 0x20, 0x00, 0x1F, 0x20}},
      {"A ", "12A", "a", {0x41, 0x20, 0x00, 0x0B, 0x61}},
      {"A ", "12B", "a", {0x41, 0x20, 0x00, 0x0B, 0x61}},  // the same key as 12A
      {"a", "1", "b", {0x61, 0x20, 0x00, 0x01, 0x62}},     // case is kept
      {"", "1", "", {0x20, 0x20, 0x00, 0x01, 0x20}},
      {"SCX", "7", "XYZ", {0x53, 0x43, 0x00, 0x07, 0x58}},  // only 2 and 1 characters count
      // Only the first 10 characters of the number count: 1234567890 is 0x499602D2.
      {"A ", "123456789012", " ", {0x41, 0x20, 0x02, 0xD2, 0x20}},
      // Past the 32-bit maximum the conversion stops at the last digit: 999999999 - 1
      // is 0x3B9AC9FE.
      {"A ", "9999999999", " ", {0x41, 0x20, 0xC9, 0xFE, 0x20}},
  };
  for (const KeyCase& c : cases) {
    EXPECT_EQ(KeyBytes(catalog::MakeCatalogKey(c.type, c.number, c.variety)), c.key)
        << "type \"" << c.type << "\" number \"" << c.number << "\" variety \"" << c.variety << '"';
  }
}

// Keys compare byte by byte as unsigned values, so the high byte first makes them sort as numbers:
// 2 comes before 10, which plain text would reverse. Negative numbers land at the top, as 0xFFFB
// for -5.
TEST(MakeCatalogKey, NumbersOrderAsUnsignedSixteenBits) {
  auto key = [](const char* n) { return catalog::MakeCatalogKey("A ", n, " ").Str(); };
  EXPECT_LT(key("2"), key("10"));
  EXPECT_LT(key("12A"), key("12"));
  EXPECT_LT(key("32767"), key("32768"));
  EXPECT_LT(key("32768"), key("-5"));
  EXPECT_EQ(key("65535"), key(""));
}

// A record with a distinct value in every field, and its image built by hand at the
// offsets of the layout.
catalog::StampRec SampleRecord() {
  catalog::StampRec r;
  // Four different bytes, so that a wrong byte order shows in the image, where the lowest comes
  // first.
  r.RecStatus = 0x04030201;
  r.CatType = "A ";
  r.CatNumber = "1234B";
  r.CatVariety = "c";
  r.AltType = "S ";
  // Fills all ten characters, the limit case in which no unused byte lies behind the text.
  r.AltNumber = "0987654321";
  r.AltVariety = " ";
  r.IssueDate = "1893-01-02";
  r.Denomination = "15c";
  r.Description = "Columbian Exposition, blue";
  r.Perforation = "12";
  r.Series = "Columbian";
  r.QtyIssued = platform::MakeReal6(10000);
  r.NumInPBLP = 6;
  r.MintValue = platform::MakeReal6(1);
  r.UsedValue = platform::MakeReal6(-2.5);
  r.PBLPValue = platform::MakeReal6(0.125);
  r.FDCValue = platform::MakeReal6(3);
  r.MintInv = 1;
  r.UsedInv = -2;
  r.PBLPInv = 0x1234;
  r.FDCInv = -32768;
  return r;
}

Bytes SampleImage() {
  // Starts at zero, so the unused bytes behind short texts are expected to be zero too.
  Bytes b(161, 0);
  // Writes the length byte and then the characters. The capacity does not affect the copy, but it
  // explains the next offset: 4 + 1 + 2 = 7, then 7 + 1 + 10 = 18.
  auto text = [&](std::size_t off, std::size_t cap, std::string_view s) {
    b[off] = static_cast<std::uint8_t>(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) b[off + 1 + i] = static_cast<std::uint8_t>(s[i]);
    (void)cap;
  };
  auto put = [&](std::size_t off, Bytes v) {
    for (std::size_t i = 0; i < v.size(); ++i) b[off + i] = v[i];
  };
  put(0, {0x01, 0x02, 0x03, 0x04});
  text(4, 2, "A ");
  text(7, 10, "1234B");
  text(18, 1, "c");
  text(20, 2, "S ");
  text(23, 10, "0987654321");
  text(34, 1, " ");
  text(36, 10, "1893-01-02");
  text(47, 10, "15c");
  text(58, 30, "Columbian Exposition, blue");
  text(89, 10, "12");
  text(100, 20, "Columbian");
  // The first byte is the exponent, with 0x81 standing for 2^0, and the sign is the top bit of the
  // last byte. 10000 is about 1.22 * 2^13, hence 0x81 + 13 = 0x8E; -2.5 is -1.25 * 2^1, hence 0x82
  // and a last byte of 0x80 + 0x20.
  put(121, {0x8E, 0x00, 0x00, 0x00, 0x40, 0x1C});  // 10000
  put(127, {0x06, 0x00});
  put(129, {0x81, 0x00, 0x00, 0x00, 0x00, 0x00});  // 1
  put(135, {0x82, 0x00, 0x00, 0x00, 0x00, 0xA0});  // -2.5
  put(141, {0x7E, 0x00, 0x00, 0x00, 0x00, 0x00});  // 0.125
  put(147, {0x82, 0x00, 0x00, 0x00, 0x00, 0x40});  // 3
  put(153, {0x01, 0x00});
  put(155, {0xFE, 0xFF});
  put(157, {0x34, 0x12});
  put(159, {0x00, 0x80});
  return b;
}

TEST(StampRecLayout, PacksEveryFieldAtItsOffset) {
  Bytes out(161, 0);
  PackStampRec(SampleRecord(), out.data());
  Bytes expected = SampleImage();
  for (std::size_t i = 0; i < 161; ++i) EXPECT_EQ(out[i], expected[i]) << "offset " << i;

  catalog::StampRec back;
  // Unpacks the image built by hand, not the one just packed, so that matching mistakes in the two
  // directions cannot cancel out.
  catalog::UnpackStampRec(expected.data(), back);
  catalog::StampRec sample = SampleRecord();
  EXPECT_EQ(back.RecStatus, sample.RecStatus);
  EXPECT_EQ(back.CatNumber, sample.CatNumber);
  EXPECT_EQ(back.AltNumber, sample.AltNumber);
  EXPECT_EQ(back.Description, sample.Description);
  EXPECT_EQ(back.Series, sample.Series);
  EXPECT_EQ(back.QtyIssued, sample.QtyIssued);
  EXPECT_EQ(back.UsedValue, sample.UsedValue);
  EXPECT_EQ(back.NumInPBLP, 6);
  EXPECT_EQ(back.UsedInv, -2);
  EXPECT_EQ(back.FDCInv, -32768);
}

TEST(StampRecLayout, ArbitraryImagesRoundTripByteForByte) {
  // The fixed seed gives the same images on every run, so a failing round can be repeated.
  std::mt19937 random(161);
  for (int round = 0; round < 200; ++round) {
    Bytes in(161);
    for (auto& b : in) b = static_cast<std::uint8_t>(random());
    if (round == 0) in.assign(161, 0xFF);  // every length byte above its capacity
    catalog::StampRec rec;
    catalog::UnpackStampRec(in.data(), rec);
    Bytes out(161, 0);
    catalog::PackStampRec(rec, out.data());
    ASSERT_EQ(out, in) << "round " << round;
  }
  // A length byte above the capacity is kept, but the text reads at most the capacity.
  Bytes in(161, 'x');
  // Offset 18 is the length byte of CatVariety, which has room for one character.
  in[18] = 200;
  catalog::StampRec rec;
  catalog::UnpackStampRec(in.data(), rec);
  EXPECT_EQ(rec.CatVariety.View(), "x");
}

TEST(ClearStampRec, EmptiesTextsAndZeroesNumbersKeepingBytesBehindLengths) {
  catalog::SharedStampRec = SampleRecord();
  catalog::ClearStampRec();
  // The filler is not zero, so a byte that PackStampRec fails to write cannot pass for a cleared
  // one.
  Bytes out(161, 0xEE);
  PackStampRec(catalog::SharedStampRec, out.data());
  Bytes before = SampleImage();
  for (std::size_t off : {4, 7, 18, 20, 23, 34, 36, 47, 58, 89, 100}) {
    EXPECT_EQ(out[off], 0) << "length byte at " << off;
  }
  // The characters behind the length bytes are still there.
  EXPECT_EQ(std::string(out.begin() + 59, out.begin() + 85), "Columbian Exposition, blue");
  // The ten characters of AltNumber, behind its length byte at 23.
  EXPECT_EQ(Bytes(out.begin() + 24, out.begin() + 34),
            Bytes(before.begin() + 24, before.begin() + 34));
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(out[i], 0);
  // The numeric fields start at offset 121, and a real zero is six zero bytes just as an integer
  // zero is two.
  for (std::size_t i = 121; i < 161; ++i) EXPECT_EQ(out[i], 0) << "offset " << i;
  EXPECT_TRUE(catalog::SharedStampRec.Description.Empty());
}

}  // namespace

namespace {

// The image of a listing with the given key fields (the alternate ones get the same texts
// in another arrangement), through PackStampRec; a length byte may then be set by hand.
Bytes KeyImage(const char* type, const char* number, const char* variety) {
  const catalog::StampRec rec = harness::MakeListing(type, number, variety, variety, number, type);
  Bytes image(catalog::kStampRecSize, 0xEE);  // junk behind every length
  catalog::PackStampRec(rec, image.data());
  return image;
}

}  // namespace

// Every combination is unpacked and its key built from the fields, and the functions reading the
// image directly must agree with that.
TEST(KeysOfImage, AreTheKeysOfTheUnpackedFields) {
  const char* const kNumbers[] = {
      "",           "0",          "1",          "7",     "12A",   " 12",     "12 ", "+5",
      "-3",         "$1F",        "007",        "65535", "65536", "99999",   "A",   "123456789",
      "1234567890", "9999999999", "2147483648", "1 2",   "\x80",  "12345678"};
  const char* const kTypes[] = {"", "U", "US", "c "};
  const char* const kVarieties[] = {"", "a", " "};
  for (const char* number : kNumbers) {
    for (const char* type : kTypes) {
      for (const char* variety : kVarieties) {
        for (int cut : {0, 1, 2}) {  // as packed; a length byte past the capacity; in use or not
          SCOPED_TRACE(std::string("[") + type + "][" + number + "][" + variety + "] " +
                       std::to_string(cut));
          Bytes image = KeyImage(type, number, variety);
          if (cut == 1) {
            image[7] = 200;   // CatNumber: readers see 10 characters
            image[4] = 3;     // CatType: 2
            image[34] = 255;  // AltVariety: 1
          }
          // Sets the third of the four status bytes, so a check of the low 16 bits alone would
          // still take the record as in use.
          if (cut == 2) image[2] = 1;  // RecStatus: a free record
          catalog::StampRec rec;
          catalog::UnpackStampRec(image.data(), rec);
          const bool inUse = rec.RecStatus == 0;
          // A marker value: when there is no key to give, the function must return false and leave
          // the caller's key as it was.
          catalog::CatalogKey key = "old";
          EXPECT_EQ(catalog::PrimaryKeyOfImage(image.data(), key), inUse && !rec.CatNumber.Empty());
          if (inUse && !rec.CatNumber.Empty()) {
            EXPECT_EQ(key, catalog::MakeCatalogKey(rec.CatType, rec.CatNumber, rec.CatVariety));
            EXPECT_EQ(key.len, 5);
          } else {
            EXPECT_EQ(key, catalog::CatalogKey("old"));
          }
          // Set back so that the primary key just stored cannot hide a change made by the second
          // call.
          key = "old";
          // The alternate key depends on its own number being present, but on the same record
          // status.
          EXPECT_EQ(catalog::AlternateKeyOfImage(image.data(), key),
                    inUse && !rec.AltNumber.Empty());
          if (inUse && !rec.AltNumber.Empty()) {
            EXPECT_EQ(key, catalog::MakeCatalogKey(rec.AltType, rec.AltNumber, rec.AltVariety));
          } else {
            EXPECT_EQ(key, catalog::CatalogKey("old"));
          }
        }
      }
    }
  }
}
