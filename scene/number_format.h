// The scene file's one way of writing a double: fixed point, six decimals, halves rounded away
// from zero after a first rounding to 17 significant digits, no sign on a zero.
#ifndef RIGMINT_SCENE_NUMBER_FORMAT_H
#define RIGMINT_SCENE_NUMBER_FORMAT_H

#include <cstddef>

// Room for the longest result: sign, 309 integer digits, point, six decimals.
inline constexpr size_t kFormattedDoubleMax = 320;

// Writes `value` into `out` (at least kFormattedDoubleMax bytes) and returns the number of
// characters written. No NUL is written.
size_t formatFixed6(double value, char* out);

#endif  // RIGMINT_SCENE_NUMBER_FORMAT_H
