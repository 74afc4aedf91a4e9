// The rig of a scene made here from a skeleton, looked at together with the skeleton: which
// point each control bone stands on, and so the warnings with their cause and the points as the
// file numbers them. For inspect and preview.
#ifndef RIGMINT_HEADLESS_SKELETON_RIG_H
#define RIGMINT_HEADLESS_SKELETON_RIG_H

#include <cstdint>
#include <vector>

#include "headless/convert.h"
#include "rig/rig.h"
#include "rig/rig_analysis.h"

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
rig::RigAnalysis analyzeSkeletonRig(const rig::Rig& rig, const ConvertedScene& scene);

}  // namespace rigmint

#endif  // RIGMINT_HEADLESS_SKELETON_RIG_H
