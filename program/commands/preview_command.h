// `rigmint preview FILE [convert options] [-o PICTURE] [--size WxH] [--labels|--no-labels]`:
// draws the rig of a scene, or of the scene a skeleton converts into, as a PNG or SVG picture.
#ifndef RIGMINT_PROGRAM_COMMANDS_PREVIEW_COMMAND_H
#define RIGMINT_PROGRAM_COMMANDS_PREVIEW_COMMAND_H

#include <optional>
#include <string>
#include <vector>

#include "program/commands/cli.h"
#include "program/host/options.h"
#include "program/outputs/character_mesh.h"
#include "program/outputs/scene_picture.h"

namespace rigmint {

struct PreviewOptions {
  std::string input;
  SkeletonOptions skeleton;
  bool skeletonOptionsGiven = false;
  PictureRequest picture;  // path: -o, or INPUT with .png (.svg in builds without PNG)
  MeshOptions mesh;        // a mesh bound to the bones, drawn with them
};

// Parses the arguments after "preview". Throws UsageError.
PreviewOptions parsePreviewOptions(const std::vector<std::string>& args);

int runPreview(const PreviewOptions& options, const Invocation& call);

extern const Command kPreviewCommand;

}  // namespace rigmint

#endif  // RIGMINT_PROGRAM_COMMANDS_PREVIEW_COMMAND_H
