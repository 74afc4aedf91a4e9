#include "plugin/scene/order_chains_passes.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <utility>

namespace {

constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();
constexpr uint32_t kRoot = kNone - 1;  // beyond any chain number

// Labels of the slot order lie in [0, kLabelEnd); the head before the first slot has 0.
constexpr uint64_t kLabelEnd = uint64_t{1} << 62;

// A point held by at most this many chains keeps a plain list of them, searched by label;
// one held by more keeps them in a search tree ordered by slot.
constexpr uint32_t kFewHolders = 8;

// Whether a chain of at most this many points holds a point is looked up in the chain itself.
constexpr uint32_t kShortChain = 16;

// A fixed mix of a node's number: the heap order of the trees, independent of their keys.
inline uint32_t priority(uint32_t node) {
  uint32_t x = node * 0x9E3779B9u;
  x ^= x >> 16;
  x *= 0x85EBCA6Bu;
  x ^= x >> 13;
  x *= 0xC2B2AE35u;
  return x ^ (x >> 16);
}

// Search trees (treaps) over nodes 0 .. count - 1, any number of trees sharing the child
// arrays. A node's key is the label of its chain, read afresh at each comparison: labels may
// change as long as the order of the nodes within a tree stays the same, which relabelling
// keeps. Keys within one tree are distinct.
class Treaps {
 public:
  // Node i stands for chain chainOf[i], or for chain i when chainOf is null.
  Treaps(size_t count, const std::vector<uint64_t>& labels, const std::vector<uint32_t>* chainOf)
      : left_(count, kNone), right_(count, kNone), labels_(&labels), chainOf_(chainOf) {}

  uint32_t chain(uint32_t node) const { return chainOf_ ? (*chainOf_)[node] : node; }

  void insert(uint32_t& root, uint32_t node) {
    const uint64_t key = keyOf(node);
    const uint32_t rank = priority(node);
    uint32_t* link = &root;
    while (*link != kNone && priority(*link) > rank) {
      link = key < keyOf(*link) ? &left_[*link] : &right_[*link];
    }
    // What hangs at `link` is split around the new node.
    uint32_t rest = *link;
    uint32_t* low = &left_[node];
    uint32_t* high = &right_[node];
    while (rest != kNone) {
      if (keyOf(rest) < key) {
        *low = rest;
        low = &right_[rest];
        rest = right_[rest];
      } else {
        *high = rest;
        high = &left_[rest];
        rest = left_[rest];
      }
    }
    *low = kNone;
    *high = kNone;
    *link = node;
  }

  void erase(uint32_t& root, uint32_t node) {
    const uint64_t key = keyOf(node);
    uint32_t* link = &root;
    while (*link != node) link = key < keyOf(*link) ? &left_[*link] : &right_[*link];
    // The node's two subtrees merge in its place.
    uint32_t low = left_[node];
    uint32_t high = right_[node];
    while (low != kNone && high != kNone) {
      if (priority(low) > priority(high)) {
        *link = low;
        link = &right_[low];
        low = right_[low];
      } else {
        *link = high;
        link = &left_[high];
        high = left_[high];
      }
    }
    *link = low != kNone ? low : high;
  }

  // The node of the smallest key above `key` (or equal to it, unless `strictly`), or kNone.
  uint32_t lowerBound(uint32_t root, uint64_t key, bool strictly) const {
    uint32_t found = kNone;
    while (root != kNone) {
      const uint64_t here = keyOf(root);
      if (here > key || (!strictly && here == key)) {
        found = root;
        root = left_[root];
      } else {
        root = right_[root];
      }
    }
    return found;
  }

 private:
  uint64_t keyOf(uint32_t node) const { return (*labels_)[chain(node)]; }

  std::vector<uint32_t> left_;
  std::vector<uint32_t> right_;
  const std::vector<uint64_t>* labels_;
  const std::vector<uint32_t>* chainOf_;
};

// The slots from `first` on as a linked list of chains with order labels (increasing along the
// list), so that a chain moves to another slot in constant time and any two compare by label.
//
// A round of the pass is a walk over slots s = a0 < a1 < ... < am, each next slot the first
// after the last that holds the root of the last's chain; its effect is that the chain of a(i)
// moves to a(i+1) and that of am to s. Where a chain's next slot holds its root (the chain
// "links"), the walk goes on to that very slot, so it consists of runs of linked chains, each
// ended by a chain that does not link, and jumps from that end to the next holder of its root.
// The chains that do not link are kept in a tree by label, which finds a run's end at once.
// Moving the chains one slot along a run changes no order but that of its end, which moves to
// the next run's start (or the round's slot s): each run costs one detach and one attach, and
// only the few chains around them can change whether they link.
class RunPass {
 public:
  RunPass(const PointIds& ids, const std::vector<uint32_t>& slotChain, uint32_t first)
      : ids_(ids),
        chains_(static_cast<uint32_t>(slotChain.size())),
        head_(chains_),
        label_(size_t{chains_} + 1, 0),
        prev_(size_t{chains_} + 1, kNone),
        next_(size_t{chains_} + 1, kNone),
        unlinked_(chains_, 0),
        ends_(chains_, label_, nullptr),
        holderTrees_(0, label_, &holders_) {
    // The list in slot order, evenly labelled after the head.
    const uint32_t count = chains_ - first;
    const uint64_t gap = kLabelEnd / (uint64_t{count} + 1);
    uint32_t last = head_;
    for (uint32_t s = first; s < chains_; ++s) {
      const uint32_t chain = slotChain[s];
      label_[chain] = gap * (s - first + 1);
      prev_[chain] = last;
      next_[last] = chain;
      last = chain;
    }

    // The holders among these chains, each chain once, of the points that are the root of one
    // of them: no other point is ever looked up. kRoot marks a root not yet met.
    std::vector<uint32_t> seen(ids.count, kNone);
    for (uint32_t s = first; s < chains_; ++s) {
      if (rootOf(slotChain[s]) != kNone) seen[rootOf(slotChain[s])] = kRoot;
    }
    start_.assign(size_t{ids.count} + 1, 0);
    for (uint32_t s = first; s < chains_; ++s) {
      for (uint32_t p : pointsOf(slotChain[s])) {
        if (seen[p] != slotChain[s] && seen[p] != kNone) {
          seen[p] = slotChain[s];
          ++start_[p + 1];
        }
      }
    }
    for (uint32_t p = 0; p < ids.count; ++p) start_[p + 1] += start_[p];
    holders_.resize(start_[ids.count]);
    std::vector<uint32_t> fill(start_.begin(), start_.end() - 1);
    for (uint32_t s = first; s < chains_; ++s) {
      const uint32_t chain = slotChain[s];
      for (uint32_t p : pointsOf(chain)) {
        if (start_[p] == start_[p + 1]) continue;  // no root
        if (fill[p] == start_[p] || holders_[fill[p] - 1] != chain) holders_[fill[p]++] = chain;
      }
    }
    fill = std::vector<uint32_t>();
    seen = std::vector<uint32_t>();

    // Points of many holders keep them in a tree; each chain lists its nodes in those trees.
    holderTrees_ = Treaps(holders_.size(), label_, &holders_);
    treeRoot_.assign(ids.count, kNone);
    nodesStart_.assign(size_t{chains_} + 1, 0);
    for (uint32_t p = 0; p < ids.count; ++p) {
      if (few(p)) continue;
      for (uint32_t node = start_[p]; node < start_[p + 1]; ++node) {
        holderTrees_.insert(treeRoot_[p], node);
        ++nodesStart_[holders_[node] + 1];
      }
    }
    for (uint32_t c = 0; c < chains_; ++c) nodesStart_[c + 1] += nodesStart_[c];
    nodes_.resize(nodesStart_[chains_]);
    nodePoint_.resize(nodes_.size());
    fill.assign(nodesStart_.begin(), nodesStart_.end() - 1);
    for (uint32_t p = 0; p < ids.count; ++p) {
      if (few(p)) continue;
      for (uint32_t node = start_[p]; node < start_[p + 1]; ++node) {
        const uint32_t k = fill[holders_[node]]++;
        nodes_[k] = node;
        nodePoint_[k] = p;
      }
    }

    for (uint32_t chain = next_[head_]; chain != kNone; chain = next_[chain]) relink(chain);
  }

  void run() {
    uint32_t fixed = head_;  // the chain in the slot before the round's
    while (next_[fixed] != kNone && next_[next_[fixed]] != kNone) {
      const uint32_t chain = next_[fixed];
      if (rootOf(chain) != kNone) walk(chain, fixed);
      fixed = next_[fixed];
    }
  }

  // The chains in their new order into slotChain[first..].
  void writeOrder(std::vector<uint32_t>& slotChain, uint32_t first) const {
    uint32_t slot = first;
    for (uint32_t chain = next_[head_]; chain != kNone; chain = next_[chain]) {
      slotChain[slot++] = chain;
    }
  }

 private:
  struct Run {
    uint32_t from;  // its first chain
    uint32_t to;    // its last, which does not link
  };

  IdSpan pointsOf(uint32_t chain) const { return ::pointsOf(ids_, chain); }

  uint32_t rootOf(uint32_t chain) const {
    return ids_.start[chain] < ids_.start[chain + 1] ? ids_.ids[ids_.start[chain]] : kNone;
  }

  bool few(uint32_t point) const { return start_[point + 1] - start_[point] <= kFewHolders; }

  // The holder of `point` in the first slot after the chain labelled `after`, or kNone.
  uint32_t nextHolder(uint32_t point, uint64_t after) const {
    if (!few(point)) {
      const uint32_t node = holderTrees_.lowerBound(treeRoot_[point], after, true);
      return node == kNone ? kNone : holders_[node];
    }
    uint32_t found = kNone;
    for (uint32_t k = start_[point]; k < start_[point + 1]; ++k) {
      const uint32_t chain = holders_[k];
      if (label_[chain] > after && (found == kNone || label_[chain] < label_[found])) {
        found = chain;
      }
    }
    return found;
  }

  bool holds(uint32_t chain, uint32_t point) const {
    const IdSpan points = pointsOf(chain);
    if (points.e - points.b <= static_cast<ptrdiff_t>(kShortChain)) {
      return std::find(points.b, points.e, point) != points.e;
    }
    if (few(point)) {
      const uint32_t* all = holders_.data();
      return std::find(all + start_[point], all + start_[point + 1], chain) !=
             all + start_[point + 1];
    }
    const uint32_t node = holderTrees_.lowerBound(treeRoot_[point], label_[chain], false);
    return node != kNone && holders_[node] == chain;
  }

  // Brings the chain's place in the tree of chains that do not link up to date.
  void relink(uint32_t chain) {
    const uint32_t root = rootOf(chain);
    const uint32_t after = next_[chain];
    const bool links = root != kNone && after != kNone && holds(after, root);
    if (links == (unlinked_[chain] == 0)) return;
    if (links) {
      ends_.erase(endsRoot_, chain);
      unlinked_[chain] = 0;
    } else {
      ends_.insert(endsRoot_, chain);
      unlinked_[chain] = 1;
    }
  }

  // One round from `chain`, the one after `fixed`.
  void walk(uint32_t chain, uint32_t fixed) {
    runs_.clear();
    uint32_t from = chain;
    for (;;) {
      const uint32_t to = unlinked_[from] ? from : ends_.lowerBound(endsRoot_, label_[from], false);
      runs_.push_back(Run{from, to});
      from = nextHolder(rootOf(to), label_[to]);
      if (from == kNone) break;
    }
    if (runs_.size() > 1 || runs_[0].from != runs_[0].to) move(fixed);
  }

  // Each run's end moves to the start of the next run, the last one's to the round's slot:
  // right after the chain before that start, which itself stays.
  void move(uint32_t fixed) {
    const size_t count = runs_.size();
    anchors_.resize(count);
    dirty_.clear();
    for (size_t i = 0; i < count; ++i) {
      anchors_[i] = i == 0 ? fixed : prev_[runs_[i].from];
      if (i > 0) dirty_.push_back(anchors_[i]);
      if (runs_[i].from != runs_[i].to) dirty_.push_back(prev_[runs_[i].to]);
    }
    for (const Run& run : runs_) detach(run.to);
    for (size_t i = 0; i < count; ++i) {
      const uint32_t chain = runs_[(i + count - 1) % count].to;
      attach(chain, anchors_[i]);
      dirty_.push_back(chain);
    }
    for (uint32_t chain : dirty_) relink(chain);
  }

  void detach(uint32_t chain) {
    for (uint32_t k = nodesStart_[chain]; k < nodesStart_[chain + 1]; ++k) {
      holderTrees_.erase(treeRoot_[nodePoint_[k]], nodes_[k]);
    }
    if (unlinked_[chain]) {
      ends_.erase(endsRoot_, chain);
      unlinked_[chain] = 0;
    }
    next_[prev_[chain]] = next_[chain];
    if (next_[chain] != kNone) prev_[next_[chain]] = prev_[chain];
  }

  void attach(uint32_t chain, uint32_t after) {
    if (labelAfter(after) - label_[after] < 2) makeRoom(after);
    label_[chain] = label_[after] + (labelAfter(after) - label_[after]) / 2;
    const uint32_t before = next_[after];
    prev_[chain] = after;
    next_[chain] = before;
    next_[after] = chain;
    if (before != kNone) prev_[before] = chain;
    for (uint32_t k = nodesStart_[chain]; k < nodesStart_[chain + 1]; ++k) {
      holderTrees_.insert(treeRoot_[nodePoint_[k]], nodes_[k]);
    }
  }

  uint64_t labelAfter(uint32_t chain) const {
    return next_[chain] == kNone ? kLabelEnd : label_[next_[chain]];
  }

  // Relabels the chains around `chain` so that there is room after it: the smallest aligned
  // range of labels around it that is sparse enough (fewer chains than (2 / 1.3)^bits for a
  // range of 2^bits labels) is spread out evenly. Amortized, logarithmic in the chains.
  void makeRoom(uint32_t chain) {
    uint32_t low = chain;
    uint32_t high = chain;
    uint64_t count = 1;
    double allowed = 1;
    for (unsigned bits = 1; bits <= 62; ++bits) {
      allowed *= 2 / 1.3;
      const uint64_t size = uint64_t{1} << bits;
      const uint64_t base = label_[chain] & ~(size - 1);
      while (prev_[low] != kNone && label_[prev_[low]] >= base) {
        low = prev_[low];
        ++count;
      }
      while (next_[high] != kNone && label_[next_[high]] < base + size) {
        high = next_[high];
        ++count;
      }
      if ((static_cast<double>(count + 1) < allowed && 2 * count <= size) || bits == 62) {
        const uint64_t gap = size / (count + 1);
        uint64_t label = base;
        for (uint32_t c = low;; c = next_[c]) {
          label_[c] = label;
          label += gap;
          if (c == high) break;
        }
        return;
      }
    }
  }

  const PointIds& ids_;
  uint32_t chains_;
  uint32_t head_;                  // the list's head, before the first slot; numbered chains_
  std::vector<uint64_t> label_;    // chain -> its order label
  std::vector<uint32_t> prev_;     // chain -> the chain in the slot before, or the head
  std::vector<uint32_t> next_;     // chain -> the chain in the slot after, or kNone
  std::vector<uint8_t> unlinked_;  // chain -> 1 when its next slot does not hold its root
  Treaps ends_;                    // the chains that do not link, by label
  uint32_t endsRoot_ = kNone;
  std::vector<uint32_t> start_;       // point -> start of its holders in holders_
  std::vector<uint32_t> holders_;     // the holding chains, each once per point
  Treaps holderTrees_;                // nodes: holders_ entries of points with many holders
  std::vector<uint32_t> treeRoot_;    // point -> its tree's root
  std::vector<uint32_t> nodesStart_;  // chain -> start of its tree nodes in nodes_
  std::vector<uint32_t> nodes_;       // the chains' tree nodes
  std::vector<uint32_t> nodePoint_;   // the point of each entry of nodes_
  std::vector<Run> runs_;             // the current round's runs, in slot order
  std::vector<uint32_t> anchors_;
  std::vector<uint32_t> dirty_;
};

}  // namespace

void orderSlotsByRuns(const PointIds& ids, std::vector<uint32_t>& slotChain, uint32_t first) {
  if (slotChain.size() < 2 || first + 1 >= slotChain.size()) return;
  RunPass pass(ids, slotChain, first);
  pass.run();
  pass.writeOrder(slotChain, first);
}
