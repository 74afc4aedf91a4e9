// Making points at one place, or within a distance of each other, one point.
#ifndef RIGMINT_PROGRAM_RIG_WELD_H
#define RIGMINT_PROGRAM_RIG_WELD_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "program/rig/rig.h"
#include "program/rig/run_each.h"

namespace rigmint::rig {

// For each point of `points`, the index of the point it becomes: in order, each point merges
// into the first (lowest-numbered) kept point within `distance` of it, or is kept itself and
// becomes itself. Distance 0 asks for exactly equal positions (0 and -0 are equal); a larger one
// for a Euclidean distance of at most `distance`. Points with a coordinate that is not finite
// are kept and reach no other. With `takesPart`, a point whose entry is false is left as itself
// and reaches no other either. Takes time near linear in the number of points. With `runEach`,
// many points are welded in parts side by side where they fall apart into parts that reach no
// other part (the same results).
std::vector<uint32_t> weldPoints(std::span<const Vec3> points, double distance,
                                 const std::vector<bool>* takesPart = nullptr,
                                 const RunEach& runEach = {});

// The same of `count` points that are not side by side in one array: point i is at(i), a
// reference that stays valid while the points are welded (at may be called side by side).
using PointAt = std::function<const Vec3&(uint32_t)>;
std::vector<uint32_t> weldPoints(std::size_t count, const PointAt& at, double distance,
                                 const std::vector<bool>* takesPart = nullptr,
                                 const RunEach& runEach = {});

}  // namespace rigmint::rig

#endif  // RIGMINT_PROGRAM_RIG_WELD_H
