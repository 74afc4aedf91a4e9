// A rig as a scene file holds it: its bones in file order, each with what the scene says of it
// and its rest pose composed into world coordinates. Read by program/rig/scene_reader.h; looked at
// by inspect, drawn by preview, carried into other formats by export.
//
// Coordinates are the scene's own: left-handed, y up. A bone points along its own +z; heading
// turns about +y, pitch about +x, bank about +z, applied in that order (heading outermost), so a
// bone of heading h and pitch p points along (sin h cos p, -sin p, cos h cos p). A bone's rest
// position is in its parent's frame, measured from the parent's start.
//
// "World" is the frame of the object the bones belong to: the object's own motion is animation,
// not rest pose, and is not applied (the scenes Rigmint writes place their object at the origin).
#ifndef RIGMINT_PROGRAM_RIG_RIG_H
#define RIGMINT_PROGRAM_RIG_RIG_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "program/rig/run_each.h"

namespace rigmint::rig {

using Vec3 = std::array<double, 3>;
// Rows of a rotation; column j is the bone's own axis j (x, y, z) in world coordinates.
using Mat3 = std::array<Vec3, 3>;

enum class BoneKind : std::uint8_t {
  kControl,    // named CONTROLn: a joint
  kTransform,  // named TRANSn: a bone along a segment
  kOther,      // any other name
};

struct Bone {
  BoneKind kind = BoneKind::kOther;
  bool visible = true;  // first number of ShowBone is not 0
  bool active = false;  // BoneActive is not 0
  // The name as written after BoneName is given by the rig (Rig::name). A name CONTROLn or TRANSn
  // spelled the plain way (n without a sign or leading zeros, within an int) is made again from
  // the kind and n, which is `nameKey`; any other name is kept in the rig's table of names, and
  // `nameKey` is its place there (`ownName`). A bone given no name has the plain form of kind
  // kOther, the empty name.
  bool ownName = false;
  std::uint32_t nameKey = 0;
  int color = 0;          // second number of ShowBone as written: 1 to 7 are Blue to Gray
  int line = 0;           // line of the block's AddBone, from 1
  int parent = -1;        // index into Rig::bones of its parent; -1 for none
  int object = 0;         // index into Rig::objects of the object the bone belongs to
  double restLength = 0;  // BoneRestLength

  // The rest pose in world coordinates, composed down the hierarchy (composeWorldPose). An
  // angle that is not a number or infinite (a zero-length segment's pitch is written as
  // -1.#IND00) turns nothing here, so that the frames stay finite. Neither the rest position
  // and direction as written nor the frame are kept: the reader puts the rest pose as written
  // in these two until the pose is composed, and the frames are held only while it is. Where
  // the bone ends is worldEnd(bone).
  Vec3 worldStart{};  // where the bone starts
  Vec3 worldAxis{};   // unit vector along the bone's +z
};

// Two bones a segment: each byte of a bone is two bytes a segment of a scene read back.
static_assert(sizeof(void*) != 8 || sizeof(Bone) == 80);

// Where a bone ends: worldStart + worldAxis * restLength, coordinate by coordinate.
inline Vec3 worldEnd(const Bone& bone) {
  return {bone.worldStart[0] + bone.worldAxis[0] * bone.restLength,
          bone.worldStart[1] + bone.worldAxis[1] * bone.restLength,
          bone.worldStart[2] + bone.worldAxis[2] * bone.restLength};
}

struct Rig {
  std::string file;         // the file as messages name it
  std::vector<Bone> bones;  // file order; a bone's parent always comes before it
  // Names of the objects (AddNullObject, LoadObject...), file order.
  std::vector<std::string> objects;

  // The bone's name as written (short names fit the string's own room).
  std::string name(const Bone& bone) const;
  // The same, appended to `out`.
  void appendName(std::string& out, const Bone& bone) const;
  // n of a bone named CONTROLn or TRANSn, however spelled; 0 for other names and an n that does
  // not fit an int.
  int nameNumber(const Bone& bone) const;
  // Names `bone` (of this rig or about to join it) `name`; its kind stays as it is. A name the
  // bone had before stays in the table, unused.
  void setName(Bone& bone, std::string_view name);

  // The names that are not made again from a bone's kind and number, one after another: name k
  // ends at otherNameEnds[k] and starts where the one before it ends.
  std::string otherNames;
  std::vector<std::size_t> otherNameEnds;
};

// The rotation of heading, pitch and bank (degrees) as the format composes them.
Mat3 restRotation(const Vec3& headingPitchBank);

// Turns every bone's rest pose as written into world values: each bone's worldStart holds its
// BoneRestPosition (in its parent's frame) and its worldAxis its BoneRestDirection (heading,
// pitch and bank in degrees), and gets its world start and axis from them and its parent's
// world values. With `jobs` (whose work throws nothing), the bones that have no children are
// placed by them, side by side; the values are the same to the bit either way.
void composeWorldPose(Rig& rig, const RunEach& jobs = {});

// Where the segment of a transform bone ends, whatever share of it the bone spans: its end plus
// its offset from the start of its parent (such a bone sits in the middle of its segment). With
// the whole segment, or without a parent, its own end.
Vec3 segmentEnd(const Rig& rig, const Bone& bone);

}  // namespace rigmint::rig

#endif  // RIGMINT_PROGRAM_RIG_RIG_H
