#include "plugin/scene/segment_bone.h"

#include <cmath>

#include "contract/trig.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kDegreesPerRadian = 57.29577951308232;
// Differences within these bounds have squares, and sums of three squares, that neither
// underflow to zero nor overflow.
constexpr double kSmallestSafe = 0x1p-500;
constexpr double kLargestSafe = 0x1p+500;

// Both angles go through the arc sine rather than atan2: near the axes it lands exactly on the
// quarter turns, which atan2 misses by enough to change the sixth decimal in the file. Every
// sum is taken in the order written; the build forbids contracting them into fused operations.

double headingRadians(double dx, double dz) {
  if (dx == 0 && dz == 0) return 0;
  const double h0 = sceneAsin(dx / std::sqrt(dz * dz + dx * dx));
  if (dz > 0) return dx >= 0 ? h0 : h0 + kTwoPi;
  return kPi - h0;
}

double pitchRadians(double dy, double hz) {
  const double p0 = sceneAsin(dy / std::sqrt(hz * hz + dy * dy));
  if (hz > 0) return dy >= 0 ? -p0 : -kTwoPi - p0;
  return p0 - kPi;
}

// std::fmax of two magnitudes, without the call into the maths library that 32-bit builds make
// for it: the larger one, or the other one when either is not a number.
double larger(double a, double b) {
  return a < b || a != a ? b : a;
}

}  // namespace

SegmentBone computeSegmentBone(const double start[3], const double end[3], double rate) {
  const double dx = end[0] - start[0];
  const double dy = end[1] - start[1];
  const double dz = end[2] - start[2];
  const double outside = 1 - rate;  // the share left free, half of it before the bone

  SegmentBone bone;
  bone.restLength = std::sqrt((dz * dz + dy * dy) + dx * dx) * rate;
  bone.offset[0] = dx * outside * 0.5;
  bone.offset[1] = dy * outside * 0.5;
  bone.offset[2] = dz * outside * 0.5;

  // Two joints at one position give a bone without a direction. It is laid level along +z
  // (heading 0, pitch 0) instead of letting 0/0 put a not-a-number into the scene.
  if (dx == 0 && dy == 0 && dz == 0) {
    bone.heading = 0;
    bone.pitch = 0;
    return bone;
  }

  // The angles depend only on the direction. Where the squares of the differences would
  // underflow to zero (a segment far shorter than any model's units) or overflow, 0/0 or inf/inf
  // would put a not-a-number into the scene, so the direction is first brought to unit size by
  // a power of two. That scaling is exact and leaves every ratio as it was, and segments of any
  // ordinary size never take this path.
  double ax = dx, ay = dy, az = dz;
  const double largest = larger(std::fabs(dx), larger(std::fabs(dy), std::fabs(dz)));
  if (largest < kSmallestSafe || largest > kLargestSafe) {
    const int exponent = std::ilogb(largest);
    ax = std::ldexp(dx, -exponent);
    ay = std::ldexp(dy, -exponent);
    az = std::ldexp(dz, -exponent);
  }

  const double heading = headingRadians(ax, az);
  const SceneCosSin turn = sceneCosSin(heading);
  const double reach = az * turn.cos + ax * turn.sin;  // horizontal length
  bone.heading = heading * kDegreesPerRadian;
  bone.pitch = pitchRadians(ay, reach) * kDegreesPerRadian;
  return bone;
}
