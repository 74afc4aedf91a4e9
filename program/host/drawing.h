// The selected polygons of a skeleton seen as a drawing: its segments, which points they join
// into connected drawings, and the loops they close. Serves --tree, which hands the plug-in
// chains that run away from one root per connected drawing, and the warnings about what the
// drawing gives.
#ifndef RIGMINT_PROGRAM_HOST_DRAWING_H
#define RIGMINT_PROGRAM_HOST_DRAWING_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "program/readers/mesh.h"

namespace rigmint {

struct Skeleton;

struct Drawing {
  static constexpr uint32_t kNone = UINT32_MAX;

  // Every segment (two consecutive points of a polygon), polygon after polygon in file order,
  // each from its earlier point to its later one.
  std::vector<std::array<uint32_t, 2>> segments;
  // For each point of the layer, its connected drawing: points joined by segments are in one,
  // and a point of a polygon on no segment is one of its own. Numbered from 0 in the order of
  // their lowest-numbered points; kNone for a point of no polygon looked at.
  std::vector<uint32_t> component;
  std::size_t components = 0;
  // The segments (indices into `segments`) that join two points earlier segments have joined
  // already, each closing one loop, whether back to a point of its own polygon or of another;
  // but for a segment from a point to itself (a zero-length segment) and one along a segment
  // drawn before, either way, which close none.
  std::vector<std::size_t> closing;
};

// The drawing of the polygons of `layer` for which `taken` holds.
Drawing drawingOf(const MeshLayer& layer, const std::vector<bool>& taken);

// The points at which the plug-in makes a root control bone when it is served the polygons of
// `layer` for which `served` holds, in the order of those bones: its rules followed here (each
// polygon one chain in scan order; chains reordered by its pass of swaps, which moves a chain
// that holds the first point of an earlier one into that one's place; a chain's first point a
// root unless an earlier chain has it). `drawing` is drawingOf(layer, served). Chains swap only
// with chains of their own connected drawing, so each drawing keeps the places of its chains:
// one whose chains all start on one point has that point for its one root, at its first chain,
// and only the others are followed through the swaps. Nothing when following them would cost
// far more than their points (thousands of chains through one point that start on different
// points): then only the plug-in's scene can tell.
std::optional<std::vector<uint32_t>> pluginRoots(const MeshLayer& layer,
                                                 const std::vector<bool>& served,
                                                 const Drawing& drawing);

// --tree: replaces the selected polygons of the skeleton's layer by chains, so that the
// plug-in makes one hierarchy of each connected drawing, whichever way its segments point.
//
// Each drawing gets a root: the point `rootNumbers` names in it (numbers as the file numbers
// points, mapped through --weld), else the lowest (least y) point where three or more segments
// meet, else the lowest end point (one segment), else the lowest point; ties go to the lowest
// point number. From the root the drawing is walked breadth first: the root, then each branch
// point in the order it is reached; from each, a chain leaves along every segment not served
// yet (in the order of the segments) and runs on through points where two segments meet until
// it reaches an end point, a branch point or a point reached before (closing a loop, which the
// plug-in keeps as drawn). A point on no segment is a chain of one point. Drawings are served in
// the order of their lowest-numbered points, their chains in the order made; the polygons left
// unselected follow, as they were, still unselected. The plug-in then orders the chains by its
// own rules: chains that leave one point may change places, which changes bone numbers but not
// the one hierarchy. Near linear in the segments.
//
// Throws InputError naming the file and the option for a --root out of range, on no selected
// polygon, given twice or a second one in one drawing.
void arrangeTrees(Skeleton& skeleton, const std::vector<long long>& rootNumbers);

}  // namespace rigmint

#endif  // RIGMINT_PROGRAM_HOST_DRAWING_H
