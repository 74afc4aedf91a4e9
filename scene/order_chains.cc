#include "scene/order_chains.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();

// The pass runs on slot -> chain numbers; the Chain objects move once, at the end. For every
// point, `holders` keeps the sorted slots whose chain holds it (each chain once), in a segment of
// fixed length: a swap moves a chain between two slots but never changes which points it holds.
// "The next slot after k whose chain holds r" is then a binary search in r's segment.
class SwapPass {
 public:
  explicit SwapPass(const PointIds& ids)
      : ids_(ids), slotChain_(ids.start.size() - 1), first_(ids.count + 1, 0),
        mark_(ids.count, kNone) {
    const uint32_t n = static_cast<uint32_t>(slotChain_.size());
    for (uint32_t c = 0; c < n; ++c) {
      slotChain_[c] = c;
      for (uint32_t p : pointsOf(c)) {
        if (mark_[p] != c) {
          mark_[p] = c;
          ++first_[p + 1];
        }
      }
    }
    for (uint32_t p = 0; p < ids.count; ++p) first_[p + 1] += first_[p];
    // Chains are visited in slot order, so every segment fills sorted. mark_ becomes each
    // segment's fill position; a point repeated in a chain finds that chain already last.
    holders_.resize(first_[ids.count]);
    std::copy(first_.begin(), first_.end() - 1, mark_.begin());
    for (uint32_t c = 0; c < n; ++c) {
      for (uint32_t p : pointsOf(c)) {
        if (mark_[p] == first_[p] || holders_[mark_[p] - 1] != c) holders_[mark_[p]++] = c;
      }
    }
    std::fill(mark_.begin(), mark_.end(), 0);
  }

  void run() {
    const uint32_t n = static_cast<uint32_t>(slotChain_.size());
    for (uint32_t s = 0; s + 1 < n; ++s) {
      if (pointsOf(slotChain_[s]).empty()) continue;  // no root
      uint32_t k = s;
      for (;;) {
        const uint32_t root = pointsOf(slotChain_[s]).front();
        const uint32_t* segment = holders_.data() + first_[root];
        const uint32_t* end = holders_.data() + first_[root + 1];
        const uint32_t* next = std::upper_bound(segment, end, k);
        if (next == end) break;
        k = *next;
        swapSlots(s, k);
      }
    }
  }

  // The chains' capture numbers, slot by slot. Ends the pass.
  std::vector<uint32_t> takeSlotChain() { return std::move(slotChain_); }

 private:
  struct Span {
    const uint32_t* b;
    const uint32_t* e;
    const uint32_t* begin() const { return b; }
    const uint32_t* end() const { return e; }
    bool empty() const { return b == e; }
    uint32_t front() const { return *b; }
  };

  Span pointsOf(uint32_t chain) const {
    const uint32_t* all = ids_.ids.data();
    return {all + ids_.start[chain], all + ids_.start[chain + 1]};
  }

  // Swaps the chains of slots s < k. A point both chains hold keeps its slots; a point only the
  // old chain of s holds moves from s to k in its segment, one only the old chain of k holds
  // from k to s. mark_ tells them apart, with values from stamp_ upwards: stamp_ held by the
  // chain of k, +1 by the chain of s only, +2 by both, +3 by the chain of k only, moved.
  void swapSlots(uint32_t s, uint32_t k) {
    if (stamp_ > kNone - 8) {
      std::fill(mark_.begin(), mark_.end(), 0);
      stamp_ = 4;
    }
    const uint32_t atS = slotChain_[s];
    const uint32_t atK = slotChain_[k];
    for (uint32_t p : pointsOf(atK)) mark_[p] = stamp_;
    for (uint32_t p : pointsOf(atS)) {
      if (mark_[p] == stamp_ || mark_[p] == stamp_ + 2) {
        mark_[p] = stamp_ + 2;
      } else if (mark_[p] != stamp_ + 1) {
        mark_[p] = stamp_ + 1;
        moveHolder(p, s, k);
      }
    }
    for (uint32_t p : pointsOf(atK)) {
      if (mark_[p] == stamp_) {
        mark_[p] = stamp_ + 3;
        moveHolder(p, k, s);
      }
    }
    stamp_ += 4;
    slotChain_[s] = atK;
    slotChain_[k] = atS;
  }

  // Replaces slot `from` by slot `to` in the point's segment, which holds `from` but not `to`,
  // keeping it sorted.
  void moveHolder(uint32_t point, uint32_t from, uint32_t to) {
    uint32_t* segment = holders_.data() + first_[point];
    uint32_t* end = holders_.data() + first_[point + 1];
    uint32_t* at = std::lower_bound(segment, end, from);
    if (to > from) {
      uint32_t* place = std::lower_bound(at + 1, end, to);
      std::copy(at + 1, place, at);
      *(place - 1) = to;
    } else {
      uint32_t* place = std::lower_bound(segment, at, to);
      std::copy_backward(place, at, at + 1);
      *place = to;
    }
  }

  const PointIds& ids_;
  std::vector<uint32_t> slotChain_;
  std::vector<uint32_t> first_;    // point -> start of its segment in holders_
  std::vector<uint32_t> holders_;
  std::vector<uint32_t> mark_;
  uint32_t stamp_ = 4;
};

// The point ids of the chains in their new order.
PointIds reordered(const PointIds& ids, const std::vector<uint32_t>& slotChain) {
  PointIds out;
  out.count = ids.count;
  out.start.reserve(ids.start.size());
  out.ids.reserve(ids.ids.size());
  for (uint32_t chain : slotChain) {
    out.start.push_back(static_cast<uint32_t>(out.ids.size()));
    out.ids.insert(out.ids.end(), ids.ids.begin() + ids.start[chain],
                   ids.ids.begin() + ids.start[chain + 1]);
  }
  out.start.push_back(static_cast<uint32_t>(out.ids.size()));
  return out;
}

// Puts chains[slotChain[s]] into slot s for every s, following the permutation's cycles.
// Consumes slotChain (each finished slot is marked by pointing at itself).
void moveChains(std::vector<Chain>& chains, std::vector<uint32_t>& slotChain) {
  for (uint32_t s = 0; s < slotChain.size(); ++s) {
    if (slotChain[s] == s) continue;
    Chain held = std::move(chains[s]);
    uint32_t slot = s;
    while (slotChain[slot] != s) {
      const uint32_t from = slotChain[slot];
      chains[slot] = std::move(chains[from]);
      slotChain[slot] = slot;
      slot = from;
    }
    chains[slot] = std::move(held);
    slotChain[slot] = slot;
  }
}

}  // namespace

void orderChains(RunState& run) {
  PointIds ids;
  orderChains(run, ids);
}

void orderChains(RunState& run, PointIds& ids) {
  ids = densePointIds(run.chains);
  if (run.chains.size() < 2) return;
  std::vector<uint32_t> slotChain;
  {
    SwapPass pass(ids);
    pass.run();
    slotChain = pass.takeSlotChain();
  }
  ids = reordered(ids, slotChain);
  moveChains(run.chains, slotChain);
}
