#include "contract/trig.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <vector>

#if RIGMINT_HAVE_QUADMATH
#include <quadmath.h>
#endif

namespace {

using Function = double (*)(double);

uint64_t bitsOf(double x) {
  return std::bit_cast<uint64_t>(x);
}
double fromBits(uint64_t bits) {
  return std::bit_cast<double>(bits);
}

const char* nameOf(Function f) {
  return f == sceneSin ? "sceneSin" : f == sceneCos ? "sceneCos" : "sceneAsin";
}

struct Pin {
  Function f;
  double x;
  double expected;
};

// Every build must give these bits, the 32-bit ones included. The expected values are the
// exact results rounded to nearest (300-bit arithmetic).
void expectPinned(const Pin& pin) {
  const double actual = pin.f(pin.x);
  EXPECT_EQ(bitsOf(pin.expected), bitsOf(actual))
      << nameOf(pin.f) << "(" << std::hexfloat << pin.x << ") = " << actual << ", expected "
      << pin.expected;
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kHalfPi = 0x1.921fb54442d18p+0;  // 1.5707963267948966
constexpr double kSmallest = std::numeric_limits<double>::denorm_min();

TEST(SceneTrig, SpecialValues) {
  const Pin pins[] = {
      {sceneSin, 0.0, 0.0},
      {sceneSin, -0.0, -0.0},
      {sceneCos, 0.0, 1.0},
      {sceneCos, -0.0, 1.0},
      {sceneAsin, 0.0, 0.0},
      {sceneAsin, -0.0, -0.0},
      {sceneAsin, 1.0, kHalfPi},
      {sceneAsin, -1.0, -kHalfPi},
      // Below half an ulp of change the argument is the result; subnormals too.
      {sceneSin, -kSmallest, -kSmallest},
      {sceneSin, 0x1.fffffffffffffp-27, 0x1.fffffffffffffp-27},
      {sceneAsin, kSmallest, kSmallest},
      {sceneAsin, -0x1.fffffffffffffp-27, -0x1.fffffffffffffp-27},
      {sceneCos, 0x1p-27, 1.0},
      {sceneCos, 0x1.8p-27, 0x1.fffffffffffffp-1},  // 1 - x^2/2 is past the halfway point
  };
  for (const Pin& pin : pins) expectPinned(pin);
}

TEST(SceneTrig, NotANumberOutsideTheDomain) {
  for (Function f : {sceneSin, sceneCos}) {
    for (double x : {kInfinity, -kInfinity, kSceneTrigLimit, -kSceneTrigLimit, 1e300}) {
      EXPECT_TRUE(std::isnan(f(x))) << nameOf(f) << "(" << x << ")";
    }
    EXPECT_FALSE(std::isnan(f(std::nextafter(kSceneTrigLimit, 0)))) << nameOf(f);
  }
  for (double x :
       {std::nextafter(1.0, 2.0), -std::nextafter(1.0, 2.0), 2.0, kInfinity, -kInfinity}) {
    EXPECT_TRUE(std::isnan(sceneAsin(x))) << "sceneAsin(" << x << ")";
  }
  // A not-a-number passes through as it is, payload and sign included.
  const double payload = fromBits(0xfff8000000012345u);
  for (Function f : {sceneSin, sceneCos, sceneAsin}) {
    EXPECT_EQ(0xfff8000000012345u, bitsOf(f(payload))) << nameOf(f);
  }
}

// The writer's headings land on these doubles for segments along the axes.
TEST(SceneTrig, CardinalHeadings) {
  const Pin pins[] = {
      {sceneSin, 0x1.921fb54442d18p+0, 0x1.0000000000000p+0},    // pi/2
      {sceneCos, 0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54},   // pi/2
      {sceneSin, 0x1.921fb54442d18p+1, 0x1.1a62633145c07p-53},   // pi
      {sceneCos, 0x1.921fb54442d18p+1, -0x1.0000000000000p+0},   // pi
      {sceneSin, 0x1.2d97c7f3321d2p+2, -0x1.0000000000000p+0},   // 3pi/2
      {sceneCos, 0x1.2d97c7f3321d2p+2, -0x1.a79394c9e8a0ap-53},  // 3pi/2
      {sceneSin, 0x1.921fb54442d18p+2, -0x1.1a62633145c07p-52},  // 2pi
      {sceneCos, 0x1.921fb54442d18p+2, 0x1.0000000000000p+0},    // 2pi
  };
  for (const Pin& pin : pins) expectPinned(pin);
}

TEST(SceneTrig, PinnedResults) {
  const Pin pins[] = {
      {sceneSin, 0x1.0000000000000p-1, 0x1.eaee8744b05f0p-2},
      {sceneSin, 0x1.0000000000000p+0, 0x1.aed548f090ceep-1},
      {sceneSin, -0x1.4000000000000p+1, -0x1.326af0dcfcab1p-1},
      {sceneSin, 0x1.8000000000000p+1, 0x1.210386db6d55bp-3},
      {sceneSin, 0x1.6000000000000p+2, -0x1.693c94e0ab057p-1},
      {sceneSin, 0x1.a21fb54442d18p+2, 0x1.faaeed4f3156ep-3},  // a little beyond 2pi
      {sceneSin, 0x1.9000000000000p+6, -0x1.03425b78c4db8p-1},
      {sceneSin, -0x1.81cd6c8b43958p+13, 0x1.687d5890974a5p-1},
      {sceneSin, 0x1.869f800000000p+16, 0x1.055f282f41bdap-1},
      {sceneSin, 0x1.fffffffffffffp+19, 0x1.526ccb2de52a8p-2},  // the largest reduced
      {sceneSin, 0x1.0000000000000p-20, 0x1.ffffffffffaabp-21},
      // The double nearest a multiple of pi/2 below the limit: 29 pi/2 + 2^-60.5.
      {sceneSin, 0x1.6c6cbc45dc8dep+5, 0x1.0000000000000p+0},
      {sceneCos, 0x1.6c6cbc45dc8dep+5, -0x1.6d61b58c99c43p-61},
      {sceneCos, 0x1.0000000000000p-1, 0x1.c1528065b7d50p-1},
      {sceneCos, 0x1.0000000000000p+0, 0x1.14a280fb5068cp-1},
      {sceneCos, 0x1.921fb54442d18p-1, 0x1.6a09e667f3bcdp-1},  // pi/4
      {sceneCos, -0x1.0000000000000p+1, -0x1.aa22657537205p-2},
      {sceneCos, 0x1.2cccccccccccdp+2, -0x1.95f3a43506a34p-7},
      {sceneCos, 0x1.8000000000000p+2, 0x1.eb9b7097822f5p-1},
      {sceneCos, 0x1.3880000000000p+13, -0x1.e780e88ec4409p-1},
      {sceneCos, 0x1.0000000000000p-20, 0x1.ffffffffff000p-1},
      {sceneAsin, 0x1.999999999999ap-4, 0x1.9a49276037884p-4},
      {sceneAsin, -0x1.3333333333333p-2, -0x1.380159e14f6ffp-2},
      // Either side of 1/2, where the arc sine changes its method, and on its way up to 1.
      {sceneAsin, 0x1.fffffffffffffp-2, 0x1.0c152382d7365p-1},
      {sceneAsin, 0x1.0000000000000p-1, 0x1.0c152382d7366p-1},
      {sceneAsin, 0x1.0000000000001p-1, 0x1.0c152382d7367p-1},
      {sceneAsin, 0x1.6666666666666p-1, 0x1.8d00e692afd95p-1},
      {sceneAsin, 0x1.6a09e667f3bcdp-1, 0x1.921fb54442d19p-1},  // the 45 degree heading
      {sceneAsin, -0x1.ccccccccccccdp-1, -0x1.1ea93705fa172p+0},
      {sceneAsin, 0x1.fae147ae147aep-1, 0x1.6de3c6f33d51dp+0},
      {sceneAsin, 0x1.fffffff800000p-1, 0x1.921ce1307600bp+0},
      {sceneAsin, 0x1.fffffffffffffp-1, 0x1.921fb50442d18p+0},
      {sceneAsin, 0x1.0000000000000p-20, 0x1.00000000002abp-20},
  };
  for (const Pin& pin : pins) expectPinned(pin);
}

// The writer takes both from one reduction; they must be the bits of the two functions alone,
// at the special values, about the shortcut for tiny arguments, and at random headings.
TEST(SceneTrig, CosSinTogetherAreCosAndSin) {
  std::vector<double> xs = {0.0,
                            -0.0,
                            kSmallest,
                            -kSmallest,
                            0x1p-26,
                            0x1.fffffffffffffp-27,
                            -0x1p-27,
                            kHalfPi,
                            -kHalfPi,
                            3.141592653589793,
                            1e5,
                            -1e5,
                            kSceneTrigLimit,
                            std::nextafter(kSceneTrigLimit, 0.0),
                            kInfinity,
                            -kInfinity,
                            kNaN};
  uint64_t state = 0x9e3779b97f4a7c15u;
  for (int i = 0; i < 100000; ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    const double unit = static_cast<double>(state >> 11) * 0x1p-53;
    xs.push_back(i % 3 == 0 ? (unit - 0.5) * 2e5 : (unit - 0.5) * 14);
  }
  for (const double x : xs) {
    const SceneCosSin both = sceneCosSin(x);
    ASSERT_EQ(bitsOf(both.cos), bitsOf(sceneCos(x))) << std::hexfloat << x;
    ASSERT_EQ(bitsOf(both.sin), bitsOf(sceneSin(x))) << std::hexfloat << x;
  }
}

#if RIGMINT_HAVE_QUADMATH

// xorshift64: the same arguments on every run.
struct Arguments {
  uint64_t state;
  double unit() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<double>(state >> 11) * 0x1p-53;
  }
};

struct Accuracy {
  Function f;
  __float128 (*exact)(__float128);
  double (*library)(double);
  double (*argument)(Arguments&, int);
};

// Mostly headings as the writer makes them, the rest anywhere in the reduced range.
double sineArgument(Arguments& a, int i) {
  return i % 4 != 3 ? a.unit() * 7 : (a.unit() - 0.5) * 2e5;
}

// The whole domain, crowded around 1/2 and 1 where the method changes or the slope grows.
double arcSineArgument(Arguments& a, int i) {
  const double sign = i % 2 ? -1 : 1;
  switch (i % 6) {
    case 0:
    case 1:
      return sign * (0.5 + (a.unit() - 0.5) * 0x1p-8);
    case 2:
    case 3:
      return sign * (1 - a.unit() * 0x1p-8);
    default:
      return sign * a.unit();
  }
}

double librarySin(double x) {
  return std::sin(x);
}
double libraryCos(double x) {
  return std::cos(x);
}
double libraryAsin(double x) {
  return std::asin(x);
}

// Against quadruple precision: never more than one ulp off and almost always correctly rounded.
// The share that agrees with the platform's own library is shown; it cannot be much higher than
// the share that library rounds correctly itself.
TEST(SceneTrig, AgreesWithQuadruplePrecision) {
  const Accuracy cases[] = {
      {sceneSin, sinq, librarySin, sineArgument},
      {sceneCos, cosq, libraryCos, sineArgument},
      {sceneAsin, asinq, libraryAsin, arcSineArgument},
  };
  constexpr int kCount = 200000;
  for (const Accuracy& c : cases) {
    SCOPED_TRACE(nameOf(c.f));
    Arguments arguments{0x2545f4914f6cdd1du};
    int correctlyRounded = 0;
    int sameAsLibrary = 0;
    double worst = 0;
    double worstAt = 0;
    for (int i = 0; i < kCount; ++i) {
      const double x = c.argument(arguments, i);
      const double actual = c.f(x);
      const __float128 exact = c.exact(x);
      const double nearest = static_cast<double>(exact);
      const double ulp = std::ldexp(1.0, std::ilogb(nearest) - 52);
      const double error = static_cast<double>(fabsq(actual - exact) / ulp);
      if (error > worst) {
        worst = error;
        worstAt = x;
      }
      correctlyRounded += actual == nearest;
      sameAsLibrary += actual == c.library(x);
    }
    EXPECT_LE(worst, 1.0) << "at " << std::hexfloat << worstAt;
    EXPECT_GE(correctlyRounded, kCount - kCount / 10000) << "correctly rounded";
    EXPECT_GE(sameAsLibrary, kCount - kCount / 200) << "the same as the library";
    std::printf("%s: worst %.6f ulp, %.4f%% correctly rounded, %.4f%% as the library\n",
                nameOf(c.f), worst, 100.0 * correctlyRounded / kCount,
                100.0 * sameAsLibrary / kCount);
  }
}

#else

TEST(SceneTrig, AgreesWithQuadruplePrecision) {
  GTEST_SKIP() << "no libquadmath on this build: the accuracy against quadruple precision is "
                  "not measured (the pinned results still are)";
}

#endif

}  // namespace
