// BVH: a joint per bone at its start, an End Site at the end of every bone but those with
// exactly one child starting there, and a motion of one frame of zeros. A rig of one hierarchy
// has its first bone as the ROOT (six channels, the others three rotations); a rig of several
// has a ROOT of the skeleton's name at the first hierarchy's start, with every hierarchy under
// it.
#ifndef RIGMINT_PROGRAM_EXPORT_BVH_WRITER_H
#define RIGMINT_PROGRAM_EXPORT_BVH_WRITER_H

#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

#include "program/export/armature.h"
#include "program/rig/run_each.h"

namespace rigmint::exporter {

// Takes the text piece by piece, in order.
using TextSink = std::function<void(std::string_view)>;

// Throws ExportError when `armature` can not be written: it has no bones.
void refuseEmptyBvh(const Armature& armature);

// Hands the text of `armature` to `put` in pieces of about a megabyte, so that nobody holds the
// whole; a large armature's joints are written in parts through `runEach`, the same bytes in
// whatever order the parts are made. Throws ExportError for an armature with no bones, before
// the first piece.
void writeBvh(const Armature& armature, const TextSink& put, const rig::RunEach& runEach = {});

// Writes the text to `out`. Throws ExportError for an armature with no bones, before writing.
void writeBvh(const Armature& armature, std::ostream& out);

// The same text, handed back whole. Throws ExportError for an armature with no bones.
std::string bvhText(const Armature& armature);

}  // namespace rigmint::exporter

#endif  // RIGMINT_PROGRAM_EXPORT_BVH_WRITER_H
