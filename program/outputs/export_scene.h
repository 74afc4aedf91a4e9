// Carrying a scene's rig into the formats other tools import, for `export` and for `convert`
// with an output of such a format.
#ifndef RIGMINT_PROGRAM_OUTPUTS_EXPORT_SCENE_H
#define RIGMINT_PROGRAM_OUTPUTS_EXPORT_SCENE_H

#include <optional>
#include <string>

#include "program/host/invocation.h"
#include "program/host/options.h"

namespace rigmint {

enum class OutputFormat { kScene, kGltf, kGlb, kBvh };

// "lws", "gltf", "glb", "bvh" (any case), or nothing.
std::optional<OutputFormat> formatNamed(const std::string& name);
// ".lws", ".gltf", ".glb", ".bvh".
const char* extensionOf(OutputFormat format);

// What to write to the output `path` ("-": standard output) with the --format `given`, if any:
// the format given, else the one the path's extension names (.lws, .gltf, .glb, .bvh, in any
// case), else `fallback` for standard output and a path without an extension. Nothing (the
// output is to be refused) when the extension names none of them and no format is given.
// Throws UsageError when `given` is not the format the extension names.
std::optional<OutputFormat> outputFormat(const std::string& path, std::optional<OutputFormat> given,
                                         OutputFormat fallback);
// Parses the value of --format. Throws UsageError.
OutputFormat parseFormat(const std::string& option, const std::string& value);

// What the export options choose: --tips, --no-tips (glTF only).
struct ExportChoices {
  std::optional<bool> tips;  // unset: with tips
  // Whether warnings name the scene's lines: not for a scene this run wrote from a skeleton
  // into a private file, whose lines the user never sees.
  bool sceneLines = true;
  bool given() const { return tips.has_value(); }
};
const OptionTable<ExportChoices>& exportChoiceOptions();
// Throws UsageError when `choices` were given for an output of `format`, which they do not
// apply to; `command` heads the message.
void checkExportChoices(const ExportChoices& choices, OutputFormat format, const char* command);

// Reads the scene at `scenePath` (named `sceneName` in messages about the scene as a whole),
// writes its armature in `format` (not kScene) to `target` ("-": standard output) through a
// private temporary put in place only when complete, and prints the result line ("wrote
// TARGET: N bones") to call.out, or to call.err for standard output. Bones left out are
// warned of on call.err. Returns the exit status; never throws for bad input.
//
// With `character` (glTF only), that mesh is bound to the armature's bones and written skinned
// in place of the skeleton's drawing; the result line adds its vertices, and a part of it that
// took fallback weights is warned of.
struct CharacterMesh;
int exportScene(const std::string& scenePath, const std::string& sceneName,
                const std::string& target, OutputFormat format, const Invocation& call,
                const CharacterMesh* character = nullptr, const ExportChoices& choices = {});

// Throws UsageError when `target` can not take an export of `input`: it names the input, or
// is a directory or another file that is not regular.
void checkExportPath(const std::string& target, const std::string& input);

}  // namespace rigmint

#endif  // RIGMINT_PROGRAM_OUTPUTS_EXPORT_SCENE_H
