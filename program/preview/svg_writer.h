// Writes a Drawing as an SVG document. The text depends on nothing but the drawing: numbers are
// written with two decimals by integer arithmetic, so every platform writes the same bytes.
#ifndef RIGMINT_PROGRAM_PREVIEW_SVG_WRITER_H
#define RIGMINT_PROGRAM_PREVIEW_SVG_WRITER_H

#include <string>

#include "program/preview/drawing.h"

namespace rigmint::preview {

std::string svgDocument(const Drawing& drawing);

// `value` with at most two decimals, without trailing zeros and without "-0".
std::string svgNumber(double value);

}  // namespace rigmint::preview

#endif  // RIGMINT_PROGRAM_PREVIEW_SVG_WRITER_H
