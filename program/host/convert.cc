#include "program/host/convert.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <ostream>
#include <string_view>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "contract/contract.h"
#include "program/host/drawing.h"
#include "program/host/host_services.h"
#include "program/host/plugin_loader.h"
#include "program/host/scene_follower.h"
#include "program/host/skeleton_rig.h"
#include "program/host/suggest.h"
#include "program/host/weld_layer.h"
#include "program/platform/platform.h"
#include "program/rig/scene_reader.h"
#include "program/rig/scene_tally.h"
#include "program/text/reader_text.h"

namespace rigmint {
namespace {

// The last line of every scene; a file without it ends early.
constexpr std::string_view kSceneEnd =
    RIGMINT_SCENE_LINE_END RIGMINT_SCENE_LAST_LINE RIGMINT_SCENE_LINE_END;

const char* activationFailure(int result) {
  switch (result) {
    case HOST_AFUNC_BADVERSION:
      return "the command refused interface version 1";
    case HOST_AFUNC_BADGLOBAL:
      return "the command lacks a global service";
    case HOST_AFUNC_BADCOMMAND:
      return "the command needs a modeler command the host lacks";
    default:
      return "the command ended with an unknown result";
  }
}

// Why the plug-in could not write the scene into `output`, as far as the host can tell: the
// reason the private file could not be made, or the error of the system call that failed just
// before the plug-in reported it, when that is one of a file that can not be written.
// Empty when it can not tell.
std::string writeFailureReason(const OutputFile& output, const PluginRun& run) {
  if (!output.created()) return output.failure();
  switch (run.errorNumber) {
    case ENOSPC:
    case EFBIG:
    case EROFS:
    case EACCES:
    case EPERM:
    case EIO:
#ifdef EDQUOT
    case EDQUOT:
#endif
      return systemReason(run.errorNumber);
    default:
      return {};
  }
}

}  // namespace

const MeshLayer& chooseLayer(const Mesh& mesh, std::optional<int> number, const std::string& path) {
  if (number) return layerForNumber(mesh, *number, path);
  if (mesh.layers.empty()) throw InputError(shown(path) + ": the file has no layer");
  return mesh.layers.front();
}

namespace {

// A conversion holds at its peak about four to six times the bytes of an OBJ skeleton (its
// points and polygons as read, and the plug-in's chains and ids): room for eight is set aside
// for a skeleton large enough to gain from it. An LWO file, more compact, may need more; the
// heap then grows past the room as it would without it.
constexpr std::uintmax_t kMemoryPerInputByte = 8;
// The first block taken is the file's bytes, which the reading fills at once; the memory from
// there up to four times them, which every OBJ skeleton's model and chains use, is backed on a
// side task while the file is read and parsed.
constexpr std::uintmax_t kMemoryBackedPerInputByte = 4;
constexpr std::uintmax_t kInputWorthPreparing = std::uintmax_t{1} << 20;

void prepareMemoryFor(const InputFile& input) {
  // A stream tells no size: its memory is taken as it comes.
  const std::optional<std::uint64_t> size = input.size();
  if (size && *size >= kInputWorthPreparing)
    platform::prepareMemory(*size * kMemoryPerInputByte, *size, *size * kMemoryBackedPerInputByte);
}

}  // namespace

Skeleton readSkeleton(InputFile& input, const SkeletonOptions& options) {
  Skeleton skeleton;
  skeleton.file = input.name();
  prepareMemoryFor(input);
  skeleton.mesh = readMeshInput(input, options.up.value_or(ObjUp::kY));
  const MeshLayer& layer = chooseLayer(skeleton.mesh, options.layer, input.name());
  skeleton.layerIndex = static_cast<std::size_t>(&layer - skeleton.mesh.layers.data());
  return skeleton;
}

Skeleton readSkeleton(const std::string& file, const SkeletonOptions& options) {
  InputFile input(file);
  return readSkeleton(input, options);
}

void transformLayer(Skeleton& skeleton, const SkeletonOptions& options) {
  if (options.weldDistance)
    skeleton.weldedInto = weldLayer(skeleton.layer(), *options.weldDistance);
}

namespace {

// The names asked for, looked up in constant time however many there are.
std::unordered_set<std::string_view> nameSet(const std::vector<std::string>& names) {
  return {names.begin(), names.end()};
}

}  // namespace

std::vector<bool> initialSelection(const MeshLayer& layer, const std::vector<std::string>& names) {
  if (names.empty()) return std::vector<bool>(layer.polygons.size(), true);
  // Polygons read under the same names share their list: each list is looked at once.
  const std::unordered_set<std::string_view> wanted = nameSet(names);
  std::vector<bool> listSelected(layer.polygons.nameListCount());
  for (uint32_t list = 0; list < listSelected.size(); ++list) {
    const MeshSpan<std::string> listed = layer.polygons.nameList(list);
    listSelected[list] = std::any_of(listed.begin(), listed.end(),
                                     [&](const std::string& n) { return wanted.contains(n); });
  }
  std::vector<bool> selected(layer.polygons.size());
  for (size_t i = 0; i < selected.size(); ++i)
    selected[i] = listSelected[layer.polygons.nameListOf(i)];
  return selected;
}

namespace {

// The edges of a polygon, its closing edge with them for a face, each as one number.
template <class Visit>
void eachEdge(const MeshSpan<uint32_t>& points, bool face, Visit visit) {
  auto key = [](uint32_t a, uint32_t b) {
    const auto [low, high] = std::minmax(a, b);
    return uint64_t{low} << 32 | high;
  };
  for (std::size_t k = 1; k < points.size(); ++k) visit(key(points[k - 1], points[k]));
  if (face && points.size() >= 3) visit(key(points[points.size() - 1], points[0]));
}

DrawnPolygons drawnPolygons(const Skeleton& skeleton, const std::vector<bool>& selected) {
  const MeshLayer& layer = skeleton.layer();
  DrawnPolygons drawn;
  drawn.polygons = static_cast<std::size_t>(std::count(selected.begin(), selected.end(), true));
  std::vector<uint32_t> faces;
  for (const uint32_t face : layer.faces) {
    if (selected[face] && layer.polygons[face].points.size() >= 3) faces.push_back(face);
  }
  if (!faces.empty() && skeleton.mesh.format == MeshFormat::kLwo) {
    // In an LWO file a skeleton's chains are faces as well: there only the faces that share an
    // edge with another polygon, as a mesh's faces do, are taken for faces.
    std::vector<bool> isFace(layer.polygons.size(), false);
    for (const uint32_t face : faces) isFace[face] = true;
    std::vector<uint64_t> edges;
    for (std::size_t i = 0; i < layer.polygons.size(); ++i) {
      if (selected[i])
        eachEdge(layer.polygons[i].points, isFace[i], [&](uint64_t e) { edges.push_back(e); });
    }
    std::sort(edges.begin(), edges.end());
    std::erase_if(faces, [&](uint32_t face) {
      bool shared = false;
      eachEdge(layer.polygons[face].points, true, [&](uint64_t e) {
        const auto [from, to] = std::equal_range(edges.begin(), edges.end(), e);
        shared = shared || to - from > 1;
      });
      return !shared;
    });
  }
  drawn.faces = faces.size();
  if (!faces.empty()) {
    const MeshSpan<uint32_t> first = layer.polygons[faces.front()].points;
    drawn.firstFace.assign(first.begin(), first.end());
  }
  return drawn;
}

}  // namespace

namespace {

// The names the polygons of `layer` have, each once, in the order the file first gives them.
std::vector<std::string> polygonNames(const MeshLayer& layer) {
  std::vector<bool> listUsed(layer.polygons.nameListCount());
  for (size_t i = 0; i < layer.polygons.size(); ++i) listUsed[layer.polygons.nameListOf(i)] = true;
  std::vector<std::string> names;
  std::unordered_set<std::string_view> seen;
  for (uint32_t list = 0; list < listUsed.size(); ++list) {
    if (!listUsed[list]) continue;
    for (const std::string& name : layer.polygons.nameList(list)) {
      if (seen.insert(name).second) names.push_back(name);
    }
  }
  return names;
}

// The most names an error lists.
constexpr std::size_t kNamesListed = 30;

// Why `name` selects nothing in the skeleton's layer, whose polygons have `names`: the names
// nearest to it, another layer that has it, and the layer's names.
std::string noPolygonNamed(const Skeleton& skeleton, const std::string& name,
                           const std::vector<std::string>& names) {
  const int shownLayer = skeleton.layer().number + 1;
  std::string what = shown(skeleton.file) + ": layer " + std::to_string(shownLayer) +
                     " has no polygon named '" + shown(name) + "'" +
                     didYouMean(nearestWords(name, names));
  for (const MeshLayer& other : skeleton.mesh.layers) {
    if (&other == &skeleton.layer()) continue;
    const std::vector<std::string> otherNames = polygonNames(other);
    if (std::find(otherNames.begin(), otherNames.end(), name) != otherNames.end()) {
      const std::string number = std::to_string(other.number + 1);
      what.append("; layer ").append(number).append(" has it (--layer ").append(number).append(")");
      break;
    }
  }
  if (names.empty()) return what + "; the layer's polygons have no names";
  what += "; its names: ";
  for (std::size_t i = 0; i < names.size() && i < kNamesListed; ++i)
    what.append(i == 0 ? "" : ", ").append(shown(names[i], 60));
  if (names.size() > kNamesListed)
    what.append(" and ").append(std::to_string(names.size() - kNamesListed)).append(" more");
  return what;
}

}  // namespace

void selectPolygons(Skeleton& skeleton, const SkeletonOptions& options) {
  const MeshLayer& layer = skeleton.layer();
  skeleton.selected = initialSelection(layer, options.selectNames);
  skeleton.drawn = drawnPolygons(skeleton, skeleton.selected);
  if (options.selectNames.empty()) return;
  // The names some polygon of the layer has, gathered in one pass over the polygons and each
  // name list they use, however many names were asked for.
  const std::vector<std::string> names = polygonNames(layer);
  const std::unordered_set<std::string_view> present(names.begin(), names.end());
  for (const std::string& name : options.selectNames) {
    if (!present.contains(name)) throw InputError(noPolygonNamed(skeleton, name, names));
  }
}

PluginRun runPlugin(const Skeleton& skeleton, const SkeletonOptions& options,
                    const std::string& scenePath, const Invocation& call, std::ostream& err) {
  PanelChoices panel = options.panel;
  panel.sceneFile = scenePath;
  HeadlessHost host(skeleton.layer(), skeleton.selected, std::move(panel), err);
  PluginRun run;
  int result = 0;
  std::string modulePath;
  try {
    modulePath = call.locateModule(options.pluginPath);
    result = withCommandServer(modulePath, [&](HostActivateFunc activate) {
      HeadlessHost::Activation activation(host);
      return activate(HOST_COMMAND_VERSION, host.global(), host.context(), nullptr);
    });
  } catch (const ModuleError& e) {
    PluginRun failed;
    failed.outcome = PluginRun::Outcome::kModuleFailed;
    failed.why = e.what();
    return failed;
  }
  // What a callback could not do (memory ran out) fails the run, whatever the plug-in made of
  // the failure value it got instead.
  if (host.failure()) std::rethrow_exception(host.failure());
  run.servedPolygons = host.capturedPolygons();
  auto failed = [&](std::string why) {
    run.outcome = PluginRun::Outcome::kPluginFailed;
    run.why = std::move(why);
    return run;
  };
  if (result != HOST_AFUNC_OK) {
    return failed(shown(modulePath) + ": " + activationFailure(result) + " (result " +
                  std::to_string(result) + ")");
  }
  if (!host.panels().problem().empty()) return failed(host.panels().problem());
  if (!host.errors().empty()) {
    run.errorNumber = host.errorNumber();
    return failed("the plug-in reported an error");
  }
  if (host.panels().confirmed() == 0) return failed("the plug-in showed no options panel");
  return run;
}

namespace {

// The warnings of the drawing of the selected polygons, worked out on a side task while the
// plug-in runs: the plug-in is served them unless its scan stops early, and then the work is not
// used. What it holds meanwhile is let go when it ends: only the warnings are kept.
class DrawingBeside {
 public:
  DrawingBeside(const Skeleton& skeleton, std::vector<bool> selected)
      : skeleton_(skeleton), selected_(std::move(selected)) {
    selected_.resize(skeleton.layer().polygons.size(), false);
    task_ = std::make_unique<platform::SideTask>([this](platform::SideTask&) {
      try {
        warnings_ = drawingWarnings(skeleton_, selected_);
      } catch (const std::bad_alloc&) {
        warnings_.reset();  // worked out afresh, where running out of memory is told
      }
    });
  }

  // Once the plug-in has returned: the warnings, when they are of the polygons `served`.
  std::optional<std::vector<rig::Warning>> take(const std::vector<bool>& served) {
    task_->finish();
    if (served != selected_) return std::nullopt;
    return std::move(warnings_);
  }

 private:
  const Skeleton& skeleton_;
  std::vector<bool> selected_;
  std::optional<std::vector<rig::Warning>> warnings_;
  std::unique_ptr<platform::SideTask> task_;  // last: finished before the rest goes
};

}  // namespace

bool endsAsScenesDo(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (!file || ec || size < kSceneEnd.size()) return false;
  std::string end(kSceneEnd.size(), '\0');
  file.seekg(static_cast<std::streamoff>(size - kSceneEnd.size()));
  file.read(end.data(), static_cast<std::streamsize>(end.size()));
  return file && end == kSceneEnd;
}

std::optional<SceneCounts> countScene(const std::string& path, SceneFollower* follower) {
  std::optional<rig::BoneCounts> followed;
  if (follower != nullptr) followed = follower->counts();
  if (!endsAsScenesDo(path)) return std::nullopt;
  const rig::BoneCounts counts = followed ? *followed : rig::tallySceneBones(path);
  return SceneCounts{counts.control, counts.transform};
}

bool openSceneOrSkeleton(const std::string& file, std::optional<InputFile>& input, bool& scene,
                         const Invocation& call) {
  try {
    input.emplace(file);
    scene = rig::looksLikeScene(input->start(rig::kSceneStartBytes));
  } catch (const InputError& e) {
    call.err << inputMessage(e.what()) << '\n';
    return false;
  }
  return true;
}

ConvertedScene::ConvertedScene(const std::string& input, const SkeletonOptions& options,
                               const std::string& target, const Invocation& call, bool drawing)
    : call_(call),
      inputPath_(input),
      input_(InputFile::nameOf(input)),
      target_(target),
      drawingWanted_(drawing) {
  run(options, nullptr);
}

ConvertedScene::ConvertedScene(InputFile& input, const SkeletonOptions& options,
                               const std::string& target, const Invocation& call, bool drawing)
    : call_(call),
      inputPath_(input.path()),
      input_(input.name()),
      target_(target),
      drawingWanted_(drawing) {
  run(options, &input);
}

void ConvertedScene::run(const SkeletonOptions& options, InputFile* opened) {
  // Memory running out anywhere ends the conversion with a message and nothing written: what
  // was read is let go first, and the private scene goes with output_.
  bool read = false;
  try {
    convert(options, opened, read);
  } catch (const std::bad_alloc&) {
    skeleton_ = Skeleton();
    output_.reset();
    if (read) {
      fail(kExitFailed, "not enough memory to convert " + shown(input_));
    } else {
      call_.err << "rigmint: not enough memory to read " << shown(input_) << '\n';
      status_ = kExitFailed;
    }
  }
}

void ConvertedScene::convert(const SkeletonOptions& options, InputFile* opened, bool& read) {
  const std::string& input = input_;
  const std::string& target = target_;
  std::ostream& err = call_.err;
  try {
    skeleton_ =
        opened != nullptr ? readSkeleton(*opened, options) : readSkeleton(inputPath_, options);
  } catch (const InputError& e) {
    err << inputMessage(e.what()) << '\n';
    status_ = kExitUsage;
    return;
  }
  read = true;
  if (options.up && skeleton_.mesh.format != MeshFormat::kObj) {
    err << "rigmint: warning: " << shown(input)
        << ": --up is for OBJ files; an LWO file's points are used as they stand\n";
  }
  if (!target.empty() && target != OutputFile::kStandardOutput) {
    // Its bones could not be read back, and reading a pipe would wait for ever.
    if (const std::string problem = outputTargetProblem(target); !problem.empty()) {
      err << usageMessage("scene path " + shown(target) + " " + problem, "convert") << '\n';
      status_ = kExitUsage;
      return;
    }
  }
  try {
    transformLayer(skeleton_, options);
    selectPolygons(skeleton_, options);
    if (options.tree) arrangeTrees(skeleton_, options.roots);
  } catch (const InputError& e) {
    err << inputMessage(e.what()) << '\n';
    status_ = kExitUsage;
    return;
  }

  // The plug-in writes a private file of this run, beside the target so that putting it in
  // place is one rename. When it can not be created (a missing folder, say), the plug-in is
  // handed its name all the same and tells what it can not do in its own words.
  output_.emplace(
      target, kMaxScenePathBytes,
      inputPath_ == InputFile::kStandardInput
          ? std::string("scene.lws")
          : std::filesystem::path(inputPath_).filename().replace_extension(".lws").string());
  if (!output_->placed()) {
    fail(kExitFailed, "can not make the scene's temporary file: " + shown(output_->failure()));
    return;
  }
  std::optional<SceneFollower> follower;
  std::optional<DrawingBeside> drawing;
  if (worthFollowing(skeleton_.layer().polygons.pointReferences())) {
    follower.emplace(output_->path());
    if (drawingWanted_) drawing.emplace(skeleton_, skeleton_.selected);
  }
  const PluginRun run = runPlugin(skeleton_, options, output_->path(), call_, err);
  if (run.outcome == PluginRun::Outcome::kModuleFailed) {
    err << "rigmint: " << run.why << '\n';
    return;
  }
  if (run.outcome == PluginRun::Outcome::kPluginFailed) {
    const std::string reason = writeFailureReason(*output_, run);
    if (reason.empty()) {
      fail(kExitFailed, run.why);
    } else {
      const bool named = !target.empty() && target != OutputFile::kStandardOutput;
      fail(kExitFailed,
           "can not write " +
               (named ? shown(target) : "the scene's temporary file " + shown(output_->path())) +
               ": " + reason);
    }
    return;
  }
  const platform::FileStamp after = platform::fileStamp(output_->path());
  if (!after.exists || (output_->created() && after.sameAs(output_->createdStamp()))) {
    fail(kExitFailed, "the plug-in did not write the scene");
    return;
  }
  std::optional<SceneCounts> counts;
  try {
    counts = countScene(output_->path(), follower ? &*follower : nullptr);
  } catch (const rig::SceneError& e) {
    fail(kExitFailed, std::string("the plug-in's scene can not be read back: ") + e.what());
    return;
  }
  if (!counts) {
    const bool named = !target.empty() && target != OutputFile::kStandardOutput;
    fail(kExitFailed,
         (named ? shown(target) : std::string("the scene")) + " is not a complete scene");
    return;
  }
  counts_ = *counts;
  servedPolygons_ = run.servedPolygons;
  if (drawing) drawingWarnings_ = drawing->take(servedPolygons_);
  status_ = kExitOk;
}

const std::string& ConvertedScene::path() const {
  static const std::string kNone;
  return output_ ? output_->path() : kNone;
}

int ConvertedScene::fail(int status, const std::string& why) {
  call_.err << "rigmint: " << why << "; ";
  if (target_.empty()) {
    call_.err << shown(input_) << " not converted\n";
  } else {
    call_.err << "nothing written to "
              << (target_ == OutputFile::kStandardOutput ? std::string("standard output")
                                                         : shown(target_))
              << '\n';
  }
  status_ = status;
  return status;
}

int ConvertedScene::publish() {
  if (!ok()) return status_;
  try {
    output_->publish();
  } catch (const std::bad_alloc&) {
    return fail(kExitFailed, "not enough memory to convert " + shown(input_));
  } catch (const OutputError& e) {
    return fail(kExitFailed, "can not write " +
                                 (output_->toStandardOutput() ? std::string("standard output")
                                                              : shown(target_)) +
                                 ": " + shown(e.what()));
  }
  return kExitOk;
}

}  // namespace rigmint
