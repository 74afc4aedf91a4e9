/*
 * Turns a run into scene text: fixed header lines, a control bone for each newly numbered point, a
 * transform bone for each segment, fixed tail lines. The points must carry their bone numbers
 * beforehand, because names and parents are written from them. Control bones all come before the
 * transform bones, so a control bone's number is also its place among the AddBone blocks.
 */
#include "scene/scene_text.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "scene/segment_bone.h"

// The array's size is kSceneHeaderLineCount, not the length of this list: a surplus line fails to
// compile, while a missing one leaves an empty view at the end, which comes out as a blank line.
// The tail lines work the same way.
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
    "ShowFieldChart 0",
};

namespace {

// The options that both kinds of bone write the same way.
struct BoneLook {
  int visible;
  int color;  // index into the colour table; the file carries index + 1
  int active;
  // The bone's number follows directly, as in CONTROL3.
  std::string_view namePrefix;
};

void writeLines(SceneOutput& out, const std::string_view* lines, int count) {
  for (int i = 0; i < count; ++i) out.line(lines[i]);
}

void writeValues(SceneOutput& out, std::initializer_list<double> values) {
  // Empty before the first value only, so the list has no space at either end; callers write the
  // spaces around it themselves.
  const char* separator = "";
  for (double value : values) {
    out.text(separator).fixed6(value);
    separator = " ";
  }
}

void beginBone(SceneOutput& out, const BoneLook& look, int32_t number) {
  out.line("AddBone");
  out.text("BoneName ").text(look.namePrefix).integer(number).endLine();
  // Widened before the addition, so the largest int cannot overflow.
  out.text("ShowBone ").integer(look.visible).text(" ").integer(int64_t{look.color} + 1).endLine();
  out.text("BoneActive ").integer(look.active).endLine();
}

// The motion block: one key with the given leading values, `keyRest` after them.
void boneMotion(SceneOutput& out, std::initializer_list<double> key, std::string_view keyRest) {
  // Both callers bring the key to nine values, like the keys in the fixed motion blocks above:
  // three and six for a control bone, five and four for a transform bone. `keyRest` has to begin
  // with its own space.
  out.line("BoneMotion (unnamed)").line("  9").line("  1");
  out.text("  ");
  writeValues(out, key);
  out.text(keyRest).endLine();
  out.line("  0 0 0 0 0").line("EndBehavior 1");
}

// `at` serves as both rest position and motion key. It is relative to the parent's point when
// there is a parent; a negative `parent` means none, and the ParentObject line is left out.
void writeControlBone(SceneOutput& out, const RunState& run, const BoneLook& look, int32_t number,
                      const double (&at)[3], int32_t parent) {
  beginBone(out, look, number);
  out.text("BoneRestPosition ");
  writeValues(out, {at[0], at[1], at[2]});
  out.endLine();
  out.line("BoneRestDirection 0.000000 0.000000 0.000000");
  out.text("BoneRestLength ").fixed6(run.controlLength).endLine();
  out.line("ScaleBoneStrength 0").line("BoneStrength 1.000000");
  boneMotion(out, {at[0], at[1], at[2]}, " 0 0 0 1 1 1");
  if (parent >= 0) out.text("ParentObject ").integer(parent).endLine();
}

// Takes its name and its parent from the same number: the segment starting at bone 3 gives TRANS3
// with ParentObject 3. Segments that leave a shared point therefore carry the same name.
void writeTransformBone(SceneOutput& out, const BoneLook& look, int32_t start,
                        const SegmentBone& g) {
  beginBone(out, look, start);
  out.text("BoneRestPosition ");
  writeValues(out, {g.offset[0], g.offset[1], g.offset[2]});
  out.endLine();
  out.text("BoneRestDirection ");
  writeValues(out, {g.heading, g.pitch});
  out.text(" 0").endLine();
  out.text("BoneRestLength ").fixed6(g.restLength).endLine();
  out.line("ScaleBoneStrength 0").line("BoneStrength 1.0");
  boneMotion(out, {g.offset[0], g.offset[1], g.offset[2], g.heading, g.pitch}, " 0 1 1 1");
  out.text("ParentObject ").integer(start).endLine();
}

// A control bone wherever a point carries the next new number: at the chain's first point it
// stands at the point's own position without a parent, further on at the step from the previous
// point, hanging from that point's bone.
void writeControlBones(SceneOutput& out, const RunState& run) {
  const BoneLook look{run.controlVisible, run.controlColor, run.controlActive, "CONTROL"};
  // Runs on across the chains. With chains numbered 1 2 3 and 2 4, the first writes bones 1 to 3;
  // the second skips 2 and writes 4 with parent 2. New numbers must therefore appear in this order
  // without gaps: a point whose number is ahead of `next` gets no bone here.
  int32_t next = 1;
  for (const Chain& chain : run.chains) {
    for (size_t k = 0; k < chain.points.size(); ++k) {
      const ChainPoint& point = chain.points[k];
      if (point.boneNumber != next) continue;  // stands on a bone written before
      ++next;
      if (k == 0) {
        writeControlBone(out, run, look, point.boneNumber, point.position, -1);
        continue;
      }
      const ChainPoint& previous = chain.points[k - 1];
      const double step[3] = {point.position[0] - previous.position[0],
                              point.position[1] - previous.position[1],
                              point.position[2] - previous.position[2]};
      writeControlBone(out, run, look, point.boneNumber, step, previous.boneNumber);
    }
  }
}

void writeTransformBones(SceneOutput& out, const RunState& run) {
  const BoneLook look{run.transformVisible, run.transformColor, run.transformActive, "TRANS"};
  for (const Chain& chain : run.chains) {
    // Written as m + 1 so that an empty chain does not wrap the unsigned size. Chains of no points
    // or one point give no transform bone, and a chain of four points gives three. Unlike control
    // bones, a segment found in two chains is written for both.
    for (size_t m = 0; m + 1 < chain.points.size(); ++m) {
      const ChainPoint& start = chain.points[m];
      const SegmentBone g =
          computeSegmentBone(start.position, chain.points[m + 1].position, run.transformRate);
      writeTransformBone(out, look, start.boneNumber, g);
    }
  }
}

}  // namespace

// Returns no result: a sink failure stays recorded in `out`, and the last bytes may still be in
// its buffer, so the caller has to flush it and check the answer.
void writeSceneText(const RunState& run, SceneOutput& out) {
  writeLines(out, kSceneHeaderLines, kSceneHeaderLineCount);
  writeControlBones(out, run);
  writeTransformBones(out, run);
  writeLines(out, kSceneTailLines, kSceneTailLineCount);
}
