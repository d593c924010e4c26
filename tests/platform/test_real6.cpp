#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/real6.h"

namespace {

using platform::DoubleToReal6;
using platform::FormatInt;
using platform::FormatReal;
using platform::MakeReal6;
using platform::Real6;
using platform::Real6ToDouble;

Real6 Bytes(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3, std::uint8_t b4,
            std::uint8_t b5) {
  Real6 r;
  r.b[0] = b0;
  r.b[1] = b1;
  r.b[2] = b2;
  r.b[3] = b3;
  r.b[4] = b4;
  r.b[5] = b5;
  return r;
}

std::string Hex(Real6 r) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02X %02X %02X %02X %02X %02X", r.b[0], r.b[1], r.b[2], r.b[3],
                r.b[4], r.b[5]);
  return buf;
}

TEST(Real6Layout, KnownValuesHaveTheirBytes) {
  struct Case {
    double value;
    const char* bytes;
  } cases[] = {
      {1.0, "81 00 00 00 00 00"}, {10000.0, "8E 00 00 00 40 1C"},  {-1.0, "81 00 00 00 00 80"},
      {0.5, "80 00 00 00 00 00"}, {0.0, "00 00 00 00 00 00"},      {-0.0, "00 00 00 00 00 00"},
      {3.0, "82 00 00 00 00 40"}, {-10000.0, "8E 00 00 00 40 9C"},
  };
  for (const auto& c : cases) {
    Real6 r;
    ASSERT_TRUE(DoubleToReal6(c.value, r)) << c.value;
    EXPECT_EQ(Hex(r), c.bytes) << c.value;
    EXPECT_EQ(Real6ToDouble(r), c.value == 0 ? 0.0 : c.value);
  }
}

TEST(Real6Layout, ExponentZeroIsZeroWhateverTheOtherBytes) {
  EXPECT_EQ(Real6ToDouble(Bytes(0, 0xFF, 0x12, 0x34, 0x56, 0xFF)), 0.0);
}

TEST(Real6Layout, EveryPatternReadsExactlyAndWritesBackTheSame) {
  std::mt19937_64 rng(20261222);
  for (int exponent = 1; exponent <= 255; ++exponent) {
    for (int i = 0; i < 400; ++i) {
      std::uint64_t bits = rng();
      Real6 r = Bytes(static_cast<std::uint8_t>(exponent), bits & 0xFF, (bits >> 8) & 0xFF,
                      (bits >> 16) & 0xFF, (bits >> 24) & 0xFF, (bits >> 32) & 0xFF);
      double v = Real6ToDouble(r);
      ASSERT_TRUE(std::isfinite(v));
      Real6 back;
      ASSERT_TRUE(DoubleToReal6(v, back)) << Hex(r);
      ASSERT_EQ(Hex(back), Hex(r));
    }
  }
  // The extremes of the range.
  Real6 largest = Bytes(0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F);
  EXPECT_NEAR(Real6ToDouble(largest), 1.7014118346e38, 1e29);
  EXPECT_EQ(Real6ToDouble(Bytes(1, 0, 0, 0, 0, 0)), std::ldexp(1.0, -128));
}

TEST(Real6Conversion, RefusesWhatDoesNotFitAndLeavesTheTargetAlone) {
  const double refused[] = {1e39, -1e39, std::ldexp(1.0, 127), HUGE_VAL, -HUGE_VAL, NAN};
  for (double v : refused) {
    Real6 r = MakeReal6(42.0);
    EXPECT_FALSE(DoubleToReal6(v, r)) << v;
    EXPECT_EQ(Real6ToDouble(r), 42.0);
  }
  // Below the smallest magnitude a value becomes zero rather than failing.
  Real6 tiny;
  EXPECT_TRUE(DoubleToReal6(1e-40, tiny));
  EXPECT_EQ(Real6ToDouble(tiny), 0.0);
  EXPECT_EQ(Real6ToDouble(MakeReal6(1e39)), 0.0);
}

TEST(Real6Conversion, RoundsToNearestWithTiesToEven) {
  const double ulp = std::ldexp(1.0, -39);  // of values in [1, 2)
  struct Case {
    double in, out;
  } cases[] = {
      {1.0 + ulp / 2, 1.0},                               // tie, even stays
      {1.0 + 3 * ulp / 2, 1.0 + 2 * ulp},                 // tie, odd goes up
      {1.0 + ulp / 2 + std::ldexp(1.0, -52), 1.0 + ulp},  // just above the tie
      {2.0 - ulp / 4, 2.0},                               // carries into the exponent
      {-(1.0 + 3 * ulp / 2), -(1.0 + 2 * ulp)},
  };
  for (const auto& c : cases) EXPECT_EQ(Real6ToDouble(MakeReal6(c.in)), c.out) << c.in;
}

// The nearest Real6 by another way than the bits: v rounded to 40 significant bits in
// double arithmetic (adding and taking away a constant whose last place is the 40-bit
// one), then held against the Real6 range.
struct Expected {
  bool fits;
  double value;
};
Expected RoundedTo40Bits(double v) {
  if (!std::isfinite(v)) return {false, 0};
  if (v == 0) return {true, 0};
  if (std::fabs(v) >= std::ldexp(1.0, 128)) return {false, 0};  // far beyond, whatever the rounding
  const volatile double shift = std::ldexp(3.0, std::ilogb(v) + 12);
  const volatile double sum = v + shift;
  const double rounded = sum - shift;
  if (std::fabs(rounded) >= std::ldexp(1.0, 127)) return {false, 0};
  return {true, std::fabs(rounded) < std::ldexp(1.0, -128) ? 0.0 : rounded};
}

TEST(Real6Conversion, EveryDoubleGoesToTheNearestReal) {
  std::mt19937_64 rng(3);
  std::vector<double> values = {
      0.0,
      -0.0,
      1.0,
      -1.0,
      0.5,
      0.1,
      0.01,
      12.5,
      1e15,
      999999999999999.0,
      std::ldexp(1.0, 126),
      std::ldexp(1.0, 127),
      -std::ldexp(1.0, 127),
      std::ldexp(2.0 - std::ldexp(1.0, -39), 126),  // the largest real
      std::ldexp(2.0 - std::ldexp(1.0, -41), 126),  // rounds past it
      std::ldexp(2.0 - std::ldexp(1.0, -40), 126),  // the tie just below the largest
      std::ldexp(1.0, -128),
      std::ldexp(1.0, -129),
      -std::ldexp(1.0, -129),
      std::ldexp(2.0 - std::ldexp(1.0, -41), -129),  // rounds up to the smallest real
      std::ldexp(1.0, -1030),
      5e-324,
      -5e-324,  // subnormal doubles
      1e308,
      -1e308,
      HUGE_VAL,
      -HUGE_VAL,
      std::nan(""),
  };
  for (int i = 0; i < 200000; ++i) {
    std::uint64_t bits = rng();
    if (i % 4 == 0) bits &= ~std::uint64_t{0x1FFF};                   // exactly 40 bits
    if (i % 4 == 1) bits = (bits & ~std::uint64_t{0x1FFF}) | 0x1000;  // a tie
    double v;
    std::memcpy(&v, &bits, sizeof v);
    // Most of them within the Real6 range and a little beyond.
    int exponent = 0;
    if (i % 2 == 0) v = std::ldexp(std::frexp(v, &exponent), static_cast<int>(rng() % 280) - 140);
    values.push_back(v);
  }
  for (double v : values) {
    const Expected e = RoundedTo40Bits(v);
    Real6 r = MakeReal6(42.0);
    ASSERT_EQ(DoubleToReal6(v, r), e.fits) << v;
    if (!e.fits) {
      EXPECT_EQ(r, MakeReal6(42.0)) << v;
      continue;
    }
    ASSERT_EQ(Real6ToDouble(r), e.value) << v;
    if (e.value == 0) {
      EXPECT_EQ(Hex(r), "00 00 00 00 00 00") << v;
    }
  }
}

TEST(Real6Arithmetic, SumsAndProductsAreRoundedToRealPrecision) {
  const double ulp = std::ldexp(1.0, -39);
  auto Add = [](double x, double y) {
    return Real6ToDouble(platform::Real6Add(MakeReal6(x), MakeReal6(y)));
  };
  auto Mul = [](double x, double y) {
    return Real6ToDouble(platform::Real6Mul(MakeReal6(x), MakeReal6(y)));
  };
  EXPECT_EQ(Add(1.5, 2.25), 3.75);
  EXPECT_EQ(Add(5.0, -7.25), -2.25);
  EXPECT_EQ(Add(7.25, -7.25), 0.0);
  EXPECT_EQ(Add(0.0, -3.0), -3.0);
  EXPECT_EQ(Add(1.0, ulp / 2), 1.0);                  // a tie stays even
  EXPECT_EQ(Add(1.0 + ulp, ulp / 2), 1.0 + 2 * ulp);  // a tie goes to even
  EXPECT_EQ(Add(1.0, -std::ldexp(1.0, -100)), 1.0);   // far below: no effect
  EXPECT_EQ(Add(1e30, -1.0), Real6ToDouble(MakeReal6(1e30)));
  EXPECT_EQ(Mul(1.5, 2.25), 3.375);
  EXPECT_EQ(Mul(-4.0, 0.5), -2.0);
  EXPECT_EQ(Mul(0.0, 5.0), 0.0);
  // (1 + 2^-20)^2 = 1 + 2^-19 + 2^-40: an exact tie, which stays on the even value.
  double a = 1.0 + std::ldexp(1.0, -20);
  EXPECT_EQ(Mul(a, a), 1.0 + std::ldexp(1.0, -19));
  // (1 + 2^-39)^2 = 1 + 2^-38 + 2^-78: rounds down to 1 + 2^-38.
  EXPECT_EQ(Mul(1.0 + ulp, 1.0 + ulp), 1.0 + 2 * ulp);
  // Sums of neighbours fit a double exactly, so the double sum rounded once is the answer.
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> dist(-1000.0, 1000.0);
  for (int i = 0; i < 2000; ++i) {
    Real6 x = MakeReal6(dist(rng)), y = MakeReal6(dist(rng) / 64);
    Real6 expected = MakeReal6(Real6ToDouble(x) + Real6ToDouble(y));
    ASSERT_EQ(Hex(platform::Real6Add(x, y)), Hex(expected));
  }
}

TEST(Real6Arithmetic, OutOfRangeResultsSaturate) {
  Real6 big = MakeReal6(1e38);
  EXPECT_EQ(Hex(platform::Real6Mul(big, big)), "FF FF FF FF FF 7F");
  EXPECT_EQ(Hex(platform::Real6Mul(big, MakeReal6(-10))), "FF FF FF FF FF FF");
  EXPECT_EQ(Real6ToDouble(platform::Real6FromInt(-32768)), -32768.0);
  EXPECT_EQ(Real6ToDouble(platform::Real6FromInt(0)), 0.0);
}

TEST(Real6Format, FixedPointFromTheExactValueRoundedHalfUp) {
  struct Case {
    double value;
    int width, decimals;
    const char* text;
  } cases[] = {
      {12.6, 0, 0, "13"},
      {0.125, 0, 2, "0.13"},  // printf would give "0.12"
      {0.375, 0, 2, "0.38"},
      {2.5, 0, 0, "3"},
      {-2.5, 6, 0, "    -3"},
      {-12.345, 8, 2, "  -12.35"},
      {1234.5, 0, 0, "1235"},
      {0.045, 0, 2, "0.05"},    // the Real6 lies above 0.045, the double below it
      {99.995, 0, 2, "99.99"},  // and here the other way round
      {123456.789, 4, 2, "123456.79"},
      {10000.0, 10, 2, "  10000.00"},
      {0.0, 5, 2, " 0.00"},
      {0.0, 0, 0, "0"},
      {0.5, 0, 0, "1"},
      {0.001, 0, 2, "0.00"},
      {-0.001, 0, 2, "-0.00"},  // a negative value keeps its sign when it rounds to zero
      {-0.004, 6, 2, " -0.00"},
      {-0.4, 0, 0, "-0"},
      {0.1, 0, 20, "0.10000000000002273737"},
      {1e20, 0, 0, "99999999999948619776"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormatReal(MakeReal6(c.value), c.width, c.decimals), c.text)
        << c.value << " width " << c.width << " decimals " << c.decimals;
}

TEST(Real6Format, AZeroHasNoSignWhateverItsSignBit) {
  EXPECT_EQ(FormatReal(Bytes(0, 0, 0, 0, 0, 0x80), 5, 2), " 0.00");
  EXPECT_EQ(FormatReal(Bytes(0, 0xFF, 0x12, 0x34, 0x56, 0xFF), 0, 0), "0");
  EXPECT_EQ(FormatReal(-0.0, 0, 2), "0.00");
}

TEST(Real6Format, DoublesUseTheirOwnExactValue) {
  EXPECT_EQ(FormatReal(0.125, 0, 2), "0.13");
  EXPECT_EQ(FormatReal(-0.001, 0, 2), "-0.00");
  EXPECT_EQ(FormatReal(0.045, 0, 2), "0.04");
  EXPECT_EQ(FormatReal(99.995, 7, 2), " 100.00");
  EXPECT_EQ(FormatReal(-3.0, 3, 1), "-3.0");
}

// Most values take a quick way to their text; every one must read exactly as the long
// way writes it: random patterns of every exponent, amounts with cents, and values just
// either side of zero and of a rounding half, negative ones among them.
TEST(Real6Format, TheQuickWayWritesWhatTheLongWayWrites) {
  std::mt19937 random(5);
  std::vector<Real6> values;
  for (int i = 0; i < 20000; ++i) {
    Real6 r;
    for (std::uint8_t& b : r.b) b = static_cast<std::uint8_t>(random());
    values.push_back(r);
  }
  for (int cents = -200000; cents <= 200000; cents += 7) values.push_back(MakeReal6(cents / 100.0));
  for (double v :
       {0.001, 0.004999, 0.005, 0.0050001, 0.5, 0.49999999, 1e-30, 1e11, 2.5, 99999.995}) {
    values.push_back(MakeReal6(v));
    values.push_back(MakeReal6(-v));
  }
  for (const Real6& r : values) {
    for (int decimals : {0, 1, 2, 4}) {
      ASSERT_EQ(FormatReal(r, 8, decimals), platform::FormatRealLongWay(r, 8, decimals))
          << Real6ToDouble(r) << " with " << decimals << " decimals";
    }
    // Blanks in front beyond the room the quick way keeps for them.
    ASSERT_EQ(FormatReal(r, 45, 2), platform::FormatRealLongWay(r, 45, 2)) << Real6ToDouble(r);
  }
}

// A line is made by appending its numbers one after the other: each appended text is the
// one FormatReal and FormatInt give, whatever the line held before, at every width (none,
// narrower than the text, wider than it) and by both ways to the digits.
TEST(Real6Format, AppendedTextsAreTheFormattedOnes) {
  std::mt19937 random(11);
  std::vector<Real6> values = {Real6{}, MakeReal6(-0.001), MakeReal6(99999.995), MakeReal6(1e30),
                               MakeReal6(-123456789.0)};
  for (int i = 0; i < 2000; ++i) {
    Real6 r;
    for (std::uint8_t& b : r.b) b = static_cast<std::uint8_t>(random());
    values.push_back(r);
  }
  std::string line = "before";
  std::string expected = line;
  for (const Real6& r : values) {
    for (int width : {0, 3, 10, 60}) {
      for (int decimals : {0, 2, 25}) {
        platform::AppendReal(line, r, width, decimals);
        expected += FormatReal(r, width, decimals);
      }
    }
  }
  EXPECT_EQ(line, expected);
  for (long v : {0L, 7L, -7L, 32767L, -32768L, 1234567890123L, LONG_MIN, LONG_MAX}) {
    for (int width : {0, 1, 5, 40}) {
      platform::AppendInt(line, v, width);
      expected += FormatInt(v, width);
    }
  }
  EXPECT_EQ(line, expected);
  EXPECT_EQ(FormatInt(LONG_MIN, 0), std::to_string(LONG_MIN));
  EXPECT_EQ(FormatInt(LONG_MAX, 21), "  " + std::to_string(LONG_MAX));
}

// The value of a count of pieces added to a sum in one call has the bits of the three
// operations made one after the other.
TEST(Real6Arithmetic, AddProductIsTheSumOfTheProduct) {
  std::mt19937 random(13);
  auto pattern = [&] {
    Real6 r;
    for (std::uint8_t& b : r.b) b = static_cast<std::uint8_t>(random());
    return r;
  };
  for (int i = 0; i < 20000; ++i) {
    const Real6 sum = i % 5 == 0 ? Real6{} : pattern();
    const Real6 value = i % 7 == 0 ? MakeReal6((i % 1000) / 100.0) : pattern();
    const long counts[] = {0,
                           1,
                           -1,
                           32767,
                           -32768,
                           1L << 24,
                           -(1L << 24),
                           (1L << 24) + 1,
                           -(1L << 40) - 3,
                           static_cast<std::int16_t>(random())};
    for (long count : counts) {
      const Real6 apart =
          platform::Real6Add(platform::Real6Mul(platform::Real6FromInt(count), value), sum);
      ASSERT_EQ(Hex(platform::Real6AddProduct(sum, count, value)), Hex(apart))
          << Hex(sum) << " + " << count << " * " << Hex(value);
    }
  }
}

TEST(IntFormat, RightAlignedAndWidened) {
  EXPECT_EQ(FormatInt(5, 3), "  5");
  EXPECT_EQ(FormatInt(-5, 4), "  -5");
  EXPECT_EQ(FormatInt(12345, 3), "12345");
  EXPECT_EQ(FormatInt(-32768, 0), "-32768");
  EXPECT_EQ(FormatInt(0, 1), "0");
}

}  // namespace
