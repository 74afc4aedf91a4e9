// How a double becomes scene file text.
//
// A finite nonzero magnitude is first rounded to 17 significant digits, halves away from zero.
// std::to_chars with precision 16 in scientific form rounds the exact binary value correctly to
// 17 digits, but breaks ties to even; it therefore agrees with our rule on every value except an
// exact tie, i.e. a value whose exact decimal expansion has exactly 18 significant digits and
// ends in 5. Those ties are recognised exactly and rounded here instead:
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
#include "scene/number_format.h"

#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace {

// 10^0 to 10^18.
constexpr std::array<uint64_t, 19> kTenToThe = [] {
  std::array<uint64_t, 19> powers{};
  powers[0] = 1;
  for (size_t i = 1; i < powers.size(); ++i) powers[i] = powers[i - 1] * 10;
  return powers;
}();

constexpr int kSignificant = 17;
constexpr int kDecimals = 6;
constexpr uint64_t kSignificantEnd = kTenToThe[kSignificant];  // 10^17

// A positive value D * 10^exponent with exactly 17 digits in D.
struct Significant17 {
  uint64_t digits;
  int exponent;
};

// The value of `bits` (finite, nonzero, sign ignored) when it is an exact tie at the 18th
// significant digit, rounded away from zero; false otherwise.
bool roundExactTie(uint64_t bits, Significant17& result) {
  const int biased = static_cast<int>((bits >> 52) & 0x7ff);
  uint64_t mantissa = bits & ((uint64_t{1} << 52) - 1);
  int exponent = -1074;
  if (biased != 0) {
    mantissa |= uint64_t{1} << 52;
    exponent = biased - 1075;
  }
  const int zeros = std::countr_zero(mantissa);
  mantissa >>= zeros;
  exponent += zeros;
  if (exponent >= 0 || exponent < -25) return false;
  uint64_t fivePower = 1;
  for (int i = 0; i < -exponent; ++i) fivePower *= 5;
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

}  // namespace

size_t formatFixed6(double value, char* out) {
  const uint64_t bits = std::bit_cast<uint64_t>(value);
  const bool negative = (bits >> 63) != 0;
  const uint64_t magnitudeBits = bits & ~(uint64_t{1} << 63);
  constexpr uint64_t kInfinityBits = uint64_t{0x7ff} << 52;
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
