// Numbers as the export formats write them: the shortest decimal that reads back as the same
// double, never in exponent form, and zero without a sign. The same bytes on every platform.
#ifndef RIGMINT_PROGRAM_EXPORT_NUMBER_TEXT_H
#define RIGMINT_PROGRAM_EXPORT_NUMBER_TEXT_H

#include <cstddef>
#include <string>

namespace rigmint::exporter {

// The most bytes appendNumber writes: fixed notation of a double needs at most 310 digits
// before the point and 1074 after.
inline constexpr std::size_t kMaxNumberBytes = 1100;

// `value` must be finite.
std::string numberText(double value);

// Writes numberText(value) at `at`, which has room for kMaxNumberBytes; returns its end.
char* appendNumber(char* at, double value);

}  // namespace rigmint::exporter

#endif  // RIGMINT_PROGRAM_EXPORT_NUMBER_TEXT_H
