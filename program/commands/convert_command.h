// `rigmint convert INPUT [-o SCENE] [convert options]`: converts a skeleton into a scene, or into
// glTF or BVH through one; and many skeletons at once.
#ifndef RIGMINT_PROGRAM_COMMANDS_CONVERT_COMMAND_H
#define RIGMINT_PROGRAM_COMMANDS_CONVERT_COMMAND_H

#include <optional>
#include <string>
#include <vector>

#include "program/commands/batch.h"
#include "program/commands/cli.h"
#include "program/host/options.h"
#include "program/outputs/character_mesh.h"
#include "program/outputs/export_scene.h"
#include "program/outputs/scene_picture.h"

namespace rigmint {

struct ConvertOptions {
  std::string input;
  std::string scene;         // given with -o, or derived from `input`; "-": standard output
  SkeletonOptions skeleton;  // the convert options
  PictureRequest preview;    // --preview PICTURE: a picture of the scene as well
  OutputFormat format = OutputFormat::kScene;  // --format, else from -o's extension
  MeshOptions mesh;       // --mesh, --mesh-layer, --mesh-select: a character bound into the glTF
  ExportChoices choices;  // --tips, --no-tips: for glTF only

  // Many files at once (see program/commands/batch.h): set when more than one INPUT, --out-dir or
  // -j is given; then `input` and `scene` are empty.
  std::optional<Batch> batch;
};

// Parses the arguments after "convert". Throws UsageError.
ConvertOptions parseConvertOptions(const std::vector<std::string>& args);

// Converts, writes the scene and the result line ("wrote SCENE: N control bones, M transform
// bones" to call.out; to call.err when the scene goes to standard output) and returns the exit
// status. Never throws for bad input or a bad module.
int runConvert(const ConvertOptions& options, const Invocation& call);

extern const Command kConvertCommand;

}  // namespace rigmint

#endif  // RIGMINT_PROGRAM_COMMANDS_CONVERT_COMMAND_H
