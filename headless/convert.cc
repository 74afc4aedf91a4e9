#include "headless/convert.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>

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
  std::vector<bool> selected;
  selected.reserve(layer.polygons.size());
  for (const MeshPolygon& polygon : layer.polygons) {
    const bool named = std::any_of(polygon.names.begin(), polygon.names.end(), [&](const auto& n) {
      return std::find(names.begin(), names.end(), n) != names.end();
    });
    selected.push_back(names.empty() || named);
  }
  return selected;
}

std::optional<BoneCounts> countSceneBones(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad() || !text.ends_with(kSceneEnd)) return std::nullopt;
  BoneCounts counts;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("BoneName CONTROL")) ++counts.control;
    if (line.starts_with("BoneName TRANS")) ++counts.transform;
  }
  return counts;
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
  const std::optional<BoneCounts> counts = countSceneBones(scene);
  if (!counts) return failed(scene + " is not a complete scene");
  out << "wrote " << scene << ": " << counts->control << " control bones, " << counts->transform
      << " transform bones\n";
  return kExitOk;
}

}  // namespace rigmint
