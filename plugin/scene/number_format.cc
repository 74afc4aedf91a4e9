// How a double becomes scene file text.
//
// The rule: a finite nonzero magnitude is first rounded to 17 significant digits, halves away
// from zero, and that decimal is rounded to six decimals, halves away from zero again.
//
// Fast route, for 2^-22 <= |v| < 2^34, the magnitudes of coordinates, angles and lengths.
// Write |v| = m * 2^(p-52) with 2^52 <= m < 2^53, so that 2^p <= |v| < 2^(p+1).
//
//   1. Decimal exponent. E = floor(log10 |v|) takes at most two values within one binade: a
//      table gives, per p, the lower one E0 and the least mantissa t whose value reaches
//      10^(E0+1), t = ceil(10^(E0+1) * 2^(52-p)), both computed below in exact integer
//      arithmetic. E = E0 + (m >= t). Here -7 <= E <= 10.
//   2. Both roundings at once. Let Y = |v| * 10^6, the value in millionths, and j = 10 - E
//      (0 to 17), so that X = Y * 10^j lies in [10^16, 10^17) and its whole part holds the 17
//      significant digits. Rounded to them, X becomes D = floor(X + 1/2); a carry to
//      D = 10^17 needs no renormalising, as D * 10^(E-16) = 10^(E+1) is the rounded value. The
//      result is M = floor((D + 10^j/2) / 10^j), or M = D when j = 0. For j >= 1, 10^j/2 is a
//      whole number, so D + 10^j/2 = floor(X + 10^j/2 + 1/2), and as floor(floor(x) / n) =
//      floor(x / n) for a whole n, M = floor(Y + 1/2 + 1/(2 * 10^j)): a single rounding whose
//      half is moved up by half a unit of the 17th digit. That is how a value just below a
//      halfway point, whose 17 digits reach it, goes up.
//   3. In integers. Y = m * 15625 * 2^-b with b = 46 - p (13 to 68), so
//      M = floor((m * 15625 + 2^(b-1) + 2^(b-1) / 10^j) / 2^b), and since the rest of the
//      numerator is whole, the fraction 2^(b-1) / 10^j may be replaced by its floor. With
//      K = 2^(b-1) + floor(2^(b-1) / 10^j) (K = 2^(b-1) for j = 0), one constant per binade and
//      E computed below, M = (m * 15625 + K) >> b exactly. m * 15625 < 2^67 and K < 2^68: the sum
//      is taken as 32 low bits and the rest, from two 32 x 32-bit products, so 32-bit targets
//      need neither a wide multiplication nor any division.
//
// Below 2^-22 = 2.384185791015625e-7 every value is zero with its sign: rounding to 17 digits is
// monotonic and leaves 2^-22 (16 digits) as it is, so nothing below it reaches the half
// millionth 5e-7. From 2^34 up the slow route below is used.
//
// Slow route, good for every magnitude. std::to_chars with precision 16 in scientific form
// rounds the exact binary value correctly to 17 digits, but breaks ties to even; it therefore
// agrees with our rule on every value except an exact tie, i.e. a value whose exact decimal
// expansion has exactly 18 significant digits and ends in 5. Those ties are recognised exactly
// and rounded here instead:
//
//   Write the magnitude as m * 2^e with m odd. For e < 0 it equals N * 10^e with N = m * 5^-e,
//   an odd multiple of 5, so N's digits are exactly the value's significant digits and the last
//   of them is 5. The value is a tie precisely when N has 18 digits, which needs 5^-e < 10^18,
//   i.e. -e <= 25, and N fits in 64 bits. For e >= 0 the value is the integer m * 2^e; a tie
//   T * 10^j (T of 18 digits ending in 5) would force e = j and m >= 10^17 * 5^j > 2^53, so
//   integers are never ties.
//
// The 17-digit result D * 10^k (10^16 <= D < 10^17) is then rounded to six decimals with integer
// arithmetic: counted in millionths it is D * 10^(k+6), which for k + 6 < 0 is a division by a
// power of ten whose remainder decides the half-away rounding exactly.
#include "plugin/scene/number_format.h"

#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace number_format_internal {

Wide multiplyWide(uint64_t a, uint64_t b) {
  const uint64_t a0 = a & 0xffffffff, a1 = a >> 32;
  const uint64_t b0 = b & 0xffffffff, b1 = b >> 32;
  const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
  // Below 3 * 2^32: the high half of p00 and the low halves of the two cross products.
  const uint64_t middle = (p00 >> 32) + (p01 & 0xffffffff) + (p10 & 0xffffffff);
  return {p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), (middle << 32) | (p00 & 0xffffffff)};
}

}  // namespace number_format_internal

namespace {

using number_format_internal::Wide;

template <size_t Count>
constexpr std::array<uint64_t, Count> powersOf(uint64_t base) {
  std::array<uint64_t, Count> powers{};
  powers[0] = 1;
  for (size_t i = 1; i < Count; ++i) powers[i] = powers[i - 1] * base;
  return powers;
}

constexpr std::array<uint64_t, 20> kTenToThe = powersOf<20>(10);  // 10^19 < 2^64
constexpr std::array<uint64_t, 28> kFiveToThe = powersOf<28>(5);  // 5^27 < 2^64

constexpr int kSignificant = 17;
constexpr int kDecimals = 6;
constexpr uint64_t kSignificantEnd = kTenToThe[kSignificant];  // 10^17
constexpr uint64_t kMillion = kTenToThe[kDecimals];
constexpr uint32_t kMillion32 = static_cast<uint32_t>(kMillion);
constexpr int kExponentBias = 1023;
constexpr int kMantissaBits = 52;

// "00", "01", ... "99" in one run of characters.
constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// The compiler's 128-bit product where it has one (on x86-64 a fifth faster over the whole
// route), the portable one elsewhere.
Wide productOf(uint64_t a, uint64_t b) {
#ifdef __SIZEOF_INT128__
  const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
  return {static_cast<uint64_t>(product >> 64), static_cast<uint64_t>(product)};
#else
  return number_format_internal::multiplyWide(a, b);
#endif
}

void writePair(uint32_t value, char* at) {
  std::memcpy(at, &kDigitPairs[2 * value], 2);
}

// ---------------------------------------------------------------------------------------------
// Division by a power of ten without a division instruction.
//
// 32-bit targets have no 64-bit divide: the compiler calls a library routine that takes tens of
// cycles and more. Below 2^58 (every quotient the formatter takes) floor(n / 10^j) is instead
// the high part of a product: with l = ceil(log2 10^j), N >= 58 and N + l >= 64, the multiplier
// M = ceil(2^(N+l) / 10^j) gives floor(n / 10^j) = floor(n * M / 2^(N+l)) for every n < 2^N
// (M * 10^j exceeds 2^(N+l) by less than 10^j <= 2^l, which is enough; Granlund and Montgomery,
// "Division by invariant integers using multiplication", 1994, theorem 4.2). M < 2^(N+1) fits in
// 64 bits, and the product in the 128 of Wide.

constexpr int kQuotientBits = 58;
constexpr uint64_t kQuotientEnd = uint64_t{1} << kQuotientBits;
constexpr int kReciprocalPowers = 18;  // 10^0 to 10^17

struct Reciprocal {
  uint64_t multiplier;
  int shift;  // N + l - 64: the quotient is the product's high half shifted right by this
};

constexpr std::array<Reciprocal, kReciprocalPowers> kReciprocals = [] {
  std::array<Reciprocal, kReciprocalPowers> reciprocals{};
  for (size_t j = 1; j < kReciprocalPowers; ++j) {  // 10^0 needs none
    const uint64_t divisor = kTenToThe[j];
    int l = 0;
    while (l < 64 && (uint64_t{1} << l) < divisor) ++l;
    const int n = l >= 64 - kQuotientBits ? kQuotientBits : 64 - l;
    // ceil(2^(n+l) / divisor) by long division, one bit of the dividend at a time.
    uint64_t quotient = 0;
    uint64_t remainder = 1;  // the dividend's leading 1
    for (int i = 0; i < n + l; ++i) {
      quotient = quotient * 2;
      remainder *= 2;
      if (remainder >= divisor) {
        remainder -= divisor;
        ++quotient;
      }
    }
    reciprocals[j] = {quotient + (remainder != 0 ? 1 : 0), n + l - 64};
  }
  return reciprocals;
}();

// floor(n / 10^j) for n below 2^58 and j within [1, 17].
uint64_t divideByPowerOfTen(uint64_t n, size_t j) {
  const Reciprocal& r = kReciprocals[j];
  return productOf(n, r.multiplier).high >> r.shift;
}

// ---------------------------------------------------------------------------------------------
// Decimal digits, in 32-bit arithmetic wherever the value allows.

// Writes the last 2 * `pairs` digits of `value`, leading zeros included, ending just before `end`.
void writePairsBackwards(uint32_t value, int pairs, char* end) {
  for (int i = 0; i < pairs; ++i) {
    end -= 2;
    writePair(value % 100, end);
    value /= 100;
  }
}

// Pairs of digits from fixed-point numbers. The product of a value with 2^32 / 10^(2k), rounded
// up, holds value / 10^(2k) with 32 fraction bits: its whole part is the value's leading pair,
// and each multiplication of the fraction by 100 brings the next pair into the whole part, one
// 32 x 32-bit multiplication per pair instead of a chain of divisions. Rounding up overstates
// value / 10^(2k) by less than value * e / 2^32, e the rounding of the constant (0.2704 for
// 10^4, 0.28 for 100); a hundredfold at each later step, that stays below one unit of the last
// pair for values below 10^6 (10^6 * 0.2704 * 10^4 / 2^32 < 0.63), so no pair comes out too
// large, and since nothing is rounded down none comes out too small.
constexpr uint64_t kTenThousandth = (uint64_t{1} << 32) / 10000 + 1;  // 429497
constexpr uint64_t kHundredth = (uint64_t{1} << 32) / 100 + 1;        // 42949673

// Writes the `pairs` pairs that follow a fixed-point number's whole part, from its fraction.
void writeNextPairs(uint64_t fixed, int pairs, char* out) {
  for (int i = 0; i < pairs; ++i) {
    fixed = uint64_t{static_cast<uint32_t>(fixed)} * 100;
    writePair(static_cast<uint32_t>(fixed >> 32), out + 2 * i);
  }
}

// The six digits of `value` (below 10^6), leading zeros included.
void writeSixDigits(uint32_t value, char* out) {
  const uint64_t fixed = value * kTenThousandth;
  writePair(static_cast<uint32_t>(fixed >> 32), out);
  writeNextPairs(fixed, 2, out + 2);
}

// The leading pair of a number: one digit when it is below ten. Returns the end.
char* writeLead(uint32_t pair, char* out) {
  if (pair < 10) {
    *out = static_cast<char>('0' + pair);
    return out + 1;
  }
  writePair(pair, out);
  return out + 2;
}

// `value` (below 10^4) without leading zeros; returns the end.
char* writeBelowTenThousand(uint32_t value, char* out) {
  const uint64_t fixed = value * kHundredth;
  out = writeLead(static_cast<uint32_t>(fixed >> 32), out);
  writeNextPairs(fixed, 1, out);
  return out + 2;
}

// The four digits of `value` (below 10^4), leading zeros included.
void writeFourDigits(uint32_t value, char* out) {
  const uint64_t fixed = value * kHundredth;
  writePair(static_cast<uint32_t>(fixed >> 32), out);
  writeNextPairs(fixed, 1, out + 2);
}

// `value` in decimal without leading zeros; returns the end.
char* writeInteger32(uint32_t value, char* out) {
  if (value < 100) return writeLead(value, out);
  if (value < 10000) return writeBelowTenThousand(value, out);
  if (value < 1000000) {
    const uint64_t fixed = value * kTenThousandth;
    out = writeLead(static_cast<uint32_t>(fixed >> 32), out);
    writeNextPairs(fixed, 2, out);
    return out + 4;
  }
  if (value < 100000000) {
    const uint32_t high = value / 10000;
    out = writeBelowTenThousand(high, out);
    writeFourDigits(value - high * 10000, out);
    return out + 4;
  }
  const uint32_t high = value / 100000000;  // at most 42
  const uint32_t low = value - high * 100000000;
  out = writeLead(high, out);
  writeFourDigits(low / 10000, out);
  writeFourDigits(low % 10000, out + 4);
  return out + 8;
}

constexpr uint64_t kUint32End = uint64_t{1} << 32;
constexpr uint32_t kHundredMillion = 100000000;

// Writes `value` in decimal without leading zeros ("0" for zero); returns the end.
char* writeInteger(uint64_t value, char* out) {
  if (value < kUint32End) return writeInteger32(static_cast<uint32_t>(value), out);
  // Ten digits or more: the last eight apart, each part in 32-bit arithmetic.
  const uint64_t high =
      value < kQuotientEnd ? divideByPowerOfTen(value, 8) : value / kHundredMillion;
  char* end = writeInteger(high, out) + 8;
  writePairsBackwards(static_cast<uint32_t>(value - high * kHundredMillion), 4, end);
  return end;
}

// ---------------------------------------------------------------------------------------------
// The fast route.

// Binary exponents p (2^p <= |v| < 2^(p+1)) of the values taken by the fast route.
constexpr int kFastLowest = -22;
constexpr int kFastHighest = 33;
constexpr uint64_t kMantissaStart = uint64_t{1} << kMantissaBits;  // 2^52
constexpr uint64_t kMantissaEnd = uint64_t{1} << (kMantissaBits + 1);

// ceil(10^j * 2^s), or kMantissaEnd when that is kMantissaEnd or more. Needs j >= -27, s + j >= 0.
constexpr uint64_t scaledPowerOfTen(int j, int s) {
  if (j >= 0) {
    // 10^j * 2^s = 5^j * 2^(j+s), an integer.
    uint64_t value = kFiveToThe[static_cast<size_t>(j)];
    for (int i = 0; i < j + s; ++i) {
      if (value >= kMantissaEnd) return kMantissaEnd;
      value *= 2;
    }
    return value < kMantissaEnd ? value : kMantissaEnd;
  }
  // 2^(s+j) / 5^-j by long division, one bit of the dividend at a time.
  const uint64_t divisor = kFiveToThe[static_cast<size_t>(-j)];
  uint64_t quotient = 0;
  uint64_t remainder = 1;  // the dividend's leading 1; divisor >= 5
  for (int i = 0; i < s + j; ++i) {
    if (quotient >= kMantissaEnd) return kMantissaEnd;
    quotient *= 2;
    remainder *= 2;
    if (remainder >= divisor) {
      remainder -= divisor;
      ++quotient;
    }
  }
  quotient += remainder != 0 ? 1 : 0;
  return quotient < kMantissaEnd ? quotient : kMantissaEnd;
}

struct Binade {
  int exponent10;              // floor(log10 |v|) for mantissas below nextPowerMantissa
  uint64_t nextPowerMantissa;  // least mantissa whose value reaches 10^(exponent10+1), or 2^53
};

constexpr int kLowestPowerTried = -8;

constexpr std::array<Binade, kFastHighest - kFastLowest + 1> kBinades = [] {
  std::array<Binade, kFastHighest - kFastLowest + 1> binades{};
  for (int p = kFastLowest; p <= kFastHighest; ++p) {
    const int s = kMantissaBits - p;
    // The least j with 10^j > 2^p, i.e. with 10^j * 2^s > 2^52.
    int j = kLowestPowerTried;
    while (scaledPowerOfTen(j, s) <= kMantissaStart) ++j;
    binades[static_cast<size_t>(p - kFastLowest)] = {j - 1, scaledPowerOfTen(j, s)};
  }
  return binades;
}();

// The search above starts low enough, and the table says what it should where it is obvious.
static_assert(scaledPowerOfTen(kLowestPowerTried, kMantissaBits - kFastLowest) <= kMantissaStart);
static_assert(kBinades[3 - kFastLowest].exponent10 == 0);  // [8, 16) holds 10
static_assert(kBinades[3 - kFastLowest].nextPowerMantissa == uint64_t{5} << 50);
static_assert(kBinades[1 - kFastLowest].nextPowerMantissa == kMantissaEnd);  // [2, 4): none
static_assert(kBinades[-4 - kFastLowest].exponent10 == -2);  // [1/16, 1/8) holds 0.1
// 0.1 is not a binary fraction: the threshold is the mantissa of the double just above it,
// ceil(2^56 / 10) = 0x1999999999999a.
static_assert(kBinades[-4 - kFastLowest].nextPowerMantissa == 0x1999999999999a);

// A number below 2^96: high * 2^32 + low.
struct HighLow {
  uint64_t high;
  uint32_t low;
};

constexpr HighLow sumOf(HighLow a, HighLow b) {
  const uint64_t low = uint64_t{a.low} + b.low;
  return {a.high + b.high + (low >> 32), static_cast<uint32_t>(low)};
}

// floor(2^exponent / divisor), exponent <= 95, by long division one bit of the dividend at a time.
constexpr HighLow powerOfTwoOver(int exponent, uint64_t divisor) {
  HighLow quotient{0, 0};
  uint64_t remainder = 1;  // the dividend's leading 1
  for (int i = 0;; ++i) {
    if (remainder >= divisor) {
      remainder -= divisor;
      quotient.low |= 1;
    }
    if (i == exponent) return quotient;
    quotient = {quotient.high * 2 + (quotient.low >> 31), quotient.low << 1};
    remainder *= 2;
  }
}

constexpr int kMillionthsShiftBase = kMantissaBits - kDecimals;  // b = 46 - p
constexpr uint32_t kMillionOverSixtyFour = 15625;                // 10^6 = 15625 * 2^6

// The constant K of step 3 for the binade p and the decimal exponent e10.
constexpr HighLow roundingTerm(int p, int e10) {
  const int b = kMillionthsShiftBase - p;
  const HighLow half = powerOfTwoOver(b - 1, 1);
  const auto j = static_cast<size_t>(10 - e10);
  return j == 0 ? half : sumOf(half, powerOfTwoOver(b - 1, kTenToThe[j]));
}

struct Terms {
  HighLow below;  // for mantissas below the binade's nextPowerMantissa
  HighLow above;
};

constexpr bool exponentsInRange() {
  for (const Binade& b : kBinades) {
    if (b.exponent10 < -7 || b.exponent10 + 1 > 10) return false;
  }
  return true;
}
static_assert(exponentsInRange());  // j = 10 - E stays within [0, 17]
static_assert(kMillionthsShiftBase - kFastHighest >= 13 &&
              kMillionthsShiftBase - kFastLowest <= 68);

constexpr std::array<Terms, kFastHighest - kFastLowest + 1> kTerms = [] {
  std::array<Terms, kFastHighest - kFastLowest + 1> terms{};
  for (int p = kFastLowest; p <= kFastHighest; ++p) {
    const Binade& b = kBinades[static_cast<size_t>(p - kFastLowest)];
    terms[static_cast<size_t>(p - kFastLowest)] = {roundingTerm(p, b.exponent10),
                                                   roundingTerm(p, b.exponent10 + 1)};
  }
  return terms;
}();
// One worked by hand: in [1, 2) (p = 0, b = 46) with E = 0, K = 2^45 + floor(2^45 / 10^10).
static_assert(kTerms[-kFastLowest].below.high == (uint64_t{1} << 13) &&
              kTerms[-kFastLowest].below.low == 3518);

// |v| = mantissa * 2^(p-52), p within [kFastLowest, kFastHighest].
size_t formatFast(uint64_t mantissa, int p, bool negative, char* out) {
  const size_t binade = static_cast<size_t>(p - kFastLowest);
  const HighLow& term =
      mantissa >= kBinades[binade].nextPowerMantissa ? kTerms[binade].above : kTerms[binade].below;
  // m * 15625 + K, from the mantissa's 32-bit halves.
  const uint64_t lowProduct = uint64_t{static_cast<uint32_t>(mantissa)} * kMillionOverSixtyFour;
  const auto lowSum = static_cast<uint32_t>(static_cast<uint32_t>(lowProduct) + term.low);
  const uint32_t carry = lowSum < term.low ? 1 : 0;
  const uint64_t high = uint64_t{static_cast<uint32_t>(mantissa >> 32)} * kMillionOverSixtyFour +
                        (static_cast<uint32_t>(lowProduct >> 32) + carry) + term.high;
  const int b = kMillionthsShiftBase - p;
  const uint64_t millionths = b >= 32 ? high >> (b - 32) : (high << (32 - b)) | (lowSum >> b);

  uint64_t whole = 0;
  uint32_t fraction = 0;
  if (millionths < kUint32End) {  // below 4294.967296: all in 32 bits
    const auto small = static_cast<uint32_t>(millionths);
    whole = small / kMillion32;
    fraction = small % kMillion32;
  } else {
    whole = divideByPowerOfTen(millionths, kDecimals);
    fraction = static_cast<uint32_t>(millionths - whole * kMillion);
  }
  char* cursor = out;
  if (negative) *cursor++ = '-';
  if (whole < 10) {
    *cursor++ = static_cast<char>('0' + whole);  // most values the scene carries
  } else {
    cursor = writeInteger(whole, cursor);
  }
  *cursor = '.';
  writeSixDigits(fraction, cursor + 1);
  return static_cast<size_t>(cursor + 1 + kDecimals - out);
}

// ---------------------------------------------------------------------------------------------
// The slow route.

// A positive value D * 10^exponent with exactly 17 digits in D.
struct Significant17 {
  uint64_t digits;
  int exponent;
};

// The value of `bits` (finite, nonzero, sign ignored) when it is an exact tie at the 18th
// significant digit, rounded away from zero; false otherwise.
bool roundExactTie(uint64_t bits, Significant17& result) {
  const int biased = static_cast<int>((bits >> kMantissaBits) & 0x7ff);
  uint64_t mantissa = bits & (kMantissaStart - 1);
  int exponent = -1074;
  if (biased != 0) {
    mantissa |= kMantissaStart;
    exponent = biased - 1075;
  }
  const int zeros = std::countr_zero(mantissa);
  mantissa >>= zeros;
  exponent += zeros;
  if (exponent >= 0 || exponent < -25) return false;
  const uint64_t fivePower = kFiveToThe[static_cast<size_t>(-exponent)];
  const uint64_t eighteenDigitsEnd = kTenToThe[kSignificant + 1];
  if (mantissa > (eighteenDigitsEnd - 1) / fivePower) return false;
  const uint64_t exact = mantissa * fivePower;  // the value is exact * 10^exponent
  if (exact < kSignificantEnd) return false;    // 17 digits or fewer: nothing to round
  // Rounding up never reaches 10^17: that would need exact = 10^18 - 5 = 5 * 199999999999999999,
  // so -exponent = 1 and a mantissa far above 2^53.
  result.digits = exact / 10 + 1;
  result.exponent = exponent + 1;
  return true;
}

// `magnitude` (finite, positive) rounded to 17 significant digits, halves away from zero.
Significant17 roundToSignificant17(double magnitude) {
  Significant17 result{};
  if (roundExactTie(std::bit_cast<uint64_t>(magnitude), result)) return result;
  // "d.dddddddddddddddde+ddd": at most 23 characters.
  char text[32];
  const std::to_chars_result written = std::to_chars(
      text, text + sizeof text, magnitude, std::chars_format::scientific, kSignificant - 1);
  const char* end = written.ptr;
  uint64_t digits = static_cast<uint64_t>(text[0] - '0');
  for (int i = 2; i < kSignificant + 1; ++i)
    digits = digits * 10 + static_cast<uint64_t>(text[i] - '0');
  const char* cursor = text + kSignificant + 2;  // just past the 'e'
  const bool negativeExponent = *cursor++ == '-';
  int exponent = 0;
  while (cursor != end) exponent = exponent * 10 + (*cursor++ - '0');
  result.digits = digits;
  result.exponent = (negativeExponent ? -exponent : exponent) - (kSignificant - 1);
  return result;
}

// Writes `value` in decimal, exactly `width` digits with leading zeros, ending just before `end`.
void writeDigitsBackwards(uint64_t value, int width, char* end) {
  for (int i = 0; i < width; ++i) {
    *--end = static_cast<char>('0' + value % 10);
    value /= 10;
  }
}

size_t copyText(const char* text, char* out) {
  const size_t length = std::strlen(text);
  std::memcpy(out, text, length);
  return length;
}

constexpr uint64_t kSignBit = uint64_t{1} << 63;
constexpr uint64_t kInfinityBits = uint64_t{0x7ff} << kMantissaBits;

}  // namespace

size_t number_format_internal::formatFixed6ByDigits(double value, char* out) {
  const uint64_t bits = std::bit_cast<uint64_t>(value);
  const bool negative = (bits & kSignBit) != 0;
  const uint64_t magnitudeBits = bits & ~kSignBit;
  if (magnitudeBits > kInfinityBits) return copyText("-1.#IND00", out);
  if (magnitudeBits == kInfinityBits) return copyText(negative ? "-1.#INF00" : "1.#INF00", out);
  if (magnitudeBits == 0) return copyText("0.000000", out);

  const Significant17 rounded = roundToSignificant17(std::bit_cast<double>(magnitudeBits));

  // The value in millionths as a digit string: all 17 digits followed by zeros when the last
  // significant digit lies at or above the sixth decimal, otherwise the rounded quotient.
  char millionths[kFormattedDoubleMax];
  int length = 0;
  const int shift = rounded.exponent + kDecimals;
  if (shift >= 0) {
    writeDigitsBackwards(rounded.digits, kSignificant, millionths + kSignificant);
    std::memset(millionths + kSignificant, '0', static_cast<size_t>(shift));
    length = kSignificant + shift;
  } else {
    uint64_t quotient = 0;
    if (-shift <= kSignificant) {
      const uint64_t divisor = kTenToThe[-shift];
      quotient = rounded.digits / divisor;
      if (2 * (rounded.digits % divisor) >= divisor) ++quotient;
    }
    // Beyond 17 places the value is below half a millionth: the quotient stays 0.
    int width = kDecimals + 1;
    while (width < kSignificant + 1 && quotient >= kTenToThe[width]) ++width;
    writeDigitsBackwards(quotient, width, millionths + width);
    length = width;
  }

  char* cursor = out;
  if (negative) *cursor++ = '-';
  const int integerDigits = length - kDecimals;
  std::memcpy(cursor, millionths, static_cast<size_t>(integerDigits));
  cursor += integerDigits;
  *cursor++ = '.';
  std::memcpy(cursor, millionths + integerDigits, kDecimals);
  cursor += kDecimals;
  return static_cast<size_t>(cursor - out);
}

uint64_t number_format_internal::quotientByPowerOfTen(uint64_t n, size_t j) {
  return divideByPowerOfTen(n, j);
}

void number_format_internal::sixDigits(uint32_t value, char* out) {
  writeSixDigits(value, out);
}

size_t formatInteger(int64_t value, char* out) {
  char* cursor = out;
  uint64_t magnitude = static_cast<uint64_t>(value);
  if (value < 0) {
    *cursor++ = '-';
    magnitude = 0 - magnitude;  // also right for the most negative value
  }
  return static_cast<size_t>(writeInteger(magnitude, cursor) - out);
}

size_t formatFixed6Bits(uint64_t bits, char* out) {
  const int p = static_cast<int>((bits >> kMantissaBits) & 0x7ff) - kExponentBias;
  const bool negative = (bits & kSignBit) != 0;
  if (p < kFastLowest) {
    // Zero, subnormal or below 2^-22: no decimal survives; the sign does unless it is a zero's.
    const bool minus = negative && (bits & ~kSignBit) != 0;
    out[0] = '-';
    std::memcpy(out + (minus ? 1 : 0), "0.000000", 8);
    return minus ? 9 : 8;
  }
  if (p > kFastHighest) {
    return number_format_internal::formatFixed6ByDigits(std::bit_cast<double>(bits), out);
  }
  return formatFast((bits & (kMantissaStart - 1)) | kMantissaStart, p, negative, out);
}

size_t formatFixed6(double value, char* out) {
  return formatFixed6Bits(std::bit_cast<uint64_t>(value), out);
}
