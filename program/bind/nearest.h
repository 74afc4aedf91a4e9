// Weights by distance alone: what a point gets when no heat can be solved for it.
#pragma once

#include <vector>

#include "program/bind/bone_heat.h"

namespace rigmint::bind {

// The nearest bones' weights at `p`: each bone weighs (nearest distance / its distance)^4 and
// the four heaviest are kept and renormalised (ties to the lower bone). Bones that touch `p`
// share it equally. The same at any scale.
Influences nearestBoneWeights(const Vec3& p, const std::vector<Bone>& bones);

// Keeps the `kMaxInfluences` heaviest of `weights` (one a bone; ties to the lower bone) and
// renormalises them; all zero gives an empty row.
Influences strongest(const std::vector<double>& weights);

// Fills the report's far vertices and idle bones from the weights.
void summarise(const std::vector<Vec3>& positions, const std::vector<Bone>& bones, double diagonal,
               Binding& binding);

}  // namespace rigmint::bind
