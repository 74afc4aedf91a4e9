// Points bucketed by position into cubic cells, for finding the points near a place without
// looking at every point: welding and the rig's checks of places that coincide.
#ifndef RIGMINT_PROGRAM_RIG_POINT_GRID_H
#define RIGMINT_PROGRAM_RIG_POINT_GRID_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "program/rig/rig.h"

namespace rigmint::rig {

class PointGrid {
 public:
  // Cells of edge `cell` (> 0, finite), sized for about `expected` points.
  PointGrid(double cell, std::size_t expected);

  // Adds point `index` at `p`, after every point added before it in its cell. A point with a
  // coordinate that is not finite is not added.
  void add(uint32_t index, const Vec3& p);

  // What a visit asks for next.
  enum class Next { kGoOn, kNextCell, kStop };

  // Visits the points of every cell a ball of `radius` (at most a few cells wide) about `p`
  // reaches, within a cell in the order they were added: `visit(index)` returns what next.
  // Returns false when a visit stopped the search.
  template <class Visit>
  bool near(const Vec3& p, double radius, Visit&& visit) const {
    CellKey low{}, high{};
    if (!range(p, radius, low, high)) return true;
    for (int64_t x = low.x; x <= high.x; ++x) {
      for (int64_t y = low.y; y <= high.y; ++y) {
        for (int64_t z = low.z; z <= high.z; ++z) {
          const uint32_t cell = find({x, y, z});
          if (cell == kNone) continue;
          for (uint32_t i = cells_[cell].head; i != kNone; i = next_[i]) {
            const Next next = visit(i);
            if (next == Next::kStop) return false;
            if (next == Next::kNextCell) break;
          }
        }
      }
    }
    return true;
  }

 private:
  static constexpr uint32_t kNone = 0xFFFFFFFFu;
  struct CellKey {
    int64_t x, y, z;
    friend bool operator==(const CellKey&, const CellKey&) = default;
  };
  struct Cell {
    CellKey key;
    uint32_t head, tail;
  };

  int64_t cellOf(double v) const;
  bool range(const Vec3& p, double radius, CellKey& low, CellKey& high) const;
  static std::size_t hash(const CellKey& key);
  uint32_t find(const CellKey& key) const;
  void grow();

  double cell_;
  std::vector<uint32_t> slots_;  // open addressing over cells_; kNone is empty
  std::vector<Cell> cells_;
  std::vector<uint32_t> next_;  // the next point of the same cell, by point index
};

}  // namespace rigmint::rig

#endif  // RIGMINT_PROGRAM_RIG_POINT_GRID_H
