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

  // Adds point `index` at `p`, before every point added before it in its cell. A point with a
  // coordinate that is not finite is not added.
  void add(uint32_t index, const Vec3& p);

  // What a visit asks for next.
  enum class Next { kGoOn, kStop };

  // The cells a ball of `radius` (at most a few cells wide) about `p` reaches; none when `p`
  // is not finite.
  struct Cells {
    int64_t low[3], high[3];
    bool any;
  };
  Cells cells(const Vec3& p, double radius) const;

  // Visits the points of `cells`, within a cell the last added first: `visit(index)`
  // returns what next. Returns false when a visit stopped the search. A point may be visited
  // more than once and points of cells out of reach may be visited too (cells are told apart by
  // a hash of their numbers): `visit` measures the distance itself.
  template <class Visit>
  bool near(const Cells& cells, Visit&& visit) const {
    if (!cells.any) return true;
    for (int64_t x = cells.low[0]; x <= cells.high[0]; ++x) {
      for (int64_t y = cells.low[1]; y <= cells.high[1]; ++y) {
        for (int64_t z = cells.low[2]; z <= cells.high[2]; ++z) {
          const Slot& slot = slots_[find(hash({x, y, z}))];
          for (uint32_t i = slot.head; i != kNone; i = next_[i]) {
            const Next next = visit(i);
            if (next == Next::kStop) return false;
          }
        }
      }
    }
    return true;
  }
  template <class Visit>
  bool near(const Vec3& p, double radius, Visit&& visit) const {
    return near(cells(p, radius), visit);
  }

  // Asks the processor to fetch what near(cells) will look at, for a search a few points ahead
  // of the one at hand: the cells of a large grid are a cache miss each.
  void prefetch(const Cells& cells) const;

 private:
  static constexpr uint32_t kNone = 0xFFFFFFFFu;
  struct CellKey {
    int64_t x, y, z;
  };
  // A cell by the hash of its numbers and its last point added; head is kNone for an empty
  // slot.
  struct Slot {
    uint32_t hash;
    uint32_t head;
  };

  int64_t cellOf(double v) const;
  static uint32_t hash(const CellKey& key);
  // The slot of the cell of `hash`, or the empty slot where it would go.
  std::size_t find(uint32_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t s = static_cast<std::size_t>(hash) & mask;
    while (slots_[s].head != kNone && slots_[s].hash != hash) s = (s + 1) & mask;
    return s;
  }
  void grow();

  double cell_;
  std::size_t cells_ = 0;
  std::vector<Slot> slots_;     // open addressing over the cells
  std::vector<uint32_t> next_;  // the point added before it to the same cell, by point index
};

}  // namespace rigmint::rig

#endif  // RIGMINT_PROGRAM_RIG_POINT_GRID_H
