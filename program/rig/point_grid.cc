#include "program/rig/point_grid.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "program/rig/prefetch.h"
#include "program/rig/vec3.h"

namespace rigmint::rig {
namespace {

// Cell numbers stay far from the ends of int64_t, so that a range about one never wraps.
constexpr double kFarthestCell = 4611686018427387904.0;  // 2^62

}  // namespace

PointGrid::PointGrid(double cell, std::size_t expected) : cell_(cell) {
  slots_.assign(std::bit_ceil(expected * 2 + 16), Slot{0, kNone});
  next_.assign(expected, kNone);
}

int64_t PointGrid::cellOf(double v) const {
  double q = std::floor(v / cell_);
  if (std::isnan(q)) q = 0;  // infinity over infinity, for a cell as wide as doubles go
  if (q < -kFarthestCell) q = -kFarthestCell;
  if (q > kFarthestCell) q = kFarthestCell;
  return static_cast<int64_t>(q);
}

PointGrid::Cells PointGrid::cells(const Vec3& p, double radius) const {
  Cells cells{};
  cells.any = finite(p);
  if (!cells.any) return cells;
  // A little more than the radius, so that rounding in the divisions loses no cell.
  const double reach = radius * (1 + 1e-9) + cell_ * 1e-9;
  // No farther than the cells the radius spans from the point's own, whatever p - reach
  // overflows to.
  const auto span = static_cast<int64_t>(std::min(std::ceil(reach / cell_), 1024.0));
  for (int i = 0; i < 3; ++i) {
    const int64_t own = cellOf(p[i]);
    cells.low[i] = std::max(cellOf(p[i] - reach), own - span);
    cells.high[i] = std::min(cellOf(p[i] + reach), own + span);
  }
  return cells;
}

uint32_t PointGrid::hash(const CellKey& key) {
  uint64_t h = static_cast<uint64_t>(key.x) * 0x9E3779B97F4A7C15ull;
  h ^= static_cast<uint64_t>(key.y) * 0xC2B2AE3D27D4EB4Full + (h >> 29);
  h ^= static_cast<uint64_t>(key.z) * 0x165667B19E3779F9ull + (h >> 31);
  h ^= h >> 32;
  return static_cast<uint32_t>(h);
}

void PointGrid::prefetch(const Cells& cells) const {
  if (!cells.any) return;
  const std::size_t mask = slots_.size() - 1;
  for (int64_t x = cells.low[0]; x <= cells.high[0]; ++x) {
    for (int64_t y = cells.low[1]; y <= cells.high[1]; ++y) {
      for (int64_t z = cells.low[2]; z <= cells.high[2]; ++z)
        rig::prefetch(&slots_[static_cast<std::size_t>(hash({x, y, z})) & mask]);
    }
  }
}

void PointGrid::grow() {
  std::vector<Slot> old(slots_.size() * 2, Slot{0, kNone});
  old.swap(slots_);
  for (const Slot& slot : old) {
    if (slot.head != kNone) slots_[find(slot.hash)] = slot;
  }
}

void PointGrid::add(uint32_t index, const Vec3& p) {
  if (!finite(p)) return;
  if (next_.size() <= index)
    next_.resize(std::max<std::size_t>(index + 1, next_.size() * 2), kNone);
  next_[index] = kNone;
  const uint32_t h = hash({cellOf(p[0]), cellOf(p[1]), cellOf(p[2])});
  Slot& slot = slots_[find(h)];
  if (slot.head != kNone) {
    next_[index] = slot.head;
    slot.head = index;
    return;
  }
  slot = {h, index};
  if (++cells_ * 2 > slots_.size()) grow();
}

}  // namespace rigmint::rig
