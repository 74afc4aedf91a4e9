#include "plugin/scene/number_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

double fromBits(uint64_t bits) {
  return std::bit_cast<double>(bits);
}

std::string hexBits(double value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%016" PRIx64, std::bit_cast<uint64_t>(value));
  return text;
}

// Formats into a buffer of exactly kFormattedDoubleMax bytes on the heap, so that the sanitizer
// sees any write past it, and checks that nothing after the returned length was touched.
std::string format(double value) {
  std::vector<char> out(kFormattedDoubleMax, '#');
  const size_t length = formatFixed6(value, out.data());
  EXPECT_LE(length, kFormattedDoubleMax) << hexBits(value);
  if (length > kFormattedDoubleMax) return {};
  for (size_t i = length; i < out.size(); ++i) {
    if (out[i] != '#') {
      ADD_FAILURE() << "byte " << i << " past the length " << length << " written for "
                    << hexBits(value);
      break;
    }
  }
  return std::string(out.data(), length);
}

struct Case {
  double value;
  std::string expected;
};

void expectFormats(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(format(c.value), c.expected) << "value " << hexBits(c.value);
  }
}

// The cases (all positive and nonzero) and their negative twins, which differ by the sign only.
void expectFormatsWithNegatives(const std::vector<Case>& cases) {
  expectFormats(cases);
  for (const Case& c : cases) {
    EXPECT_EQ(format(-c.value), "-" + c.expected) << "value " << hexBits(-c.value);
  }
}

TEST(NumberFormat, ExactHalvesGoAwayFromZero) {
  expectFormats({
      {1.0 / 128, "0.007813"},  // 0.0078125
      {-1.0 / 128, "-0.007813"},
      {3.0 / 128, "0.023438"},  // 0.0234375
      {5.0 / 128, "0.039063"},  // 0.0390625
      {1000 + 1.0 / 128, "1000.007813"},
      {-(4096 + 127.0 / 128), "-4096.992188"},  // 4096.9921875
      {0.5, "0.500000"},
      {1.0 / 256, "0.003906"},                     // 0.00390625: the seventh decimal is 2
      {fromBits(0x3f7fffffffffffff), "0.007812"},  // just below 1/128, 17 digits still below
      {fromBits(0x3f80000000000001), "0.007813"},  // just above 1/128
  });
}

TEST(NumberFormat, SeventeenDigitStepDecidesHalves) {
  expectFormats({
      // The double lies below the half but its 17 digits are 0.12345650000000000.
      {fromBits(0x3fbf9ad85dfa871a), "0.123457"},
      {fromBits(0xbfbf9ad85dfa871a), "-0.123457"},
      // Its lower neighbour: 0.12345649999999998.
      {fromBits(0x3fbf9ad85dfa8719), "0.123456"},
      // 2.0000005 is 2.0000005000000001 in 17 digits.
      {fromBits(0x40000000431bde83), "2.000001"},
      // An exact tie at the 18th digit goes away from zero (123456789012.32813), where the
      // digits 123456789012.328125 alone would give ...328125 and ties to even ...328120.
      {fromBits(0x423cbe991a145400), "123456789012.328130"},
      {fromBits(0xc23cbe991a145400), "-123456789012.328130"},
      // 1000000000000000.25 is an exact 18-digit tie as well.
      {fromBits(0x430c6bf526340002), "1000000000000000.300000"},
      // Typical values that round nowhere near a half.
      {1.0, "1.000000"},
      {-2.5, "-2.500000"},
      {0.1, "0.100000"},
      {123.456, "123.456000"},
      {-57.29577951308232, "-57.295780"},
      {1e-6, "0.000001"},  // 9.9999999999999995e-7
  });
}

// Doubles just below a six-decimal midpoint whose 17-digit form is the midpoint, at every few
// decimal exponents; each with its lower neighbour, which stays below.
TEST(NumberFormat, SeventeenDigitStepReachesMidpointsAtEveryMagnitude) {
  expectFormatsWithNegatives({
      {fromBits(0x3f71d712a0ec7432), "0.004356"},  // 0.0043555
      {fromBits(0x3f71d712a0ec7431), "0.004355"},
      {fromBits(0x4010310b417ca212), "4.047895"},  // 4.0478945
      {fromBits(0x4010310b417ca211), "4.047894"},
      {fromBits(0x40a268a46594af4f), "2356.321088"},  // 2356.3210875
      {fromBits(0x40a268a46594af4e), "2356.321087"},
      {fromBits(0x41585d8c689ffb48), "6387249.634765"},  // 6387249.6347645
      {fromBits(0x41585d8c689ffb47), "6387249.634764"},
      {fromBits(0x41b20c507c9207ee), "302796924.570434"},  // 302796924.5704335
      {fromBits(0x41b20c507c9207ed), "302796924.570433"},
      {fromBits(0x42025203da9f0bff), "9835674451.880858"},  // 9835674451.8808575
      {fromBits(0x42025203da9f0bfe), "9835674451.880856"},
  });
}

// Next to a power of ten the decimal exponent changes, and with it the 17-digit grid. Each
// value lies within half a grid step below a midpoint on one side of the power and not on the
// other, so a misjudged exponent moves its last decimal by one.
TEST(NumberFormat, DecimalExponentNextToPowersOfTen) {
  expectFormatsWithNegatives({
      {fromBits(0x3ef4727dcbddb984), "0.000020"},
      {fromBits(0x3ee1d3671ac14c66), "0.000008"},
      {fromBits(0x3f1adea897635e74), "0.000103"},
      {fromBits(0x3f19d2391d57ff9b), "0.000098"},
      {fromBits(0x3f50752da98676a7), "0.001005"},
      {fromBits(0x3f506034f3fd933e), "0.000999"},
      {fromBits(0x3f847d3d4280ae10), "0.010005"},
      {fromBits(0x3f847a9e2bcf91a3), "0.009999"},
      {fromBits(0x3fb999d451fc4c16), "0.100004"},
      {fromBits(0x3fb9992c8c5004fb), "0.099993"},
      {fromBits(0x3ff0000192a73711), "1.000002"},
      {fromBits(0x3feffffac1d29dc7), "0.999997"},
      {fromBits(0x402400003254e6e2), "10.000002"},
      {fromBits(0x4023ffff47735c18), "9.999994"},
      {fromBits(0x405900000218def4), "100.000001"},
      {fromBits(0x4058ffffed20296b), "99.999995"},
      {fromBits(0x408f40000cd85597), "1000.000025"},
      {fromBits(0x408f3ffffe2a3cea), "999.999996"},
      {fromBits(0x40c388000025bfad), "10000.000005"},
      {fromBits(0x40c387fffffbce42), "9999.999999"},
      {fromBits(0x40f86a00000192a7), "100000.000002"},
      {fromBits(0x40f869ffffff79c8), "99999.999999"},
      {fromBits(0x412e848000013ec4), "1000000.000010"},
      {fromBits(0x412e847fffffcdab), "999999.999998"},
      {fromBits(0x416312d00000053e), "10000000.000003"},
      {fromBits(0x416312cffffff690), "9999999.999995"},
      {fromBits(0x4197d78400000171), "100000000.000006"},
      {fromBits(0x4197d783ffffff58), "99999999.999997"},
      {fromBits(0x41cdcd6500000004), "1000000000.000001"},
      {fromBits(0x41cdcd64fffffff3), "999999999.999998"},
      {fromBits(0x4202a05f2000001b), "10000000000.000051"},
      {fromBits(0x4202a05f1ffffffb), "9999999999.999991"},
      // The largest doubles below powers of ten keep their nines at 17 digits.
      {fromBits(0x3f50624dd2f1a9fb), "0.001000"},  // 0.00099999999999999980
      {fromBits(0x3fefffffffffffff), "1.000000"},
      {fromBits(0x4202a05f1fffffff), "9999999999.999998"},
      {fromBits(0x42374876e7ffffff), "99999999999.999985"},  // 99999999999.999985 exactly
  });
}

// Where the integer route hands over: to a zero below 2^-22, to the digit route from 2^34.
TEST(NumberFormat, EdgesOfTheIntegerRoute) {
  expectFormatsWithNegatives({
      {fromBits(0x3e8fffffffffffff), "0.000000"},  // just below 2^-22
      {fromBits(0x3e90000000000000), "0.000000"},  // 2^-22 = 2.384185791015625e-7
      {fromBits(0x3ea0000000000000), "0.000000"},  // 2^-21, still below half a millionth
      {fromBits(0x3f50624dd2f1a9fc), "0.001000"},  // 0.001 and its upper neighbour
      {fromBits(0x3f50624dd2f1a9fd), "0.001000"},
      {fromBits(0x4202a05f20000000), "10000000000.000000"},
      {fromBits(0x4202a05f20000001), "10000000000.000002"},
      {fromBits(0x420fffffffffffff), "17179869183.999998"},  // just below 2^34
      {fromBits(0x4210000000000000), "17179869184.000000"},
      {fromBits(0x4210000000000001), "17179869184.000004"},
      // Adding the half unit carries out of the low 64 bits of the scaled product.
      {fromBits(0x40f80b2283062174), "98482.156988"},
      {fromBits(0x4130c6f7a0b5ed8d), "1099511.627776"},
      // Exact halves at both steps: 17179869183.9921875 has 18 digits, a tie at the 17th.
      {8589934591.9921875, "8589934591.992188"},
      {17179869183.9921875, "17179869183.992188"},
  });
}

TEST(NumberFormat, CarriesRunThroughThePoint) {
  expectFormats({
      {fromBits(0x412e847fffffef39), "1000000.000000"},  // 999999.9999995, 17 digits exact half
      {fromBits(0xc12e847fffffef39), "-1000000.000000"},
      {fromBits(0x412e847fffffef38), "999999.999999"},  // its lower neighbour
      {fromBits(0x3feffffef39085f5), "1.000000"},       // 0.9999995 (0.99999950000000004)
      {fromBits(0x3feffffef39085f4), "0.999999"},       // 0.99999949999999993
      {fromBits(0x4023ffffef39085f), "9.999999"},       // 9.9999995 is 9.9999994999999995
      {fromBits(0x4023ffffef390860), "10.000000"},      // 9.9999995000000013
      {fromBits(0x4058fffffde7210c), "100.000000"},     // 99.9999995 (99.999999500000001)
  });
}

TEST(NumberFormat, ResultsThatRoundToZeroKeepTheSign) {
  expectFormats({
      {1e-9, "0.000000"},
      {-1e-9, "-0.000000"},
      {fromBits(0x3ea0c6f7a0b5ed8d), "0.000000"},  // 5e-7 is 4.9999999999999998e-7
      {fromBits(0xbea0c6f7a0b5ed8d), "-0.000000"},
      {fromBits(0x3ea0c6f7a0b5ed8e), "0.000001"},  // 5.0000000000000008e-7
      {fromBits(0xbea0c6f7a0b5ed8e), "-0.000001"},
      {4.4e-7, "0.000000"},
      {-1e-300, "-0.000000"},
  });
}

TEST(NumberFormat, HugeValuesAreWrittenInFull) {
  const std::string max = "17976931348623157" + std::string(292, '0') + ".000000";
  expectFormats({
      {1e20, "100000000000000000000.000000"},
      {-1e20, "-100000000000000000000.000000"},
      {0x1p63, "9223372036854775800.000000"},   // 9223372036854775808: the 18th digit is 0
      {0x1p64, "18446744073709552000.000000"},  // 18446744073709551616: rounds up at 17 digits
      {1e16 + 2, "10000000000000002.000000"},
      {std::numeric_limits<double>::max(), max},
      {-std::numeric_limits<double>::max(), "-" + max},
  });
  EXPECT_EQ(max.size() + 1, format(-std::numeric_limits<double>::max()).size());
}

TEST(NumberFormat, TinyAndSubnormalValuesAreZeroWithTheirSign) {
  expectFormats({
      {fromBits(0x0000000000000001), "0.000000"},  // 5e-324
      {fromBits(0x8000000000000001), "-0.000000"},
      {fromBits(0x000fffffffffffff), "0.000000"},  // largest subnormal
      {fromBits(0x0010000000000000), "0.000000"},  // 2.2250738585072014e-308
      {fromBits(0x8010000000000000), "-0.000000"},
  });
}

TEST(NumberFormat, IntegersInPlainDecimal) {
  const std::pair<int64_t, const char*> cases[] = {
      {0, "0"},
      {9, "9"},
      {10, "10"},
      {99, "99"},
      {100, "100"},
      {-1, "-1"},
      {-100, "-100"},
      {1234567, "1234567"},
      {std::numeric_limits<int64_t>::max(), "9223372036854775807"},
      {std::numeric_limits<int64_t>::min(), "-9223372036854775808"},
  };
  for (const auto& [value, expected] : cases) {
    char out[kFormattedIntegerMax];
    EXPECT_EQ(expected, std::string(out, formatInteger(value, out))) << value;
  }
  // The digits come in groups of different widths: every value up to ten million, the edges of
  // every power of ten, and a spread of larger ones, each against printf.
  std::vector<int64_t> values;
  for (int64_t v = 0; v <= 10000000; ++v) values.push_back(v);
  for (int64_t power = 10; power > 0 && power <= INT64_MAX / 10; power *= 10) {
    for (const int64_t v : {power - 1, power, power + 1, 2 * power - 1, 9 * power + 9}) {
      values.push_back(v);
      values.push_back(-v);
    }
  }
  std::mt19937_64 random(3);
  for (int i = 0; i < 200000; ++i) {
    values.push_back(static_cast<int64_t>(random() >> (random() % 64)));
  }
  char out[kFormattedIntegerMax];
  char expected[32];
  for (const int64_t v : values) {
    std::snprintf(expected, sizeof expected, "%" PRId64, v);
    ASSERT_EQ(std::string(out, formatInteger(v, out)), expected);
  }
}

TEST(NumberFormat, NonFiniteValuesAndSignedZeros) {
  expectFormats({
      {0.0, "0.000000"},
      {fromBits(0x8000000000000000), "0.000000"},   // -0.0
      {fromBits(0x7ff8000000000000), "-1.#IND00"},  // quiet NaN
      {fromBits(0xfff8000000000000), "-1.#IND00"},  // negative quiet NaN
      {fromBits(0x7ff0000000000001), "-1.#IND00"},  // signalling NaN, smallest payload
      {fromBits(0x7fffffffffffffff), "-1.#IND00"},
      {std::numeric_limits<double>::infinity(), "1.#INF00"},
      {-std::numeric_limits<double>::infinity(), "-1.#INF00"},
  });
}

// ---------------------------------------------------------------------------------------------
// An exact reference, written without anything the formatter uses: the double's full decimal
// expansion by big-integer arithmetic, then the two roundings on the digit string.

// A nonnegative decimal number: the digit string (no leading zeros, "0" for zero) times
// 10^lastPower.
struct DigitString {
  std::string digits;
  int lastPower = 0;
};

// Multiplies a little-endian base-10^9 number by `factor` (factor < 2^32).
void multiplyLimbs(std::vector<uint32_t>& limbs, uint64_t factor) {
  uint64_t carry = 0;
  for (uint32_t& limb : limbs) {
    const uint64_t product = limb * factor + carry;
    limb = static_cast<uint32_t>(product % 1000000000);
    carry = product / 1000000000;
  }
  while (carry != 0) {
    limbs.push_back(static_cast<uint32_t>(carry % 1000000000));
    carry /= 1000000000;
  }
}

DigitString exactDecimal(double magnitude) {
  int binaryExponent = 0;
  const double fraction = std::frexp(magnitude, &binaryExponent);
  // magnitude = integer * 2^power exactly, integer < 2^53.
  const auto integer = static_cast<uint64_t>(std::ldexp(fraction, 53));
  int power = binaryExponent - 53;
  std::vector<uint32_t> limbs{static_cast<uint32_t>(integer % 1000000000),
                              static_cast<uint32_t>(integer / 1000000000 % 1000000000),
                              static_cast<uint32_t>(integer / 1000000000 / 1000000000)};
  DigitString result;
  if (power >= 0) {
    for (; power >= 30; power -= 30) multiplyLimbs(limbs, uint64_t{1} << 30);
    multiplyLimbs(limbs, uint64_t{1} << power);
  } else {
    // integer * 2^-n = integer * 5^n * 10^-n
    result.lastPower = power;
    int n = -power;
    for (; n >= 13; n -= 13) multiplyLimbs(limbs, 1220703125);  // 5^13
    uint64_t rest = 1;
    for (; n > 0; --n) rest *= 5;
    multiplyLimbs(limbs, rest);
  }
  while (limbs.size() > 1 && limbs.back() == 0) limbs.pop_back();
  result.digits = std::to_string(limbs.back());
  for (size_t i = limbs.size() - 1; i-- > 0;) {
    const std::string limb = std::to_string(limbs[i]);
    result.digits += std::string(9 - limb.size(), '0') + limb;
  }
  return result;
}

// Adds one unit in the last place of a digit string.
void incrementDigits(std::string& digits) {
  for (size_t i = digits.size(); i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      return;
    }
    digits[i] = '0';
  }
  digits.insert(digits.begin(), '1');
}

// Keeps the digits above 10^power, rounding the dropped part half up (the magnitude's halves go
// away from zero).
void roundDigitsAt(DigitString& number, int power) {
  const int dropped = power - number.lastPower;
  if (dropped <= 0) return;
  const auto keep = static_cast<int>(number.digits.size()) - dropped;
  const bool up = keep >= 0 && number.digits[static_cast<size_t>(keep)] >= '5';
  number.digits = keep > 0 ? number.digits.substr(0, static_cast<size_t>(keep)) : "0";
  number.lastPower = power;
  if (up) incrementDigits(number.digits);
}

std::string referenceFormat(double value) {
  if (std::isnan(value)) return "-1.#IND00";
  if (std::isinf(value)) return value > 0 ? "1.#INF00" : "-1.#INF00";
  if (value == 0) return "0.000000";
  DigitString number = exactDecimal(std::fabs(value));
  const int leadingPower = number.lastPower + static_cast<int>(number.digits.size()) - 1;
  roundDigitsAt(number, leadingPower - 16);
  roundDigitsAt(number, -6);
  // In millionths, with at least one digit before the point.
  std::string millionths =
      number.digits + std::string(static_cast<size_t>(number.lastPower + 6), '0');
  if (millionths.size() < 7) millionths = std::string(7 - millionths.size(), '0') + millionths;
  const size_t point = millionths.size() - 6;
  std::string text;
  if (value < 0) text.push_back('-');
  text.append(millionths, 0, point).push_back('.');
  return text.append(millionths, point, 6);
}

TEST(NumberFormatReference, AgreesWithTheHandTable) {
  // The reference is only worth comparing against if it gets the hard cases right itself.
  EXPECT_EQ(referenceFormat(fromBits(0x3fbf9ad85dfa871a)), "0.123457");
  EXPECT_EQ(referenceFormat(fromBits(0x423cbe991a145400)), "123456789012.328130");
  EXPECT_EQ(referenceFormat(fromBits(0x412e847fffffef39)), "1000000.000000");
  EXPECT_EQ(referenceFormat(fromBits(0xbea0c6f7a0b5ed8d)), "-0.000000");
  EXPECT_EQ(referenceFormat(1.0 / 128), "0.007813");
  EXPECT_EQ(referenceFormat(0x1p64), "18446744073709552000.000000");
  EXPECT_EQ(referenceFormat(fromBits(0x0000000000000001)), "0.000000");
}

// ---------------------------------------------------------------------------------------------

// At least a million values in a normal build; about a tenth of that under the address sanitizer,
// which slows the reference's big-integer loops down by an order of magnitude.
// RIGMINT_FORMAT_ROUNDS=N asks for N rounds instead, for a long run by hand.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kDefaultRounds = 40000;
#else
constexpr int kDefaultRounds = 350000;
#endif

int rounds(int scale = 1) {
  const char* asked = std::getenv("RIGMINT_FORMAT_ROUNDS");
  const long long wanted = asked != nullptr ? std::atoll(asked) : 0;
  return wanted > 0 ? static_cast<int>(std::min<long long>(wanted, 1 << 30))
                    : kDefaultRounds * scale;
}

// Each round picks a centre value of one kind and checks it with both neighbours.
enum class Kind {
  anyBits,             // uniform bit patterns: every magnitude, NaN and infinities
  sceneMagnitude,      // log-uniform between 1e-9 and 1e18, either sign
  sixDecimalHalf,      // the double nearest to q + 0.5 millionths
  seventeenDigitHalf,  // the double nearest to a 17-digit number plus half a unit
  exactSeventeenTie,   // m * 2^-n with exactly 18 significant digits ending in 5
  exactSixDecimalTie,  // an integer plus an odd number of 128ths
  integerRoute,        // any bit pattern from just below 2^-22 to just above 2^34
  integerRouteHalf,    // the double nearest to q + 0.5 millionths, below 2^34
  powerEdge,           // up to 64 steps from a power of ten or of two
  count
};

double randomCentre(Kind kind, std::mt19937_64& random) {
  auto uniform = [&](uint64_t low, uint64_t high) {
    return std::uniform_int_distribution<uint64_t>(low, high)(random);
  };
  const double sign = uniform(0, 1) != 0 ? -1.0 : 1.0;
  auto parse = [&](const std::string& text) { return sign * std::strtod(text.c_str(), nullptr); };
  switch (kind) {
    case Kind::anyBits:
      return fromBits(random());
    case Kind::sceneMagnitude:
      return sign * std::pow(10.0, std::uniform_real_distribution<double>(-9, 18)(random));
    case Kind::sixDecimalHalf: {
      const uint64_t q =
          uniform(0, 9) == 0 ? uniform(0, 999) : uniform(0, uint64_t{1} << uniform(1, 62));
      return parse(std::to_string(q) + "5e-7");
    }
    case Kind::seventeenDigitHalf: {
      const uint64_t digits = uniform(10000000000000000, 99999999999999999);
      const int power = static_cast<int>(uniform(0, 50)) - 30;
      return parse(std::to_string(digits) + "5e" + std::to_string(power - 1));
    }
    case Kind::exactSeventeenTie: {
      const int n = static_cast<int>(uniform(2, 25));
      uint64_t fivePower = 1;
      for (int i = 0; i < n; ++i) fivePower *= 5;
      const uint64_t low = (100000000000000000 + fivePower - 1) / fivePower;
      const uint64_t high =
          std::min<uint64_t>((1000000000000000000 - 1) / fivePower, (uint64_t{1} << 53) - 1);
      uint64_t m = uniform(low, high) | 1;
      if (m > high) m -= 2;
      return sign * std::ldexp(static_cast<double>(m), -n);
    }
    case Kind::exactSixDecimalTie: {
      const uint64_t whole = uniform(0, uint64_t{1} << uniform(0, 45));
      return sign *
             (static_cast<double>(whole) + static_cast<double>(uniform(0, 63) * 2 + 1) / 128);
    }
    case Kind::integerRoute: {
      const uint64_t biased = uniform(1023 - 23, 1023 + 34);  // 2^-23 to 2^35
      return sign * fromBits(biased << 52 | (random() >> 12));
    }
    case Kind::integerRouteHalf:
      return parse(std::to_string(uniform(0, uint64_t{1} << uniform(0, 54))) + "5e-7");
    case Kind::powerEdge: {
      const int exponent = static_cast<int>(uniform(0, 60)) - 25;
      double power = uniform(0, 1) != 0 ? parse("1e" + std::to_string(exponent / 3))
                                        : sign * std::ldexp(1.0, exponent);
      const double toward = uniform(0, 1) != 0 ? 0.0 : 2 * power;
      for (auto steps = uniform(0, 64); steps > 0; --steps) power = std::nextafter(power, toward);
      return power;
    }
    case Kind::count:
      break;
  }
  return 0;
}

// Formats `count` random centres of the given kinds in turn, each with both neighbours, and
// compares every result with `expected(value)`; stops after 20 differences.
template <typename Expected>
void expectSameOnRandomValues(uint64_t seed, const std::vector<Kind>& kinds, int count,
                              Expected expected) {
  std::mt19937_64 random(seed);
  const double infinity = std::numeric_limits<double>::infinity();
  int failures = 0;
  for (int round = 0; round < count && failures < 20; ++round) {
    const double centre = randomCentre(kinds[static_cast<size_t>(round) % kinds.size()], random);
    for (const double value :
         {centre, std::nextafter(centre, infinity), std::nextafter(centre, -infinity)}) {
      const std::string want = expected(value);
      const std::string actual = format(value);
      if (actual != want) {
        ++failures;
        ADD_FAILURE() << "value " << hexBits(value) << " (round " << round << ", seed " << seed
                      << "): got " << actual << ", want " << want;
      }
    }
  }
}

TEST(NumberFormatReference, RandomValuesAndMidpointNeighboursMatch) {
  std::vector<Kind> kinds;
  for (int kind = 0; kind < static_cast<int>(Kind::count); ++kind)
    kinds.push_back(static_cast<Kind>(kind));
  expectSameOnRandomValues(0x5eed6f6d74ull, kinds, rounds(), referenceFormat);
}

// The integer route against the digit route, which the reference vouches for over every
// magnitude: cheap enough for more values in and around the integer route.
TEST(NumberFormat, IntegerRouteMatchesTheDigitRoute) {
  const std::vector<Kind> kinds = {Kind::integerRoute, Kind::integerRouteHalf, Kind::powerEdge,
                                   Kind::exactSixDecimalTie, Kind::seventeenDigitHalf};
  expectSameOnRandomValues(0x5eed6f6d75ull, kinds, rounds(2), [](double value) {
    char digits[kFormattedDoubleMax];
    return std::string(digits, number_format_internal::formatFixed6ByDigits(value, digits));
  });
}

// The reciprocals stand in for division over the whole range they are used on: a wrong multiplier
// shows first at the top of the range, just below a multiple of the divisor.
TEST(NumberFormat, QuotientsByPowersOfTenWithoutDivision) {
  using number_format_internal::quotientByPowerOfTen;
  constexpr uint64_t kEnd = uint64_t{1} << 58;
  std::mt19937_64 random(11);
  uint64_t divisor = 1;
  for (size_t j = 1; j <= 17; ++j) {
    divisor *= 10;
    const uint64_t top = (kEnd - 1) / divisor * divisor;  // the highest multiple in range
    std::vector<uint64_t> dividends = {
        0,       1,   divisor - 1,           divisor,          divisor + 1, kEnd - 1,
        top - 1, top, top + divisor / 2 - 1, top + divisor / 2};
    for (int i = 0; i < 20000; ++i) {
      const uint64_t multiple = (random() % (kEnd / divisor)) * divisor;
      dividends.push_back(multiple + divisor - 1);
      dividends.push_back(random() % kEnd >> (random() % 58));
    }
    for (const uint64_t n : dividends) {
      if (n >= kEnd) continue;
      ASSERT_EQ(quotientByPowerOfTen(n, j), n / divisor) << n << " / 10^" << j;
    }
  }
}

// The decimals are cut from a fixed-point product instead of by division; every one of the
// million fractions comes out as printf writes it.
TEST(NumberFormat, EverySixDigitFraction) {
  char digits[7] = {};
  char expected[7];
  for (uint32_t value = 0; value < 1000000; ++value) {
    number_format_internal::sixDigits(value, digits);
    std::snprintf(expected, sizeof expected, "%06u", static_cast<unsigned>(value));
    ASSERT_STREQ(digits, expected);
  }
}

TEST(NumberFormat, WideProductFromHalves) {
  using number_format_internal::multiplyWide;
  constexpr uint64_t kMax = ~uint64_t{0};
  struct Product {
    uint64_t a, b, high, low;
  };
  const Product products[] = {
      {0, kMax, 0, 0},
      {1, kMax, 0, kMax},
      {kMax, kMax, kMax - 1, 1},
      {uint64_t{1} << 32, uint64_t{1} << 32, 1, 0},
      {0xffffffff, 0xffffffff, 0, 0xfffffffe00000001},  // no carry out of the low half
      {(uint64_t{1} << 53) - 1, 11920928955078125, 0x54b40b1f852, 0xbd75a5fa703d6a13},  // 5^23
      {0x123456789abcdef0, 0xfedcba9876543210, 0x121fa00ad77d7422, 0x236d88fe5618cf00},
  };
  for (const Product& p : products) {
    const number_format_internal::Wide product = multiplyWide(p.a, p.b);
    EXPECT_EQ(product.high, p.high) << std::hex << p.a << " * " << p.b;
    EXPECT_EQ(product.low, p.low) << std::hex << p.a << " * " << p.b;
  }
#ifdef __SIZEOF_INT128__
  std::mt19937_64 random(7);
  for (int i = 0; i < 100000; ++i) {
    // Operands of every width, so that carries between the halves come and go.
    const uint64_t a = random() >> (random() % 64);
    const uint64_t b = random() >> (random() % 64);
    const unsigned __int128 exact = static_cast<unsigned __int128>(a) * b;
    const number_format_internal::Wide product = multiplyWide(a, b);
    ASSERT_EQ(product.high, static_cast<uint64_t>(exact >> 64)) << std::hex << a << " * " << b;
    ASSERT_EQ(product.low, static_cast<uint64_t>(exact)) << std::hex << a << " * " << b;
  }
#endif
}

}  // namespace
