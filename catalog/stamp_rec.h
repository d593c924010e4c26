// The stamp listing record as stored in the data file, its two catalog keys and the shared
// record buffer. The record format depends on no screen code.
//
// StampRec on disk, 161 bytes; integers little-endian, texts a length byte then the
// capacity in bytes (the bytes behind the length are kept as they are, never cleaned):
//   off size field          type
//     0   4  RecStatus      32-bit word, owned by the storage layer (0 when written)
//     4   3  CatType        CountedString 2
//     7  11  CatNumber      CountedString 10
//    18   2  CatVariety     CountedString 1
//    20   3  AltType        CountedString 2
//    23  11  AltNumber      CountedString 10
//    34   2  AltVariety     CountedString 1
//    36  11  IssueDate      CountedString 10
//    47  11  Denomination   CountedString 10
//    58  31  Description    CountedString 30
//    89  11  Perforation    CountedString 10
//   100  21  Series         CountedString 20
//   121   6  QtyIssued      Real6
//   127   2  NumInPBLP      int16
//   129   6  MintValue      Real6
//   135   6  UsedValue      Real6
//   141   6  PBLPValue      Real6
//   147   6  FDCValue       Real6
//   153   2  MintInv        int16
//   155   2  UsedInv        int16
//   157   2  PBLPInv        int16
//   159   2  FDCInv         int16
//
// CatalogKey, 5 bytes compared unsigned from the first: the type (2, blank-filled), the
// number's key value N as 16 bits high byte first, the variety (1, a blank when empty).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/counted_string.h"
#include "platform/real6.h"

namespace catalog {

constexpr std::uint16_t kStampRecSize = 161;
constexpr std::size_t kCatalogKeyLength = 5;

// Where the length byte of each text field of the image lies, and the field's capacity
// (the table above); a reader of the image takes a longer length as the capacity.
struct TextFieldPlace {
  const char* name;
  int offset;
  int capacity;
};
constexpr TextFieldPlace kCatTypeField{"CatType", 4, 2}, kCatNumberField{"CatNumber", 7, 10},
    kCatVarietyField{"CatVariety", 18, 1}, kAltTypeField{"AltType", 20, 2},
    kAltNumberField{"AltNumber", 23, 10}, kAltVarietyField{"AltVariety", 34, 1};
constexpr TextFieldPlace kTextFields[] = {
    kCatTypeField,           kCatNumberField,          kCatVarietyField,
    kAltTypeField,           kAltNumberField,          kAltVarietyField,
    {"IssueDate", 36, 10},   {"Denomination", 47, 10}, {"Description", 58, 30},
    {"Perforation", 89, 10}, {"Series", 100, 20}};

struct StampRec {
  std::uint32_t RecStatus = 0;
  platform::CountedString<2> CatType;
  platform::CountedString<10> CatNumber;
  platform::CountedString<1> CatVariety;
  platform::CountedString<2> AltType;
  platform::CountedString<10> AltNumber;
  platform::CountedString<1> AltVariety;
  platform::CountedString<10> IssueDate;
  platform::CountedString<10> Denomination;
  platform::CountedString<30> Description;
  platform::CountedString<10> Perforation;
  platform::CountedString<20> Series;
  platform::Real6 QtyIssued;
  std::int16_t NumInPBLP = 0;
  platform::Real6 MintValue;
  platform::Real6 UsedValue;
  platform::Real6 PBLPValue;
  platform::Real6 FDCValue;
  std::int16_t MintInv = 0;
  std::int16_t UsedInv = 0;
  std::int16_t PBLPInv = 0;
  std::int16_t FDCInv = 0;
};

using CatalogKey = platform::CountedString<kCatalogKeyLength>;

// The one listing buffer of the program: every listing action reads a listing into it,
// edits it there and writes it from there; reports and exchange pass listings through it.
// Cleared once at start-up (ClearStampRec); written by the catalog, reports and exchange.
extern StampRec SharedStampRec;

// Writes the 161-byte image of `rec` to out[0..160], field by field at the offsets above.
void PackStampRec(const StampRec& rec, std::uint8_t* out);
// Reads a 161-byte image from in[0..160]. Every byte pattern is accepted and is kept, so
// that packing the result gives the same 161 bytes back (a length byte above a field's
// capacity included; readers see such a text cut to the capacity).
void UnpackStampRec(const std::uint8_t* in, StampRec& rec);

// The key of one identification: only the first 2, 10 and 1 characters of type, number
// and variety count. Case is kept. N is the number's integer value; a number that does not
// convert completely gives the value of the part in front of where the conversion stopped
// (0 if that fails too) minus 1, so "123A" gives 122 and an empty number -1 (FF FF).
CatalogKey MakeCatalogKey(std::string_view type, std::string_view number, std::string_view variety);

// The primary (CatType, CatNumber, CatVariety) and the alternate (AltType, AltNumber,
// AltVariety) key of a listing straight from its 161-byte image: MakeCatalogKey of the
// fields UnpackStampRec would give. False, with the key unchanged, for a record not in use
// (RecStatus not 0) or an empty number: such a listing has no entry in that index.
bool PrimaryKeyOfImage(const std::uint8_t* image, CatalogKey& key);
bool AlternateKeyOfImage(const std::uint8_t* image, CatalogKey& key);

// Empties SharedStampRec: RecStatus, numbers and reals 0, every text of length 0 (the
// bytes behind the length bytes stay as they were).
void ClearStampRec();

}  // namespace catalog
