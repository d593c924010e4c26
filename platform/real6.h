// The 6-byte real of quantities and values, and the fixed-point number texts.
//
// Byte layout (6 bytes):
//   0     exponent biased by 129; 0 means the value zero (whatever the other bytes hold)
//   1..5  39-bit fraction, least significant byte first, top bit implied 1;
//         the top bit of byte 5 is the sign
// 1.0 is 81 00 00 00 00 00, 10000.0 is 8E 00 00 00 40 1C.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

struct Real6 {
  std::uint8_t b[6] = {0, 0, 0, 0, 0, 0};
  friend bool operator==(const Real6& x, const Real6& y);
};

// Exact value of any 6-byte pattern (every pattern is readable).
double Real6ToDouble(Real6 r);
// Nearest Real6 to v. Returns false (and leaves out unchanged) when v is not finite or
// its magnitude lies outside the Real6 range; values too small to represent become zero.
bool DoubleToReal6(double v, Real6& out);
// Convenience for constants known to fit; zero when they do not.
Real6 MakeReal6(double v);

// Arithmetic rounded to Real6 precision (results out of range saturate to the largest
// magnitude with the right sign).
Real6 Real6Add(Real6 x, Real6 y);
Real6 Real6Mul(Real6 x, Real6 y);
Real6 Real6FromInt(long v);
// Real6Add(Real6Mul(Real6FromInt(count), value), sum): the value of `count` pieces added
// to a sum, the same bits in one call.
Real6 Real6AddProduct(const Real6& sum, long count, const Real6& value);

// Fixed-point text of the exact value with `decimals` digits after the point (no point
// for 0), the magnitude rounded up when the next decimal digit is 5 or more, a leading
// minus for negative values, right-aligned in `width` and widened when it does not fit.
std::string FormatReal(Real6 value, int width, int decimals);
std::string FormatReal(double value, int width, int decimals);
// FormatReal always in big numbers, never by the quick way that serves most values; the
// tests hold the two to the same text.
std::string FormatRealLongWay(Real6 value, int width, int decimals);
// Decimal text of a signed integer, right-aligned in `width`, widened when it does not fit.
std::string FormatInt(long value, int width);
// FormatReal and FormatInt appended to `out`, for a line made of many of them.
void AppendReal(std::string& out, const Real6& value, int width, int decimals);
void AppendInt(std::string& out, long value, int width);

}  // namespace platform
