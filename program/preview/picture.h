// The preview picture of a rig: a 2 x 2 grid of the front, side, top and perspective views with
// a legend below, as a Drawing any back end can put on a surface.
#ifndef RIGMINT_PROGRAM_PREVIEW_PICTURE_H
#define RIGMINT_PROGRAM_PREVIEW_PICTURE_H

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "program/preview/drawing.h"
#include "program/rig/rig.h"
#include "program/rig/run_each.h"

namespace rigmint::preview {

inline constexpr int kDefaultWidth = 1200;
inline constexpr int kDefaultHeight = 960;
inline constexpr int kMinSide = 64;
inline constexpr int kMaxSide = 8192;

// Bone names are drawn by default for rigs of at most this many bones; beyond it they hide the
// bones they name. Each name is drawn once in a view, where it keeps a gap to every other name,
// number and mark; a name with no such place is left out, and the legend counts those.
inline constexpr std::size_t kLabelLimit = 60;

// A warning of the analysis of the rig: a numbered ring at its place, and its line in the legend
// (see warning_marks.h).
struct WarningMark {
  rig::Vec3 position{};
  std::string text;    // what is wrong, and the option that mends it
  bool placed = true;  // false for a warning about the whole file: listed, not ringed
};

struct PictureOptions {
  int width = kDefaultWidth;
  int height = kDefaultHeight;
  std::optional<bool> labels;  // unset: by the size of the rig
};

// The page rectangle of each view, in the order of views(), and of the legend, which has
// `warningLines` lines for the warnings below its two.
struct PageLayout {
  std::vector<Rect> views;
  Rect legend;
};
PageLayout pageLayout(int width, int height, std::size_t warningLines = 0);

// The legend has at most this many lines for the warnings: one for each, numbered as on the
// picture, or when there are more, one fewer and a line that counts the rest, which are ringed
// without a number.
inline constexpr std::size_t kWarningLines = 9;
// Hierarchies are numbered at their roots up to this many.
inline constexpr std::size_t kNumberedHierarchies = 60;

// A mesh bound to the rig's bones, to be drawn with it: each vertex a dot in the colour of the
// bone that moves it most, and each bone that moves vertices drawn in its own colour, so that
// the picture shows where each bone pulls.
struct BoundMesh {
  std::vector<rig::Vec3> points;   // world positions, as the rig's
  std::vector<int> strongestBone;  // for each point: index into rig.bones
};

// The picture of `rig`. With `run` (whose work throws nothing and writes nothing that other
// parts read), its views are drawn through it, perhaps side by side; the drawing is the same
// either way.
Drawing drawRig(const rig::Rig& rig, const std::vector<WarningMark>& warnings,
                const PictureOptions& options, const BoundMesh* mesh = nullptr,
                const rig::RunEach& run = {});

// Where the world position `p` lands on the page of drawRig(rig, warnings, options) in the
// view `view` (index into views()); nothing when it is not in the picture. For tests and for
// anyone who wants to find a joint in the picture.
std::optional<Point> pagePosition(const rig::Rig& rig, const std::vector<WarningMark>& warnings,
                                  const PictureOptions& options, std::size_t view,
                                  const rig::Vec3& p, const BoundMesh* mesh = nullptr);

// The colour a bone of ShowBone colour `number` (1 to 7: Blue to Gray) is drawn in.
Color boneColor(int number);
// The colour of bone `bone` (index into the rig's bones) in the picture of a bound mesh: hues
// far apart for bones near in number.
Color weightColor(int bone);
inline constexpr Color kSignalColor{255, 230, 0, 255};

}  // namespace rigmint::preview

#endif  // RIGMINT_PROGRAM_PREVIEW_PICTURE_H
