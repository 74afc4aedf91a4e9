/*
 * Formats doubles with std::to_chars into a caller's buffer; the string version wraps that with a
 * stack buffer.
 */
#include "program/export/number_text.h"

#include <charconv>

namespace rigmint::exporter {

char* appendNumber(char* at, double value) {
  // -0.0 == 0 holds, so it becomes 0.0 and prints "0", not "-0".
  const auto [end, error] =
      std::to_chars(at, at + kMaxNumberBytes, value == 0 ? 0.0 : value, std::chars_format::fixed);
  if (error == std::errc()) return end;
  *at = '0';
  return at + 1;
}

std::string numberText(double value) {
  char text[kMaxNumberBytes];
  return std::string(text, appendNumber(text, value));
}

}  // namespace rigmint::exporter
