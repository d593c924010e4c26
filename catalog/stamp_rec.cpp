#include "catalog/stamp_rec.h"

#include <string>
#include <string_view>

#include "platform/byte_order.h"
#include "platform/conversions.h"

namespace catalog {

StampRec SharedStampRec;

namespace {

// Sequential writer and reader over a record image; the offsets of the layout table follow
// from the field order and sizes, which the tests check.
struct Packer {
  std::uint8_t* out;
  std::size_t at = 0;

  void Word32(std::uint32_t v) {
    platform::PutLE32(out + at, static_cast<std::int32_t>(v));
    at += 4;
  }
  void Int16(std::int16_t v) {
    platform::PutLE16(out + at, static_cast<std::uint16_t>(v));
    at += 2;
  }
  void Real(const platform::Real6& r) {
    for (std::uint8_t b : r.b) out[at++] = b;
  }
  template <std::size_t N>
  void Text(const platform::CountedString<N>& s) {
    s.Pack(out + at);
    at += N + 1;
  }
};

struct Unpacker {
  const std::uint8_t* in;
  std::size_t at = 0;

  std::uint32_t Word32() {
    auto v = static_cast<std::uint32_t>(platform::GetLE32(in + at));
    at += 4;
    return v;
  }
  std::int16_t Int16() {
    auto v = static_cast<std::int16_t>(platform::GetLE16(in + at));
    at += 2;
    return v;
  }
  platform::Real6 Real() {
    platform::Real6 r;
    for (std::uint8_t& b : r.b) b = in[at++];
    return r;
  }
  template <std::size_t N>
  void Text(platform::CountedString<N>& s) {
    s.Unpack(in + at);
    at += N + 1;
  }
};

}  // namespace

void PackStampRec(const StampRec& rec, std::uint8_t* out) {
  Packer p{out};
  p.Word32(rec.RecStatus);
  p.Text(rec.CatType);
  p.Text(rec.CatNumber);
  p.Text(rec.CatVariety);
  p.Text(rec.AltType);
  p.Text(rec.AltNumber);
  p.Text(rec.AltVariety);
  p.Text(rec.IssueDate);
  p.Text(rec.Denomination);
  p.Text(rec.Description);
  p.Text(rec.Perforation);
  p.Text(rec.Series);
  p.Real(rec.QtyIssued);
  p.Int16(rec.NumInPBLP);
  p.Real(rec.MintValue);
  p.Real(rec.UsedValue);
  p.Real(rec.PBLPValue);
  p.Real(rec.FDCValue);
  p.Int16(rec.MintInv);
  p.Int16(rec.UsedInv);
  p.Int16(rec.PBLPInv);
  p.Int16(rec.FDCInv);
}

void UnpackStampRec(const std::uint8_t* in, StampRec& rec) {
  Unpacker u{in};
  rec.RecStatus = u.Word32();
  u.Text(rec.CatType);
  u.Text(rec.CatNumber);
  u.Text(rec.CatVariety);
  u.Text(rec.AltType);
  u.Text(rec.AltNumber);
  u.Text(rec.AltVariety);
  u.Text(rec.IssueDate);
  u.Text(rec.Denomination);
  u.Text(rec.Description);
  u.Text(rec.Perforation);
  u.Text(rec.Series);
  rec.QtyIssued = u.Real();
  rec.NumInPBLP = u.Int16();
  rec.MintValue = u.Real();
  rec.UsedValue = u.Real();
  rec.PBLPValue = u.Real();
  rec.FDCValue = u.Real();
  rec.MintInv = u.Int16();
  rec.UsedInv = u.Int16();
  rec.PBLPInv = u.Int16();
  rec.FDCInv = u.Int16();
}

namespace {

// The key of a number's value: the type blank-filled to two characters, the value's low 16
// bits high byte first, the variety's first character or a blank.
CatalogKey KeyOfValue(std::string_view type, std::uint32_t value, std::string_view variety) {
  CatalogKey key;
  key.SetLength(kCatalogKeyLength);
  key.data[0] = type.size() > 0 ? type[0] : ' ';
  key.data[1] = type.size() > 1 ? type[1] : ' ';
  key.data[2] = static_cast<char>((value >> 8) & 0xFF);
  key.data[3] = static_cast<char>(value & 0xFF);
  key.data[4] = variety.empty() ? ' ' : variety[0];
  return key;
}

}  // namespace

CatalogKey MakeCatalogKey(std::string_view type, std::string_view number,
                          std::string_view variety) {
  std::string_view s = number.substr(0, 10);
  platform::IntConversion whole = platform::ConvertInteger(s);
  std::int32_t n;
  if (whole.ok) {
    n = whole.value;
  } else {
    // The digits in front of the first character that is not part of a number, less one,
    // so that "12A" sorts just before "12" and an empty or non-numeric number gives -1.
    std::size_t front = static_cast<std::size_t>(whole.stop - 1);
    platform::IntConversion head = platform::ConvertInteger(s.substr(0, front));
    n = static_cast<std::int32_t>(static_cast<std::uint32_t>(head.value) - 1u);
  }
  return KeyOfValue(type, static_cast<std::uint32_t>(n), variety);
}

namespace {

// A text of the image as a reader of the unpacked field sees it: cut to its capacity.
std::string_view ImageText(const std::uint8_t* image, const TextFieldPlace& field) {
  const auto capacity = static_cast<std::size_t>(field.capacity);
  const std::uint8_t length = image[field.offset];
  return {reinterpret_cast<const char*>(image + field.offset + 1),
          length < capacity ? length : capacity};
}

bool KeyOfImage(const std::uint8_t* image, const TextFieldPlace& typeField,
                const TextFieldPlace& numberField, const TextFieldPlace& varietyField,
                CatalogKey& key) {
  if (platform::GetLE32(image) != 0) return false;
  const std::string_view number = ImageText(image, numberField);
  if (number.empty()) return false;
  const std::string_view type = ImageText(image, typeField);
  const std::string_view variety = ImageText(image, varietyField);
  // Plain digits, too few to overflow, are the number's whole value; anything else takes
  // MakeCatalogKey's way.
  std::uint32_t n = 0;
  bool digits = number.size() <= 9;
  for (char c : number) {
    digits = digits && c >= '0' && c <= '9';
    n = n * 10 + static_cast<std::uint32_t>(c - '0');
  }
  key = digits ? KeyOfValue(type, n, variety) : MakeCatalogKey(type, number, variety);
  return true;
}

}  // namespace

bool PrimaryKeyOfImage(const std::uint8_t* image, CatalogKey& key) {
  return KeyOfImage(image, kCatTypeField, kCatNumberField, kCatVarietyField, key);
}

bool AlternateKeyOfImage(const std::uint8_t* image, CatalogKey& key) {
  return KeyOfImage(image, kAltTypeField, kAltNumberField, kAltVarietyField, key);
}

void ClearStampRec() {
  StampRec& r = SharedStampRec;
  r.RecStatus = 0;
  r.CatType.SetLength(0);
  r.CatNumber.SetLength(0);
  r.CatVariety.SetLength(0);
  r.AltType.SetLength(0);
  r.AltNumber.SetLength(0);
  r.AltVariety.SetLength(0);
  r.IssueDate.SetLength(0);
  r.Denomination.SetLength(0);
  r.Description.SetLength(0);
  r.Perforation.SetLength(0);
  r.Series.SetLength(0);
  r.QtyIssued = platform::Real6{};
  r.NumInPBLP = 0;
  r.MintValue = platform::Real6{};
  r.UsedValue = platform::Real6{};
  r.PBLPValue = platform::Real6{};
  r.FDCValue = platform::Real6{};
  r.MintInv = 0;
  r.UsedInv = 0;
  r.PBLPInv = 0;
  r.FDCInv = 0;
}

}  // namespace catalog
