// The scene file's one way of writing a double: fixed point, six decimals, halves rounded away
// from zero after a first rounding to 17 significant digits, no sign on a zero.
#ifndef RIGMINT_PLUGIN_SCENE_NUMBER_FORMAT_H
#define RIGMINT_PLUGIN_SCENE_NUMBER_FORMAT_H

#include <cstddef>
#include <cstdint>

// Room for the longest result: sign, 309 integer digits, point, six decimals.
inline constexpr size_t kFormattedDoubleMax = 320;

// Writes `value` into `out` (at least kFormattedDoubleMax bytes) and returns the number of
// characters written. No NUL is written.
size_t formatFixed6(double value, char* out);

// formatFixed6 of the double whose bit pattern is `bits`. The scene writer passes its values
// so: 32-bit x86 hands a double argument over in memory as two 32-bit halves, and reading them
// back as one 64-bit value waits for the stores to complete, the longest step of a call.
size_t formatFixed6Bits(uint64_t bits, char* out);

// Room for the longest integer: "-9223372036854775808".
inline constexpr size_t kFormattedIntegerMax = 20;

// Writes `value` in plain decimal, '-' when negative, without leading zeros, into `out` (at
// least kFormattedIntegerMax bytes) and returns the number of characters written. No NUL.
size_t formatInteger(int64_t value, char* out);

// The pieces formatFixed6 is built from, open to its tests.
namespace number_format_internal {

struct Wide {
  uint64_t high;
  uint64_t low;
};

// The full 128-bit product, from 32-bit halves, so that 32-bit targets get it too.
Wide multiplyWide(uint64_t a, uint64_t b);

// floor(n / 10^j) for n below 2^58 and j from 1 to 17, by a multiplication instead of a division.
uint64_t quotientByPowerOfTen(uint64_t n, size_t j);

// The six digits of `value` (below 10^6) with leading zeros, as formatFixed6 writes decimals.
void sixDigits(uint32_t value, char* out);

// formatFixed6 by way of the 17 significant digits std::to_chars gives: slower, but
// good for every magnitude. formatFixed6 itself takes it only for the largest ones.
size_t formatFixed6ByDigits(double value, char* out);

}  // namespace number_format_internal

#endif  // RIGMINT_PLUGIN_SCENE_NUMBER_FORMAT_H
