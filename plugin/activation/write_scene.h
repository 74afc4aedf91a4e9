// The scene writer as the options panel's confirmation: writes the run's scene and tells the
// user through the host's message service what kept it from being written.
#ifndef RIGMINT_PLUGIN_ACTIVATION_WRITE_SCENE_H
#define RIGMINT_PLUGIN_ACTIVATION_WRITE_SCENE_H

#include "plugin/frame/run_state.h"
#include "plugin/scene/scene_writer.h"

// The code of what writeSceneFile returns (0 written, 1 nothing written, -1 writing failed),
// after showing "can not create scene file", "can not write scene file" or "not enough memory"
// for its failure. Throws nothing.
int writeScene(RunState& run);
int writeScene(RunState& run, const SceneSinkWrap& wrap);

#endif  // RIGMINT_PLUGIN_ACTIVATION_WRITE_SCENE_H
