// Numbers as the export formats write them: the shortest decimal that reads back as the same
// double, never in exponent form, and zero without a sign. The same bytes on every platform.
#ifndef RIGMINT_PROGRAM_EXPORT_NUMBER_TEXT_H
#define RIGMINT_PROGRAM_EXPORT_NUMBER_TEXT_H

#include <string>

namespace rigmint::exporter {

// `value` must be finite.
std::string numberText(double value);

}  // namespace rigmint::exporter

#endif  // RIGMINT_PROGRAM_EXPORT_NUMBER_TEXT_H
