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
#include <span>
#include <string>
#include <vector>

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
  std::string name;  // as written after BoneName
  BoneKind kind = BoneKind::kOther;
  bool visible = true;    // first number of ShowBone is not 0
  bool active = false;    // BoneActive is not 0
  int nameNumber = 0;     // n of CONTROLn or TRANSn; 0 for other names
  int color = 0;          // second number of ShowBone as written: 1 to 7 are Blue to Gray
  int line = 0;           // line of the block's AddBone, from 1
  double restLength = 0;  // BoneRestLength
  int parent = -1;        // index into Rig::bones of its parent; -1 for none
  int object = 0;         // index into Rig::objects of the object the bone belongs to

  // The rest pose in world coordinates, composed down the hierarchy (composeWorldPose). An
  // angle that is not a number or infinite (a zero-length segment's pitch is written as
  // -1.#IND00) turns nothing here, so that the frames stay finite. Neither the rest position
  // and direction as written nor the frame are kept (120 bytes a bone, two bones a segment):
  // they are held only while the pose is composed.
  Vec3 worldStart{};  // where the bone starts
  Vec3 worldAxis{};   // unit vector along the bone's +z
  Vec3 worldEnd{};    // worldStart + worldAxis * restLength
};

struct Rig {
  std::string file;         // the file as messages name it
  std::vector<Bone> bones;  // file order; a bone's parent always comes before it
  // Names of the objects (AddNullObject, LoadObject...), file order.
  std::vector<std::string> objects;
};

// The rotation of heading, pitch and bank (degrees) as the format composes them.
Mat3 restRotation(const Vec3& headingPitchBank);

// What a scene writes of a bone's rest pose besides its length.
struct RestPose {
  Vec3 position{};   // BoneRestPosition, in the parent's frame
  Vec3 direction{};  // BoneRestDirection: heading, pitch, bank in degrees
};

// Sets every bone's world values from its rest pose (`rest`, one for each bone, in the same
// order) and its parent's world values.
void composeWorldPose(Rig& rig, std::span<const RestPose> rest);

// Where the segment of a transform bone ends, whatever share of it the bone spans: its end plus
// its offset from the start of its parent (such a bone sits in the middle of its segment). With
// the whole segment, or without a parent, its own end.
Vec3 segmentEnd(const Rig& rig, const Bone& bone);

}  // namespace rigmint::rig

#endif  // RIGMINT_PROGRAM_RIG_RIG_H
