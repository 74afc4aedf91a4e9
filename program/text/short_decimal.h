// The correctly rounded value of a short decimal, computed in this program's own arithmetic:
// the decimal kernel of every reader.
#ifndef RIGMINT_PROGRAM_TEXT_SHORT_DECIMAL_H
#define RIGMINT_PROGRAM_TEXT_SHORT_DECIMAL_H

#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace rigmint {

// The one operation below must be rounded once, straight to double: SSE2 on 32-bit x86.
static_assert(FLT_EVAL_METHOD == 0, "doubles must be evaluated as doubles, not in x87 precision");

// The kernel every reader of decimals starts with (OBJ coordinates, scene numbers).
//
// Reads a plain decimal from `p` on, such as "-12.25", "7" or ".5": an optional minus, then at
// most fifteen digits in all with at most one point among them, into `value`, and returns where
// it stopped: at the first byte that is not part of such a number (possibly `end`; a sixteenth
// digit too), or nullptr when no digit came before it. Whether what follows ends the number is
// the caller's to judge; a caller that takes only whole words takes the value when the result is
// the word's end. Fifteen digits make an integer below 2^53 and their power of ten is exact, so
// the value is one division of two exact doubles, correctly rounded: the one shortDecimal gives
// for the same text, with nothing else looked at.
inline const char* plainDecimal(const char* p, const char* end, double& value) {
  static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  constexpr int kMostDigits = 15;
  const bool negative = p != end && *p == '-';
  if (negative) ++p;
  uint64_t digits = 0;
  int count = 0;
  const auto take = [&] {  // the digits from p on, up to kMostDigits in all
    for (; p != end && count < kMostDigits && static_cast<unsigned char>(*p - '0') <= 9;
         ++p, ++count) {
      digits = digits * 10 + static_cast<uint64_t>(*p - '0');
    }
  };
  take();
  int decimals = 0;
  if (p != end && *p == '.') {
    ++p;
    const int before = count;
    take();
    decimals = count - before;
  }
  if (count == 0) return nullptr;
  const double m = static_cast<double>(digits);
  value = decimals > 0 ? m / kPowersOfTen[decimals] : m;
  if (negative) value = -value;
  return p;
}

// The value of a decimal such as "-12.25", "0.001" or "4582884467668461e17" whose significant
// digits make an integer of at most 2^53 and whose power of ten lies within 10^-22 to 10^22;
// nothing for any other text. Both are then exact doubles, and one multiplication or division
// gives the correctly rounded value. Only text that std::from_chars reads whole is taken, so
// this can go first and leave everything else, malformed text included, to from_chars; the
// coordinates of ordinary files are all of this kind and take the short way.
//
// from_chars takes the same shortcut, but on 32-bit x86 the C++ library is built for the x87
// unit, which rounds that multiplication twice (to 64 bits, then to 53 bits) and comes out a
// unit in the last place off for some inputs, 4582884467668461e17 among them. Its other ways to
// a value use integer arithmetic and are exact on every target.
inline std::optional<double> shortDecimal(std::string_view text) {
  static constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                            1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  // Past this the written exponent cannot be brought back near zero by the digits before it.
  constexpr int64_t kExponentCap = int64_t{1} << 40;

  // Most numbers are a few digits with a point, such as "-12.25": read at once (plainDecimal).
  {
    const char* const end = text.data() + text.size();
    double value = 0;
    const char* const stop = plainDecimal(text.data(), end, value);
    if (stop != nullptr && stop == end) return value;
  }

  size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) ++i;
  uint64_t mantissa = 0;
  int significant = 0;   // digits in `mantissa`, leading zeros not counted
  int64_t exponent = 0;  // the power of ten `mantissa` is scaled by
  bool sawDigit = false;
  bool sawPoint = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.' && !sawPoint) {
      sawPoint = true;
      continue;
    }
    if (c < '0' || c > '9') break;
    sawDigit = true;
    if (sawPoint) --exponent;
    if (mantissa == 0 && c == '0') continue;
    if (++significant > 19) return std::nullopt;
    mantissa = mantissa * 10 + static_cast<uint64_t>(c - '0');
  }
  if (!sawDigit) return std::nullopt;
  if (i < text.size()) {
    if (text[i] != 'e' && text[i] != 'E') return std::nullopt;
    ++i;
    const bool negativeExponent = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    if (i == text.size()) return std::nullopt;
    int64_t written = 0;
    for (; i < text.size(); ++i) {
      const char c = text[i];
      if (c < '0' || c > '9') return std::nullopt;
      if (written < kExponentCap) written = written * 10 + (c - '0');
    }
    exponent += negativeExponent ? -written : written;
  }
  if (mantissa > uint64_t{1} << 53 || exponent < -22 || exponent > 22) return std::nullopt;

  const double m = static_cast<double>(mantissa);
  const double value = exponent < 0 ? m / kPowersOfTen[-exponent] : m * kPowersOfTen[exponent];
  return negative ? -value : value;
}

}  // namespace rigmint

#endif  // RIGMINT_PROGRAM_TEXT_SHORT_DECIMAL_H
