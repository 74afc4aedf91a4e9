#include "program/export/skinned_mesh.h"

#include <algorithm>
#include <cmath>

namespace rigmint::exporter {

StoredWeights storedWeights(const VertexWeights& weights) {
  constexpr std::uint32_t kWhole = 65535;
  std::array<std::uint32_t, kMaxVertexBones> units{};
  std::array<double, kMaxVertexBones> remainder{};
  std::uint32_t sum = 0;
  for (int i = 0; i < kMaxVertexBones; ++i) {
    const double w = std::clamp(weights.weight[i], 0.0, 1.0) * kWhole;  // NaN stays NaN
    const double down = std::isfinite(w) ? std::floor(w) : 0.0;
    units[i] = static_cast<std::uint32_t>(down);
    remainder[i] = std::isfinite(w) ? w - down : 0.0;
    sum += units[i];
  }
  if (sum == 0) {
    // No weight at all: the strongest slot takes the vertex whole.
    units[0] = kWhole;
    sum = kWhole;
  }
  // Weights summing to 1 leave fewer units missing than there are slots; rows a little off are
  // made whole all the same, the largest remainders first.
  while (sum < kWhole) {
    int best = 0;
    for (int i = 1; i < kMaxVertexBones; ++i) {
      if (remainder[i] > remainder[best]) best = i;
    }
    const std::uint32_t add = remainder[best] > 0 ? 1 : kWhole - sum;
    units[best] += add;
    remainder[best] = 0;
    sum += add;
  }
  while (sum > kWhole) {
    int worst = kMaxVertexBones - 1;
    while (units[worst] == 0) --worst;
    const std::uint32_t take = std::min(units[worst], sum - kWhole);
    units[worst] -= take;
    sum -= take;
  }
  // Strongest first, a stable order otherwise; the empty slots at the end with joint 0.
  std::array<int, kMaxVertexBones> order{0, 1, 2, 3};
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return units[a] > units[b]; });
  StoredWeights stored;
  for (int slot = 0; slot < kMaxVertexBones; ++slot) {
    const int i = order[slot];
    if (units[i] == 0) break;
    stored.joint[slot] = static_cast<std::uint16_t>(weights.bone[i]);
    stored.weight[slot] = static_cast<std::uint16_t>(units[i]);
  }
  return stored;
}

}  // namespace rigmint::exporter
