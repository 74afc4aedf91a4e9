#include "plugin/scene/point_ids.h"

#include <algorithm>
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
  uintptr_t low = std::numeric_limits<uintptr_t>::max();
  uintptr_t high = 0;
  uintptr_t differing = 0;  // bits in which some identifier differs from the first
  const void* firstId = nullptr;
  for (const Chain& chain : chains) {
    if (total == 0 && !chain.points.empty()) firstId = chain.points.front().pointId;
    total += chain.points.size();
    for (const ChainPoint& point : chain.points) {
      const uintptr_t key = reinterpret_cast<uintptr_t>(point.pointId);
      low = std::min(low, key);
      high = std::max(high, key);
      differing |= key ^ reinterpret_cast<uintptr_t>(firstId);
    }
  }
  if (total >= kEmpty) throw std::length_error("too many points to number");

  PointIds out;
  out.start.reserve(chains.size() + 1);
  out.ids.reserve(total);
  uint32_t count = 0;
  const auto number = [&](uint32_t& entry) {
    if (entry == kEmpty) entry = count++;
    out.ids.push_back(entry);
  };

  // Identifiers that fill a range densely once the low bits they all share are dropped (counters,
  // addresses in one array) index a table directly; any others go through a hash.
  unsigned shift = 0;
  while (shift + 1 < sizeof(uintptr_t) * 8 && differing != 0 && ((differing >> shift) & 1) == 0) {
    ++shift;
  }
  const uint64_t span = total == 0 ? 0 : static_cast<uint64_t>((high - low) >> shift) + 1;
  if (span <= 4 * static_cast<uint64_t>(total) &&
      span <= std::numeric_limits<size_t>::max() / sizeof(uint32_t)) {
    std::vector<uint32_t> table(static_cast<size_t>(span), kEmpty);
    const auto entry = [&](const ChainPoint& point) -> uint32_t& {
      return table[(reinterpret_cast<uintptr_t>(point.pointId) - low) >> shift];
    };
    for (size_t c = 0; c < chains.size(); ++c) {
      // A chain's first point tends to lie elsewhere than the others, which tend to be new.
      if (c + kPrefetchChains < chains.size()) {
        const std::vector<ChainPoint>& ahead = chains[c + kPrefetchChains].points;
        if (!ahead.empty()) {
          prefetch(&entry(ahead.front()));
          prefetch(&entry(ahead.back()));
        }
      }
      out.start.push_back(static_cast<uint32_t>(out.ids.size()));
      for (const ChainPoint& point : chains[c].points) number(entry(point));
    }
  } else {
    // At most half full, so probe runs stay short. The table holds dense numbers; `keys` maps a
    // number back to its identifier for the comparison.
    unsigned bits = 1;
    while (bits + 2 < sizeof(size_t) * 8 &&
           (uint64_t{1} << bits) < 2 * static_cast<uint64_t>(total)) {
      ++bits;
    }
    std::vector<uint32_t> table(size_t{1} << bits, kEmpty);
    std::vector<const void*> keys;
    keys.reserve(total);
    const size_t mask = table.size() - 1;
    for (const Chain& chain : chains) {
      out.start.push_back(static_cast<uint32_t>(out.ids.size()));
      for (const ChainPoint& point : chain.points) {
        size_t slot = slotOf(point.pointId, bits);
        while (table[slot] != kEmpty && keys[table[slot]] != point.pointId)
          slot = (slot + 1) & mask;
        if (table[slot] == kEmpty) keys.push_back(point.pointId);
        number(table[slot]);
      }
    }
  }
  out.start.push_back(static_cast<uint32_t>(out.ids.size()));
  out.count = count;
  return out;
}
