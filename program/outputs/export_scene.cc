#include "program/outputs/export_scene.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <functional>
#include <new>
#include <ostream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "program/export/armature.h"
#include "program/export/bvh_writer.h"
#include "program/export/export_error.h"
#include "program/export/gltf_writer.h"
#include "program/host/output_file.h"
#include "program/outputs/character_mesh.h"
#include "program/outputs/scene_threads.h"
#include "program/platform/platform.h"
#include "program/rig/scene_reader.h"
#include "program/text/reader_text.h"

namespace rigmint {
namespace {

std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// A glTF export holds at its peak about one and a half times the bytes of its scene (the rig as
// read, then the armature, the buffer and the document). The allocator is readied for twice
// that: the heap's blocks reused as they are freed and grown in huge pages, far fewer page
// faults than a block of its own, mapped and unmapped, for each large array and text. A rig
// that one skin holds (65,536 joints) has a scene of some 50 MB, more only with long names; a
// far larger scene is about to be refused once read, and huge pages for all of it would only
// have the kernel hunt for them.
constexpr std::uint64_t kGltfMemoryPerSceneByte = 2;
constexpr std::uint64_t kSceneWorthPreparing = std::uint64_t{1} << 20;
constexpr std::uint64_t kLargestScenePrepared = std::uint64_t{128} << 20;

void prepareMemoryForGltf(const std::string& scenePath) {
  const platform::FileStamp scene = platform::fileStamp(scenePath);
  if (scene.regular && scene.size >= kSceneWorthPreparing && scene.size <= kLargestScenePrepared) {
    platform::prepareMemory(scene.size * kGltfMemoryPerSceneByte);
  }
}

// The writers' parts (glTF, BVH), on up to this many threads.
constexpr unsigned kMostWriterThreads = 6;

// Runs the writers' parts side by side (platform::runSideBySide: each thread takes the
// next part not yet taken, so one the system keeps waiting takes fewer). What a part throws is
// thrown once all are done.
void runEachBeside(std::size_t count, const std::function<void(std::size_t)>& work) {
  rigmint::runEachBeside(count, std::min(platform::processorCount(), kMostWriterThreads), work);
}

std::string targetName(const std::string& target) {
  return target == OutputFile::kStandardOutput ? "standard output" : shown(target);
}

}  // namespace

std::optional<OutputFormat> formatNamed(const std::string& name) {
  const std::string n = lowered(name);
  if (n == "lws") return OutputFormat::kScene;
  if (n == "gltf") return OutputFormat::kGltf;
  if (n == "glb") return OutputFormat::kGlb;
  if (n == "bvh") return OutputFormat::kBvh;
  return std::nullopt;
}

const char* extensionOf(OutputFormat format) {
  switch (format) {
    case OutputFormat::kGltf:
      return ".gltf";
    case OutputFormat::kGlb:
      return ".glb";
    case OutputFormat::kBvh:
      return ".bvh";
    case OutputFormat::kScene:
      break;
  }
  return ".lws";
}

std::optional<OutputFormat> outputFormat(const std::string& path, std::optional<OutputFormat> given,
                                         OutputFormat fallback) {
  const std::string extension = path == OutputFile::kStandardOutput
                                    ? std::string()
                                    : std::filesystem::path(path).extension().string();
  if (extension.empty()) return given.value_or(fallback);
  const std::optional<OutputFormat> named = formatNamed(extension.substr(1));
  if (named && given && *named != *given) {
    throw UsageError("output " + shown(path) + " is a " + extensionOf(*named) +
                     " file, but --format is " + (extensionOf(*given) + 1));
  }
  return given ? given : named;
}

OutputFormat parseFormat(const std::string& option, const std::string& value) {
  if (const std::optional<OutputFormat> f = formatNamed(value)) return *f;
  throw UsageError("option '" + option + "': unknown format '" + shown(value) +
                   "' (lws, gltf, glb or bvh)");
}

const OptionTable<ExportChoices>& exportChoiceOptions() {
  static const OptionTable<ExportChoices> table = [] {
    OptionTable<ExportChoices> t;
    t.flag("--tips", [](ExportChoices& c) { c.tips = true; })
        .describe(
            "glTF (the default): a tip joint at the end of every bone no other bone continues, so "
            "that "
            "the last bones keep their length (Blender, Godot)");
    t.flag("--no-tips", [](ExportChoices& c) {
       c.tips = false;
     }).describe("glTF: exactly one joint per bone, no tips (three.js, game engines, retargeting)");
    return t;
  }();
  return table;
}

void checkExportChoices(const ExportChoices& choices, OutputFormat format, const char* command) {
  if (choices.tips && format != OutputFormat::kGltf && format != OutputFormat::kGlb) {
    throw UsageError(std::string(command) + ": option '" +
                     (*choices.tips ? "--tips" : "--no-tips") +
                     "' is for glTF output only (.gltf, .glb)");
  }
}

void checkExportPath(const std::string& target, const std::string& input) {
  if (target == OutputFile::kStandardOutput) return;
  std::error_code error;
  if (std::filesystem::path(target).lexically_normal() ==
          std::filesystem::path(input).lexically_normal() ||
      std::filesystem::equivalent(target, input, error)) {
    throw UsageError("output " + shown(target) + " names the input file");
  }
  if (const std::string problem = outputTargetProblem(target); !problem.empty()) {
    throw UsageError("output " + shown(target) + " " + problem);
  }
}

namespace {

int exportSteps(const std::string& scenePath, const std::string& sceneName,
                const std::string& target, OutputFormat format, const Invocation& call,
                const CharacterMesh* character, const ExportChoices& choices) {
  const bool tips = choices.tips.value_or(true);
  // As the messages show them, made now: nothing may fail once the output is in place.
  const std::string targetShown = targetName(target);
  const std::string sceneShown = shown(sceneName);
  auto fail = [&](int status, const std::string& why) {
    call.err << "rigmint: " << why << "; nothing written to " << targetShown << '\n';
    return status;
  };
  if (format != OutputFormat::kBvh) prepareMemoryForGltf(scenePath);
  rig::Rig rig;
  try {
    rig = rig::readSceneFile(scenePath, sceneThreads());
  } catch (const rig::SceneError& e) {
    return fail(kExitUsage, e.what());
  }
  if (format != OutputFormat::kBvh) {
    // A rig too large for glTF is told so before its armature is built, which takes far
    // longer than reading the scene.
    try {
      exporter::refuseOversizedGltf(exporter::armatureBoneCount(rig), tips);
    } catch (const exporter::ExportError& e) {
      return fail(kExitUsage, sceneShown + ": " + e.what());
    }
  }
  // BVH writes neither the joints' axes nor the drawing.
  exporter::Armature armature =
      format == OutputFormat::kBvh
          ? exporter::buildArmature(rig, {.frames = false, .drawing = false}, runEachBeside)
          : exporter::buildArmature(rig, {}, runEachBeside);
  for (const exporter::LeftOut& l : armature.leftOut) {
    const rig::Bone& b = rig.bones[l.sceneBone];
    // A line of a private scene would point into a file the user never sees.
    call.err << "rigmint: " << sceneShown;
    if (choices.sceneLines) call.err << ':' << b.line;
    call.err << ": warning: bone " << shown(rig.name(b)) << ' ' << l.reason
             << "; left out of the export\n";
  }
  std::optional<BoundCharacter> bound;
  if (character != nullptr && !armature.bones.empty()) {
    try {
      bound = bindCharacter(*character, armature);
    } catch (const std::invalid_argument& e) {
      return fail(kExitUsage, shown(character->file) + ": the mesh can not be bound: " + e.what());
    } catch (const std::bad_alloc&) {
      return fail(kExitFailed, "not enough memory to bind " + shown(character->file));
    }
    warnOfFallbacks(*character, bound->binding.report, call.err);
  }
  // What is no longer needed goes before the next, larger step: the scene's bones before the
  // output is made, a glTF's armature before it is written. BVH is written from the armature
  // piece by piece, never held whole.
  rig = rig::Rig{};
  const std::size_t bones = armature.bones.size();
  const bool bvh = format == OutputFormat::kBvh;
  std::vector<std::string> pieces;
  try {
    if (bvh) {
      exporter::refuseEmptyBvh(armature);
    } else {
      pieces = exporter::gltfPieces(armature, format == OutputFormat::kGlb,
                                    bound ? &bound->skinned : nullptr, tips, runEachBeside);
      armature = exporter::Armature{};
    }
  } catch (const exporter::ExportError& e) {
    return fail(kExitUsage, sceneShown + ": " + e.what());
  }
  OutputFile output(
      target, OutputFile::kNoPathLimit,
      std::filesystem::path(sceneName).filename().replace_extension(extensionOf(format)).string());
  try {
    if (!output.created()) throw OutputError(output.failure());
    if (bvh) {
      output.write(
          [&](const OutputFile::Sink& put) { exporter::writeBvh(armature, put, runEachBeside); });
    } else {
      output.write([&](const OutputFile::Sink& put) {
        for (const std::string& piece : pieces) put(piece);
      });
    }
    output.publish();
  } catch (const OutputError& e) {
    return fail(kExitFailed, "can not write " + targetShown + ": " + shown(e.what()));
  }
  std::ostream& result = output.toStandardOutput() ? call.err : call.out;
  result << "wrote " << targetShown << ": " << bones << " bones";
  if (bound) {
    result << ", a mesh of " << vertexCount(bound->binding.report.vertices) << " and "
           << counted(bound->binding.report.triangles, "triangle") << " bound to them";
  }
  result << '\n';
  return kExitOk;
}

}  // namespace

int exportScene(const std::string& scenePath, const std::string& sceneName,
                const std::string& target, OutputFormat format, const Invocation& call,
                const CharacterMesh* character, const ExportChoices& choices) {
  try {
    return exportSteps(scenePath, sceneName, target, format, call, character, choices);
  } catch (const std::bad_alloc&) {
    // What was taken is let go on the way here, the output's temporary with it.
    call.err << "rigmint: not enough memory to export " << shown(sceneName)
             << "; nothing written to " << targetName(target) << '\n';
    return kExitFailed;
  }
}

}  // namespace rigmint
