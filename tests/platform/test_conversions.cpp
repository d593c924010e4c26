/*
 * Checks the conversion of text to 32-bit integers and to Real6 values, first against tables of
 * expected results and then against reference readings. The tables fix the grammar: which texts
 * are accepted, what value a refused one leaves and, for integers, where reading stopped. The
 * later tests make up thousands of texts and compare ConvertReal with std::from_chars, then
 * ConvertReal and ConvertRealPadded with ConvertRealInFull. Their generators have fixed seeds, so
 * a failing text turns up again on the next run.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/conversions.h"

namespace {

// The stop position counts from 1, so an accepted text gives its length plus one: "123" gives 4.
struct IntCase {
  std::string text;
  bool ok;
  std::int32_t value;
  int stop;
};

// Blanks may stand in front, then one sign, then $ for hexadecimal, but nothing may follow the
// digits: " 42" passes while "12 " stops at 3 and "- 5" at 2. Hexadecimal digits fill all 32 bits
// as a pattern, so "$FFFFFFFF" is -1, whereas a decimal is held to 2147483647.
TEST(ConvertInteger, AcceptsOnlyWholeNumbersAndReportsWhereItStopped) {
  // Reached through "-$80000000": that pattern is already the smallest value, and negating it in
  // 32 bits gives the same number again.
  const std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  // Overflow depends on the value, not on the length of the text. "99999999999" stops at 10
  // because nine nines still fit and the tenth does not; "$000000001" passes with nine hexadecimal
  // digits because its zeros push nothing out.
  const IntCase cases[] = {
      {"123", true, 123, 4},
      {" 42", true, 42, 4},
      {"   -5", true, -5, 6},
      {"+7", true, 7, 3},
      {"007", true, 7, 4},
      {"40000", true, 40000, 6},
      {"$1F", true, 31, 4},
      {"$1f", true, 31, 4},
      {"-$10", true, -16, 5},
      {"$FFFFFFFF", true, -1, 10},
      {"$000000001", true, 1, 11},
      {"-$80000000", true, kMin, 11},
      {"2147483647", true, 2147483647, 11},
      {"123456789", true, 123456789, 10},
      {" -999999999", true, -999999999, 12},
      {"0000000002147483647", true, 2147483647, 20},  // leading zeros never overflow
      {"-2147483647", true, -2147483647, 12},
      // Failures: the value is 0 and stop names the first character not taken.
      {"", false, 0, 1},
      {"   ", false, 0, 4},
      {"+", false, 0, 2},
      {"-", false, 0, 2},
      {"$", false, 0, 2},
      {"12 ", false, 0, 3},
      {"123A", false, 0, 4},
      {"12a", false, 0, 3},
      {"C12", false, 0, 1},
      {"$G", false, 0, 2},
      {"$1G", false, 0, 3},
      {"1$", false, 0, 2},
      {"- 5", false, 0, 2},
      {"+-5", false, 0, 2},
      {"1.5", false, 0, 2},
      {"2147483648", false, 0, 10},  // the last digit would pass the 32-bit maximum
      {"99999999999", false, 0, 10},
      {"$100000000", false, 0, 10},  // the ninth hex digit would push a bit out
  };
  for (const IntCase& c : cases) {
    platform::IntConversion r = platform::ConvertInteger(c.text);
    EXPECT_EQ(r.ok, c.ok) << '"' << c.text << '"';
    EXPECT_EQ(r.value, c.value) << '"' << c.text << '"';
    EXPECT_EQ(r.stop, c.stop) << '"' << c.text << '"';
  }
}

// Refused texts are expected to leave 0, so their rows carry 0 too. The other values are small
// sums of powers of two, which a double holds exactly; that is what allows a comparison with ==
// after the trip through Real6. A value such as 0.1 would not suit this table.
struct RealCase {
  std::string text;
  bool ok;
  double value;
};

TEST(ConvertReal, FollowsTheNumberGrammarExactly) {
  const RealCase cases[] = {
      {"0.5", true, 0.5},     {"1e3", true, 1000}, {"1E+3", true, 1000},
      {"2.5e-1", true, 0.25}, {"+3", true, 3},     {"-3.25", true, -3.25},
      {"  7", true, 7},       {"0", true, 0},      {"123456789", true, 123456789},
      {"1e-99999", true, 0},                     // too small for a real: zero
      {"", false, 0},         {".5", false, 0},  // the editor puts the 0 in front itself
      {"-.5", false, 0},      {"5.", false, 0},    {"1,5", false, 0},
      {"7 ", false, 0},       {"e3", false, 0},    {"1e", false, 0},
      {"1e+", false, 0},      {"1e2.5", false, 0}, {"1.5.2", false, 0},
      {"--1", false, 0},      {"0x10", false, 0},  {"inf", false, 0},
      {"nan", false, 0},      {"1e39", false, 0},  // beyond the largest real
  };
  for (const RealCase& c : cases) {
    platform::RealConversion r = platform::ConvertReal(c.text);
    EXPECT_EQ(r.ok, c.ok) << '"' << c.text << '"';
    EXPECT_EQ(platform::Real6ToDouble(r.value), c.value) << '"' << c.text << '"';
    if (r.ok) {
      // Comparing as Real6 too ties the text conversion to MakeReal6: both must arrive at the same
      // stored value.
      EXPECT_EQ(r.value, platform::MakeReal6(c.value)) << '"' << c.text << '"';
    }
  }
}

// Short decimal texts, the fields of every imported line, take a quicker way through the
// conversion; it must give the same real as reading the text in full, up to and past the
// digit count where the quicker way stops applying.
TEST(ConvertReal, ShortDecimalsGiveTheSameRealAsTheFullReading) {
  // Taking the engine's output with % keeps the texts the same on every standard library; the
  // results of the standard distributions may differ between them.
  std::mt19937 random(11);
  auto digits = [&](int count) {
    std::string d;
    for (int i = 0; i < count; ++i) d += static_cast<char>('0' + random() % 10);
    return d;
  };
  // The runs of 15 and 16 nines lie on either side of what a double holds exactly:
  // 9999999999999999 is above 2^53 and gets rounded.
  std::vector<std::string> texts = {"-0",
                                    "-0.00",
                                    "+0.0",
                                    "0.001",
                                    "-0.001",
                                    "-0.005",
                                    "999999999999999",
                                    "9999999999999999",
                                    "0.1",
                                    "0.3",
                                    "000000000000012.50",
                                    "1.000000000000001"};
  for (int i = 0; i < 20000; ++i) {
    // One to twelve digits before the point and none to eight behind it make 1 to 20 digits in
    // all, so texts too long for an exact double come up as well.
    const int whole = static_cast<int>(random() % 12) + 1;
    const int fraction = static_cast<int>(random() % 9);
    std::string text = std::string(random() % 3, ' ');
    // The first draw decides whether there is a sign, with none one time in three; the second
    // decides which.
    text += "+- "[random() % 3] == ' ' ? "" : std::string(1, "+-"[random() % 2]);
    text += digits(whole);
    // The point is written only with digits behind it, since ConvertReal refuses "5."; the loop
    // below needs all these texts to be valid.
    if (fraction > 0) text += "." + digits(fraction);
    texts.push_back(text);
  }
  for (const std::string& text : texts) {
    // std::from_chars takes neither leading blanks nor a plus sign, so the reference is read
    // without them, while ConvertReal gets the whole text. A minus stays. Calling front() relies
    // on a character being left, which holds because these texts all contain a digit.
    std::string_view number(text);
    while (!number.empty() && number.front() == ' ') number.remove_prefix(1);
    if (number.front() == '+') number.remove_prefix(1);
    double reference = 0;
    std::from_chars(number.data(), number.data() + number.size(), reference);
    const platform::RealConversion r = platform::ConvertReal(text);
    ASSERT_TRUE(r.ok) << '"' << text << '"';
    ASSERT_EQ(r.value, platform::MakeReal6(reference)) << '"' << text << '"';
  }
}

// The quick reading of plain decimals must give, for every text, what the full reading
// gives: the same verdict and the same real. Awkward texts first, then many made up from
// the characters a number field holds; each also read in place, with other characters
// lying right behind it (as a field does inside its line).
TEST(ConvertReal, TheQuickReadingGivesWhatTheFullReadingGives) {
  // No expected results are listed, as ConvertRealInFull decides them. The text with the zero byte
  // is built with an explicit length; a plain literal would end at that byte and test just "1".
  std::vector<std::string> texts = {"",
                                    " ",
                                    "    ",
                                    "0",
                                    "-0",
                                    "+0",
                                    "-0.0",
                                    "  -0.00",
                                    "00000000000012.5",
                                    "0.5",
                                    "12.50",
                                    "-3.25",
                                    "+7",
                                    "  7",
                                    "1e3",
                                    "1E-3",
                                    "1.5e+2",
                                    "-2.5E-1",
                                    "12345678901234",
                                    "123456789012345",
                                    "-123456789012345",
                                    "1234567890123456",
                                    "9999999999999999",
                                    "99999999999999.9",
                                    "0.00000000000001",
                                    "0.000000000000001",
                                    "999999999999999.",
                                    ".5",
                                    "-.5",
                                    "5.",
                                    "-",
                                    "+",
                                    "+-1",
                                    "-+1",
                                    "1-",
                                    "1+",
                                    "1 ",
                                    " 1",
                                    "1 2",
                                    "- 1",
                                    "1..2",
                                    "1.2.3",
                                    "1.",
                                    "$10",
                                    "1,5",
                                    "\t1",
                                    "1\t",
                                    "0x1A",
                                    "inf",
                                    "nan",
                                    "1e39",
                                    "1.7E38",
                                    "-1.7E38",
                                    "1e-40",
                                    "3.4E+38",
                                    "99999999.99",
                                    "1.00000000000000000001",
                                    "\xe9",
                                    "1\x1a",
                                    std::string("1\0", 2),
                                    std::string(15, '9'),
                                    "-" + std::string(15, '9'),
                                    "0." + std::string(13, '0') + "1",
                                    std::string(15, ' ') + "1",
                                    std::string(14, ' ') + "1",
                                    "          ",
                                    "1234567890",
                                    "  88859385",
                                    "    1.0E64"};
  std::mt19937 random(29);
  // Of the 54 characters 40 are digits and five are blanks, so many texts come close to being
  // numbers while signs, points and exponents still land in wrong places.
  const std::string alphabet = "     0123456789012345678901234567890123456789..+-eE$x,";
  for (int i = 0; i < 200000; ++i) {
    std::string text;
    const int length = static_cast<int>(random() % 19);
    for (int k = 0; k < length; ++k) text += alphabet[random() % alphabet.size()];
    texts.push_back(text);
  }
  for (int i = 0; i < 50000; ++i) {  // mostly well formed: blanks, a sign, digits, a point
    std::string text(random() % 6, ' ');
    if (random() % 4 == 0) text += "+-"[random() % 2];
    // Counting down to 0 inclusive gives one to nine digits, so there is a digit before the point.
    for (int k = static_cast<int>(random() % 9); k >= 0; --k) text += char('0' + random() % 10);
    if (random() % 2 == 0) {
      text += '.';
      // Here the count may start at 0, which leaves a bare point as in "12.", a text to be
      // refused.
      for (int k = static_cast<int>(random() % 8); k > 0; --k) text += char('0' + random() % 10);
    }
    texts.push_back(text);
  }
  // Most of these characters could carry a number on: with "12" in front and a 5 behind it,
  // reading past the end would give 125.
  const std::string behind = "7.5e1 -9";
  for (const std::string& text : texts) {
    const platform::RealConversion full = platform::ConvertRealInFull(text);
    const platform::RealConversion quick = platform::ConvertReal(text);
    ASSERT_EQ(quick.ok, full.ok) << '"' << text << '"';
    ASSERT_EQ(quick.value, full.value) << '"' << text << '"';
    std::string buffer = text;
    for (int k = 0; k < 20; ++k) buffer += behind[random() % behind.size()];
    // Starting from 42 shows up a result left untouched: a refused text must store the same value
    // as the full reading returns.
    platform::Real6 inPlace = platform::MakeReal6(42);
    // The view is made after the last character is appended, because appending may move the
    // buffer's storage.
    const bool ok =
        platform::ConvertRealPadded(std::string_view(buffer.data(), text.size()), inPlace);
    ASSERT_EQ(ok, full.ok) << '"' << text << '"';
    ASSERT_EQ(inPlace, full.value) << '"' << text << '"';
  }
}

}  // namespace
