/*
 * Runs captureChains against a fake host that logs its calls as text, then compares the log and
 * the returned chains with what is expected. Positions follow from point ids, so an expected chain
 * needs only ids. The tests cover the exact order of calls, an edit that does not begin, a table
 * of scans, and memory running out at each allocation; once an edit has begun it must end, however
 * the scan went.
 */
#include "plugin/capture/capture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <new>

#include "fake_host/fake_host.h"

namespace {

using fake::FakeHost;
using fake::Polygon;
using ::testing::ElementsAre;

constexpr HostCommandCode kSelPoint = 21;
constexpr HostCommandCode kSelPolygon = 22;

// Every point n of a test mesh stands at (n, 10n, -n).
void addPoints(FakeHost& host, std::initializer_list<std::uintptr_t> ids) {
  for (std::uintptr_t n : ids) {
    // Point 3 stands at (3, 30, -3). The axes differ, so swapped coordinates show up, and whole
    // numbers this small are exact in a double, so the checks can use plain equality.
    host.points[n] = {double(n), 10.0 * double(n), -double(n)};
  }
}

std::optional<RunState> capture(FakeHost& host) {
  return captureChains(*host.context(), kSelPoint, kSelPolygon);
}

// A chain as (polygon id, point ids), checked against the positions of addPoints.
struct ExpectedChain {
  std::uintptr_t polygon;
  std::vector<std::uintptr_t> points;
};

// The ASSERT lines leave only this function: they keep the indexing below within bounds, but the
// calling test carries on after a failure. The counts stored in the run and in each chain are
// checked separately from the vectors' sizes, as both have to agree.
void expectChains(const RunState& run, const std::vector<ExpectedChain>& expected) {
  ASSERT_EQ(run.chainCount, static_cast<int32_t>(expected.size()));
  ASSERT_EQ(run.chains.size(), expected.size());
  for (size_t c = 0; c < expected.size(); ++c) {
    const Chain& chain = run.chains[c];
    SCOPED_TRACE("chain " + std::to_string(c));
    EXPECT_EQ(chain.polygonId, fake::id(expected[c].polygon));
    ASSERT_EQ(chain.pointCount, static_cast<int32_t>(expected[c].points.size()));
    ASSERT_EQ(chain.points.size(), expected[c].points.size());
    for (size_t i = 0; i < chain.points.size(); ++i) {
      const std::uintptr_t n = expected[c].points[i];
      EXPECT_EQ(chain.points[i].pointId, fake::id(n));
      EXPECT_EQ(chain.points[i].position[0], double(n));
      EXPECT_EQ(chain.points[i].position[1], 10.0 * double(n));
      EXPECT_EQ(chain.points[i].position[2], -double(n));
      // Capture leaves each point unnumbered; the numbers that the scene text relies on start at
      // 1.
      EXPECT_EQ(chain.points[i].boneNumber, -1);
    }
  }
}

// Expected at the start of the log even when the edit does not begin. The closing CLEAR of the
// polygon selection is not among them, as it follows only an edit that did begin.
const char* const kSelectionCommands[] = {
    "execute(SEL_POINT, [text CLEAR], 1, null)",
    "execute(SEL_POLYGON, [text SET, text VOLEXCL, vector 0 0 0, vector 0 0 0], 1, null)",
};

TEST(CaptureChains, RunsTheCommandsAndEditCallsInOrderWithTheirArguments) {
  FakeHost host;
  addPoints(host, {1, 2, 3, 4});
  // Point 3 lies in both polygons, so it is looked up twice, once for each chain: five lookups for
  // four points.
  host.polygons = {{100, true, {1, 2, 3}}, {101, true, {3, 4}}};

  std::optional<RunState> run = capture(host);

  ASSERT_TRUE(run.has_value());
  EXPECT_THAT(
      host.calls,
      ElementsAre(kSelectionCommands[0], kSelectionCommands[1], "beginEdit(0, 0, 1)", "count(0, 1)",
                  "scan(0)", "pointInfo(1)", "pointInfo(2)", "pointInfo(3)", "pointInfo(3)",
                  "pointInfo(4)", "done(0, 1)", "execute(SEL_POLYGON, [text CLEAR], 1, null)"));
  expectChains(*run, {{100, {1, 2, 3}}, {101, {3, 4}}});
  EXPECT_EQ(run->meshEdit, nullptr) << "the edit has ended; the run must not keep its handle";
  EXPECT_EQ(run->controlColor, 1) << "the run starts from the default options";
  EXPECT_EQ(host.openEdits, 0);
  EXPECT_THAT(host.violations, ElementsAre());
}

// A refused edit gives no run at all, unlike an edit that finds nothing selected, which gives a
// run with zero chains. As no edit was opened, the log must show neither a scan nor a done call.
TEST(CaptureChains, NoMeshEditEndsCaptureWithoutARunAndLeavesTheSelection) {
  FakeHost host;
  host.editBegins = false;
  host.polygons = {{100, true, {1, 2}}};

  EXPECT_FALSE(capture(host).has_value());
  EXPECT_THAT(host.calls,
              ElementsAre(kSelectionCommands[0], kSelectionCommands[1], "beginEdit(0, 0, 1)"));
}

struct ScanCase {
  const char* name;
  // Each one is its id, whether it is selected, and its point ids.
  std::vector<Polygon> polygons;
  std::optional<int> counted;  // what count reports; default the true number
  // In scan order, not by id. A polygon whose lookup fails midway leaves no partial chain: 4, 99,
  // 5 adds nothing although point 4 was read, and selected polygons after it are missing too.
  std::vector<ExpectedChain> chains;
};

// Points 1 to 9 exist; point 99 is unknown to the host, so looking it up fails.
const ScanCase kScanCases[] = {
    {"unselected polygons leave no trace",
     {{1, false, {99}}, {2, true, {1, 2}}, {3, false, {99, 1}}, {4, true, {3}}},
     std::nullopt,
     {{2, {1, 2}}, {4, {3}}}},
    {"three two-point polygons give three chains in scan order",
     {{7, true, {5, 6}}, {3, true, {1, 2}}, {5, true, {3, 4}}},
     std::nullopt,
     {{7, {5, 6}}, {3, {1, 2}}, {5, {3, 4}}}},
    {"a failed lookup on the second selected polygon keeps one chain and stops the scan",
     {{1, true, {1, 2}}, {2, false, {3}}, {3, true, {4, 99, 5}}, {4, true, {6, 7}}},
     std::nullopt,
     {{1, {1, 2}}}},
    {"a failed lookup on the first point drops that polygon",
     {{1, true, {99, 1}}, {2, true, {2, 3}}},
     std::nullopt,
     {}},
    {"a polygon without points is a chain of zero points",
     {{1, true, {}}, {2, true, {1}}},
     std::nullopt,
     {{1, {}}, {2, {1}}}},
    {"more selected polygons than counted are all kept",
     {{1, true, {1, 2}}, {2, true, {3, 4}}, {3, true, {5, 6, 7}}, {4, true, {8, 9}}},
     1,
     {{1, {1, 2}}, {2, {3, 4}}, {3, {5, 6, 7}}, {4, {8, 9}}}},
    {"a count of zero with selected polygons keeps them", {{1, true, {1, 2}}}, 0, {{1, {1, 2}}}},
    {"fewer selected polygons than counted", {{1, true, {1, 2}}}, 5, {{1, {1, 2}}}},
    {"a count far above the truth reserves no more than needed",
     {{1, true, {1, 2}}},
     std::numeric_limits<int>::max(),
     {{1, {1, 2}}}},
    {"a negative count", {{1, true, {1, 2}}}, -3, {{1, {1, 2}}}},
    {"nothing selected", {{1, false, {1, 2}}}, std::nullopt, {}},
};

TEST(CaptureChains, ScanOutcomes) {
  for (const ScanCase& c : kScanCases) {
    SCOPED_TRACE(c.name);
    FakeHost host;
    addPoints(host, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    host.polygons = c.polygons;
    host.selectedCount = c.counted;

    std::optional<RunState> run = capture(host);

    // A scan cut short by a failed lookup still returns a run, holding the chains completed before
    // it.
    ASSERT_TRUE(run.has_value());
    expectChains(*run, c.chains);
    // The count sizes only the first reservation, and never beyond a few thousand chains.
    EXPECT_LE(run->chains.capacity(), 4096u);
    // Whatever the scan did, the edit ends and the polygon selection is cleared.
    ASSERT_GE(host.calls.size(), 2u);
    // The size check above keeps this index from wrapping. The order matters: the edit ends first,
    // then the selection is cleared.
    EXPECT_EQ(host.calls[host.calls.size() - 2], "done(0, 1)");
    EXPECT_EQ(host.calls.back(), "execute(SEL_POLYGON, [text CLEAR], 1, null)");
    EXPECT_EQ(host.openEdits, 0);
    EXPECT_THAT(host.violations, ElementsAre());
  }
}

TEST(CaptureChains, AStoppedScanReportsNoFurtherPolygons) {
  FakeHost host;
  addPoints(host, {1, 2, 3});
  host.polygons = {{1, true, {1}}, {2, true, {99}}, {3, true, {2, 3}}};

  capture(host);

  // Points 2 and 3 exist, so their absence from the log shows that polygon 3 was not read at all,
  // rather than read and thrown away.
  EXPECT_THAT(host.callsStartingWith("pointInfo"), ElementsAre("pointInfo(1)", "pointInfo(99)"));
}

TEST(CaptureChains, MemoryRunningOutEndsTheEditAndLeavesCapture) {
  // Fail each allocation of a capture in turn, until a capture needs no more.
  for (long n = 0;; ++n) {
    SCOPED_TRACE("failing allocation " + std::to_string(n));
    FakeHost host;
    addPoints(host, {1, 2, 3, 4, 5});
    host.polygons = {{1, true, {1, 2, 3}}, {2, true, {3, 4}}, {3, true, {5, 1}}};
    host.selectedCount = 1;  // so that the chain array has to grow as well

    bool threw = false;
    std::optional<RunState> run;
    // Switched on only around the capture and off again before the checks, so that the test's own
    // allocations do not count or fail.
    fake::failAllocationAfter(n);
    try {
      run = capture(host);
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    const bool failed = fake::stopFailingAllocations();

    // A failed allocation must come out as bad_alloc, neither swallowed nor turned into an empty
    // result, and nothing may be thrown without one.
    EXPECT_EQ(threw, failed);
    EXPECT_EQ(host.openEdits, 0);
    // Expected for each n, 0 included, so the first allocation that can fail has to come after the
    // edit has begun. Exactly one call also rules out ending the edit twice while the exception
    // passes through.
    EXPECT_THAT(host.callsStartingWith("done"), ElementsAre("done(0, 1)"));
    EXPECT_THAT(host.violations, ElementsAre());
    if (!failed) {
      ASSERT_TRUE(run.has_value());
      expectChains(*run, {{1, {1, 2, 3}}, {2, {3, 4}}, {3, {5, 1}}});
      // Means that n = 0 to 3 each failed first. If the failures never took effect, the loop would
      // stop at n = 0 with the checks above satisfied, and only this one would notice.
      EXPECT_GT(n, 3) << "the capture should have allocated several times";
      break;
    }
    // Ends the loop should a capture fail for every n.
    ASSERT_LT(n, 1000);
  }
}

}  // namespace
