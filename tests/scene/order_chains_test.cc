#include "plugin/scene/order_chains.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene_test_support.h"

namespace {

using scene_test::idChain;
using scene_test::labels;
using scene_test::runOf;

struct OrderCase {
  const char* name;
  std::vector<Chain> chains;
  std::string expected;  // labels after the pass
};

std::vector<OrderCase> orderCases() {
  // R's root 11 lies in both P and Q, so R, P, Q becomes P, R, Q and then P, Q, R.
  const Chain p = idChain('P', {10, 11, 12});
  const Chain q = idChain('Q', {20, 11});
  const Chain r = idChain('R', {11, 30});
  const Chain a = idChain('A', {1, 2});
  const Chain b = idChain('B', {3, 1});
  const Chain c = idChain('C', {4, 3});
  const Chain e = idChain('E', {});
  const Chain x = idChain('X', {1, 2});
  // Y starts with X's root 1, and a match at the first point is enough to swap them.
  const Chain y = idChain('Y', {1, 3});
  const Chain z = idChain('Z', {3, 1});
  return {
      {"nothing carries a root", {p, q, r}, "PQR"},
      {"carriers move ahead, the new root is used further on", {r, p, q}, "PQR"},
      // A swaps with B; C, already passed over, is not compared with B's root 3 again.
      {"one pass is not a full sort", {a, c, b}, "BCA"},
      {"a chain without points has no root", {e, x, z}, "EZX"},
      {"a chain without points is never swapped in", {x, e, y}, "YEX"},
      {"unrelated chains keep their order", {p, a, idChain('F', {7})}, "PAF"},
      {"a single chain", {p}, "P"},
      {"no chains", {}, ""},
  };
}

TEST(OrderChains, SwapPass) {
  for (const OrderCase& c : orderCases()) {
    RunState run = runOf(c.chains);
    orderChains(run);
    EXPECT_EQ(c.expected, labels(run)) << c.name;
    EXPECT_EQ(static_cast<int32_t>(c.chains.size()), run.chainCount) << c.name;
  }
}

TEST(OrderChains, PointListsMoveWithTheirChains) {
  RunState run = runOf({idChain('R', {11, 30}), idChain('P', {10, 11, 12})});
  orderChains(run);
  ASSERT_EQ("PR", labels(run));
  ASSERT_EQ(3u, run.chains[0].points.size());
  // Id 12 occurs only in P's list, so it shows the points moved with the label.
  EXPECT_EQ(scene_test::pointId(12), run.chains[0].points[2].pointId);
  EXPECT_EQ(3, run.chains[0].pointCount);
  EXPECT_EQ(2, run.chains[1].pointCount);
}

}  // namespace
