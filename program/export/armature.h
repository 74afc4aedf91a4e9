// The armature other tools import, made from a rig read from a scene: one bone for every bone of
// the scene that is not a control bone (for Rigmint's scenes: one per segment), hung the way the
// scene's hierarchy runs, with unique names, in right-handed y-up coordinates.
//
// Control bones are the joints the bones meet at, not bones of their own: a control bone has no
// direction of its own (the scene gives every one the same rest direction and length), so as a
// bone it would be a stub at every joint doubling the bone count.
#ifndef RIGMINT_PROGRAM_EXPORT_ARMATURE_H
#define RIGMINT_PROGRAM_EXPORT_ARMATURE_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "program/rig/rig.h"
#include "program/rig/run_each.h"

namespace rigmint::exporter {

using rig::Vec3;
// Columns are the joint's own axes x, y, z; rows are world x, y, z.
using rig::Mat3;

// The scene is left-handed with y up, glTF and BVH are right-handed with y up: a point (x, y, z)
// of the scene is (x, y, -z) there.
Vec3 toRightHanded(const Vec3& scene);

// How a name is kept (Armature::name): a name of the plug-in's numbering (CONTROLn, TRANSn) as
// its kind and n, any other in the armature's text of names.
enum class NameForm : std::uint8_t { kEmpty, kControl, kTransform, kText };
// How a tip's name is kept: as its bone's with "_end", or in the text of names.
enum class TipNameForm : std::uint8_t { kNone, kWithEnd, kText };

struct ArmatureBone {
  int parent = -1;     // index into Armature::bones; -1: the skeleton root
  int sceneBone = -1;  // index into rig::Rig::bones
  Vec3 start{};        // right-handed y-up coordinates, as every position here
  Vec3 end{};
  // The name, set and read through the armature (Armature::setName, name): n, or the piece of
  // the text of names. Kept here, in what the bone's size leaves, rather than beside.
  std::uint32_t nameValue = 0;
  NameForm nameForm = NameForm::kEmpty;
  TipNameForm tipNameForm = TipNameForm::kNone;
  bool hasTip = false;  // no child bone starts at its end: the end is written as a tip
};

// The names an armature keeps as text, one after another.
class NameText {
 public:
  // Adds `text`; returns its number.
  std::uint32_t add(std::string_view text);
  std::string_view operator[](std::uint32_t k) const;

 private:
  std::string text_;
  std::vector<std::size_t> ends_;  // where name k ends
};

// One line of the skeleton drawing, between two of Armature::points.
struct DrawingLine {
  int from = 0;
  int to = 0;
};

// A bone of the scene the armature leaves out, and why.
struct LeftOut {
  int sceneBone = -1;
  std::string reason;
};

struct Armature {
  std::string rootName;     // the skeleton root every hierarchy hangs from
  std::string drawingName;  // the drawing's, and the glTF scene's: unique as the bones'
  std::string sceneName;
  std::vector<ArmatureBone> bones;  // the scene's file order; a parent may come after a child

  // Bone `bone`'s name: unique in the armature, together with the tips' and the root's names.
  std::string name(std::size_t bone) const;
  void appendName(std::string& out, std::size_t bone) const;
  // The name of bone `bone`'s tip, where it has one.
  std::string tipName(std::size_t bone) const;
  void appendTipName(std::string& out, std::size_t bone) const;
  void setName(std::size_t bone, std::string_view name);
  // Empty: the tip has no name.
  void setTipName(std::size_t bone, std::string_view name);
  // For each bone, its joint's axes: +y from start to end, turned from the parent's (the
  // world's for a root) by the shortest arc. Empty unless asked for (ArmatureParts::frames).
  std::vector<Mat3> frames;

  // The skeleton as drawn: the segments between the points, each point bound to one bone.
  // Empty unless asked for (ArmatureParts::drawing).
  std::vector<Vec3> points;
  std::vector<int> pointBone;  // index into bones, for each point
  std::vector<DrawingLine> lines;

  std::vector<LeftOut> leftOut;  // in file order

  // The names not kept in their bones (ArmatureBone::nameForm, tipNameForm).
  NameText nameText;
  std::unordered_map<std::uint32_t, std::uint32_t> tipNames;  // bone -> its tip's in nameText
};

// Who hangs from whom, in bone order: every bone's children side by side in one array.
struct Hierarchy {
  std::vector<int> roots;          // the bones that hang from the skeleton root
  std::vector<std::size_t> first;  // bone i's children are kids[first[i]] up to kids[first[i + 1]]
  std::vector<int> kids;

  std::span<const int> children(std::size_t bone) const {
    return std::span<const int>(kids).subspan(first[bone], first[bone + 1] - first[bone]);
  }
};
Hierarchy hierarchyOf(const Armature& armature);

// What buildArmature makes besides the bones, their names and what is left out: what glTF
// writes, and BVH does not.
struct ArmatureParts {
  bool frames = true;   // Armature::frames
  bool drawing = true;  // Armature::points, pointBone and lines
};

// Builds the armature of `rig`. Never fails: bones that can not be placed (no length, positions
// that are not finite) are listed in leftOut instead; their children hang from their parent.
// What is worked out for each bone on its own is worked out in ranges through `runEach`: the
// same armature whatever order they run in.
Armature buildArmature(const rig::Rig& rig, const ArmatureParts& parts = {},
                       const rig::RunEach& runEach = {});

// How many bones buildArmature makes of `rig`, counted without building anything.
std::size_t armatureBoneCount(const rig::Rig& rig);

}  // namespace rigmint::exporter

#endif  // RIGMINT_PROGRAM_EXPORT_ARMATURE_H
