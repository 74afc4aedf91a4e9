#include "program/rig/point_grid.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "program/rig/vec3.h"

namespace rigmint::rig {
namespace {

// Cell numbers stay far from the ends of int64_t, so that a range about one never wraps.
constexpr double kFarthestCell = 4611686018427387904.0;  // 2^62

}  // namespace

PointGrid::PointGrid(double cell, std::size_t expected) : cell_(cell) {
  slots_.assign(std::bit_ceil(expected * 2 + 16), kNone);
  cells_.reserve(expected);
}

int64_t PointGrid::cellOf(double v) const {
  double q = std::floor(v / cell_);
  if (std::isnan(q)) q = 0;  // infinity over infinity, for a cell as wide as doubles go
  if (q < -kFarthestCell) q = -kFarthestCell;
  if (q > kFarthestCell) q = kFarthestCell;
  return static_cast<int64_t>(q);
}

bool PointGrid::range(const Vec3& p, double radius, CellKey& low, CellKey& high) const {
  if (!finite(p)) return false;
  // A little more than the radius, so that rounding in the divisions loses no cell.
  const double reach = radius * (1 + 1e-9) + cell_ * 1e-9;
  // No farther than the cells the radius spans from the point's own, whatever p - reach
  // overflows to.
  const auto span = static_cast<int64_t>(std::min(std::ceil(reach / cell_), 1024.0));
  int64_t* const lows[3] = {&low.x, &low.y, &low.z};
  int64_t* const highs[3] = {&high.x, &high.y, &high.z};
  for (int i = 0; i < 3; ++i) {
    const int64_t own = cellOf(p[i]);
    *lows[i] = std::max(cellOf(p[i] - reach), own - span);
    *highs[i] = std::min(cellOf(p[i] + reach), own + span);
  }
  return true;
}

std::size_t PointGrid::hash(const CellKey& key) {
  uint64_t h = static_cast<uint64_t>(key.x) * 0x9E3779B97F4A7C15ull;
  h ^= static_cast<uint64_t>(key.y) * 0xC2B2AE3D27D4EB4Full + (h >> 29);
  h ^= static_cast<uint64_t>(key.z) * 0x165667B19E3779F9ull + (h >> 31);
  h ^= h >> 32;
  return static_cast<std::size_t>(h);
}

uint32_t PointGrid::find(const CellKey& key) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t s = hash(key) & mask;; s = (s + 1) & mask) {
    const uint32_t cell = slots_[s];
    if (cell == kNone || cells_[cell].key == key) return cell;
  }
}

void PointGrid::grow() {
  slots_.assign(slots_.size() * 2, kNone);
  const std::size_t mask = slots_.size() - 1;
  for (uint32_t c = 0; c < cells_.size(); ++c) {
    std::size_t s = hash(cells_[c].key) & mask;
    while (slots_[s] != kNone) s = (s + 1) & mask;
    slots_[s] = c;
  }
}

void PointGrid::add(uint32_t index, const Vec3& p) {
  if (!finite(p)) return;
  const CellKey key{cellOf(p[0]), cellOf(p[1]), cellOf(p[2])};
  if (next_.size() <= index)
    next_.resize(std::max<std::size_t>(index + 1, next_.size() * 2), kNone);
  next_[index] = kNone;
  const std::size_t mask = slots_.size() - 1;
  std::size_t s = hash(key) & mask;
  for (; slots_[s] != kNone; s = (s + 1) & mask) {
    Cell& cell = cells_[slots_[s]];
    if (cell.key == key) {
      next_[cell.tail] = index;
      cell.tail = index;
      return;
    }
  }
  slots_[s] = static_cast<uint32_t>(cells_.size());
  cells_.push_back({key, index, index});
  if (cells_.size() * 2 > slots_.size()) grow();
}

}  // namespace rigmint::rig
