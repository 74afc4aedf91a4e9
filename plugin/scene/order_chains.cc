#include "plugin/scene/order_chains.h"

#include "plugin/scene/order_chains_passes.h"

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
constexpr uint32_t kRoot = kNone - 1;  // beyond any chain number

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

// Which procedure does the rest of the rounds is decided on estimates of their costs, in about
// nanoseconds on the machine they were calibrated on (only the ratios matter), fitted to
// order_numbering_bench's BM_TestShapeProcedure figures for the three procedures:
// - straightforward: per slot compared, kStraightSlot plus kStraightPoint per point of the
//   average chain (tenths of a nanosecond);
// - swaps: its set-up per chain and point, and per round, visited slot and many-holder
//   point moved;
// - runs: its set-up per chain and point, per round, and per run end (a jump or a round's
//   last slot) a constant plus a tree step, 4 log2 n, per tree search: about three plus the
//   end chain's many-holder points.
constexpr uint64_t kStraightSlot = 25;
constexpr uint64_t kStraightPoint = 12;
constexpr uint64_t kSwapsSetUp = 30;
constexpr uint64_t kSwapsRound = 5;
constexpr uint64_t kSwapsStep = 8;
constexpr uint64_t kSwapsHolder = 4;
constexpr uint64_t kRunsSetUp = 60;
constexpr uint64_t kRunsRound = 20;
constexpr uint64_t kRunsEnd = 60;

// The pass of swaps weighs the procedures after each window of this much of its own work plus
// its set-up, and hands the rest over to the straightforward pass when that is expected to be
// cheaper, to the pass by runs when that is by a quarter (its set-up is dearer). The
// straightforward one, whose cost alone does not follow the swaps, takes over only where its
// whole rest is expected to cost at most twice what the swaps spent so far, or kStraightFree:
// a misjudged rest then costs a bounded factor.
constexpr uint64_t kWindow = 2000;
constexpr double kMargin = 1.25;
constexpr double kStraightFree = 16e6;

// Up to this many chains the straightforward pass costs less than the others' set-up,
// whatever the chains.
constexpr size_t kFewChains = 16;

// Where at least one chain in four has its root in the very next chain, rounds tend to swap
// through most slots; where fewer than half do, mostly in short runs, which the straightforward
// pass does cheapest (many chains on a few points). Such chains are ordered straightforwardly
// from the start up to an expected cost of kShortRunsStraight; chains with longer runs (shared
// roots, spines), where the pass by runs wins once its set-up is paid, up to kLongRunsStraight.
constexpr double kShortRunsStraight = 1e7;
constexpr double kLongRunsStraight = 4e5;

// The straightforward pass's cost for n chains of p points: per slot compared, in nanoseconds.
double straightSlotCost(uint64_t chains, uint64_t points) {
  return (kStraightSlot + kStraightPoint * static_cast<double>(points) /
                              static_cast<double>(std::max<uint64_t>(chains, 1))) /
         10;
}

// Whether the straightforward pass can be expected to be the cheapest from the start at all:
// beyond this many chains it costs more than any bound below.
bool mayBeStraight(uint64_t chains) {
  const double n = static_cast<double>(chains);
  return n * n / 2 * kStraightSlot / 10 <= std::max(kShortRunsStraight, kLongRunsStraight);
}

// Whether the straightforward pass is expected to be the cheapest from the start, for chains
// of which `links` hold the root of the chain before them and whose roots are `denseRoots`:
// held, summed over the chains, by at least an eighth of n² chains (most rounds then swap
// through many slots whatever the runs).
bool straightIsCheapest(uint64_t chains, uint64_t points, uint64_t links, bool denseRoots) {
  const double cost = static_cast<double>(chains) * static_cast<double>(chains) / 2 *
                      straightSlotCost(chains, points);
  if (cost <= static_cast<double>(kSwapsSetUp * (chains + points))) return true;
  if (links * 4 < chains && !denseRoots) return false;
  return cost <= (links * 2 < chains ? kShortRunsStraight : kLongRunsStraight);
}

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
    startInCaptureOrder();
    // `seen` is first kRoot for a root, then each point's last chain, then its segment's fill
    // position, then its many-holder number.
    std::vector<uint32_t> seen(ids.count, kNone);
    listRootHolders(seen);
    setUpManyHolders(seen);
    listManyHoldersOfChains(seen);
  }

  // Rounds 0 .. rounds - 1, or fewer (see orderSlotsBySwaps); returns the number done.
  uint32_t run(uint32_t rounds, Procedure* handOver) {
    const uint32_t n = static_cast<uint32_t>(slotChain_.size());
    rounds = n < 2 ? 0 : std::min(rounds, n - 1);
    const uint64_t points = ids_.ids.size();
    const uint64_t treeStep = 4 * static_cast<uint64_t>(std::bit_width(n));
    const uint64_t window = kWindow + kSwapsSetUp * (n + points);
    double spent = static_cast<double>(kSwapsSetUp * (n + points));
    Costs costs;
    for (uint32_t s = 0; s < rounds; ++s) {
      if (handOver != nullptr && costs.swaps >= window) {
        if (handsOver(s, costs, spent, handOver)) return s;
        costs = Costs();
      }
      costs.slots += n - 1 - s;
      costs.swaps += kSwapsRound;
      costs.runs += kRunsRound;
      prefetchRound(s);
      if (slotRoot_[s] == kNone) continue;
      visitRound(s, treeStep, costs);
      if (visited_.size() > 1) costs.swaps += moveRound(s + 1);
    }
    return rounds;
  }

  // The chains' capture numbers, slot by slot. Ends the pass.
  std::vector<uint32_t> takeSlotChain() { return std::move(slotChain_); }

 private:
  // Estimated costs of a window's rounds by swaps and by runs, and the slots the straightforward
  // pass would compare in them.
  struct Costs {
    uint64_t swaps = 0;
    uint64_t runs = 0;
    uint64_t slots = 0;
  };

  // Slot c holds chain c, as captured.
  void startInCaptureOrder() {
    const uint32_t n = static_cast<uint32_t>(ids_.start.size() - 1);
    slotChain_.resize(n);
    chainSlot_.resize(n);
    chainRoot_.resize(n);
    slotRoot_.resize(n);
    for (uint32_t c = 0; c < n; ++c) {
      slotChain_[c] = c;
      chainSlot_[c] = c;
      chainRoot_[c] = ids_.start[c] < ids_.start[c + 1] ? ids_.ids[ids_.start[c]] : kNone;
      slotRoot_[c] = chainRoot_[c];
    }
  }

  // Holders, each chain once per point, of the points that are some chain's root: no other
  // point is ever looked up. Chains are visited in order and slot c holds chain c, so every
  // segment fills sorted both ways. Leaves each point's fill position in `seen`.
  void listRootHolders(std::vector<uint32_t>& seen) {
    const uint32_t n = static_cast<uint32_t>(slotChain_.size());
    for (uint32_t c = 0; c < n; ++c) {
      if (chainRoot_[c] != kNone) seen[chainRoot_[c]] = kRoot;
    }
    first_.assign(ids_.count + 1, 0);
    // A chain's first point tends to lie elsewhere than its others, which tend to be new.
    const auto prefetchRoot = [&](uint32_t c, const std::vector<uint32_t>& table) {
      if (c + kPrefetchChains < n && chainRoot_[c + kPrefetchChains] != kNone) {
        prefetch(&table[chainRoot_[c + kPrefetchChains]]);
      }
    };
    for (uint32_t c = 0; c < n; ++c) {
      prefetchRoot(c, seen);
      prefetchRoot(c, first_);
      for (uint32_t p : pointsOf(c)) {
        if (seen[p] != c && seen[p] != kNone) {
          seen[p] = c;
          ++first_[p + 1];
        }
      }
    }
    for (uint32_t p = 0; p < ids_.count; ++p) first_[p + 1] += first_[p];
    holders_.resize(first_[ids_.count]);
    std::copy(first_.begin(), first_.end() - 1, seen.begin());
    for (uint32_t c = 0; c < n; ++c) {
      if (c + 2 * kPrefetchChains < n && chainRoot_[c + 2 * kPrefetchChains] != kNone) {
        prefetch(&seen[chainRoot_[c + 2 * kPrefetchChains]]);
      }
      if (c + kPrefetchChains < n && chainRoot_[c + kPrefetchChains] != kNone) {
        prefetch(&holders_[seen[chainRoot_[c + kPrefetchChains]]]);
      }
      for (uint32_t p : pointsOf(c)) {
        if (first_[p] == first_[p + 1]) continue;  // no root
        if (seen[p] == first_[p] || holders_[seen[p] - 1] != c) holders_[seen[p]++] = c;
      }
    }
  }

  // The points of many holders, each with its state, and the bitmaps of those with the most. A
  // bitmap point's segment is no longer searched; its first entry keeps the bitmap's number.
  // Leaves each point's many-holder number in `seen` (kNone for a point of few).
  void setUpManyHolders(std::vector<uint32_t>& seen) {
    const uint32_t n = static_cast<uint32_t>(slotChain_.size());
    bitmapHolders_ = std::max<uint64_t>(kBitmapHolders, (uint64_t{n} + 63) / 64);
    uint32_t bitmaps = 0;
    for (uint32_t p = 0; p < ids_.count; ++p) bitmaps += bitmap(p) ? 1 : 0;
    sets_ = SlotSets(n, bitmaps);
    bitmaps = 0;
    for (uint32_t p = 0; p < ids_.count; ++p) {
      seen[p] = kNone;
      if (few(p)) continue;
      seen[p] = static_cast<uint32_t>(many_.size());
      many_.push_back(ManyState{p, 0, 0, 0, 0, kNone});
      if (!bitmap(p)) continue;
      for (uint32_t chain : holdersOf(p)) sets_.insert(bitmaps, chain);
      many_.back().bitmap = bitmaps;
      holders_[first_[p]] = bitmaps++;
    }
  }

  // Each chain's distinct many-holder points, by the numbers `seen` holds.
  void listManyHoldersOfChains(const std::vector<uint32_t>& seen) {
    const uint32_t n = static_cast<uint32_t>(slotChain_.size());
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

  // Weighs the rounds from s on after a window of them: whether another procedure is expected
  // to do them cheaper (then *handOver names it). `spent` is what the swaps cost so far.
  bool handsOver(uint32_t s, const Costs& costs, double& spent, Procedure* handOver) const {
    const uint32_t n = static_cast<uint32_t>(slotChain_.size());
    const uint64_t points = ids_.ids.size();
    // The rounds from s on would compare this many slots straightforwardly.
    const double rest = static_cast<double>(n - 1 - s) * static_cast<double>(n - s) / 2;
    const double share = rest / static_cast<double>(std::max<uint64_t>(costs.slots, 1));
    const double swaps = static_cast<double>(costs.swaps) * share;
    const double runs = static_cast<double>(costs.runs) * share +
                        static_cast<double>(kRunsSetUp * (n - s + points));
    const double straight = rest * straightSlotCost(n, points);
    spent += static_cast<double>(costs.swaps);
    if (straight < std::min(swaps, runs) && straight <= std::max(kStraightFree, 2 * spent)) {
      *handOver = Procedure::kStraight;
      return true;
    }
    if (runs * kMargin < swaps) {
      *handOver = Procedure::kRuns;
      return true;
    }
    return false;
  }

  // The slots round s visits, into visited_: from s, each next one the first after it whose
  // chain holds the root of its chain. Adds the round's estimated costs.
  void visitRound(uint32_t s, uint64_t treeStep, Costs& costs) {
    visited_.assign(1, s);
    // One common root for many steps is common among the swap-heavy rounds: its search then
    // goes on from where the last one ended.
    uint32_t lastRoot = kNone;
    const uint32_t* lastFound = nullptr;
    for (;;) {
      const uint32_t at = visited_.back();
      const uint32_t root = slotRoot_[at];
      // Swap-heavy rounds of short chains mostly go on with the very next slot.
      if (at + 1 < slotChain_.size()) {
        const IdSpan neighbour = pointsOf(slotChain_[at + 1]);
        if (neighbour.e - neighbour.b <= kShortChain &&
            std::find(neighbour.b, neighbour.e, root) != neighbour.e) {
          visited_.push_back(at + 1);
          costs.swaps += kSwapsStep;
          continue;
        }
      }
      const uint32_t next = nextHolderSlot(at, root, lastRoot, lastFound);
      if (next != at + 1 && visited_.size() > 1) {
        // `at` ends a run: the pass by runs would search the trees for it.
        const IdSpan many = manyOf(slotChain_[at]);
        costs.runs += kRunsEnd + treeStep * (3 + static_cast<uint64_t>(many.e - many.b));
      }
      if (next == kNone) break;
      costs.swaps += kSwapsStep;
      visited_.push_back(next);
    }
  }

  // The first slot after `at` whose chain holds `root`, or kNone: among its few holders, in
  // its bitmap, or in its sorted segment, whose search goes on from the last one's place when
  // the root is the last one's (`lastRoot`, `lastFound`, which it updates).
  uint32_t nextHolderSlot(uint32_t at, uint32_t root, uint32_t& lastRoot,
                          const uint32_t*& lastFound) const {
    uint32_t next = kNone;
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
    return next;
  }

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

  // Asks for what the round of a slot a little ahead will look up first, in steps: its root's
  // holder segment, then the segment, then the slots of its holders, each step fetched by the
  // time the next is asked. Slots ahead may still change chains; the fetch is only a hint.
  void prefetchRound(uint32_t s) const {
    const size_t n = slotChain_.size();
    const auto rootAhead = [&](size_t ahead) {
      return s + ahead < n ? slotRoot_[s + ahead] : kNone;
    };
    const uint32_t far = rootAhead(3 * kPrefetchChains);
    if (far != kNone) prefetch(&first_[far]);
    const uint32_t middle = rootAhead(2 * kPrefetchChains);
    if (middle != kNone) prefetch(&holders_[first_[middle]]);
    const uint32_t near = rootAhead(kPrefetchChains);
    if (near != kNone && few(near)) {
      for (uint32_t chain : holdersOf(near)) prefetch(&chainSlot_[chain]);
    }
  }

  IdSpan manyOf(uint32_t chain) const {
    const uint32_t* all = manyOfChain_.data();
    return {all + manyStart_[chain], all + manyStart_[chain + 1]};
  }

  // Moves the chains of the round's visited slots one step along them, the last one to the
  // round's first slot. `round` is distinct for every round, never 0. Returns the estimated
  // cost of the many-holder points' updates.
  uint64_t moveRound(uint32_t round) {
    const size_t last = visited_.size() - 1;
    uint32_t incoming = slotChain_[visited_[last]];
    uint32_t incomingRoot = slotRoot_[visited_[last]];
    uint64_t cost = 0;
    for (size_t i = 0; i <= last; ++i) {
      const uint32_t slot = visited_[i];
      const uint32_t outgoing = slotChain_[slot];
      const uint32_t outgoingRoot = slotRoot_[slot];
      const IdSpan in = manyOf(incoming);
      cost += kSwapsHolder * static_cast<uint64_t>(in.e - in.b);
      changeHolder(slot, outgoing, incoming, round);
      slotChain_[slot] = incoming;
      slotRoot_[slot] = incomingRoot;
      chainSlot_[incoming] = slot;
      incoming = outgoing;
      incomingRoot = outgoingRoot;
    }
    return 2 * cost;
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
  std::vector<uint32_t> slotRoot_;   // the root of the chain in a slot: read in slot order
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

void orderSlotsStraight(const PointIds& ids, std::vector<uint32_t>& slotChain, uint32_t first) {
  const uint32_t* all = ids.ids.data();
  const size_t n = slotChain.size();
  for (size_t s = first; s + 1 < n; ++s) {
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

std::vector<uint32_t> orderSlotsBySwaps(const PointIds& ids, uint32_t& rounds,
                                        Procedure* handOver) {
  SwapPass pass(ids);
  rounds = pass.run(rounds, handOver);
  return pass.takeSlotChain();
}

std::vector<uint32_t> orderSlots(const PointIds& ids) {
  const uint32_t n = static_cast<uint32_t>(ids.start.size() - 1);
  bool straight = false;
  if (mayBeStraight(n)) {
    // How many chains hold the root of the chain before them, and the chains' roots' holders.
    uint64_t links = 0;
    uint64_t rootHolders = 0;
    std::vector<uint32_t> holders(ids.count, 0);
    std::vector<uint32_t> last(ids.count, kNone);
    for (uint32_t c = 0; c < n; ++c) {
      for (uint32_t p : pointsOf(ids, c)) {
        if (last[p] != c) ++holders[p];
        last[p] = c;
      }
    }
    for (uint32_t c = 0; c < n; ++c) {
      if (ids.start[c] == ids.start[c + 1]) continue;
      const uint32_t root = ids.ids[ids.start[c]];
      rootHolders += holders[root];
      const IdSpan next = c + 1 < n ? pointsOf(ids, c + 1) : IdSpan{nullptr, nullptr};
      // No later chain holds a root whose last holder is its own chain.
      if (last[root] != c && std::find(next.b, next.e, root) != next.e) ++links;
    }
    straight = straightIsCheapest(n, ids.ids.size(), links, 8 * rootHolders >= uint64_t{n} * n);
  }
  std::vector<uint32_t> slotChain;
  uint32_t rounds = 0;
  Procedure rest = Procedure::kStraight;
  if (straight) {
    slotChain.resize(n);
    for (uint32_t c = 0; c < n; ++c) slotChain[c] = c;
  } else {
    rounds = n;
    rest = Procedure::kSwaps;
    slotChain = orderSlotsBySwaps(ids, rounds, &rest);
  }
  if (rest == Procedure::kStraight) orderSlotsStraight(ids, slotChain, rounds);
  if (rest == Procedure::kRuns) orderSlotsByRuns(ids, slotChain, rounds);
  return slotChain;
}

namespace {

bool holds(const Chain& chain, const void* point) {
  for (const ChainPoint& p : chain.points) {
    if (p.pointId == point) return true;
  }
  return false;
}

// Orders a handful of chains in place, comparing identifiers, when that is expected to be the
// cheapest; says whether it did. Allocates nothing.
bool orderedStraight(std::vector<Chain>& chains) {
  const size_t n = chains.size();
  if (n > kFewChains) {
    if (!mayBeStraight(n)) return false;
    size_t points = 0;
    size_t links = 0;
    for (size_t c = 0; c < n; ++c) {
      points += chains[c].points.size();
      if (c + 1 < n && !chains[c].points.empty() &&
          holds(chains[c + 1], chains[c].points.front().pointId)) {
        ++links;
      }
    }
    // How densely the roots are held is left to the ordering on dense ids.
    if (!straightIsCheapest(n, points, links, false)) return false;
  }
  for (size_t s = 0; s + 1 < n; ++s) {
    if (chains[s].points.empty()) continue;  // no root
    const void* root = chains[s].points.front().pointId;
    for (size_t k = s + 1; k < n; ++k) {
      if (!holds(chains[k], root)) continue;
      std::swap(chains[s], chains[k]);
      root = chains[s].points.front().pointId;  // it held the old root: it has points
    }
  }
  return true;
}

// Slot and round numbers must fit the pass's 32-bit counters with room to spare.
void checkCount(const std::vector<Chain>& chains) {
  if (chains.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    throw std::length_error("too many chains to order");
  }
}

}  // namespace

void orderChains(RunState& run) {
  checkCount(run.chains);
  if (run.chains.size() < 2 || orderedStraight(run.chains)) return;
  PointIds ids = densePointIds(run.chains);
  std::vector<uint32_t> slotChain = orderSlots(ids);
  moveChains(run.chains, slotChain);
}

void orderChains(RunState& run, PointIds& ids) {
  // Whatever allocates comes before the chains move, so that running out of memory leaves them
  // as they were.
  checkCount(run.chains);
  ids = densePointIds(run.chains);
  if (run.chains.size() < 2) return;
  std::vector<uint32_t> slotChain = orderSlots(ids);
  ids = reordered(ids, slotChain);
  moveChains(run.chains, slotChain);
}
