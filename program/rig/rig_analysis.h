// What a rig holds and what may be wrong with it: its hierarchies, its branch points and the
// places where joints coincide, segments have no length or bones end nowhere.
#ifndef RIGMINT_PROGRAM_RIG_RIG_ANALYSIS_H
#define RIGMINT_PROGRAM_RIG_RIG_ANALYSIS_H

#include <cstddef>
#include <string>
#include <vector>

#include "program/rig/rig.h"
#include "program/rig/scene_reader.h"
#include "program/rig/weld.h"

namespace rigmint::rig {

// A control bone under no other control bone, and what hangs from it.
struct Hierarchy {
  int root = -1;          // index into Rig::bones
  std::size_t bones = 0;  // control bones under it, itself included
  std::size_t depth = 0;  // control bones on the longest path down from it, itself included
};

enum class WarningKind {
  kCoincidentControlBones,  // two or more control bones at one place
  kZeroLengthSegment,       // a transform bone of length 0
  kDanglingTransform,       // a transform bone whose segment ends at no control bone
  // Known only from the skeleton a scene was made from (program/host/skeleton_rig.h):
  kSplitHierarchy,  // one connected drawing gives several hierarchies
  kClosedLoop,      // segments of one drawing close a loop
  kClosedPolygons,  // polygons that are faces: their closing edges are no bones
  kNoBones,         // the selection gave no segment
};

// "coincident-control-bones", "zero-length-segment", "dangling-transform", "split-hierarchy",
// "closed-loop", "closed-polygons", "no-bones".
const char* warningName(WarningKind kind);

struct Warning {
  WarningKind kind = WarningKind::kCoincidentControlBones;
  std::vector<int> bones;  // indices into Rig::bones, in file order
  Vec3 position{};         // the place, in world coordinates
  // Known only when the scene was made from a skeleton file here: for coincident control
  // bones "unmerged" (distinct points at one place) or "repeated" (one point more than once in
  // a polygon), and the points as the file numbers them.
  std::string cause;
  std::vector<long long> points;
  // For the kinds known from the skeleton: what went wrong, in one sentence of its own, and the
  // option that mends it ("--tree"; empty when none does).
  std::string message;
  std::string mend;
  bool placed = true;  // false for a warning about the whole file (no-bones): no position
};

struct AnalysisOptions {
  // Where each bone (by index; only control bones are looked at) stands for the check of
  // coincident control bones, when better known than the scene's six decimals tell: the points
  // of the skeleton the scene was made from. Empty: the world positions of the scene.
  std::vector<Vec3> controlPositions;
  // Control bones within this distance of each other are at one place; below 0: the rig's
  // tolerance (see RigAnalysis::tolerance).
  double coincidence = -1;
  // Runs the checks' parts, perhaps side by side (see weld.h); empty: one after the other. The
  // checks are the same whatever the order.
  RunEach runEach;
};

struct RigAnalysis {
  BoneCounts counts;
  std::vector<Hierarchy> hierarchies;  // in the file order of their roots
  std::vector<int> branchPoints;       // control bones at which two or more segments start
  std::vector<Warning> warnings;       // coincident control bones, zero-length segments,
                                       // dangling transforms; each kind in file order
  // Positions composed from the scene within this distance of each other count as one place:
  // the file writes six decimals, and a joint reached along two paths of a hierarchy gathers
  // the rounding of every offset on them. 4e-6 * (1 + sqrt(depth)), depth being the most bones
  // on a path from a root; an end of a transform bone is given 2e-8 of the segment's length
  // more, for the rounding of its angles.
  double tolerance = 0;
};

// Linear in the bones but for the grids of positions, which are near linear.
RigAnalysis analyzeRig(const Rig& rig, const AnalysisOptions& options = {});

}  // namespace rigmint::rig

#endif  // RIGMINT_PROGRAM_RIG_RIG_ANALYSIS_H
