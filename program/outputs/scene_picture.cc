/*
 * Draws a rig to a picture file in two steps, so that the target is touched only once the picture
 * is complete. checkPicturePath tests the path against the formats and the run's other files.
 * preparePicture reads the scene, analyses it for warnings, binds a mesh if one is given, draws,
 * and writes the bytes to a temporary OutputFile. publishPicture then puts that file in place. The
 * failures these two catch become an exit status and a message on call.err.
 */
#include "program/outputs/scene_picture.h"

#include <filesystem>
#include <functional>
#include <new>
#include <optional>
#include <ostream>

#include "program/export/armature.h"
#include "program/host/convert.h"
#include "program/host/skeleton_rig.h"
#include "program/outputs/picture_output.h"
#include "program/outputs/scene_threads.h"
#include "program/platform/platform.h"
#include "program/preview/svg_writer.h"
#include "program/preview/warning_marks.h"
#include "program/readers/input_file.h"
#include "program/rig/rig_analysis.h"
#include "program/rig/scene_reader.h"
#include "program/text/reader_text.h"

namespace rigmint {
namespace {

namespace fs = std::filesystem;

// Runs the checks' parts on the threads the scene was read on.
void runChecksBeside(std::size_t count, const std::function<void(std::size_t)>& work) {
  // The platform's jobs must not throw; runEachBeside carries an exception from a check back to
  // the calling thread.
  runEachBeside(count, sceneThreads().threads, work);
}

std::vector<preview::WarningMark> warningMarks(const rig::Rig& rig,
                                               const ConvertedScene* converted) {
  rig::AnalysisOptions checks;
  checks.runEach = runChecksBeside;
  // A converted skeleton is analysed together with its conversion; a scene read from a file has
  // only the rig to go by.
  const rig::RigAnalysis analysis = converted != nullptr
                                        ? analyzeSkeletonRig(rig, *converted, runChecksBeside)
                                        : rig::analyzeRig(rig, checks);
  return preview::warningMarks(rig, analysis, preview::kWarningLines);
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
        .describe(
            "WxH",
            "picture size in pixels, each side " + std::to_string(preview::kMinSide) + " to " +
                std::to_string(preview::kMaxSide),
            std::to_string(preview::kDefaultWidth) + "x" + std::to_string(preview::kDefaultHeight));
    const auto labels = [](bool on) {
      return [on](PictureRequest& r) {
        // Repeating one flag is accepted, only the opposite one is refused: after '--labels', a
        // second '--labels' compares true with true, while '--no-labels' compares true with false
        // and throws.
        if (r.picture.labels && *r.picture.labels != on) {
          throw UsageError("options '--labels' and '--no-labels' given together");
        }
        // Stays empty when neither flag is given, which leaves the choice to the bone count.
        r.picture.labels = on;
        r.optionsGiven = true;
      };
    };
    t.flag("--labels", labels(true))
        .describe(
            "draw the bone names; without --labels or --no-labels they are drawn for rigs "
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
    // Normalising the text finds one path spelled two ways even if no file is there yet:
    // 'out/../a.svg' becomes 'a.svg'. equivalent finds one existing file under two names, such as
    // through a link; when it fails it sets `error` and returns false instead of throwing.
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
  // Without bones there is nothing to bind to, and the mesh comes back without points.
  if (armature.bones.empty()) return mesh;
  const BoundCharacter bound = bindCharacter(character, armature);
  mesh.points = character.points;
  // Influence 0 is taken as the strongest, so the binding must put it first. Its index counts
  // armature bones and is turned into the scene bone that BoundMesh holds.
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
  // The rig is let go once it is drawn, before the picture's bytes are made. The views' large
  // passing blocks (the perspective's sort, the sets of marks), freed on the threads they were
  // drawn on, would otherwise stay with those threads beside the rig and the drawing.
  platform::keepFreedMemoryShort();
  // Declared outside the try because it makes the bytes after the drawing is done; whether it is
  // set also tells PNG from SVG further down. On an early return its destructor waits for the
  // loading thread.
  std::optional<PngModuleLoad> pngModule;
  std::optional<preview::Drawing> drawing;
  try {
    if (pictureFormat(request.path) == PictureFormat::kPng) pngModule.emplace(installedPngModule);
    // The converted scene comes first, then an input opened already; only without both is `file`
    // opened by name.
    rig::Rig rig = converted != nullptr ? rig::readSceneFile(converted->path(), sceneThreads())
                   : scene != nullptr   ? rig::readSceneInput(*scene, sceneThreads())
                                        : rig::readSceneFile(file, sceneThreads());
    rig.file = file;
    const std::vector<preview::WarningMark> warnings = warningMarks(rig, converted);
    std::optional<preview::BoundMesh> mesh;
    if (character != nullptr) mesh = boundMesh(rig, *character);
    // The rig, the warnings and the mesh end with this block while the drawing goes on, so it must
    // not refer to them.
    drawing.emplace(preview::drawRig(rig, warnings, request.picture, mesh ? &*mesh : nullptr,
                                     sceneThreads().run));
    summary = {};
    for (const rig::Bone& b : rig.bones) {
      // Each comparison adds 1 or 0; a bone of another kind counts in neither sum.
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
  // A PNG is painted whole before its file is made; an SVG's text goes to the file as it is
  // written, never held whole.
  std::string png;
  try {
    if (pngModule) png = pngModule->pngBytes(*drawing);
  } catch (const PictureError& e) {
    return fail(kExitFailed, shown(e.what()));
  } catch (const std::bad_alloc&) {
    return fail(kExitFailed, "not enough memory to draw " + shown(file));
  }
  // The temporary is made only now, so a failure to read, draw or paint leaves none behind. From
  // here on `picture` is set even when this function fails: callers must go by the status.
  picture.emplace(request.path);
  if (!picture->created()) {
    return fail(kExitFailed,
                "can not make the picture's temporary file: " + shown(picture->failure()));
  }
  try {
    if (pngModule) {
      picture->write(png);
    } else {
      picture->write([&](const OutputFile::Sink& sink) { preview::writeSvg(*drawing, sink); });
    }
  } catch (const OutputError& e) {
    return fail(kExitFailed, std::string("can not write the picture: ") + shown(e.what()));
  } catch (const std::bad_alloc&) {
    return fail(kExitFailed, "not enough memory to draw " + shown(file));
  }
  return kExitOk;
}

// Call only after preparePicture returned kExitOk: after a failed write the OutputFile may hold
// just part of a picture.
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

}  // namespace rigmint
