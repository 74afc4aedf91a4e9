// The warnings of a rig's analysis as the picture shows them: a ring at each place, numbered,
// and one short line each in the legend saying what is wrong and the option that mends it.
#ifndef RIGMINT_PROGRAM_PREVIEW_WARNING_MARKS_H
#define RIGMINT_PROGRAM_PREVIEW_WARNING_MARKS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "program/preview/picture.h"
#include "program/rig/rig.h"
#include "program/rig/rig_analysis.h"

namespace rigmint::preview {

// The legend's line for `warning` of `rig`, after its number: its cause or kind, the points (as
// the file numbers them) or bones it is about, and the option that mends it in brackets, e.g.
// "unmerged: points 1, 3, 5 at one place (--weld)".
std::string warningLine(const rig::Rig& rig, const rig::Warning& warning);

// One mark for each warning of `analysis`, in its order; the first `described` with their
// legend's lines, the others without (the legend lists at most kWarningLines).
std::vector<WarningMark> warningMarks(const rig::Rig& rig, const rig::RigAnalysis& analysis,
                                      std::size_t described = SIZE_MAX);

}  // namespace rigmint::preview

#endif  // RIGMINT_PROGRAM_PREVIEW_WARNING_MARKS_H
