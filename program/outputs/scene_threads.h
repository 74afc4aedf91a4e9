// The threads a command reads a scene back on (rig::SceneThreads): those of the platform, as many
// as the run may use up to a few, where threads run beside the program's own.
#ifndef RIGMINT_PROGRAM_OUTPUTS_SCENE_THREADS_H
#define RIGMINT_PROGRAM_OUTPUTS_SCENE_THREADS_H

#include "program/rig/scene_reader.h"

namespace rigmint {

rig::SceneThreads sceneThreads();

}  // namespace rigmint

#endif  // RIGMINT_PROGRAM_OUTPUTS_SCENE_THREADS_H
