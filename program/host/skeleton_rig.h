// The rig of a scene made here from a skeleton, looked at together with the skeleton: which
// point each control bone stands on, and so the warnings with their cause and the points as the
// file numbers them. For inspect and preview.
#ifndef RIGMINT_PROGRAM_HOST_SKELETON_RIG_H
#define RIGMINT_PROGRAM_HOST_SKELETON_RIG_H

#include <cstdint>
#include <string>
#include <vector>

#include "program/host/convert.h"
#include "program/rig/rig.h"
#include "program/rig/rig_analysis.h"

namespace rigmint {

// For each bone of `rig`, the point of the layer it stands on, or -1: a root control bone on the
// first point of a served polygon at its position, every other control bone on a point that
// follows its parent's point in a served polygon, at its offset from it. Found from the scene
// alone, so a module that writes something else leaves bones without points. `served[i]`:
// polygon i was served to the plug-in.
std::vector<int64_t> controlBonePoints(const rig::Rig& rig, const MeshLayer& layer,
                                       const std::vector<bool>& served);

// The analysis of the rig of `scene`, made from its skeleton: control bones coincide when
// their points lie exactly at one position, and each warning carries its points (numbered as
// the file numbers them, Mesh::firstPointNumber) and, for coincident control bones, its cause:
// "unmerged" (distinct points at one position) or "repeated" (one point more than once in a
// polygon). Falls back to the scene alone when not every control bone is found.
//
// Then the warnings only the skeleton can tell, each with its points, the control bones on them,
// a sentence (`message`) and the option that mends it (`mend`), in this order:
//   split-hierarchy  one connected drawing gives several hierarchies (its roots, --tree)
//   closed-loop      segments of one drawing close loops (one per drawing; the first segment),
//                    in place of the "repeated" coincident control bones a loop back to a
//                    point of its own polygon makes there
//   closed-polygons  selected faces of three or more points (the first face's points)
//   no-bones         the scene has no transform bone (no place)
// This is the one source of the warnings of inspect and preview. `runEach` runs the checks'
// parts (rig::AnalysisOptions).
rig::RigAnalysis analyzeSkeletonRig(const rig::Rig& rig, const ConvertedScene& scene,
                                    const rig::RunEach& runEach = {});

// The warnings convert prints for `scene`, found without reading the scene back: those above,
// a split hierarchy found by following the plug-in's rules on the served polygons
// (pluginRoots), or where that costs too much, from the drawing alone: where two or more of a
// drawing's points start segments and end none (each such point is a root). The bones are not
// known there.
std::vector<rig::Warning> conversionWarnings(const ConvertedScene& scene);

// Those of the warnings above that come of the drawing of the polygons `served` (split
// hierarchies, closed loops), which ConvertedScene works out while the plug-in runs.
std::vector<rig::Warning> drawingWarnings(const Skeleton& skeleton,
                                          const std::vector<bool>& served);

// The text of a warning above as convert prints it, without "rigmint: warning: ": "FILE: KIND:
// MESSAGE".
std::string conversionWarningText(const std::string& file, const rig::Warning& warning);

}  // namespace rigmint

#endif  // RIGMINT_PROGRAM_HOST_SKELETON_RIG_H
