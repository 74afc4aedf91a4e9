#include "program/export/number_text.h"

#include <charconv>

namespace rigmint::exporter {

std::string numberText(double value) {
  // Fixed notation of a double needs at most 310 digits before the point and 1074 after.
  char text[1100];
  const auto [end, error] =
      std::to_chars(text, text + sizeof text, value == 0 ? 0.0 : value, std::chars_format::fixed);
  return error == std::errc() ? std::string(text, end) : std::string("0");
}

}  // namespace rigmint::exporter
