// Rest geometry of the transform bone placed along one segment.
#ifndef RIGMINT_SCENE_SEGMENT_BONE_H
#define RIGMINT_SCENE_SEGMENT_BONE_H

struct SegmentBone {
  double restLength;
  double offset[3];  // rest position relative to the segment's start
  double heading;    // degrees
  double pitch;      // degrees
};

SegmentBone computeSegmentBone(const double start[3], const double end[3], double rate);

#endif  // RIGMINT_SCENE_SEGMENT_BONE_H
