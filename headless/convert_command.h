// `rigmint convert INPUT [-o SCENE] [convert options]`: converts a skeleton into a scene, or into
// glTF or BVH through one; and many skeletons at once.
#ifndef RIGMINT_HEADLESS_CONVERT_COMMAND_H
#define RIGMINT_HEADLESS_CONVERT_COMMAND_H

#include <optional>
#include <string>
#include <vector>

#include "headless/batch.h"
#include "headless/character_mesh.h"
#include "headless/cli.h"
#include "headless/export_scene.h"
#include "headless/options.h"
#include "headless/preview_command.h"

namespace rigmint {

struct ConvertOptions {
  std::string input;
  std::string scene;         // given with -o, or derived from `input`; "-": standard output
  SkeletonOptions skeleton;  // the convert options
  PictureRequest preview;    // --preview PICTURE: a picture of the scene as well
  OutputFormat format = OutputFormat::kScene;  // --format, else from -o's extension
  MeshOptions mesh;  // --mesh, --mesh-layer, --mesh-select: a character bound into the glTF
  ExportChoices choices;  // --tips, --no-tips: for glTF only

  // Many files at once (see headless/batch.h): set when more than one INPUT, --out-dir or -j
  // is given; then `input` and `scene` are empty.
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

#endif  // RIGMINT_HEADLESS_CONVERT_COMMAND_H
