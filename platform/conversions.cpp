#include "platform/conversions.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace platform {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// --- plain decimals, all characters at once ---------------------------------------------
// A word of 8 or 16 bytes holds the characters, the first in its lowest byte; the tests
// on them work on all bytes together, with the high bit of each byte as its answer.

using u128 = unsigned __int128;

template <typename Word>
constexpr Word EveryByte(unsigned char c) {
  Word w = 0;
  for (std::size_t i = 0; i < sizeof(Word); ++i) w = (w << 8) | c;
  return w;
}

// The number written by eight digit values (0 to 9, one a byte, the first in the lowest
// byte and the most significant).
std::uint64_t EightDigits(std::uint64_t w) {
  w = w * 10 + (w >> 8);  // pairs
  return (((w & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
          (((w >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >>
         32;
}

std::uint64_t DigitsValue(std::uint64_t w) { return EightDigits(w); }
std::uint64_t DigitsValue(u128 w) {
  return EightDigits(static_cast<std::uint64_t>(w)) * 100000000ull +
         EightDigits(static_cast<std::uint64_t>(w >> 64));
}

int ByteIndex(std::uint64_t bit) { return std::countr_zero(bit) / 8; }
int ByteIndex(u128 bit) {
  const auto low = static_cast<std::uint64_t>(bit);
  return low != 0 ? ByteIndex(low) : 8 + ByteIndex(static_cast<std::uint64_t>(bit >> 64));
}

template <typename Word>
bool ReadPlainWord(const char* text, std::size_t n, PlainDecimal& number) {
  constexpr int kBytes = sizeof(Word);
  constexpr Word kHigh = EveryByte<Word>(0x80);
  Word w;
  std::memcpy(&w, text, sizeof w);
  // The text moved to the top bytes, blanks in front of it: the same number.
  const int shift = 8 * (kBytes - static_cast<int>(n));
  w = (w << shift) | (EveryByte<Word>(' ') & ((Word{1} << shift) - 1));
  const auto nonZero = [&](Word x) { return (((x & ~kHigh) + ~kHigh) | x) & kHigh; };
  const auto equal = [&](unsigned char c) { return ~nonZero(w ^ EveryByte<Word>(c)) & kHigh; };
  const Word x = w ^ EveryByte<Word>('0');  // a digit becomes 0 to 9, nothing else does
  const Word digits = ~(x | ((x & ~kHigh) + EveryByte<Word>(0x80 - 10))) & kHigh;
  const Word blanks = equal(' '), points = equal('.'), minus = equal('-');
  const Word signs = minus | equal('+');
  const Word blankBytes = (blanks >> 7) * 0xFF;
  const Word first = blankBytes + 1;  // the low bit of the first byte not a blank, if any
  // Nothing but those, blanks only in front, a sign only right behind them, at most one
  // point with a digit on either side, and a digit at least.
  const bool ok = (digits | blanks | points | signs) == kHigh && (blankBytes & first) == 0 &&
                  (signs & ~(first << 7)) == 0 && (points & (points - 1)) == 0 &&
                  (points == 0 || ((digits & (points - 1)) != 0 && digits > points)) && digits != 0;
  if (!ok) return false;
  // The digit values, the point taken out by moving what stands before it up a byte.
  const Word digitBytes = (digits >> 7) * 0xFF;
  Word values = (w & digitBytes) - (EveryByte<Word>('0') & digitBytes);
  const Word at = points >> 7;  // the low bit of the point's byte
  if (points != 0) values = ((values & (at - 1)) << 8) | (values & ~((at << 8) - 1));
  number.digits = DigitsValue(values);
  number.decimals = points != 0 ? kBytes - 1 - ByteIndex(at) : 0;
  number.negative = minus != 0;
  return true;
}

}  // namespace

bool ReadPlainDecimal(const char* text, std::size_t n, PlainDecimal& number) {
  if constexpr (std::endian::native != std::endian::little) {
    return false;  // the words hold the first character in their lowest byte
  }
  if (n == 0 || n > kPlainDecimalLimit) return false;
  // 15 characters hold 15 digits at most, which a double holds exactly.
  return n <= 8 ? ReadPlainWord<std::uint64_t>(text, n, number)
                : ReadPlainWord<u128>(text, n, number);
}

namespace {

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

IntConversion ConvertInteger(std::string_view text) {
  IntConversion result;
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n && text[i] == ' ') ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // Unsigned accumulation keeps the hex form's top bit and the negation free of overflow.
  std::uint32_t value = 0;
  int digits = 0;
  if (i < n && text[i] == '$') {
    ++i;
    while (i < n) {
      int d = HexDigitValue(text[i]);
      if (d < 0 || (value >> 28) != 0) break;
      value = (value << 4) | static_cast<std::uint32_t>(d);
      ++digits;
      ++i;
    }
  } else {
    // Nine digits never pass the maximum: only from the tenth on is each one checked.
    const std::size_t unchecked = i + 9 < n ? i + 9 : n;
    while (i < unchecked && IsDigit(text[i])) {
      value = value * 10 + static_cast<std::uint32_t>(text[i] - '0');
      ++digits;
      ++i;
    }
    constexpr std::uint32_t kMax = 2147483647u;
    while (i < n && IsDigit(text[i])) {
      std::uint32_t d = static_cast<std::uint32_t>(text[i] - '0');
      if (value > (kMax - d) / 10) break;
      value = value * 10 + d;
      ++digits;
      ++i;
    }
  }
  result.stop = static_cast<int>(i) + 1;
  if (digits == 0 || i != n) return result;
  if (negative) value = 0u - value;
  result.ok = true;
  result.value = static_cast<std::int32_t>(value);
  return result;
}

RealConversion ConvertRealInFull(std::string_view text) {
  RealConversion result;
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n && text[i] == ' ') ++i;
  const std::size_t start = i;
  auto takeDigits = [&] {
    std::size_t from = i;
    while (i < n && IsDigit(text[i])) ++i;
    return i > from;
  };
  if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
  if (!takeDigits()) return result;
  if (i < n && text[i] == '.') {
    ++i;
    if (!takeDigits()) return result;
  }
  bool negativeExponent = false;
  if (i < n && (text[i] == 'E' || text[i] == 'e')) {
    ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
      negativeExponent = text[i] == '-';
      ++i;
    }
    if (!takeDigits()) return result;
  }
  if (i != n) return result;

  // from_chars reads the same grammar without a leading "+" and never looks at the locale.
  std::string number(text.substr(start));
  if (number[0] == '+') number.erase(0, 1);
  double v = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), v);
  if (ec == std::errc::result_out_of_range) {
    if (!negativeExponent) return result;
    v = 0;  // too small for any real: zero, as the Real6 itself would give
  } else if (ec != std::errc() || end != number.data() + number.size()) {
    return result;
  }
  platform::Real6 r;
  if (!platform::DoubleToReal6(v, r)) return result;
  result.ok = true;
  result.value = r;
  return result;
}

bool ConvertRealPadded(std::string_view text, Real6& value) {
  // The usual field ("  12.50", "1200", "-3"): its digits as a whole number and the power
  // of ten below them are both exact doubles (15 digits at most), so their quotient is the
  // nearest double to the text, as from_chars gives. Anything else takes the full way.
  PlainDecimal number;
  if (ReadPlainDecimal(text.data(), text.size(), number)) {
    static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    double v = static_cast<double>(number.digits) / kPowersOfTen[number.decimals];
    if (number.negative) v = -v;
    value = Real6{};
    return DoubleToReal6(v, value);  // 15 digits always fit
  }
  const RealConversion full = ConvertRealInFull(text);
  value = full.value;
  return full.ok;
}

RealConversion ConvertReal(std::string_view text) {
  RealConversion result;
  if (text.size() > kPlainDecimalLimit) {
    result.ok = ConvertRealPadded(text, result.value);  // the full way
  } else {
    char padded[16] = {};
    std::memcpy(padded, text.data(), text.size());
    result.ok = ConvertRealPadded(std::string_view(padded, text.size()), result.value);
  }
  return result;
}

}  // namespace platform
