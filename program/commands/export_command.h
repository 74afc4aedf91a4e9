// `rigmint export SCENE -o OUT.gltf|.glb|.bvh [--format F]`: carries a scene's rig into glTF 2.0
// or BVH.
#ifndef RIGMINT_PROGRAM_COMMANDS_EXPORT_COMMAND_H
#define RIGMINT_PROGRAM_COMMANDS_EXPORT_COMMAND_H

#include "program/commands/cli.h"

namespace rigmint {

extern const Command kExportCommand;

}  // namespace rigmint

#endif  // RIGMINT_PROGRAM_COMMANDS_EXPORT_COMMAND_H
