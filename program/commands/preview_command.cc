#include "program/commands/preview_command.h"

#include <filesystem>
#include <new>
#include <ostream>

#include "program/export/armature.h"
#include "program/host/convert.h"
#include "program/host/skeleton_rig.h"
#include "program/outputs/picture_output.h"
#include "program/preview/warning_marks.h"
#include "program/readers/input_file.h"
#include "program/rig/rig_analysis.h"
#include "program/rig/scene_reader.h"
#include "program/text/reader_text.h"

namespace rigmint {
namespace {

namespace fs = std::filesystem;

std::vector<preview::WarningMark> warningMarks(const rig::Rig& rig,
                                               const ConvertedScene* converted) {
  const rig::RigAnalysis analysis =
      converted != nullptr ? analyzeSkeletonRig(rig, *converted) : rig::analyzeRig(rig);
  return preview::warningMarks(rig, analysis);
}

std::string defaultPicturePath(const std::string& input) {
  return fs::path(input).replace_extension(buildHasPng() ? ".png" : ".svg").string();
}

}  // namespace

const OptionTable<PictureRequest>& pictureOptions() {
  static const OptionTable<PictureRequest> table = [] {
    OptionTable<PictureRequest> t;
    t.section("Picture options");
    t.value("--size",
            [](PictureRequest& r, const std::string& n, const std::string& v) {
              const PictureSize size = parsePictureSize(n, v);
              r.picture.width = size.width;
              r.picture.height = size.height;
              r.optionsGiven = true;
            })
        .describe("WxH",
                  "picture size in pixels, each side " + std::to_string(preview::kMinSide) +
                      " to " + std::to_string(preview::kMaxSide),
                  std::to_string(preview::kDefaultWidth) + "x" +
                      std::to_string(preview::kDefaultHeight));
    const auto labels = [](bool on) {
      return [on](PictureRequest& r) {
        if (r.picture.labels && *r.picture.labels != on) {
          throw UsageError("options '--labels' and '--no-labels' given together");
        }
        r.picture.labels = on;
        r.optionsGiven = true;
      };
    };
    t.flag("--labels", labels(true))
        .describe("draw the bone names; without --labels or --no-labels they are drawn for rigs "
                  "of at most " +
                  std::to_string(preview::kLabelLimit) + " bones");
    t.flag("--no-labels", labels(false)).describe("draw no bone names");
    return t;
  }();
  return table;
}

void checkPicturePath(const std::string& path, const std::vector<OtherFile>& others) {
  pictureFormat(path);  // throws for a name we can not draw
  if (const std::string problem = outputTargetProblem(path); !problem.empty()) {
    throw UsageError("picture path " + shown(path) + " " + problem);
  }
  const fs::path picture(path);
  for (const OtherFile& other : others) {
    std::error_code error;
    if (picture.lexically_normal() == fs::path(other.path).lexically_normal() ||
        fs::equivalent(picture, other.path, error)) {
      throw UsageError("picture path " + shown(path) + " names " + other.what);
    }
  }
}

namespace {

// The mesh bound to the rig's bones as the picture draws it: each point with the scene bone of
// the armature bone that moves it most.
preview::BoundMesh boundMesh(const rig::Rig& rig, const CharacterMesh& character) {
  const exporter::Armature armature = exporter::buildArmature(rig);
  preview::BoundMesh mesh;
  if (armature.bones.empty()) return mesh;
  const BoundCharacter bound = bindCharacter(character, armature);
  mesh.points = character.points;
  for (const bind::Influences& w : bound.binding.weights)
    mesh.strongestBone.push_back(armature.bones[w.bone[0]].sceneBone);
  return mesh;
}

}  // namespace

int preparePicture(const std::string& file, const ConvertedScene* converted,
                   const PictureRequest& request, const Invocation& call,
                   std::optional<OutputFile>& picture, PictureSummary& summary,
                   const CharacterMesh* character, InputFile* scene) {
  const auto fail = [&](int status, const std::string& why) {
    call.err << "rigmint: " << why << "; nothing written to " << shown(request.path) << '\n';
    return status;
  };
  std::string bytes;
  try {
    rig::Rig rig = converted != nullptr ? rig::readSceneFile(converted->path())
                   : scene != nullptr     ? rig::readSceneInput(*scene)
                                          : rig::readSceneFile(file);
    rig.file = file;
    const std::vector<preview::WarningMark> warnings = warningMarks(rig, converted);
    std::optional<preview::BoundMesh> mesh;
    if (character != nullptr) mesh = boundMesh(rig, *character);
    bytes = pictureBytes(preview::drawRig(rig, warnings, request.picture, mesh ? &*mesh : nullptr),
                         pictureFormat(request.path), installedPngModule);
    summary = {};
    for (const rig::Bone& b : rig.bones) {
      summary.control += b.kind == rig::BoneKind::kControl;
      summary.transform += b.kind == rig::BoneKind::kTransform;
    }
    summary.warnings = warnings.size();
  } catch (const rig::SceneError& e) {
    // The user's file is wrong; a scene this run converted that can not be read back is ours.
    return fail(converted == nullptr ? kExitUsage : kExitFailed, e.what());
  } catch (const PictureError& e) {
    return fail(kExitFailed, shown(e.what()));
  } catch (const std::invalid_argument& e) {
    return fail(kExitUsage, shown(character->file) + ": the mesh can not be bound: " + e.what());
  } catch (const std::bad_alloc&) {
    return fail(kExitFailed, "not enough memory to draw " + shown(file));
  }
  picture.emplace(request.path);
  if (!picture->created()) {
    return fail(kExitFailed,
                "can not make the picture's temporary file: " + shown(picture->failure()));
  }
  try {
    picture->write(bytes);
  } catch (const OutputError& e) {
    return fail(kExitFailed, std::string("can not write the picture: ") + shown(e.what()));
  }
  return kExitOk;
}

int publishPicture(OutputFile& picture, const Invocation& call) {
  try {
    picture.publish();
  } catch (const OutputError& e) {
    call.err << "rigmint: can not write " << shown(picture.target()) << ": " << shown(e.what())
             << "; nothing written to " << shown(picture.target()) << '\n';
    return kExitFailed;
  }
  return kExitOk;
}

namespace {

struct PreviewTable {
  OptionTable<PreviewOptions> table;
  std::size_t skeletonFirst = 0, skeletonEnd = 0;  // the convert options' entries in the table
};

const PreviewTable& previewOptions() {
  static const PreviewTable options = [] {
    PreviewTable p;
    OptionTable<PreviewOptions>& t = p.table;
    t.value("-o",
            [](PreviewOptions& o, const std::string& n, const std::string& v) {
              if (v.empty()) throw UsageError("option '" + n + "': empty picture path");
              o.picture.path = v;
            })
        .describe("PICTURE",
                  std::string("the picture: .png or .svg; never the input file"),
                  buildHasPng() ? "FILE with the extension .png"
                                : "FILE with the extension .svg (this build draws no PNG)");
    t.include(pictureOptions(), &PreviewOptions::picture);
    p.skeletonFirst = t.entries().size();
    t.include(skeletonOptions(), &PreviewOptions::skeleton);
    p.skeletonEnd = t.entries().size();
    t.include(meshOptions(), &PreviewOptions::mesh);
    return p;
  }();
  return options;
}

const std::vector<OptionEntry>& previewEntries() {
  return previewOptions().table.entries();
}

int previewMain(const std::vector<std::string>& args, const Invocation& call) {
  return runPreview(parsePreviewOptions(args), call);
}

}  // namespace

PreviewOptions parsePreviewOptions(const std::vector<std::string>& args) {
  const PreviewTable& p = previewOptions();
  PreviewOptions options;
  const std::vector<std::string> inputs = p.table.parse(args, options);
  if (inputs.empty()) throw UsageError("preview: missing FILE");
  if (inputs.size() > 1)
    throw UsageError("preview: more than one FILE ('" + shown(inputs[1]) + "')");
  options.input = inputs.front();
  if (options.input.empty()) throw UsageError("preview: empty FILE name");
  std::vector<OptionUse> uses;
  scanArguments(p.table.entries(), args, uses);
  for (const OptionUse& use : uses) {
    if (use.entry >= p.skeletonFirst && use.entry < p.skeletonEnd) {
      options.skeletonOptionsGiven = true;
    }
  }
  if (options.picture.path.empty()) {
    if (options.input == InputFile::kStandardInput)
      throw UsageError("preview: reading standard input ('-') needs -o PICTURE");
    options.picture.path = defaultPicturePath(options.input);
  }
  checkPicturePath(options.picture.path, {{options.input, "the input file"}});
  return options;
}

int runPreview(const PreviewOptions& options, const Invocation& call) {
  std::optional<OutputFile> picture;
  PictureSummary summary;
  int status = kExitOk;
  std::optional<InputFile> input;
  bool scene = false;
  if (!openSceneOrSkeleton(options.input, input, scene, call)) return kExitUsage;
  const std::string& file = input->name();
  if (scene && options.skeletonOptionsGiven) {
    call.err << usageMessage(shown(file) +
                             " is a scene: the convert options apply to skeleton files only",
                             "preview")
             << '\n';
    return kExitUsage;
  }
  if (!meshReadable(options.input, options.mesh, "preview", call)) return kExitUsage;
  std::optional<CharacterMesh> character;
  if (const int read = readCharacterFor(options.input, scene, options.mesh,
                                        options.skeleton.up.value_or(ObjUp::kY), "preview", call,
                                        character);
      read != kExitOk) {
    return read;
  }
  const CharacterMesh* mesh = character ? &*character : nullptr;
  if (scene) {
    status = preparePicture(file, nullptr, options.picture, call, picture, summary, mesh, &*input);
  } else {
    ConvertedScene converted(*input, options.skeleton, "", call);
    if (!converted.ok()) return converted.status();
    status = preparePicture(file, &converted, options.picture, call, picture, summary, mesh);
  }
  if (status != kExitOk) return status;
  const std::string picturePath = shown(options.picture.path);  // nothing may fail once published
  if (const int published = publishPicture(*picture, call); published != kExitOk) return published;
  call.out << "wrote " << picturePath << ": " << summary.control << " control bones, "
           << summary.transform << " transform bones, " << summary.warnings
           << (summary.warnings == 1 ? " warning\n" : " warnings\n");
  return kExitOk;
}

const Command kPreviewCommand = {
    "preview",
    "draw the rig of a scene or skeleton as a PNG or SVG picture",
    "rigmint preview FILE [-o PICTURE] [picture options] [convert options]",
    "Draws the rig of a scene, or of the scene a skeleton converts into (as convert would, into "
    "a temporary scene), in one picture: the front, side and top views and a perspective view "
    "from above front-left. Transform bones are drawn from start to end in their colour, control "
    "bones as dots, hidden bones dashed, roots ringed, the places inspect warns of in yellow; a "
    "legend counts them. With the mesh options the mesh is bound to the bones and drawn under "
    "them, each vertex in the colour of the bone that moves it most, each bone in its own "
    "colour.",
    "On success prints \"wrote PICTURE: N control bones, M transform bones, W warnings\". The "
    "convert options apply to skeleton files only; given with a scene they are refused.",
    "rigmint preview examples/biped.obj              # writes examples/biped.png\n"
    "rigmint preview scene.lws -o scene.svg --size 800x600 --no-labels\n"
    "rigmint preview examples/character.obj --select Skeleton --mesh-select Figure",
    "the picture was written",
    previewEntries,
    previewMain,
};

}  // namespace rigmint
