// Writes a run's chains as a scene file.
#ifndef RIGMINT_SCENE_SCENE_WRITER_H
#define RIGMINT_SCENE_SCENE_WRITER_H

#include "frame/run_state.h"

// Orders the chains, numbers the control bones and writes the scene to run.sceneFile.
// Returns 1 when nothing was written (empty name, file not created), 0 when the scene was
// written, -1 when writing it failed (the previous file of that name is left as it was).
int writeScene(RunState& run);

#endif  // RIGMINT_SCENE_SCENE_WRITER_H
