// The text of a scene: the fixed header, a control bone per new bone number, a transform bone
// per segment, the fixed tail (light, camera, render and view settings).
#ifndef RIGMINT_PLUGIN_SCENE_SCENE_TEXT_H
#define RIGMINT_PLUGIN_SCENE_SCENE_TEXT_H

#include <string_view>

#include "plugin/frame/run_state.h"
#include "plugin/scene/scene_output.h"

inline constexpr int kSceneHeaderLineCount = 15;
inline constexpr int kSceneTailLineCount = 65;
extern const std::string_view kSceneHeaderLines[kSceneHeaderLineCount];
extern const std::string_view kSceneTailLines[kSceneTailLineCount];

// Writes the whole scene of `run`, whose chains are ordered and whose bone numbers are set
// (numberControlBones). Ends with the tail's last CR LF; does not flush `out`.
void writeSceneText(const RunState& run, SceneOutput& out);

#endif  // RIGMINT_PLUGIN_SCENE_SCENE_TEXT_H
