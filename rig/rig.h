// A rig as a scene file holds it: its bones in file order, each with what the scene says of it
// and its rest pose composed into world coordinates. Read by rig/scene_reader.h; looked at by
// inspect, drawn by preview, carried into other formats by export.
//
// Coordinates are the scene's own: left-handed, y up. A bone points along its own +z; heading
// turns about +y, pitch about +x, bank about +z, applied in that order (heading outermost).
#ifndef RIGMINT_RIG_RIG_H
#define RIGMINT_RIG_RIG_H

#include <array>
#include <string>
#include <vector>

namespace rigmint::rig {

using Vec3 = std::array<double, 3>;
// Rows of a rotation; column j is the bone's own axis j (x, y, z) in world coordinates.
using Mat3 = std::array<Vec3, 3>;

enum class BoneKind {
  kControl,    // named CONTROLn: a joint
  kTransform,  // named TRANSn: a bone along a segment
  kOther,      // any other name
};

struct Bone {
  std::string name;           // as written after BoneName
  BoneKind kind = BoneKind::kOther;
  int nameNumber = 0;         // n of CONTROLn or TRANSn; 0 for other names
  bool visible = true;        // first number of ShowBone
  int color = 0;              // second number of ShowBone as written: 1 to 7 are Blue to Gray
  bool active = false;        // BoneActive
  Vec3 restPosition{};        // BoneRestPosition, in the parent's frame
  Vec3 restDirection{};       // BoneRestDirection: heading, pitch, bank in degrees
  double restLength = 0;      // BoneRestLength
  int parent = -1;            // index into Rig::bones of its parent; -1 for none
  int object = 0;             // index of the object the bone belongs to (its AddNullObject or
                              // LoadObject), in file order
  int line = 0;               // line of the block's AddBone, from 1

  // The rest pose in world coordinates, composed down the hierarchy.
  Vec3 worldStart{};          // where the bone starts
  Mat3 worldRotation{};       // the bone's frame
  Vec3 worldAxis{};           // unit vector along the bone's +z
  Vec3 worldEnd{};            // worldStart + worldAxis * restLength
};

struct Rig {
  std::string file;           // the file as messages name it
  std::vector<Bone> bones;    // file order
  std::vector<std::string> objects;  // names of the objects, file order
};

}  // namespace rigmint::rig

#endif  // RIGMINT_RIG_RIG_H
