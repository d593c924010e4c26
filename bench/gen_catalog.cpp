/*
 * Builds a made-up stamp catalog from a seed and writes it as three SDF files. MakeSlots lays out
 * compact slots of type, number and variety, NumberAlternates fills in their alternate numbers,
 * and WriteSyntheticCatalog splits the slots into catalog and extras. Only at write time does
 * MakeListing expand a slot into a full record, which LineFile formats and writes. The layout
 * steps share one mt19937, so their order is part of the output, while a record's fields depend on
 * seed and slot alone and come out the same however often it is written.
 */
#include "bench/gen_catalog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "catalog/stamp_rec.h"
#include "exchange/exchange.h"
#include "platform/real6.h"

namespace bench {

namespace {

// Primary catalog types; "US" is twice as large as the others.
constexpr const char* kPrimaryTypes[] = {"US", "C ", "CA", "GB", "FR", "DE", "IT", "ES",
                                         "NL", "BE", "CH", "AT", "SE", "NO", "DK", "FI",
                                         "AU", "NZ", "JP", "CN", "IN", "BR", "MX", "ZA"};
// Slot::type indexes this table and kAlternateTypes alike, so a type added to one needs a partner
// at the same position in the other.
constexpr int kTypeCount = sizeof kPrimaryTypes / sizeof kPrimaryTypes[0];
// The alternate catalog numbers each country on its own.
constexpr const char* kAlternateTypes[] = {"MU", "MC", "MK", "MG", "MF", "MD", "MI", "ME",
                                           "MN", "MB", "MH", "MA", "MS", "MO", "MM", "MJ",
                                           "MQ", "MZ", "MP", "MR", "MT", "MV", "MX", "MY"};
// The shares multiply: of 1000 numbers about 250 have an a, 100 also a b, and 40 also a c.
constexpr double kVarietyA = 0.25, kVarietyB = 0.4, kVarietyC = 0.4;  // each given the last
constexpr double kSuffixed = 0.04;
constexpr double kWithAlternate = 0.92;
constexpr int kShuffleWindow = 40;  // alternate order differs within windows of numbers
// Keeps numbers within the 16 bits of Slot. MakeSlots tests it only after a whole run of at most
// 12 numbers, so the highest number stored is 65011, still below 65535.
constexpr int kLargestNumber = 65000;

constexpr const char* kSubjects[] = {
    "Washington",       "Lincoln",      "Franklin",         "Jefferson",     "Eagle",
    "Liberty",          "Flag",         "Columbus landing", "Pony Express",  "Airmail biplane",
    "Steam locomotive", "Clipper ship", "Harbour view",     "Mountain lake", "Wild flowers",
    "Butterfly",        "Owl",          "Salmon",           "Bison",         "Queen Victoria",
    "King George V",    "Coat of arms", "Parliament",       "Cathedral",     "Lighthouse",
    "Olympic games",    "Red Cross",    "Christmas",        "Map",           "Space shuttle"};
constexpr const char* kColours[] = {"red",     "blue",   "green", "violet", "brown",
                                    "carmine", "orange", "black", "olive",  "ultramarine"};
constexpr const char* kThemes[] = {"Presidents", "Famous People", "Transport",    "Landscapes",
                                   "Fauna",      "Flora",         "Definitives",  "Commemoratives",
                                   "Airmail",    "Royalty",       "Architecture", "Sport",
                                   "Holidays",   "History"};
constexpr const char* kPerforations[] = {"11", "12",     "10 1/2x11", "11x10 1/2", "12 1/2",
                                         "14", "13 1/2", "Imperf",    "Roulette",  "11 1/4"};
constexpr const char* kDenominations[] = {"1c",  "2c",  "3c",  "4c",   "5c",     "6c",        "8c",
                                          "10c", "13c", "15c", "20c",  "25c",    "29c",       "50c",
                                          "$1",  "$2",  "$5",  "1/2d", "1 1/2c", "1 1/2 cent"};

struct Slot {
  std::int32_t listing;     // position in generation order (seeds its own fields)
  std::int32_t series;      // seeds the fields a series shares
  std::uint16_t number;     // key value N
  std::uint16_t altNumber;  // 0: no alternate number
  std::uint8_t type;
  char variety;   // ' ' for none
  bool suffixed;  // the number is written as N + 1 followed by a letter
};

// Stateless mixing so that any listing's fields come from (seed, listing) alone.
std::uint64_t Mix(std::uint64_t x) {
  // Each step can be undone (wrapping addition, xor with a right shift, multiplication by an odd
  // constant), so two different inputs never give the same output.
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// Each draw replaces the state, so a value depends on the draws before it: adding, removing or
// reordering a draw changes the later fields of the same record.
struct FieldRandom {
  std::uint64_t state;
  std::uint64_t Next() { return state = Mix(state); }
  int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }
  // Keeps the top 53 bits, as many as a double holds exactly, and divides by 2^53; the result is
  // at least 0 and below 1.
  double Unit() { return static_cast<double>(Next() >> 11) / 9007199254740992.0; }
};

FieldRandom SeriesRandom(std::uint32_t seed, std::int32_t series) {
  return FieldRandom{Mix((static_cast<std::uint64_t>(seed) << 32) ^ 0x5E51E5ull ^
                         static_cast<std::uint64_t>(series))};
}
// Within one seed every listing starts from its own state, because the shift drops no bits of the
// index and Mix is one to one.
FieldRandom ListingRandom(std::uint32_t seed, std::int32_t listing) {
  return FieldRandom{Mix((static_cast<std::uint64_t>(seed) << 32) ^ 0x115714ull ^
                         (static_cast<std::uint64_t>(listing) << 20))};
}

platform::Real6 Cents(double value) { return platform::MakeReal6(std::round(value * 100) / 100); }

// The slots of every listing, in primary key order within each type.
std::vector<Slot> MakeSlots(int total, std::mt19937& rng) {
  std::vector<Slot> slots;
  slots.reserve(static_cast<std::size_t>(total));
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::int32_t series = 0;
  const int weightSum = kTypeCount + 1;
  int made = 0;
  for (int t = 0; t < kTypeCount; ++t) {
    const int weight = t == 0 ? 2 : 1;
    // Multiplied in 64 bits to avoid overflow, then rounded down; the last type takes what
    // rounding left over. With a total of 110, US gets 8, the next 22 types 4 each, and the last
    // one 14.
    int quota = static_cast<int>(static_cast<long long>(total) * weight / weightSum);
    if (t == kTypeCount - 1) quota = total - made;
    // Numbers start again at 1 for each type; keys stay distinct because the type is part of them.
    int number = 1;
    int inType = 0;
    while (inType < quota) {
      const int runLength = 1 + static_cast<int>(rng() % 12);
      ++series;
      for (int k = 0; k < runLength && inType < quota; ++k, ++number) {
        // Drawn once per number, so all its varieties agree on having a letter.
        const bool suffixed = unit(rng) < kSuffixed;
        char variety = ' ';
        do {
          // The listing field equals the slot's index in the vector.
          slots.push_back(Slot{static_cast<std::int32_t>(slots.size()), series,
                               static_cast<std::uint16_t>(number), 0, static_cast<std::uint8_t>(t),
                               variety, suffixed});
          ++inType;
          const double p = variety == ' ' ? kVarietyA : variety == 'a' ? kVarietyB : kVarietyC;
          variety = (variety == ' ' ? 'a' : static_cast<char>(variety + 1));
          // The letter has already moved on to the next variety here. After c it is d, which ends
          // the number without a draw from rng.
          if (variety > 'c' || unit(rng) >= p) break;
        } while (inType < quota);
      }
      // About 3 runs in 100 are followed by a gap of 1 to 10 unused numbers.
      if (unit(rng) < 0.03) number += 1 + static_cast<int>(rng() % 10);
      if (number > kLargestNumber) throw std::runtime_error("too many listings for the key space");
    }
    made += inType;
  }
  return slots;
}

// Numbers each type's slots in the alternate catalog: a number per primary number (its
// varieties keep their letters), counted up in an order shuffled within short windows.
void NumberAlternates(std::vector<Slot>& slots, std::mt19937& rng) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::size_t begin = 0;
  // Relies on the slots of a type standing together, as MakeSlots leaves them.
  while (begin < slots.size()) {
    std::size_t end = begin;
    while (end < slots.size() && slots[end].type == slots[begin].type) ++end;
    // Groups: the first slot of each primary number.
    std::vector<std::size_t> groups;
    // The test for begin comes first because the slot before it belongs to another type, or does
    // not exist.
    for (std::size_t i = begin; i < end; ++i)
      if (i == begin || slots[i].number != slots[i - 1].number) groups.push_back(i);
    // Shuffling 40 groups at a time moves a number at most 39 places: 100 groups are shuffled as
    // 0-39, 40-79 and 80-99.
    for (std::size_t w = 0; w < groups.size(); w += kShuffleWindow) {
      auto first = groups.begin() + static_cast<std::ptrdiff_t>(w);
      auto last =
          groups.begin() + static_cast<std::ptrdiff_t>(std::min(groups.size(), w + kShuffleWindow));
      std::shuffle(first, last, rng);
    }
    int altNumber = 0;
    for (std::size_t g : groups) {
      // A skipped group keeps altNumber 0 and uses up no alternate number.
      if (unit(rng) >= kWithAlternate) continue;
      altNumber += unit(rng) < 0.03 ? 2 : 1;
      if (altNumber > kLargestNumber) throw std::runtime_error("alternate numbers overflow");
      for (std::size_t i = g; i < end && slots[i].number == slots[g].number; ++i)
        slots[i].altNumber = static_cast<std::uint16_t>(altNumber);
    }
    begin = end;
  }
}

std::string NumberText(int n, bool suffixed, int letter) {
  if (!suffixed) return std::to_string(n);
  // "1234A" has the key value 1233: the conversion stops at the letter.
  return std::to_string(n + 1) + static_cast<char>('A' + letter);
}

// Draws from sr must not depend on the single listing, or members of a series would stop agreeing
// on year, theme and perforation. Draws from lr may be conditional, since they affect this record
// only.
catalog::StampRec MakeListing(const Slot& s, std::uint32_t seed) {
  FieldRandom sr = SeriesRandom(seed, s.series);
  FieldRandom lr = ListingRandom(seed, s.listing);
  const int year = 1847 + sr.Below(178);
  const char* theme = kThemes[sr.Below(sizeof kThemes / sizeof kThemes[0])];
  const char* perforation = kPerforations[sr.Below(sizeof kPerforations / sizeof kPerforations[0])];
  // A quarter of the series get 0, a quarter 6 (3/4 of 1/3) and half 4.
  const int pblp = sr.Below(4) == 0 ? 0 : (sr.Below(3) == 0 ? 6 : 4);
  const double priceLevel = std::exp(sr.Unit() * 6.0 - 1.5);  // 0.22 .. 90
  const int month = 1 + sr.Below(12);
  const int suffixLetter = sr.Below(3);

  catalog::StampRec r;
  r.CatType = kPrimaryTypes[s.type];
  r.CatNumber = NumberText(s.number, s.suffixed, suffixLetter);
  r.CatVariety = std::string(1, s.variety);
  if (s.altNumber != 0) {
    r.AltType = kAlternateTypes[s.type];
    r.AltNumber = std::to_string(s.altNumber);
    r.AltVariety = std::string(1, s.variety);
  }
  char date[16];
  // Days stop at 28 so that the date exists in every month.
  std::snprintf(date, sizeof date, "%02d/%02d/%04d", month, 1 + lr.Below(28), year);
  r.IssueDate = date;
  if (lr.Below(20) == 0) r.IssueDate = std::to_string(year);  // day unknown
  r.Denomination = kDenominations[lr.Below(sizeof kDenominations / sizeof kDenominations[0])];
  std::string description = kSubjects[lr.Below(sizeof kSubjects / sizeof kSubjects[0])];
  // A lettered variety always names a colour, a plain listing one time in three; the colour is
  // drawn per listing, so varieties can share one.
  if (s.variety != ' ' || lr.Below(3) == 0)
    description += std::string(", ") + kColours[lr.Below(sizeof kColours / sizeof kColours[0])];
  r.Description = description;
  r.Perforation = perforation;
  r.Series = std::string(theme) + " " + std::to_string(year);
  // The exponent is spread evenly, which favours small quantities: values run from about 99
  // thousand to 485 million, and one listing in ten has none.
  r.QtyIssued = lr.Below(10) == 0
                    ? platform::Real6{}
                    : platform::MakeReal6(std::round(std::exp(11.5 + lr.Unit() * 8.5)));
  r.NumInPBLP = static_cast<std::int16_t>(pblp);
  const double mint = std::min(25000.0, priceLevel * (0.5 + lr.Unit() * 3.0));
  r.MintValue = Cents(std::max(0.1, mint));
  // Used is 10 to 70 percent of mint; the floor matters for cheap stamps, where a mint of 0.12
  // could otherwise give 0.01.
  r.UsedValue = Cents(std::max(0.05, mint * (0.1 + lr.Unit() * 0.6)));
  // A mint value of 10 with 4 stamps gives 52; with pblp 0 the field keeps its initial value.
  if (pblp > 0) r.PBLPValue = Cents(std::min(90000.0, mint * pblp * 1.3));
  if (lr.Below(3) != 0) r.FDCValue = Cents(1.5 + mint * 0.8);
  // Captures lr by reference so that each call advances the record's generator; a copy would
  // repeat the same draws for every count.
  auto count = [&lr](int zeroIn10) {
    return static_cast<std::int16_t>(lr.Below(10) < zeroIn10 ? 0 : 1 + lr.Below(4));
  };
  r.MintInv = count(6);
  r.UsedInv = count(7);
  r.PBLPInv = pblp > 0 ? count(9) : 0;
  r.FDCInv = count(9);
  return r;
}

// Lines of exactly 163 characters and CR LF; buffered, failures end in an exception.
class LineFile {
 public:
  // Binary mode keeps the CR LF that Write appends from being translated on platforms with a text
  // mode.
  explicit LineFile(const std::string& path) : path_(path), f_(std::fopen(path.c_str(), "wb")) {
    if (!f_) throw std::runtime_error("cannot create " + path);
  }
  // Reached with an open file only when an exception cuts the writing short, so the result of
  // fclose is not looked at.
  ~LineFile() {
    if (f_) std::fclose(f_);
  }
  void Write(const catalog::StampRec& r) {
    std::string line = exchange::MakeSdfLine(r);
    line += "\r\n";
    if (std::fwrite(line.data(), 1, line.size(), f_) != line.size())
      throw std::runtime_error("cannot write " + path_);
  }
  void Close() {
    // Closing flushes the buffer, so a full disk may show up only here; callers need Close to
    // learn of it.
    const bool failed = std::fclose(f_) != 0;
    // Cleared before the throw, or the destructor would close the same file a second time.
    f_ = nullptr;
    if (failed) throw std::runtime_error("cannot write " + path_);
  }

 private:
  std::string path_;
  std::FILE* f_;
};

}  // namespace

SyntheticCatalog WriteSyntheticCatalog(const std::string& hostDir,
                                       const SyntheticCatalogPlan& plan) {
  std::mt19937 rng(plan.seed);
  const int total = plan.listings + plan.extras;
  std::vector<Slot> slots = MakeSlots(total, rng);
  NumberAlternates(slots, rng);

  // The extras are drawn from the whole key space, so that adding them lands anywhere
  // in the indexes; the rest is the catalog.
  std::vector<std::int32_t> order(slots.size());
  std::iota(order.begin(), order.end(), 0);
  std::shuffle(order.begin(), order.end(), rng);
  // The first plan.extras entries of the shuffled order become the extras and the rest the
  // catalog, so no slot is in both.
  std::vector<std::int32_t> extras(order.begin(), order.begin() + plan.extras);
  std::vector<std::int32_t> listed(order.begin() + plan.extras, order.end());
  // Sorting the indexes restores generation order: type by type as in kPrimaryTypes, numbers
  // ascending. The extras stay shuffled either way.
  if (!plan.shuffled) std::sort(listed.begin(), listed.end());

  SyntheticCatalog out;
  out.catalogPath = hostDir + "/CATALOG.SDF";
  out.lookupPath = hostDir + "/LOOKUP.SDF";
  out.extraPath = hostDir + "/EXTRA.SDF";
  // Marked from the catalog lines only; a type whose slots all went to the extras is not counted.
  bool typeUsed[kTypeCount] = {};
  LineFile catalogFile(out.catalogPath);
  for (std::int32_t i : listed) {
    const Slot& s = slots[static_cast<std::size_t>(i)];
    catalogFile.Write(MakeListing(s, plan.seed));
    if (s.altNumber != 0) ++out.withAlternate;
    typeUsed[s.type] = true;
  }
  catalogFile.Close();
  out.primaryTypes = static_cast<int>(std::count(typeUsed, typeUsed + kTypeCount, true));

  LineFile lookupFile(out.lookupPath);
  // Needs at least one listing, because size() - 1 is unsigned and wraps around for an empty list.
  std::uniform_int_distribution<std::size_t> pick(0, listed.size() - 1);
  // Each lookup line is generated anew from its slot and matches the catalog line byte for byte,
  // so no records need to be kept in memory.
  for (int i = 0; i < plan.lookups; ++i)
    lookupFile.Write(MakeListing(slots[static_cast<std::size_t>(listed[pick(rng)])], plan.seed));
  lookupFile.Close();

  LineFile extraFile(out.extraPath);
  for (std::int32_t i : extras)
    extraFile.Write(MakeListing(slots[static_cast<std::size_t>(i)], plan.seed));
  extraFile.Close();
  return out;
}

}  // namespace bench
