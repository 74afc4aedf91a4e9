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

#include "headless/host_services.h"
#include "headless/platform/platform.h"
#include "headless/plugin_loader.h"

namespace rigmint {
namespace {

// The last line of every scene; a file without it ends early.
constexpr std::string_view kSceneEnd = "\r\nShowFieldChart 0\r\n";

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

std::string usageMessage(const std::string& what) {
  return "rigmint: " + what + " (try 'rigmint --help')";
}

int convert(const ConvertOptions& options, const std::function<std::string()>& locateModule,
            std::ostream& out, std::ostream& err) {
  const std::string& scene = options.scene;
  std::optional<Mesh> mesh;
  const MeshLayer* layer = nullptr;
  try {
    mesh = readMeshFile(options.input);
    layer = &chooseLayer(*mesh, options.layer, options.input);
  } catch (const InputError& e) {
    err << usageMessage(e.what()) << '\n';
    return kExitUsage;
  }
  // What stands at the scene path, to tell afterwards whether the run replaced it.
  const platform::FileStamp before = platform::fileStamp(scene);
  if (before.exists && !before.regular) {
    // Its bones could not be read back, and reading a pipe would wait for ever.
    err << usageMessage("scene path " + scene +
                        (before.directory ? " is a directory" : " is not a regular file"))
        << '\n';
    return kExitUsage;
  }

  std::vector<bool> selected = initialSelection(*layer, options.selectNames);
  for (const std::string& name : options.selectNames) {
    if (std::none_of(layer->polygons.begin(), layer->polygons.end(), [&](const MeshPolygon& p) {
          return std::find(p.names.begin(), p.names.end(), name) != p.names.end();
        })) {
      err << "rigmint: warning: " << options.input << ": layer " << layer->number + 1
          << " has no polygon named " << name << '\n';
    }
  }

  HeadlessHost host(*layer, std::move(selected), options.panel, err);
  int result = 0;
  std::string modulePath;
  try {
    modulePath = locateModule();
    result = withCommandServer(modulePath, [&](HostActivateFunc activate) {
      HeadlessHost::Activation activation(host);
      return activate(HOST_COMMAND_VERSION, host.global(), host.context(), nullptr);
    });
  } catch (const ModuleError& e) {
    err << "rigmint: " << e.what() << '\n';
    return kExitFailed;
  }

  auto failed = [&](const std::string& why) {
    err << "rigmint: " << why << "; nothing written to " << scene << '\n';
    return kExitFailed;
  };
  if (result != HOST_AFUNC_OK) {
    return failed(modulePath + ": " + activationFailure(result) + " (result " +
                  std::to_string(result) + ")");
  }
  if (!host.panels().problem().empty()) return failed(host.panels().problem());
  if (!host.errors().empty()) return failed("the plug-in reported an error");
  if (host.panels().confirmed() == 0) return failed("the plug-in showed no options panel");
  const platform::FileStamp after = platform::fileStamp(scene);
  if (!after.exists || (before.exists && after.sameAs(before))) {
    return failed("the plug-in did not write the scene");
  }
  const std::optional<int> control = countControlBones(scene);
  if (!control) return failed(scene + " is not a complete scene");
  out << "wrote " << scene << ": " << *control << " control bones, " << host.capturedSegments()
      << " transform bones\n";
  return kExitOk;
}

}  // namespace rigmint
