// Rest geometry of the transform bone placed along one segment.
#ifndef RIGMINT_PLUGIN_SCENE_SEGMENT_BONE_H
#define RIGMINT_PLUGIN_SCENE_SEGMENT_BONE_H

struct SegmentBone {
  double restLength;
  double offset[3];  // rest position relative to the segment's start
  double heading;    // degrees, 0 to 360: the turn about the vertical axis away from +z
  double pitch;      // degrees, -360 to 0: a rising segment lies between -90 and 0
};

// The bone that spans the share `rate` of the segment from `start` to `end`, centred on it.
// Pure; the rate is taken as it is (a negative rate gives a negative length).
SegmentBone computeSegmentBone(const double start[3], const double end[3], double rate);

#endif  // RIGMINT_PLUGIN_SCENE_SEGMENT_BONE_H
