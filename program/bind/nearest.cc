/*
 * Turns one score per bone into the few influences a vertex keeps, and sums up a finished binding.
 * nearestBoneWeights scores the bones by distance and leaves selection and normalising to
 * strongest. summarise comes last, because it reads one finished row per position; it changes only
 * the report.
 */
#include "program/bind/nearest.h"

#include <algorithm>
#include <numeric>

#include "program/bind/geometry.h"

namespace rigmint::bind {

Influences strongest(const std::vector<double>& weights) {
  std::vector<std::uint32_t> order(weights.size());
  std::iota(order.begin(), order.end(), 0u);
  const std::size_t keep = std::min<std::size_t>(kMaxInfluences, weights.size());
  std::partial_sort(order.begin(), order.begin() + keep, order.end(),
                    [&](std::uint32_t a, std::uint32_t b) {
                      return weights[a] > weights[b] || (weights[a] == weights[b] && a < b);
                    });
  Influences row;
  double sum = 0;
  std::size_t used = 0;
  // Weights are in descending order here, so the first one that is not positive ends the row, and
  // an all-zero input never reaches the division. Weights {0, 3, 1} give bones 1 and 2 with 0.75
  // and 0.25.
  for (; used < keep && weights[order[used]] > 0; ++used) sum += weights[order[used]];
  for (std::size_t i = 0; i < used; ++i) {
    row.bone[i] = order[i];
    row.weight[i] = weights[order[i]] / sum;
  }
  return row;
}

Influences nearestBoneWeights(const Vec3& p, const std::vector<Bone>& bones) {
  std::vector<double> distance(bones.size());
  for (std::size_t b = 0; b < bones.size(); ++b)
    distance[b] = distanceToSegment(p, bones[b].head, bones[b].tail);
  // Needs at least one bone, as the minimum of an empty range can not be dereferenced.
  const double nearest = *std::min_element(distance.begin(), distance.end());
  std::vector<double> weights(bones.size());
  for (std::size_t b = 0; b < bones.size(); ++b) {
    // A touching bone has distance 0, which would make the ratio below 0/0.
    if (nearest == 0) {
      weights[b] = distance[b] == 0 ? 1.0 : 0.0;
    } else {
      double r = nearest / distance[b];
      weights[b] = (r * r) * (r * r);
    }
  }
  return strongest(weights);
}

void summarise(const std::vector<Vec3>& positions, const std::vector<Bone>& bones, double diagonal,
               Binding& binding) {
  std::vector<bool> moves(bones.size(), false);
  std::size_t far = 0;
  for (std::size_t v = 0; v < positions.size(); ++v) {
    const Influences& row = binding.weights[v];
    for (int i = 0; i < kMaxInfluences; ++i) {
      if (row.weight[i] > 0) moves[row.bone[i]] = true;
    }
    // An empty row still names bone 0, so its weight must be checked before measuring.
    if (row.weight[0] > 0 && diagonal > 0) {
      const Bone& bone = bones[row.bone[0]];
      if (distanceToSegment(positions[v], bone.head, bone.tail) > kFarShare * diagonal) ++far;
    }
  }
  binding.report.farVertices = far;
  binding.report.idleBones.clear();
  for (std::uint32_t b = 0; b < bones.size(); ++b) {
    if (!moves[b]) binding.report.idleBones.push_back(b);
  }
}

}  // namespace rigmint::bind
