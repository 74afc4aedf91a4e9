#include "plugin/scene/scene_text.h"

#include <cstddef>
#include <cstdint>

#include "contract/contract.h"
#include "plugin/scene/point_ids.h"
#include "plugin/scene/segment_bone.h"

static_assert(RIGMINT_TRANSFORM_BONES_PER_SEGMENT == 1, "one transform bone block per segment");

const std::string_view kSceneHeaderLines[kSceneHeaderLineCount] = {
    "LWSC",
    "1",
    "FirstFrame 1",
    "LastFrame 30",
    "FrameStep 1",
    "FramesPerSecond 30.000000",
    "",
    "AddNullObject Null",
    "ShowObject 8 7",
    "ObjectMotion (unnamed)",
    "  9",
    "  1",
    "  0 0 0 0 0 0 1 1 1",
    "  0 0 0 0 0",
    "EndBehavior 1",
};

const std::string_view kSceneTailLines[kSceneTailLineCount] = {
    "",
    "AmbientColor 255 255 255",
    "AmbIntensity 0.250000",
    "",
    "AddLight",
    "LightName Light",
    "ShowLight 1 7",
    "LightMotion (unnamed)",
    "  9",
    "  1",
    "  -2 2 -2 45 35 0 1 1 1",
    "  0 0 0 0 0",
    "EndBehavior 1",
    "LightColor 255 255 255",
    "LgtIntensity 1.000000",
    "LightType 0",
    "ShadowType 1",
    "",
    "ShowCamera 1 7",
    "CameraMotion (unnamed)",
    "  9",
    "  1",
    "  0 0 -4 0 0 0 1 1 1",
    "  0 0 0 0 0",
    "EndBehavior 1",
    "ZoomFactor 3.200000",
    "Resolution 1",
    "PixelAspectRatio 2",
    "SegmentMemory 2200000",
    "Antialiasing 0",
    "AdaptiveSampling 1",
    "AdaptiveThreshold 16",
    "FilmSize 2",
    "FieldRendering 0",
    "MotionBlur 0",
    "DepthOfField 0",
    "",
    "SolidBackdrop 1",
    "BackdropColor 0 0 0",
    "ZenithColor 0 40 80",
    "SkyColor 120 180 240",
    "GroundColor 50 40 30",
    "NadirColor 100 80 60",
    "FogType 0",
    "DitherIntensity 1",
    "AnimatedDither 0",
    "",
    "RenderMode 2",
    "RayTraceEffects 0",
    "ClipRayColors 0",
    "DataOverlayLabel  ",  // the keyword and two spaces, no value
    "FullSceneParamEval 0",
    "",
    "ViewMode 3",
    "ViewAimpoint 0.000000 0.000000 0.000000",
    "ViewDirection 0.300197 -0.314159 0.000000",
    "ViewZoomFactor 4.000000",
    "GridNumber 40",
    "GridSize 1.000000",
    "ShowMotionPath 1",
    "ShowBGImage 0",
    "ShowFogRadius 0",
    "ShowRedraw 0",
    "ShowSafeAreas 0",
    RIGMINT_SCENE_LAST_LINE,
};

namespace {

// The most one bone block can take: its words (under 512 bytes for either kind) and its numbers
// at their longest, eleven doubles and five integers for a transform bone.
constexpr size_t kBoneBlockRoom = 512 + 11 * kFormattedDoubleMax + 5 * TextCursor::kIntegerMax;

void writeLines(SceneOutput& out, const std::string_view* lines, int count) {
  for (int i = 0; i < count; ++i) out.line(lines[i]);
}

// Text that every block of one kind carries alike, made once per scene rather than per bone:
// the options, and for control bones their rest length. Its room is far more than it takes,
// so that TextCursor::text may read on past its end.
class SharedText {
 public:
  template <typename Write>
  explicit SharedText(Write write) {
    TextCursor text(bytes_);
    write(text);
    size_ = static_cast<size_t>(text.at() - bytes_);
  }
  std::string_view view() const { return {bytes_, size_}; }

 private:
  char bytes_[256 + kFormattedDoubleMax + 3 * TextCursor::kIntegerMax + TextCursor::kStep] = {};
  size_t size_ = 0;
};

// The text `write` adds at `text`, to be written once more further on: a number that a block
// carries twice is formatted once.
template <typename Write>
std::string_view written(TextCursor& text, Write write) {
  const char* start = text.at();
  write();
  return {start, static_cast<size_t>(text.at() - start)};
}

// How many chains ahead the writer asks for the points it will write; the ordering has moved
// the chains away from the order their points were allocated in.
constexpr size_t kChainsAhead = 2;

// The blocks are written in as few pieces as they allow: each literal runs on over the line ends
// ("\r\n") up to the next number, one line of the file to a line of source.

// From the end of the name line's number to the start of the rest position's values.
SharedText lookText(int visible, int color, int active) {
  return SharedText([&](TextCursor& text) {
    text.text(
        "\r\n"
        "ShowBone ");
    text.integer(visible).text(" ").integer(int64_t{color} + RIGMINT_SCENE_COLOR_BASE);
    text.text(
        "\r\n"
        "BoneActive ");
    text.integer(active).text(
        "\r\n"
        "BoneRestPosition ");
  });
}

// Three values with a space between each.
void writeTriple(TextCursor& text, const double (&values)[3]) {
  text.fixed6(values[0]).text(" ").fixed6(values[1]).text(" ").fixed6(values[2]);
}

struct ControlText {
  SharedText look;
  SharedText afterPosition;  // from the rest position's end to the motion's position
};

void writeControlBone(SceneOutput& out, const ControlText& shared, int32_t number,
                      const double (&at)[3], int32_t parent) {
  ReservedText text(out, kBoneBlockRoom);
  text.text(
      "AddBone\r\n"
      "BoneName CONTROL");
  text.integer(number).text(shared.look.view());
  const std::string_view position = written(text, [&] { writeTriple(text, at); });
  text.text(shared.afterPosition.view()).text(position);
  text.text(
      " 0 0 0 1 1 1\r\n"
      "  0 0 0 0 0\r\n"
      "EndBehavior 1\r\n");
  if (parent >= 0) text.text("ParentObject ").integer(parent).text("\r\n");
}

void writeTransformBone(SceneOutput& out, const SharedText& look, int32_t start,
                        const SegmentBone& g) {
  ReservedText text(out, kBoneBlockRoom);
  text.text(
      "AddBone\r\n"
      "BoneName TRANS");
  const std::string_view number = written(text, [&] { text.integer(start); });
  text.text(look.view());
  const std::string_view offset = written(text, [&] { writeTriple(text, g.offset); });
  text.text(
      "\r\n"
      "BoneRestDirection ");
  const std::string_view direction =
      written(text, [&] { text.fixed6(g.heading).text(" ").fixed6(g.pitch); });
  text.text(
      " 0\r\n"
      "BoneRestLength ");
  text.fixed6(g.restLength);
  text.text(
      "\r\n"
      "ScaleBoneStrength 0\r\n"
      "BoneStrength 1.0\r\n"
      "BoneMotion (unnamed)\r\n"
      "  9\r\n"
      "  1\r\n"
      "  ");
  text.text(offset).text(" ").text(direction);
  text.text(
      " 0 1 1 1\r\n"
      "  0 0 0 0 0\r\n"
      "EndBehavior 1\r\n"
      "ParentObject ");
  text.text(number).text("\r\n");
}

// A control bone wherever a point carries the next new number: at the chain's first point it
// stands at the point's own position without a parent, further on at the step from the previous
// point, hanging from that point's bone.
void writeControlBones(SceneOutput& out, const RunState& run) {
  const ControlText shared{lookText(run.controlVisible, run.controlColor, run.controlActive),
                           SharedText([&](TextCursor& text) {
                             text.text(
                                 "\r\n"
                                 "BoneRestDirection 0.000000 0.000000 0.000000\r\n"
                                 "BoneRestLength ");
                             text.fixed6(run.controlLength);
                             text.text(
                                 "\r\n"
                                 "ScaleBoneStrength 0\r\n"
                                 "BoneStrength 1.000000\r\n"
                                 "BoneMotion (unnamed)\r\n"
                                 "  9\r\n"
                                 "  1\r\n"
                                 "  ");
                           })};
  int32_t next = 1;
  for (size_t c = 0; c < run.chains.size(); ++c) {
    if (c + kChainsAhead < run.chains.size()) prefetchPoints(run.chains[c + kChainsAhead]);
    const Chain& chain = run.chains[c];
    for (size_t k = 0; k < chain.points.size(); ++k) {
      const ChainPoint& point = chain.points[k];
      if (point.boneNumber != next) continue;  // stands on a bone written before
      ++next;
      if (k == 0) {
        writeControlBone(out, shared, point.boneNumber, point.position, -1);
        continue;
      }
      const ChainPoint& previous = chain.points[k - 1];
      const double step[3] = {point.position[0] - previous.position[0],
                              point.position[1] - previous.position[1],
                              point.position[2] - previous.position[2]};
      writeControlBone(out, shared, point.boneNumber, step, previous.boneNumber);
    }
  }
}

void writeTransformBones(SceneOutput& out, const RunState& run) {
  const SharedText look = lookText(run.transformVisible, run.transformColor, run.transformActive);
  for (size_t c = 0; c < run.chains.size(); ++c) {
    if (c + kChainsAhead < run.chains.size()) prefetchPoints(run.chains[c + kChainsAhead]);
    const Chain& chain = run.chains[c];
    for (size_t m = 0; m + 1 < chain.points.size(); ++m) {
      const ChainPoint& start = chain.points[m];
      const SegmentBone g =
          computeSegmentBone(start.position, chain.points[m + 1].position, run.transformRate);
      writeTransformBone(out, look, start.boneNumber, g);
    }
  }
}

}  // namespace

void writeSceneText(const RunState& run, SceneOutput& out) {
  writeLines(out, kSceneHeaderLines, kSceneHeaderLineCount);
  writeControlBones(out, run);
  writeTransformBones(out, run);
  writeLines(out, kSceneTailLines, kSceneTailLineCount);
}
