#include "headless/convert.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string_view>
#include <system_error>

#include "contract/contract.h"
#include "headless/host_services.h"
#include "headless/platform/platform.h"
#include "headless/plugin_loader.h"

namespace rigmint {
namespace {

// The last line of every scene; a file without it ends early.
constexpr std::string_view kSceneEnd =
    RIGMINT_SCENE_LINE_END RIGMINT_SCENE_LAST_LINE RIGMINT_SCENE_LINE_END;

const char* activationFailure(int result) {
  switch (result) {
    case HOST_AFUNC_BADVERSION: return "the command refused interface version 1";
    case HOST_AFUNC_BADGLOBAL: return "the command lacks a global service";
    case HOST_AFUNC_BADCOMMAND: return "the command needs a modeler command the host lacks";
    default: return "the command ended with an unknown result";
  }
}

}  // namespace

const MeshLayer& chooseLayer(const Mesh& mesh, std::optional<int> number, const std::string& path) {
  if (number) return layerForNumber(mesh, *number, path);
  if (mesh.layers.empty()) throw InputError(path + ": the file has no layer");
  return mesh.layers.front();
}

Skeleton readSkeleton(const std::string& file, const SkeletonOptions& options) {
  Skeleton skeleton;
  skeleton.file = file;
  skeleton.mesh = readMeshFile(file);
  const MeshLayer& layer = chooseLayer(skeleton.mesh, options.layer, file);
  skeleton.layerIndex = static_cast<std::size_t>(&layer - skeleton.mesh.layers.data());
  return skeleton;
}

void transformLayer(Skeleton& /*skeleton*/, const SkeletonOptions& /*options*/) {
  // Nothing asks for a change yet: the layer is served as read.
}

std::vector<bool> initialSelection(const MeshLayer& layer, const std::vector<std::string>& names) {
  if (names.empty()) return std::vector<bool>(layer.polygons.size(), true);
  // Polygons read under the same names share their list: each list is looked at once.
  std::vector<bool> listSelected(layer.polygons.nameListCount());
  for (uint32_t list = 0; list < listSelected.size(); ++list) {
    const MeshSpan<std::string> listed = layer.polygons.nameList(list);
    listSelected[list] = std::any_of(listed.begin(), listed.end(), [&](const std::string& n) {
      return std::find(names.begin(), names.end(), n) != names.end();
    });
  }
  std::vector<bool> selected(layer.polygons.size());
  for (size_t i = 0; i < selected.size(); ++i)
    selected[i] = listSelected[layer.polygons.nameListOf(i)];
  return selected;
}

void selectPolygons(Skeleton& skeleton, const SkeletonOptions& options, std::ostream& err) {
  const MeshLayer& layer = skeleton.layer();
  skeleton.selected = initialSelection(layer, options.selectNames);
  for (const std::string& name : options.selectNames) {
    if (std::none_of(layer.polygons.begin(), layer.polygons.end(), [&](const MeshPolygon& p) {
          return std::find(p.names.begin(), p.names.end(), name) != p.names.end();
        })) {
      err << "rigmint: warning: " << skeleton.file << ": layer " << layer.number + 1
          << " has no polygon named " << name << '\n';
    }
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
    return {PluginRun::Outcome::kModuleFailed, e.what(), 0};
  }
  run.servedSegments = host.capturedSegments();
  auto failed = [&](std::string why) {
    run.outcome = PluginRun::Outcome::kPluginFailed;
    run.why = std::move(why);
    return run;
  };
  if (result != HOST_AFUNC_OK) {
    return failed(modulePath + ": " + activationFailure(result) + " (result " +
                  std::to_string(result) + ")");
  }
  if (!host.panels().problem().empty()) return failed(host.panels().problem());
  if (!host.errors().empty()) return failed("the plug-in reported an error");
  if (host.panels().confirmed() == 0) return failed("the plug-in showed no options panel");
  return run;
}

namespace {

// A scene file read in small pieces: its end, and the bone names near any offset.
class ScenePieces {
 public:
  explicit ScenePieces(const std::string& path) : file_(path, std::ios::binary) {
    std::error_code ec;
    size_ = std::filesystem::file_size(path, ec);
    if (ec) file_.close();
  }

  bool open() const { return file_.is_open(); }
  uintmax_t size() const { return size_; }

  // Up to `n` bytes from `at`; fewer at the end of the file or on a read error.
  std::string_view read(uintmax_t at, size_t n) {
    buffer_.resize(static_cast<size_t>(std::min<uintmax_t>(n, size_ - std::min(at, size_))));
    file_.clear();
    file_.seekg(static_cast<std::streamoff>(at));
    file_.read(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    buffer_.resize(file_ ? buffer_.size()
                         : static_cast<size_t>(std::max<std::streamsize>(file_.gcount(), 0)));
    return buffer_;
  }

  // The first "BoneName" line that starts after offset `from`.
  struct BoneName {
    enum Kind { kNone, kControl, kTransform, kMalformed } kind;
    long long number;  // of a control bone
  };
  BoneName boneNameAfter(uintmax_t from) {
    static constexpr std::string_view kName = "\r\nBoneName ";
    static constexpr std::string_view kControl = "CONTROL";
    // A block is a few hundred bytes; the window grows for one of huge numbers.
    for (size_t window = 4096;; window *= 2) {
      const std::string_view text = read(from, window);
      const size_t at = text.find(kName);
      const size_t lineEnd = at == std::string_view::npos ? at : text.find('\r', at + kName.size());
      if (lineEnd == std::string_view::npos) {
        if (text.size() < window) return {BoneName::kNone, 0};  // the end of the file
        continue;
      }
      const std::string_view name = text.substr(at + kName.size(), lineEnd - at - kName.size());
      if (name.starts_with("TRANS")) return {BoneName::kTransform, 0};
      if (!name.starts_with(kControl)) return {BoneName::kMalformed, 0};
      long long number = 0;
      const auto [end, ec] =
          std::from_chars(name.data() + kControl.size(), name.data() + name.size(), number);
      if (ec != std::errc() || end != name.data() + name.size() || number < 1 || number > INT_MAX)
        return {BoneName::kMalformed, 0};
      return {BoneName::kControl, number};
    }
  }

 private:
  std::ifstream file_;
  uintmax_t size_ = 0;
  std::string buffer_;
};

}  // namespace

std::optional<int> countControlBones(const std::string& path) {
  ScenePieces scene(path);
  if (!scene.open() || scene.size() < kSceneEnd.size()) return std::nullopt;
  if (scene.read(scene.size() - kSceneEnd.size(), kSceneEnd.size()) != kSceneEnd)
    return std::nullopt;
  // Control bones are numbered 1, 2, ... as they are written, and all of them come before the
  // transform bones: the last one is found by bisection over where the next bone name is that
  // of a control bone, without reading the scene through.
  using BoneName = ScenePieces::BoneName;
  BoneName last = scene.boneNameAfter(0);
  if (last.kind == BoneName::kMalformed) return std::nullopt;
  if (last.kind != BoneName::kControl) return 0;
  uintmax_t low = 0;              // the next bone name after it is a control bone's
  uintmax_t high = scene.size();  // it is not
  while (high - low > 1) {
    const uintmax_t middle = low + (high - low) / 2;
    const BoneName found = scene.boneNameAfter(middle);
    if (found.kind == BoneName::kMalformed) return std::nullopt;
    if (found.kind == BoneName::kControl) {
      low = middle;
      last = found;
    } else {
      high = middle;
    }
  }
  return static_cast<int>(last.number);
}

std::optional<SceneCounts> countScene(const std::string& path, const PluginRun& run) {
  const std::optional<int> control = countControlBones(path);
  if (!control) return std::nullopt;
  return SceneCounts{*control,
                     static_cast<int>(run.servedSegments * RIGMINT_TRANSFORM_BONES_PER_SEGMENT)};
}

ConvertedScene::ConvertedScene(const std::string& input, const SkeletonOptions& options,
                               const std::string& target, const Invocation& call)
    : call_(call), input_(input), target_(target) {
  std::ostream& err = call.err;
  try {
    skeleton_ = readSkeleton(input, options);
  } catch (const InputError& e) {
    err << usageMessage(e.what()) << '\n';
    status_ = kExitUsage;
    return;
  }
  if (!target.empty() && target != OutputFile::kStandardOutput) {
    // Its bones could not be read back, and reading a pipe would wait for ever.
    if (const std::string problem = outputTargetProblem(target); !problem.empty()) {
      err << usageMessage("scene path " + target + " " + problem) << '\n';
      status_ = kExitUsage;
      return;
    }
  }
  try {
    transformLayer(skeleton_, options);
  } catch (const InputError& e) {
    err << usageMessage(e.what()) << '\n';
    status_ = kExitUsage;
    return;
  }
  selectPolygons(skeleton_, options, err);

  // The plug-in writes a private file of this run, beside the target so that putting it in
  // place is one rename. When it can not be created (a missing folder, say), the plug-in is
  // handed its name all the same and tells what it can not do in its own words.
  output_.emplace(target, kMaxScenePathBytes,
                  std::filesystem::path(input).filename().replace_extension(".lws").string());
  if (!output_->placed()) {
    fail(kExitFailed, "can not make the scene's temporary file: " + output_->failure());
    return;
  }
  const PluginRun run = runPlugin(skeleton_, options, output_->path(), call, err);
  if (run.outcome == PluginRun::Outcome::kModuleFailed) {
    err << "rigmint: " << run.why << '\n';
    return;
  }
  if (run.outcome == PluginRun::Outcome::kPluginFailed) {
    fail(kExitFailed, run.why);
    return;
  }
  const platform::FileStamp after = platform::fileStamp(output_->path());
  if (!after.exists || (output_->created() && after.sameAs(output_->createdStamp()))) {
    fail(kExitFailed, "the plug-in did not write the scene");
    return;
  }
  const std::optional<SceneCounts> counts = countScene(output_->path(), run);
  if (!counts) {
    const bool named = !target.empty() && target != OutputFile::kStandardOutput;
    fail(kExitFailed, (named ? target : std::string("the scene")) + " is not a complete scene");
    return;
  }
  counts_ = *counts;
  status_ = kExitOk;
}

const std::string& ConvertedScene::path() const {
  static const std::string kNone;
  return output_ ? output_->path() : kNone;
}

int ConvertedScene::fail(int status, const std::string& why) {
  call_.err << "rigmint: " << why << "; ";
  if (target_.empty()) {
    call_.err << input_ << " not converted\n";
  } else {
    call_.err << "nothing written to "
              << (target_ == OutputFile::kStandardOutput ? "standard output" : target_) << '\n';
  }
  status_ = status;
  return status;
}

int ConvertedScene::publish() {
  if (!ok()) return status_;
  try {
    output_->publish();
  } catch (const OutputError& e) {
    return fail(kExitFailed,
                "can not write " +
                    (output_->toStandardOutput() ? std::string("standard output") : target_) +
                    ": " + e.what());
  }
  return kExitOk;
}

}  // namespace rigmint
