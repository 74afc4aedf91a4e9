#include "scene/point_ids.h"

#include <cstddef>
#include <limits>
#include <stdexcept>

namespace {

constexpr uint32_t kEmpty = std::numeric_limits<uint32_t>::max();

// Fibonacci hashing: the top `bits` bits of the identifier times 2^64 / golden ratio. Host
// identifiers tend to be small counters or aligned addresses; the multiplication spreads both.
inline size_t slotOf(const void* id, unsigned bits) {
  const uint64_t key = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(id));
  return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - bits));
}

}  // namespace

PointIds densePointIds(const std::vector<Chain>& chains) {
  size_t total = 0;
  for (const Chain& chain : chains) total += chain.points.size();
  if (total >= kEmpty) throw std::length_error("too many points to number");

  PointIds out;
  out.start.reserve(chains.size() + 1);
  out.ids.reserve(total);

  // At most half full, so probe runs stay short. The table holds dense numbers; `keys` maps a
  // number back to its identifier for the comparison.
  unsigned bits = 1;
  while (bits < 63 && (uint64_t{1} << bits) < 2 * static_cast<uint64_t>(total)) ++bits;
  std::vector<uint32_t> table(size_t{1} << bits, kEmpty);
  std::vector<const void*> keys;
  const size_t mask = table.size() - 1;

  for (const Chain& chain : chains) {
    out.start.push_back(static_cast<uint32_t>(out.ids.size()));
    for (const ChainPoint& point : chain.points) {
      size_t slot = slotOf(point.pointId, bits);
      while (table[slot] != kEmpty && keys[table[slot]] != point.pointId) slot = (slot + 1) & mask;
      if (table[slot] == kEmpty) {
        table[slot] = static_cast<uint32_t>(keys.size());
        keys.push_back(point.pointId);
      }
      out.ids.push_back(table[slot]);
    }
  }
  out.start.push_back(static_cast<uint32_t>(out.ids.size()));
  out.count = static_cast<uint32_t>(keys.size());
  return out;
}
