#include "scene/order_chains.h"

#include "scene/order_chains_passes.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();

// A point held by at most this many chains keeps the chains themselves: its next holder after a
// slot is found by looking at where they are now, and moving chains costs it nothing. A point
// held by more keeps the sorted slots of its holders, which the moves keep up to date.
constexpr uint32_t kFewHolders = 8;

// A point held by at least this many chains, and by at least one in 64 of all, keeps its
// holders' slots as a bitmap over all slots instead (at most eight bytes per holder): moving a
// chain then sets and clears bits, where a sorted segment would shift up to all its entries.
constexpr uint32_t kBitmapHolders = 64;

// A chain of at most this many points in the slot right after the current one is looked
// through directly before the index is asked.
constexpr ptrdiff_t kShortChain = 4;

// The pass of swaps hands the remaining rounds to the pass by runs once, within a window of
// at least this much work plus one step per chain and per point, the steps to the very next
// slot outnumber the other steps and the rounds by this factor. Measured with
// order_numbering_bench (see orderSlots).
constexpr uint64_t kRunWindowBase = 4096;
constexpr uint64_t kRunGain = 16;

// Inputs for which the rounds' comparisons, chains times points, stay below this are ordered
// straightforwardly: setting up the indexes costs more there.
constexpr uint64_t kStraightWork = 2048;

// Sets of slots as bitmaps over all slots, with a summary bit per 64-bit word, so that the next
// member after a slot is found skipping empty words 64 at a time.
class SlotSets {
 public:
  SlotSets(uint32_t slots, uint32_t sets)
      : words_((size_t{slots} + 63) / 64),
        stride_(words_ + (words_ + 63) / 64),
        bits_(stride_ * sets, 0) {}

  void insert(uint32_t set, uint32_t slot) {
    uint64_t* words = bits_.data() + stride_ * set;
    words[slot / 64] |= uint64_t{1} << (slot % 64);
    words[words_ + slot / 4096] |= uint64_t{1} << (slot / 64 % 64);
  }

  void erase(uint32_t set, uint32_t slot) {
    uint64_t* words = bits_.data() + stride_ * set;
    words[slot / 64] &= ~(uint64_t{1} << (slot % 64));
    if (words[slot / 64] == 0) words[words_ + slot / 4096] &= ~(uint64_t{1} << (slot / 64 % 64));
  }

  // The first member after `after`, or kNone.
  uint32_t next(uint32_t set, uint32_t after) const {
    const uint64_t* words = bits_.data() + stride_ * set;
    const uint64_t* summary = words + words_;
    const uint64_t from = uint64_t{after} + 1;
    size_t word = static_cast<size_t>(from / 64);
    if (word >= words_) return kNone;
    const uint64_t here = words[word] & (~uint64_t{0} << (from % 64));
    if (here != 0) return static_cast<uint32_t>(word * 64 + std::countr_zero(here));
    if (++word >= words_) return kNone;
    size_t group = word / 64;
    uint64_t present = summary[group] & (~uint64_t{0} << (word % 64));
    while (present == 0) {
      if (++group >= stride_ - words_) return kNone;
      present = summary[group];
    }
    word = group * 64 + static_cast<size_t>(std::countr_zero(present));
    return static_cast<uint32_t>(word * 64 + std::countr_zero(words[word]));
  }

 private:
  size_t words_;  // per set, followed by its summary words
  size_t stride_;
  std::vector<uint64_t> bits_;
};

// The pass runs on slot <-> chain numbers; the Chain objects move once, at the end. Chains move
// between slots but never change which points they hold, so every point's holders fill a
// segment of fixed length.
//
// One slot s at a time, and all of its swaps at once. Each swap puts the chain from slot s into
// slot k and goes on comparing only slots after k, which no swap of this round has touched yet;
// so the slots a round visits, s = a0 < a1 < ... < am, follow from the state at the round's start:
// a(i+1) is the next slot after a(i) holding the root of a(i)'s chain. In effect the chain of
// a(i) moves to a(i+1), and that of am to s. The sorted segments and bitmaps are then brought up
// to date slot by slot, for the points the slot's old and new chain do not share.
//
// Costs: a round takes one search per visited slot (at most kFewHolders looks, a binary search,
// or a bitmap scan) and, per visited slot, work in proportion to its two chains' points; a
// sorted segment's rotations in a round cover each of its entries at most once, and it holds
// fewer than max(kBitmapHolders, slots / 64) of them.
class SwapPass {
 public:
  explicit SwapPass(const PointIds& ids) : ids_(ids) {
    const uint32_t n = static_cast<uint32_t>(ids.start.size() - 1);
    slotChain_.resize(n);
    chainSlot_.resize(n);
    chainRoot_.resize(n);
    for (uint32_t c = 0; c < n; ++c) {
      slotChain_[c] = c;
      chainSlot_[c] = c;
      chainRoot_[c] = ids.start[c] < ids.start[c + 1] ? ids.ids[ids.start[c]] : kNone;
    }

    // Holders, each chain once per point. Chains are visited in order and slot c holds chain c,
    // so every segment fills sorted both ways. `seen` is first each point's last chain, then its
    // segment's fill position, then its many-holder number.
    std::vector<uint32_t> seen(ids.count, kNone);
    first_.assign(ids.count + 1, 0);
    for (uint32_t c = 0; c < n; ++c) {
      for (uint32_t p : pointsOf(c)) {
        if (seen[p] != c) {
          seen[p] = c;
          ++first_[p + 1];
        }
      }
    }
    for (uint32_t p = 0; p < ids.count; ++p) first_[p + 1] += first_[p];
    holders_.resize(first_[ids.count]);
    std::copy(first_.begin(), first_.end() - 1, seen.begin());
    for (uint32_t c = 0; c < n; ++c) {
      for (uint32_t p : pointsOf(c)) {
        if (seen[p] == first_[p] || holders_[seen[p] - 1] != c) holders_[seen[p]++] = c;
      }
    }

    // A bitmap point's segment is no longer searched; its first entry keeps the bitmap's number.
    bitmapHolders_ = std::max<uint64_t>(kBitmapHolders, (uint64_t{n} + 63) / 64);
    uint32_t bitmaps = 0;
    for (uint32_t p = 0; p < ids.count; ++p) bitmaps += bitmap(p) ? 1 : 0;
    sets_ = SlotSets(n, bitmaps);
    bitmaps = 0;
    for (uint32_t p = 0; p < ids.count; ++p) {
      seen[p] = kNone;
      if (few(p)) continue;
      seen[p] = static_cast<uint32_t>(many_.size());
      many_.push_back(ManyState{p, 0, 0, 0, 0, kNone});
      if (!bitmap(p)) continue;
      for (uint32_t chain : holdersOf(p)) sets_.insert(bitmaps, chain);
      many_.back().bitmap = bitmaps;
      holders_[first_[p]] = bitmaps++;
    }
    manyStart_.reserve(n + 1);
    for (uint32_t c = 0; c < n; ++c) {
      manyStart_.push_back(static_cast<uint32_t>(manyOfChain_.size()));
      for (uint32_t p : pointsOf(c)) {
        const uint32_t m = seen[p];
        if (m == kNone || many_[m].mark == c + 1) continue;
        many_[m].mark = c + 1;
        manyOfChain_.push_back(m);
      }
    }
    manyStart_.push_back(static_cast<uint32_t>(manyOfChain_.size()));
    for (ManyState& state : many_) state.mark = 0;
  }

  // Rounds 0 .. rounds - 1, or fewer (see orderSlotsBySwaps); returns the number done.
  uint32_t run(uint32_t rounds, bool yieldToRuns) {
    const uint32_t n = static_cast<uint32_t>(slotChain_.size());
    rounds = n < 2 ? 0 : std::min(rounds, n - 1);
    // The steps of the rounds in a window of work: to the very next slot, and otherwise (a jump
    // to a later slot, or a round's start).
    const uint64_t window = kRunWindowBase + ids_.start.size() + ids_.ids.size();
    uint64_t runSteps = 0;
    uint64_t otherSteps = 0;
    for (uint32_t s = 0; s < rounds; ++s) {
      if (yieldToRuns && runSteps + otherSteps >= window) {
        if (runSteps >= kRunGain * otherSteps) return s;
        runSteps = otherSteps = 0;
      }
      ++otherSteps;
      if (chainRoot_[slotChain_[s]] == kNone) continue;
      visited_.assign(1, s);
      // One common root for many steps is common among the swap-heavy rounds: its search then
      // goes on from where the last one ended.
      uint32_t lastRoot = kNone;
      const uint32_t* lastFound = nullptr;
      for (;;) {
        const uint32_t at = visited_.back();
        const uint32_t root = chainRoot_[slotChain_[at]];
        uint32_t next = kNone;
        // Swap-heavy rounds of short chains mostly go on with the very next slot.
        if (at + 1 < slotChain_.size()) {
          const IdSpan neighbour = pointsOf(slotChain_[at + 1]);
          if (neighbour.e - neighbour.b <= kShortChain &&
              std::find(neighbour.b, neighbour.e, root) != neighbour.e) {
            visited_.push_back(at + 1);
            ++runSteps;
            continue;
          }
        }
        if (few(root)) {
          for (uint32_t chain : holdersOf(root)) {
            const uint32_t slot = chainSlot_[chain];
            if (slot > at && slot < next) next = slot;
          }
        } else if (bitmap(root)) {
          next = sets_.next(holders_[first_[root]], at);
        } else {
          const IdSpan segment = holdersOf(root);
          const uint32_t* found = root == lastRoot ? gallop(lastFound + 1, segment.e, at + 1)
                                                   : std::upper_bound(segment.b, segment.e, at);
          if (found != segment.e) next = *found;
          lastRoot = root;
          lastFound = found;
        }
        if (next == kNone) break;
        ++(next == at + 1 ? runSteps : otherSteps);
        visited_.push_back(next);
      }
      if (visited_.size() > 1) moveRound(s + 1);
    }
    return rounds;
  }

  // The chains' capture numbers, slot by slot. Ends the pass.
  std::vector<uint32_t> takeSlotChain() { return std::move(slotChain_); }

 private:
  // A point of many holders: its number, the stamp of the last slot change that looked at it,
  // and its state in the current round r: `round` 2r + 1 while an event at `pendingSlot` waits
  // for its pair at `position` in the segment; 2r when none waits and the next search starts at
  // `position`; anything else means no event yet this round.
  struct ManyState {
    uint32_t point;
    uint32_t mark;
    uint32_t round;
    uint32_t pendingSlot;
    uint32_t position;
    uint32_t bitmap;  // its number in sets_, kNone when the point keeps a sorted segment
  };

  uint32_t holderCount(uint32_t point) const { return first_[point + 1] - first_[point]; }
  bool few(uint32_t point) const { return holderCount(point) <= kFewHolders; }
  bool bitmap(uint32_t point) const { return !few(point) && holderCount(point) >= bitmapHolders_; }

  IdSpan pointsOf(uint32_t chain) const { return ::pointsOf(ids_, chain); }

  IdSpan holdersOf(uint32_t point) const {
    const uint32_t* all = holders_.data();
    return {all + first_[point], all + first_[point + 1]};
  }

  IdSpan manyOf(uint32_t chain) const {
    const uint32_t* all = manyOfChain_.data();
    return {all + manyStart_[chain], all + manyStart_[chain + 1]};
  }

  // Moves the chains of the round's visited slots one step along them, the last one to the
  // round's first slot. `round` is distinct for every round, never 0.
  void moveRound(uint32_t round) {
    const size_t last = visited_.size() - 1;
    uint32_t incoming = slotChain_[visited_[last]];
    for (size_t i = 0; i <= last; ++i) {
      const uint32_t slot = visited_[i];
      const uint32_t outgoing = slotChain_[slot];
      changeHolder(slot, outgoing, incoming, round);
      slotChain_[slot] = incoming;
      chainSlot_[incoming] = slot;
      incoming = outgoing;
    }
  }

  // Slot `slot` changes from chain `outgoing` to chain `incoming`: it leaves the segments of
  // the many-holder points only `outgoing` holds and joins those of the ones only `incoming`
  // holds. mark is stamp_ for a point `incoming` holds, stamp_ + 1 for one both hold.
  void changeHolder(uint32_t slot, uint32_t outgoing, uint32_t incoming, uint32_t round) {
    const IdSpan in = manyOf(incoming);
    const IdSpan out = manyOf(outgoing);
    if (in.b == in.e && out.b == out.e) return;
    if (stamp_ > kNone - 4) {
      for (ManyState& state : many_) state.mark = 0;
      stamp_ = 2;
    }
    for (uint32_t m : in) many_[m].mark = stamp_;
    for (uint32_t m : out) {
      if (many_[m].mark == stamp_) {
        many_[m].mark = stamp_ + 1;
      } else if (many_[m].bitmap != kNone) {
        sets_.erase(many_[m].bitmap, slot);
      } else {
        pairUp(many_[m], slot, round, false);
      }
    }
    for (uint32_t m : in) {
      if (many_[m].mark != stamp_) continue;
      if (many_[m].bitmap != kNone) {
        sets_.insert(many_[m].bitmap, slot);
      } else {
        pairUp(many_[m], slot, round, true);
      }
    }
    stamp_ += 2;
  }

  // Along a round's slots in order, a point's leavings and joinings alternate (it is a run of
  // slots whose chains hold it that moves one slot on), as many of each. Each is paired with
  // the one before it, and the slot that left is replaced by the one that joined: a rotation
  // over the segment's entries between two neighbouring events only, so a round visits each
  // entry at most once, however the swaps went. The searches go on from the point's last event,
  // since its events come in increasing slot order.
  void pairUp(ManyState& state, uint32_t slot, uint32_t round, bool joins) {
    uint32_t* segment = holders_.data() + first_[state.point];
    uint32_t* end = holders_.data() + first_[state.point + 1];
    uint32_t* from = state.round == 2 * round ? segment + state.position : segment;
    if (state.round != 2 * round + 1) {
      state.round = 2 * round + 1;
      state.pendingSlot = slot;
      state.position = static_cast<uint32_t>(gallop(from, end, slot) - segment);
      return;
    }
    uint32_t* pending = segment + state.position;
    uint32_t* at;
    if (joins) {  // the pending slot left: the entries up to `slot` close up behind it
      at = gallop(pending + 1, end, slot);
      std::copy(pending + 1, at, pending);
      *(at - 1) = slot;
    } else {  // the pending slot joined: the entries up to `slot` make room before them
      at = gallop(pending, end, slot);
      std::copy_backward(pending, at, at + 1);
      *pending = state.pendingSlot;
      ++at;
    }
    state.round = 2 * round;
    state.position = static_cast<uint32_t>(at - segment);
  }

  // The first entry at or after `from` that is not below `value`, searched in growing steps
  // from `from`: cheap when it is near.
  template <typename T>
  static T* gallop(T* from, T* end, uint32_t value) {
    if (from == end || *from >= value) return from;
    T* low = from;  // below value
    size_t step = 1;
    while (static_cast<size_t>(end - low) > step && low[step] < value) {
      low += step;
      step *= 2;
    }
    T* high = static_cast<size_t>(end - low) > step ? low + step : end;
    return std::lower_bound(low + 1, high, value);
  }

  const PointIds& ids_;
  std::vector<uint32_t> slotChain_;
  std::vector<uint32_t> chainSlot_;
  std::vector<uint32_t> chainRoot_;  // a chain's first point, kNone for a chain without points
  std::vector<uint32_t> first_;      // point -> start of its segment in holders_
  std::vector<uint32_t> holders_;    // few holders: the chains; many: their sorted slots
  uint64_t bitmapHolders_ = 0;       // from this many holders on, a point keeps a bitmap
  SlotSets sets_{0, 0};
  std::vector<ManyState> many_;        // the points of many holders
  std::vector<uint32_t> manyStart_;    // chain -> start of its many-holder points in manyOfChain_
  std::vector<uint32_t> manyOfChain_;  // each chain's distinct many-holder points (many_ numbers)
  std::vector<uint32_t> visited_;      // the current round's slots, in increasing order
  uint32_t stamp_ = 2;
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

void orderSlotsStraight(const PointIds& ids, std::vector<uint32_t>& slotChain) {
  const uint32_t* all = ids.ids.data();
  const size_t n = slotChain.size();
  for (size_t s = 0; s + 1 < n; ++s) {
    for (size_t k = s + 1; k < n; ++k) {
      const uint32_t chain = slotChain[s];
      if (ids.start[chain] == ids.start[chain + 1]) break;  // no root
      const uint32_t root = all[ids.start[chain]];
      const uint32_t* begin = all + ids.start[slotChain[k]];
      const uint32_t* end = all + ids.start[slotChain[k] + 1];
      if (std::find(begin, end, root) != end) std::swap(slotChain[s], slotChain[k]);
    }
  }
}

std::vector<uint32_t> orderSlotsBySwaps(const PointIds& ids, uint32_t& rounds, bool yieldToRuns) {
  SwapPass pass(ids);
  rounds = pass.run(rounds, yieldToRuns);
  return pass.takeSlotChain();
}

std::vector<uint32_t> orderSlots(const PointIds& ids) {
  const uint32_t n = static_cast<uint32_t>(ids.start.size() - 1);
  if (uint64_t{n} * ids.ids.size() <= kStraightWork) {
    std::vector<uint32_t> slotChain(n);
    for (uint32_t c = 0; c < n; ++c) slotChain[c] = c;
    orderSlotsStraight(ids, slotChain);
    return slotChain;
  }
  uint32_t rounds = n;
  std::vector<uint32_t> slotChain = orderSlotsBySwaps(ids, rounds, true);
  if (rounds + 1 < n) orderSlotsByRuns(ids, slotChain, rounds);
  return slotChain;
}

void orderChains(RunState& run) {
  PointIds ids;
  orderChains(run, ids);
}

void orderChains(RunState& run, PointIds& ids) {
  // Slot and round numbers must fit the pass's 32-bit counters with room to spare.
  if (run.chains.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    throw std::length_error("too many chains to order");
  }
  ids = densePointIds(run.chains);
  if (run.chains.size() < 2) return;
  std::vector<uint32_t> slotChain = orderSlots(ids);
  ids = reordered(ids, slotChain);
  moveChains(run.chains, slotChain);
}
