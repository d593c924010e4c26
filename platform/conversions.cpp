#include "platform/conversions.h"

#include <charconv>
#include <cmath>
#include <string>

namespace platform {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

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

RealConversion ConvertReal(std::string_view text) {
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
  const bool exponentSeen = i < n && (text[i] == 'E' || text[i] == 'e');
  if (exponentSeen) {
    ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
      negativeExponent = text[i] == '-';
      ++i;
    }
    if (!takeDigits()) return result;
  }
  if (i != n) return result;

  // The usual field ("  12.50", "1200"): at most 15 digits, no exponent. Its digits as a
  // whole number and the power of ten below them are both exact doubles, so their
  // quotient is the nearest double to the text, as from_chars would give.
  if (i - start <= 17 && !exponentSeen) {
    std::uint64_t mantissa = 0;
    int digits = 0, decimals = 0;
    bool inFraction = false, negative = false;
    for (std::size_t k = start; k < n; ++k) {
      const char c = text[k];
      if (c == '-' || c == '+') {
        negative = c == '-';
      } else if (c == '.') {
        inFraction = true;
      } else {
        mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
        ++digits;
        if (inFraction) ++decimals;
      }
    }
    if (digits <= 15) {
      static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
      double v = static_cast<double>(mantissa) / kPowersOfTen[decimals];
      if (negative) v = -v;
      platform::Real6 r;
      if (!platform::DoubleToReal6(v, r)) return result;
      result.ok = true;
      result.value = r;
      return result;
    }
  }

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

}  // namespace platform
