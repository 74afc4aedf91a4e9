// The run computes in the default floating-point state whatever state the host calls it in,
// and leaves the host's state as it found it.
//
// These tests change the thread's floating-point state on purpose: the modeler is free to call
// the command with flush-to-zero and denormals-are-zero set or another rounding mode, as 3D
// programs commonly do, and the scene's bytes must not follow. Each test puts the default state
// back before it checks anything.
#include "plugin/activation/activate.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cfenv>
#include <cfloat>
#include <cstdlib>
#include <string>

#include "frame_test_support.h"

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace {

using fake::FakeHost;
using frame_test::ScratchDir;

constexpr unsigned kFlushToZero = 0x8000;       // MXCSR FTZ
constexpr unsigned kDenormalsAreZero = 0x0040;  // MXCSR DAZ

// What a caller can see of its floating-point state.
struct FloatState {
  int rounding;
  int flags;
  unsigned sseControl;
  bool operator==(const FloatState&) const = default;
};

FloatState currentState() {
#if defined(__SSE__)
  const unsigned sse = _mm_getcsr();
#else
  const unsigned sse = 0;
#endif
  return {std::fegetround(), std::fetestexcept(FE_ALL_EXCEPT), sse};
}

// Sets rounding and the SSE flush bits as a host might, with no exception flag raised.
void setState(int rounding, unsigned flushBits) {
  std::fesetenv(FE_DFL_ENV);
  std::fesetround(rounding);
#if defined(__SSE__)
  _mm_setcsr(_mm_getcsr() | flushBits);
#else
  (void)flushBits;
#endif
  std::feclearexcept(FE_ALL_EXCEPT);
}

void resetState() {
  setState(FE_TONEAREST, 0);
}

// Chains whose numbers show the state they were computed in: uneven coordinates, whose
// differences, lengths and angles round one way or the other (rounding upward moves many of
// them to the next six-decimal value), and points a denormal apart, whose differences are
// denormals: written with their sign as -0.000000, but a signed zero (0.000000) when flushed.
void scriptUnevenChains(FakeHost& host, const std::filesystem::path& scene) {
  const double tiny = 4e-320;  // a denormal
  host.points = {{1, {0.1, 0.2, 0.3}},
                 {2, {0.7, 1.3, -0.4}},
                 {3, {1.9, 0.35, 2.2}},
                 {4, {-2.3, 0.61, 1.07}},
                 {5, {1.0 / 3, 2.0 / 3, -1.0 / 7}},
                 {6, {tiny, -tiny, 0}},
                 {7, {0, 0, tiny}},
                 {8, {DBL_MIN, 0, 0}},
                 {9, {DBL_MIN / 2, 0, 0}}};
  host.polygons = {{20, true, {1, 2, 3, 4}}, {21, true, {2, 5}}, {22, true, {6, 7, 8, 9}}};
  host.userTexts = {{11, scene.string()}};
}

// RIGMINT_UPDATE_GOLDEN=1 rewrites the golden scene from a run in the default state, to be read
// over before it is committed.
std::string goldenUneven() {
  return frame_test::golden("uneven_chains.lws");
}

TEST(FloatEnvironment, TheSceneIsTheSameInWhateverStateTheHostCallsIn) {
  const struct {
    const char* name;
    int rounding;
    unsigned flushBits;
  } states[] = {
    {"the default state", FE_TONEAREST, 0},
    {"rounding upward", FE_UPWARD, 0},
    {"rounding downward", FE_DOWNWARD, 0},
    {"rounding toward zero", FE_TOWARDZERO, 0},
#if defined(__SSE__)
    {"flush to zero, denormals are zero", FE_TONEAREST, kFlushToZero | kDenormalsAreZero},
    {"rounding upward, flush to zero, denormals are zero", FE_UPWARD,
     kFlushToZero | kDenormalsAreZero},
#endif
  };
  for (const auto& s : states) {
    SCOPED_TRACE(s.name);
    ScratchDir dir("float_state");
    const std::filesystem::path uneven = dir.path() / "uneven.lws";
    const std::filesystem::path twoChains = dir.path() / "two_chains.lws";

    auto runIn = [&](void (*script)(FakeHost&, const std::filesystem::path&),
                     const std::filesystem::path& scene) {
      FakeHost host;
      script(host, scene);
      setState(s.rounding, s.flushBits);
      const FloatState hosts = currentState();
      const int result = activateCommand(1, host.global(), host.context(), nullptr);
      const FloatState after = currentState();
      resetState();
      EXPECT_EQ(result, 0);
      EXPECT_TRUE(after == hosts) << "the host's floating-point state was not given back";
    };
    runIn(scriptUnevenChains, uneven);
    runIn(frame_test::scriptTwoChains, twoChains);

    if (s.rounding == FE_TONEAREST && s.flushBits == 0 &&
        std::getenv("RIGMINT_UPDATE_GOLDEN") != nullptr) {
      std::filesystem::copy_file(
          uneven, std::filesystem::path(RIGMINT_GOLDEN_DIR) / "plugin" / "uneven_chains.lws",
          std::filesystem::copy_options::overwrite_existing);
    }
    EXPECT_TRUE(frame_test::readFile(uneven) == goldenUneven());
    EXPECT_TRUE(frame_test::readFile(twoChains) == frame_test::golden("two_chains.lws"));
  }
}

TEST(FloatEnvironment, EveryWayOutGivesTheHostsStateBack) {
  const struct {
    const char* name;
    int version;
    void (*script)(FakeHost&);
    long failingAllocation;  // -1: none
  } runs[] = {
      {"a wrong version", 2, [](FakeHost&) {}, -1},
      {"a missing service", 1, [](FakeHost& h) { h.hasPanels = false; }, -1},
      {"a missing command", 1, [](FakeHost& h) { h.commands.erase("SEL_POINT"); }, -1},
      {"no mesh edit", 1, [](FakeHost& h) { h.editBegins = false; }, -1},
      {"a cancelled panel", 1, [](FakeHost& h) { h.userConfirms = false; }, -1},
      {"memory running out", 1, [](FakeHost&) {}, 3},
  };
  for (const auto& r : runs) {
    SCOPED_TRACE(r.name);
    ScratchDir dir("float_paths");
    FakeHost host;
    scriptUnevenChains(host, dir.path() / "rig.lws");
    r.script(host);
#if defined(__SSE__)
    setState(FE_DOWNWARD, kFlushToZero | kDenormalsAreZero);
#else
    setState(FE_DOWNWARD, 0);
#endif
    std::feraiseexcept(FE_DIVBYZERO);  // a flag of the host's own, to be kept
    const FloatState hosts = currentState();
    if (r.failingAllocation >= 0) fake::failAllocationAfter(r.failingAllocation);
    activateCommand(r.version, host.global(), host.context(), nullptr);
    const bool failed = fake::stopFailingAllocations();
    const FloatState after = currentState();
    resetState();

    EXPECT_TRUE(after == hosts) << "the host's floating-point state was not given back";
    EXPECT_EQ(failed, r.failingAllocation >= 0);
  }
}

}  // namespace
