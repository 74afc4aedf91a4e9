// Writes a Drawing as an SVG document. The text depends on nothing but the drawing: numbers are
// written with two decimals by integer arithmetic, so every platform writes the same bytes.
#ifndef RIGMINT_PROGRAM_PREVIEW_SVG_WRITER_H
#define RIGMINT_PROGRAM_PREVIEW_SVG_WRITER_H

#include <functional>
#include <string>
#include <string_view>

#include "program/preview/drawing.h"

namespace rigmint::preview {

std::string svgDocument(const Drawing& drawing);

// The same text handed to `sink` in pieces of about a megabyte, in order, so that nobody holds
// all of a large picture's text.
void writeSvg(const Drawing& drawing, const std::function<void(std::string_view)>& sink);

// `value` with at most two decimals, without trailing zeros and without "-0".
std::string svgNumber(double value);

}  // namespace rigmint::preview

#endif  // RIGMINT_PROGRAM_PREVIEW_SVG_WRITER_H
