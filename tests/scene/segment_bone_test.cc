#include "plugin/scene/segment_bone.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Compares doubles bit for bit in effect: the same value and the same sign of zero.
void expectSame(double expected, double actual, const char* what) {
  EXPECT_EQ(expected, actual) << what;
  EXPECT_EQ(std::signbit(expected), std::signbit(actual)) << what << " (sign of zero)";
}

struct Direction {
  double end[3];
  double heading;
  double pitch;
};

// From the origin with rate 1. The arc-sine forms land exactly on the quarter turns; at the
// diagonals they come out one step below 45, which the file still shows as 45.000000.
const Direction kDirections[] = {
    {{0, 0, 1}, 0, -0.0},
    {{1, 0, 1}, 44.999999999999993, -0.0},
    {{1, 0, 0}, 90, -0.0},
    {{1, 0, -1}, 135, -0.0},
    {{0, 0, -1}, 180, -0.0},
    {{-1, 0, -1}, 225, -0.0},
    {{-1, 0, 0}, 270, -0.0},
    {{-1, 0, 1}, 315, -0.0},
    {{0, 1, 0}, 0, -90},
    {{0, -1, 0}, 0, -270},
    {{0, 1, 1}, 0, -44.999999999999993},
    {{0, -1, 1}, 0, -315},
    {{0, 1, -1}, 180, -44.999999999999993},
    {{0, -1, -1}, 180, -315},
    // Nearly on an axis the arc sine snaps to the quarter turn where atan2 would not.
    {{1, 0, 1e-8}, 90, -0.0},
    {{0, 1, 1e-8}, 0, -90},
};

TEST(SegmentBone, DirectionsFromTheOriginWithTheWholeSegment) {
  const double origin[3] = {0, 0, 0};
  for (const Direction& d : kDirections) {
    SCOPED_TRACE(testing::Message()
                 << "end (" << d.end[0] << ", " << d.end[1] << ", " << d.end[2] << ")");
    const SegmentBone bone = computeSegmentBone(origin, d.end, 1.0);
    expectSame(d.heading, bone.heading, "heading");
    expectSame(d.pitch, bone.pitch, "pitch");
    EXPECT_EQ(std::sqrt((d.end[2] * d.end[2] + d.end[1] * d.end[1]) + d.end[0] * d.end[0]),
              bone.restLength);
    // With the whole segment spanned, each offset is a zero carrying its component's sign.
    for (int i = 0; i < 3; ++i) expectSame(d.end[i] * 0.0, bone.offset[i], "offset");
  }
}

struct Share {
  double start[3];
  double end[3];
  double rate;
  double restLength;
  double offset[3];
};

const Share kShares[] = {
    {{0, 0, 0}, {0, 0, 2}, 0.5, 1, {0, 0, 0.5}},  // centred on the segment
    {{0, 0, 0}, {2, 4, -4}, 0.5, 3, {0.5, 1, -1}},
    {{1, 1, 1}, {1, 1, 3}, 0.5, 1, {0, 0, 0.5}},  // relative to the start, not the origin
    {{0, 0, 0}, {0, 0, 2}, -1, -2, {0, 0, 2}},    // rates are taken as they come
    {{0, 0, 0}, {0, 0, 2}, 3, 6, {0, 0, -2}},
};

TEST(SegmentBone, RateSetsLengthAndCentredOffset) {
  for (const Share& s : kShares) {
    SCOPED_TRACE(testing::Message() << "rate " << s.rate << " to z " << s.end[2]);
    const SegmentBone bone = computeSegmentBone(s.start, s.end, s.rate);
    EXPECT_EQ(s.restLength, bone.restLength);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(s.offset[i], bone.offset[i]) << "offset " << i;
  }
  const double origin[3] = {0, 0, 0};
  const double ahead[3] = {0, 0, 2};
  const SegmentBone bone = computeSegmentBone(origin, ahead, 0.5);
  expectSame(0, bone.heading, "heading");
  expectSame(-0.0, bone.pitch, "pitch");
}

// Two joints at one position used to give a not-a-number pitch (0/0 through the arc sine).
TEST(SegmentBone, ZeroLengthSegmentLiesLevelInsteadOfNotANumber) {
  const double at[][3] = {{0, 0, 0}, {1.5, -2, 3}, {-0.0, 0, -0.0}};
  for (const auto& p : at) {
    for (double rate : {1.0, 0.5}) {
      const SegmentBone bone = computeSegmentBone(p, p, rate);
      EXPECT_EQ(0, bone.heading);
      EXPECT_EQ(0, bone.pitch);
      EXPECT_FALSE(std::isnan(bone.pitch));
      EXPECT_EQ(0, bone.restLength);
      for (double o : bone.offset) EXPECT_EQ(0, o);
    }
  }
}

// Squares of very small or very large differences underflow or overflow; the direction must
// still come out as it does for the same direction at an ordinary size, not as not-a-number.
// Scaled by a power of two the angles are the very same doubles; by a power of ten, near them.
TEST(SegmentBone, TinyAndHugeSegmentsPointLikeOrdinaryOnes) {
  const double origin[3] = {0, 0, 0};
  const double directions[][3] = {{1, 0, 0}, {1, 1, 1}, {-1, 0.5, 1}, {0, -1, -1}, {0.25, -1, 0}};
  for (const auto& d : directions) {
    const SegmentBone ordinary = computeSegmentBone(origin, d, 1);
    for (double scale : {0x1p-700, 0x1p-1060, 0x1p+700, 0x1p+1000, 1e-200, 1e200}) {
      const double end[3] = {d[0] * scale, d[1] * scale, d[2] * scale};
      const SegmentBone bone = computeSegmentBone(origin, end, 1);
      if (scale == std::ldexp(1, std::ilogb(scale))) {
        expectSame(ordinary.heading, bone.heading, "heading");
        expectSame(ordinary.pitch, bone.pitch, "pitch");
      } else {
        EXPECT_NEAR(ordinary.heading, bone.heading, 1e-9);
        EXPECT_NEAR(ordinary.pitch, bone.pitch, 1e-9);
      }
    }
  }
}

}  // namespace
