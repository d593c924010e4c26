#include "platform/real6.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace platform {

namespace {

using u128 = unsigned __int128;

constexpr int kBias = 129;
constexpr int kMantBits = 40;  // 39 stored fraction bits and the implied top bit
constexpr std::uint64_t kHiddenBit = std::uint64_t{1} << (kMantBits - 1);

// A Real6 taken apart: value = (neg ? -1 : 1) * mant * 2^exp2, mant 0 for zero.
struct Parts {
  bool neg = false;
  std::uint64_t mant = 0;
  int exp2 = 0;
};

Parts Unpack(Real6 r) {
  Parts p;
  if (r.b[0] == 0) return p;
  p.neg = (r.b[5] & 0x80) != 0;
  p.mant = kHiddenBit | (std::uint64_t{r.b[5] & 0x7Fu} << 32) | (std::uint64_t{r.b[4]} << 24) |
           (std::uint64_t{r.b[3]} << 16) | (std::uint64_t{r.b[2]} << 8) | r.b[1];
  p.exp2 = int{r.b[0]} - kBias - (kMantBits - 1);
  return p;
}

Real6 PackParts(bool neg, std::uint64_t mant, int biasedExp) {
  Real6 r;
  r.b[0] = static_cast<std::uint8_t>(biasedExp);
  r.b[1] = static_cast<std::uint8_t>(mant);
  r.b[2] = static_cast<std::uint8_t>(mant >> 8);
  r.b[3] = static_cast<std::uint8_t>(mant >> 16);
  r.b[4] = static_cast<std::uint8_t>(mant >> 24);
  r.b[5] = static_cast<std::uint8_t>(((mant >> 32) & 0x7F) | (neg ? 0x80 : 0));
  return r;
}

Real6 LargestReal6(bool neg) { return PackParts(neg, (std::uint64_t{1} << kMantBits) - 1, 255); }

enum class Fit { Ok, TooLarge };

// Rounds (sign) mag * 2^exp2 to the nearest Real6 (ties to even). Underflow gives zero.
Fit RoundToReal6(bool neg, u128 mag, int exp2, Real6& out) {
  if (mag == 0) {
    out = Real6{};
    return Fit::Ok;
  }
  const auto high = static_cast<std::uint64_t>(mag >> 64);
  const int bits = high != 0 ? 128 - __builtin_clzll(high)
                             : 64 - __builtin_clzll(static_cast<std::uint64_t>(mag));
  int shift = bits - kMantBits;
  std::uint64_t mant;
  if (shift > 0) {
    u128 kept = mag >> shift;
    u128 rest = mag - (kept << shift);
    u128 half = u128{1} << (shift - 1);
    bool up = rest > half || (rest == half && (kept & 1));
    mant = static_cast<std::uint64_t>(kept);
    if (up) ++mant;
  } else {
    mant = static_cast<std::uint64_t>(mag << -shift);
  }
  exp2 += shift;
  if (mant >> kMantBits) {  // rounding carried into a new top bit
    mant >>= 1;
    ++exp2;
  }
  int biased = exp2 + kBias + (kMantBits - 1);
  if (biased > 255) return Fit::TooLarge;
  if (biased < 1) {
    out = Real6{};
    return Fit::Ok;
  }
  out = PackParts(neg, mant, biased);
  return Fit::Ok;
}

Real6 RoundOrSaturate(bool neg, u128 mag, int exp2) {
  Real6 r;
  if (RoundToReal6(neg, mag, exp2, r) == Fit::TooLarge) return LargestReal6(neg);
  return r;
}

// --- exact decimal text ----------------------------------------------------------------
// A little unsigned big integer, enough to print any double or Real6 exactly.
using BigNum = std::vector<std::uint32_t>;  // least significant limb first

void Trim(BigNum& n) {
  while (!n.empty() && n.back() == 0) n.pop_back();
}

void MulSmall(BigNum& n, std::uint32_t f) {
  std::uint64_t carry = 0;
  for (auto& limb : n) {
    std::uint64_t v = std::uint64_t{limb} * f + carry;
    limb = static_cast<std::uint32_t>(v);
    carry = v >> 32;
  }
  if (carry) n.push_back(static_cast<std::uint32_t>(carry));
}

void AddPowerOfTwo(BigNum& n, int power) {
  std::size_t limb = static_cast<std::size_t>(power / 32);
  if (n.size() <= limb) n.resize(limb + 1, 0);
  std::uint64_t carry = std::uint64_t{1} << (power % 32);
  for (std::size_t i = limb; carry != 0; ++i) {
    if (i == n.size()) n.push_back(0);
    std::uint64_t v = std::uint64_t{n[i]} + carry;
    n[i] = static_cast<std::uint32_t>(v);
    carry = v >> 32;
  }
}

void ShiftLeft(BigNum& n, int by) {
  if (n.empty() || by <= 0) return;
  int limbs = by / 32, bits = by % 32;
  BigNum r(n.size() + static_cast<std::size_t>(limbs) + 1, 0);
  for (std::size_t i = 0; i < n.size(); ++i) {
    std::uint64_t v = std::uint64_t{n[i]} << bits;
    r[i + limbs] |= static_cast<std::uint32_t>(v);
    r[i + limbs + 1] |= static_cast<std::uint32_t>(v >> 32);
  }
  Trim(r);
  n = r;
}

void ShiftRight(BigNum& n, int by) {
  if (by <= 0) return;
  std::size_t limbs = static_cast<std::size_t>(by / 32);
  int bits = by % 32;
  if (limbs >= n.size()) {
    n.clear();
    return;
  }
  BigNum r(n.size() - limbs, 0);
  for (std::size_t i = 0; i < r.size(); ++i) {
    std::uint64_t v = n[i + limbs];
    if (i + limbs + 1 < n.size()) v |= std::uint64_t{n[i + limbs + 1]} << 32;
    r[i] = static_cast<std::uint32_t>(v >> bits);
  }
  Trim(r);
  n = r;
}

std::string ToDecimal(BigNum n) {
  Trim(n);
  if (n.empty()) return "0";
  std::string digits;
  while (!n.empty()) {
    std::uint64_t rem = 0;
    for (std::size_t i = n.size(); i-- > 0;) {
      std::uint64_t v = (rem << 32) | n[i];
      n[i] = static_cast<std::uint32_t>(v / 10);
      rem = v % 10;
    }
    digits.push_back(static_cast<char>('0' + rem));
    Trim(n);
  }
  return std::string(digits.rbegin(), digits.rend());
}

std::string PadLeft(std::string s, int width) {
  if (width > 0 && static_cast<int>(s.size()) < width)
    s.insert(0, static_cast<std::size_t>(width) - s.size(), ' ');
  return s;
}

// Decimal digits of round(mant * 2^exp2 * 10^decimals), halves rounded up, in big
// numbers: right for every value.
std::string ScaledDigitsLong(std::uint64_t mant, int exp2, int decimals) {
  // scaled = round(mant * 2^exp2 * 10^decimals) = floor((mant * 10^d * 2^e) + 1/2)
  BigNum n{static_cast<std::uint32_t>(mant), static_cast<std::uint32_t>(mant >> 32)};
  Trim(n);
  for (int i = 0; i < decimals; ++i) MulSmall(n, 10);
  if (exp2 >= 0) {
    ShiftLeft(n, exp2);
  } else if (!n.empty()) {
    AddPowerOfTwo(n, -exp2 - 1);
    ShiftRight(n, -exp2);
  }
  return ToDecimal(n);
}

// The same number in 64 bits, for the values of amounts and counts (a mantissa of up to
// 53 bits, a few decimals, a magnitude below about 10^19); false when it does not fit.
bool ScaledValueShort(std::uint64_t mant, int exp2, int decimals, std::uint64_t& value) {
  if (decimals > 19 || exp2 > 0 || exp2 < -127) return false;
  const int shift = -exp2;
  if (decimals <= 4 && mant < (std::uint64_t{1} << 50) && shift < 64) {
    // The usual amounts: the scaled value fits 64 bits (below 2^50 * 10^4 < 2^64), and
    // adding the half before the shift is adding the bit below the ones kept.
    std::uint64_t v = mant;
    for (int i = 0; i < decimals; ++i) v *= 10;
    if (shift > 0) v = (v >> shift) + ((v >> (shift - 1)) & 1);
    value = v;
    return true;
  }
  u128 n = mant;
  for (int i = 0; i < decimals; ++i) n *= 10;  // below 2^53 * 10^19 < 2^117
  if (shift > 0) n = (n + (u128{1} << (shift - 1))) >> shift;
  if (n >> 64) return false;
  value = static_cast<std::uint64_t>(n);
  return true;
}

// Appends the text [p, end), written from the end of the buffer that begins at text,
// right-aligned in `width`: the blanks go in front of it in the buffer when they fit there.
void AppendAligned(std::string& out, const char* text, char* p, const char* end, int width) {
  const auto length = static_cast<int>(end - p);
  if (width > length && width - length <= p - text) {
    p -= width - length;
    std::memset(p, ' ', static_cast<std::size_t>(width - length));
  } else if (width > length) {
    out.append(static_cast<std::size_t>(width - length), ' ');
  }
  out.append(p, static_cast<std::size_t>(end - p));
}

// Appends the text of (sign) mant * 2^exp2 with `decimals` digits, the exact value
// rounded half up, right-aligned in `width`.
void AppendExact(std::string& out, bool neg, std::uint64_t mant, int exp2, int width, int decimals,
                 bool quick) {
  if (decimals < 0) decimals = 0;
  std::uint64_t v = 0;
  if (quick && ScaledValueShort(mant, exp2, decimals, v)) {
    // Written from its end: the decimals (the low digits, zeros once they run out), the
    // point, the whole part (at least a 0), the sign, then the blanks in front. At most
    // 21 digits, a point and a sign; the rest of the room takes the blanks.
    char text[48];
    char* const end = text + sizeof text;
    char* p = end;
    for (int i = 0; i < decimals; ++i) {
      *--p = static_cast<char>('0' + v % 10);
      v /= 10;
    }
    if (decimals > 0) *--p = '.';
    do {
      *--p = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v != 0);
    // The sign is the value's, not the rounded text's: -0.001 shows as "-0.00". A zero has
    // no sign, whatever its sign bit.
    if (neg) *--p = '-';
    AppendAligned(out, text, p, end, width);
    return;
  }
  std::string text = ScaledDigitsLong(mant, exp2, decimals);
  if (decimals > 0) {
    if (static_cast<int>(text.size()) <= decimals)
      text.insert(0, static_cast<std::size_t>(decimals) + 1 - text.size(), '0');
    text.insert(text.size() - static_cast<std::size_t>(decimals), 1, '.');
  }
  if (neg) text.insert(0, 1, '-');
  out += PadLeft(std::move(text), width);
}

std::string FormatExact(bool neg, std::uint64_t mant, int exp2, int width, int decimals,
                        bool quick) {
  std::string text;
  AppendExact(text, neg, mant, exp2, width, decimals, quick);
  return text;
}

}  // namespace

bool operator==(const Real6& x, const Real6& y) {
  for (int i = 0; i < 6; ++i)
    if (x.b[i] != y.b[i]) return false;
  return true;
}

double Real6ToDouble(Real6 r) {
  Parts p = Unpack(r);
  if (p.mant == 0) return 0.0;
  double v = std::ldexp(static_cast<double>(p.mant), p.exp2);
  return p.neg ? -v : v;
}

bool DoubleToReal6(double v, Real6& out) {
  // Straight from the bits, without a branch on the value (the import converts millions):
  // the 53-bit significand loses its low 13 bits, rounded to nearest with ties to even as
  // RoundToReal6 rounds; a carry into bit 40 moves the exponent up. The exponent byte of
  // frac * 2^e, frac in [0.5, 1), is e + 128: too large past 255 (infinities and NaNs
  // too), zero below 1 (zeros and subnormal doubles too).
  std::uint64_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  constexpr int kDropped = 53 - kMantBits;
  constexpr std::uint64_t kHalf = std::uint64_t{1} << (kDropped - 1);
  const std::uint64_t mant = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
  std::uint64_t kept = (mant + (kHalf - 1) + ((mant >> kDropped) & 1)) >> kDropped;
  const auto carry = static_cast<int>(kept >> kMantBits);
  kept >>= carry;
  const int exponent = biased - 1022 + kBias - 1 + carry;
  if (exponent > 255) return false;
  // The six bytes as one little-endian number: exponent, 39 fraction bits, the sign.
  std::uint64_t image = static_cast<std::uint64_t>(exponent & 0xFF) |
                        ((kept & (kHiddenBit - 1)) << 8) | ((bits >> 63) << 47);
  image &= exponent >= 1 ? ~std::uint64_t{0} : 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out.b, &image, sizeof out.b);
  } else {
    for (int i = 0; i < 6; ++i) out.b[i] = static_cast<std::uint8_t>(image >> (8 * i));
  }
  return true;
}

Real6 MakeReal6(double v) {
  Real6 r;
  if (!DoubleToReal6(v, r)) return Real6{};
  return r;
}

Real6 Real6Add(Real6 x, Real6 y) {
  Parts a = Unpack(x), b = Unpack(y);
  if (a.mant == 0) return b.mant == 0 ? Real6{} : y;
  if (b.mant == 0) return x;
  if (a.exp2 < b.exp2) std::swap(a, b);
  // Align b to a with a few guard bits; what falls off the end only matters as "sticky".
  constexpr int kGuard = 64;
  u128 ma = u128{a.mant} << kGuard;
  int diff = a.exp2 - b.exp2;
  u128 mb = 0;
  bool sticky = false;
  if (diff < kGuard + kMantBits) {
    int s = kGuard - diff;
    if (s >= 0) {
      mb = u128{b.mant} << s;
    } else {
      mb = u128{b.mant} >> -s;
      sticky = (mb << -s) != u128{b.mant};
    }
  } else {
    sticky = true;
  }
  // Work in half units of the last guard bit: a remainder of b that fell off the end lies
  // strictly between two such units, and the odd unit in between stands for it without
  // ever landing on a rounding boundary.
  int exp2 = a.exp2 - kGuard - 1;
  u128 lost = sticky ? 1 : 0;
  if (a.neg == b.neg) return RoundOrSaturate(a.neg, (ma + mb) * 2 + lost, exp2);
  if (ma == mb) return Real6{};  // sticky implies ma > mb, so this is an exact zero
  if (ma > mb) return RoundOrSaturate(a.neg, (ma - mb) * 2 - lost, exp2);
  return RoundOrSaturate(b.neg, (mb - ma) * 2, exp2);
}

Real6 Real6Mul(Real6 x, Real6 y) {
  Parts a = Unpack(x), b = Unpack(y);
  if (a.mant == 0 || b.mant == 0) return Real6{};
  return RoundOrSaturate(a.neg != b.neg, u128{a.mant} * b.mant, a.exp2 + b.exp2);
}

Real6 Real6FromInt(long v) {
  if (v == 0) return Real6{};
  bool neg = v < 0;
  u128 mag = neg ? u128(-(v + 1)) + 1 : u128(v);
  return RoundOrSaturate(neg, mag, 0);
}

Real6 Real6AddProduct(const Real6& sum, long count, const Real6& value) {
  const Parts v = Unpack(value);
  if (count == 0 || v.mant == 0) return Real6Add(Real6{}, sum);
  // A count of up to 2^24 is a real of its own exactly, and its product with the value
  // (below 2^64) is then rounded once, as the product of the two reals is.
  if (count >= -(1L << 24) && count <= (1L << 24)) {
    const bool neg = count < 0;
    const auto pieces = static_cast<std::uint64_t>(neg ? -count : count);
    return Real6Add(RoundOrSaturate(neg != v.neg, u128{pieces} * v.mant, v.exp2), sum);
  }
  return Real6Add(Real6Mul(Real6FromInt(count), value), sum);
}

std::string FormatReal(Real6 value, int width, int decimals) {
  Parts p = Unpack(value);
  return FormatExact(p.neg, p.mant, p.exp2, width, decimals, true);
}

std::string FormatRealLongWay(Real6 value, int width, int decimals) {
  Parts p = Unpack(value);
  return FormatExact(p.neg, p.mant, p.exp2, width, decimals, false);
}

std::string FormatReal(double value, int width, int decimals) {
  if (std::isnan(value)) return PadLeft("NAN", width);
  if (std::isinf(value)) return PadLeft(value < 0 ? "-INF" : "INF", width);
  if (value == 0.0) return FormatExact(false, 0, 0, width, decimals, true);
  int e = 0;
  double frac = std::frexp(std::fabs(value), &e);
  auto mant = static_cast<std::uint64_t>(std::ldexp(frac, 53));
  return FormatExact(value < 0, mant, e - 53, width, decimals, true);
}

void AppendReal(std::string& out, const Real6& value, int width, int decimals) {
  Parts p = Unpack(value);
  AppendExact(out, p.neg, p.mant, p.exp2, width, decimals, true);
}

void AppendInt(std::string& out, long value, int width) {
  char text[32];
  char* const end = text + sizeof text;
  char* p = end;
  // The magnitude in unsigned arithmetic, which the most negative value also has.
  auto v = static_cast<unsigned long>(value);
  if (value < 0) v = 0ul - v;
  do {
    *--p = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  if (value < 0) *--p = '-';
  AppendAligned(out, text, p, end, width);
}

std::string FormatInt(long value, int width) {
  std::string text;
  AppendInt(text, value, width);
  return text;
}

}  // namespace platform
