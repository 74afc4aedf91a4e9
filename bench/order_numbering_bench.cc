// Chain ordering and bone numbering, the indexed procedures beside the straightforward ones,
// on skeletons of growing size. The straightforward ones run only at sizes where they finish in
// seconds: up to 10k chains. The fast ones run up to 100k chains. Also the ordering on the
// equivalence tests' shapes at their sizes, fast beside straightforward.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <random>
#include <utility>
#include <vector>

#include "plugin/frame/run_state.h"
#include "plugin/scene/bone_numbering.h"
#include "plugin/scene/order_chains.h"
#include "plugin/scene/order_chains_passes.h"
#include "tests/reference/skeleton_shapes.h"
#include "tests/reference/straight_procedures.h"

namespace {

enum Shape : int64_t {
  // Chains of ten points, each after the first starting on a random point of an earlier one,
  // captured in random order.
  kTree,
  // Two-point polygons along a spine, captured from the far end: nearly every slot swaps all
  // the way through the rest, so the swaps alone are quadratic.
  kReversedSpine,
  // Every chain starts on one common point and holds one of two further shared points: the
  // swaps are quadratic, and every swap moves chains among the many holders of a shared point.
  kSharedRoot,
  // Chains through one hub point, each with a chain captured later that carries its root: every
  // round moves one holder of the hub past all the others, which a sorted list of the hub's
  // holders would have to shift each time.
  kHub,
  // Two-point polygons all from one point (`l 1 k` for k = 2..n): every slot swaps all the way
  // through the rest.
  kStar,
  // One-point polygons all on one point: the same.
  kOnePoint,
};

constexpr int kPointsPerChain = 10;

std::vector<std::vector<uint32_t>> shapeIds(Shape shape, uint32_t count) {
  std::mt19937 rng(20261222);
  std::vector<std::vector<uint32_t>> chains;
  uint32_t next = 0;
  switch (shape) {
    case kTree:
      for (uint32_t c = 0; c < count; ++c) {
        std::vector<uint32_t> chain;
        if (c > 0) {
          const auto& carrier = chains[std::uniform_int_distribution<uint32_t>(0, c - 1)(rng)];
          chain.push_back(
              carrier[std::uniform_int_distribution<size_t>(0, carrier.size() - 1)(rng)]);
        }
        while (chain.size() < kPointsPerChain) chain.push_back(next++);
        chains.push_back(std::move(chain));
      }
      std::shuffle(chains.begin(), chains.end(), rng);
      break;
    case kReversedSpine:
      for (uint32_t i = count; i-- > 0;) chains.push_back({i, i + 1});
      break;
    case kSharedRoot:
      for (uint32_t c = 0; c < count; ++c) chains.push_back({0, 1 + c % 2, 3 + c});
      break;
    case kHub:
      for (uint32_t c = 0; c < count / 2; ++c) chains.push_back({1 + 3 * c, 0, 2 + 3 * c});
      for (uint32_t c = 0; c < count / 2; ++c) chains.push_back({3 + 3 * c, 1 + 3 * c});
      break;
    case kStar:
      for (uint32_t c = 0; c < count; ++c) chains.push_back({0, 1 + c});
      break;
    case kOnePoint:
      for (uint32_t c = 0; c < count; ++c) chains.push_back({0});
      break;
  }
  return chains;
}

// Identifiers like a host's: distinct small counters, never reused.
RunState skeleton(Shape shape, uint32_t count) {
  const auto ids = shapeIds(shape, count);
  RunState run = makeRunState(nullptr, static_cast<int>(ids.size()));
  for (size_t c = 0; c < ids.size(); ++c) {
    Chain chain;
    chain.polygonId = reinterpret_cast<void*>(static_cast<uintptr_t>(c + 1));
    for (uint32_t p : ids[c]) {
      ChainPoint point;
      point.pointId = reinterpret_cast<void*>(static_cast<uintptr_t>(p) + 1);
      point.position[0] = p * 0.25;
      chain.points.push_back(point);
    }
    appendChain(run, std::move(chain));
  }
  return run;
}

int32_t orderFast(RunState& run) {
  orderChains(run);
  return 0;
}

int32_t orderStraight(RunState& run) {
  orderChainsStraight(run);
  return 0;
}

// As the writer does it: the ordering's point ids go on to the numbering.
int32_t bothFast(RunState& run) {
  PointIds ids;
  orderChains(run, ids);
  return numberControlBones(run, std::move(ids));
}

int32_t bothStraight(RunState& run) {
  orderChainsStraight(run);
  return numberControlBonesStraight(run);
}

int32_t numberFast(RunState& run) {
  return numberControlBones(run);
}

// Runs `procedure` on a fresh copy of the skeleton each time (copying and freeing are not
// timed). With `ordered`, the skeleton is ordered beforehand, for the numbering on its own.
void BM_Pass(benchmark::State& state, int32_t (*procedure)(RunState&), bool ordered) {
  RunState original =
      skeleton(static_cast<Shape>(state.range(0)), static_cast<uint32_t>(state.range(1)));
  if (ordered) orderChains(original);
  size_t points = 0;
  for (const Chain& chain : original.chains) points += chain.points.size();
  for (auto _ : state) {
    state.PauseTiming();
    RunState copy = original;
    state.ResumeTiming();
    benchmark::DoNotOptimize(procedure(copy));
    state.PauseTiming();
    copy = RunState();
    state.ResumeTiming();
  }
  state.counters["points"] = static_cast<double>(points);
}

// Sizes 1k, 10k, ... up to `largest` chains, for each of `shapes`.
void sizes(benchmark::internal::Benchmark* b, std::initializer_list<Shape> shapes,
           int64_t largest) {
  for (Shape shape : shapes) {
    for (int64_t n = 1000; n <= largest; n *= 10) b->Args({shape, n});
  }
  b->ArgNames({"shape", "chains"})->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(BM_Pass, order_fast, &orderFast, false)->Apply([](auto* b) {
  sizes(b, {kTree, kReversedSpine, kStar, kOnePoint, kSharedRoot, kHub}, 100000);
});
BENCHMARK_CAPTURE(BM_Pass, order_straight, &orderStraight, false)->Apply([](auto* b) {
  sizes(b, {kTree, kReversedSpine, kStar, kOnePoint, kSharedRoot, kHub}, 10000);
});
BENCHMARK_CAPTURE(BM_Pass, number_fast, &numberFast, true)->Apply([](auto* b) {
  sizes(b, {kTree}, 100000);
});
BENCHMARK_CAPTURE(BM_Pass, number_straight, &numberControlBonesStraight, true)->Apply([](auto* b) {
  sizes(b, {kTree}, 10000);
});
BENCHMARK_CAPTURE(BM_Pass, both_fast, &bothFast, false)->Apply([](auto* b) {
  sizes(b, {kTree}, 100000);
});
BENCHMARK_CAPTURE(BM_Pass, both_straight, &bothStraight, false)->Apply([](auto* b) {
  sizes(b, {kTree}, 10000);
});

// The ordering on the equivalence tests' shapes (numbered as in skeleton_shapes::kShapes), ten
// skeletons of each seeded as there, at the tests' sizes and one larger.
void BM_TestShape(benchmark::State& state, void (*order)(RunState&)) {
  const auto shape = skeleton_shapes::kShapes[state.range(0)].shape;
  std::vector<RunState> originals;
  for (uint32_t seed = 0; seed < 10; ++seed) {
    skeleton_shapes::SkeletonMaker maker(seed * 7919u + static_cast<uint32_t>(shape));
    originals.push_back(
        skeleton_shapes::runOf(maker.make(shape, static_cast<size_t>(state.range(1))), false));
  }
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<RunState> copies = originals;
    state.ResumeTiming();
    for (RunState& run : copies) order(run);
    state.PauseTiming();
    copies.clear();
    state.ResumeTiming();
  }
}

void testShapes(benchmark::internal::Benchmark* b) {
  for (int64_t shape = 0; shape < static_cast<int64_t>(std::size(skeleton_shapes::kShapes));
       ++shape) {
    for (int64_t n : {3, 10, 30, 100, 200, 1200}) b->Args({shape, n});
  }
  b->ArgNames({"shape", "chains"})->Unit(benchmark::kMicrosecond);
}

// Each of the ordering's procedures on its own, on the dense point ids of the same skeletons:
// the figures orderSlots's choice between them is calibrated with.
void BM_TestShapeProcedure(benchmark::State& state, Procedure procedure) {
  const auto shape = skeleton_shapes::kShapes[state.range(0)].shape;
  std::vector<PointIds> skeletons;
  for (uint32_t seed = 0; seed < 10; ++seed) {
    skeleton_shapes::SkeletonMaker maker(seed * 7919u + static_cast<uint32_t>(shape));
    skeletons.push_back(densePointIds(
        skeleton_shapes::runOf(maker.make(shape, static_cast<size_t>(state.range(1))), false)
            .chains));
  }
  for (auto _ : state) {
    for (const PointIds& ids : skeletons) {
      const uint32_t n = static_cast<uint32_t>(ids.start.size() - 1);
      uint32_t rounds = n;
      std::vector<uint32_t> slots;
      if (procedure == Procedure::kSwaps) {
        slots = orderSlotsBySwaps(ids, rounds, nullptr);
      } else {
        slots.resize(n);
        for (uint32_t c = 0; c < n; ++c) slots[c] = c;
        if (procedure == Procedure::kStraight) orderSlotsStraight(ids, slots, 0);
        if (procedure == Procedure::kRuns) orderSlotsByRuns(ids, slots, 0);
      }
      benchmark::DoNotOptimize(slots.data());
    }
  }
}

BENCHMARK_CAPTURE(BM_TestShapeProcedure, straight, Procedure::kStraight)->Apply(testShapes);
BENCHMARK_CAPTURE(BM_TestShapeProcedure, swaps, Procedure::kSwaps)->Apply(testShapes);
BENCHMARK_CAPTURE(BM_TestShapeProcedure, runs, Procedure::kRuns)->Apply(testShapes);
BENCHMARK_CAPTURE(BM_TestShape, fast, [](RunState& run) { orderChains(run); })->Apply(testShapes);
BENCHMARK_CAPTURE(BM_TestShape, straight, &orderChainsStraight)->Apply(testShapes);

}  // namespace
