#include "headless/cli.h"

#include "frame/run_state.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <functional>
#include <set>
#include <system_error>

namespace rigmint {
namespace {

namespace fs = std::filesystem;

std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

int parseColor(const std::string& option, const std::string& text) {
  // The names of the plug-in's colour popup, in its order.
  for (int i = 0; i < kColorCount; ++i) {
    if (lowered(text) == lowered(kColorNames[i])) return i;
  }
  if (text.size() == 1 && text[0] >= '0' && text[0] <= '6') return text[0] - '0';
  throw UsageError("option '" + option + "': unknown colour '" + text +
                   "' (Blue, Green, Cyan, Red, Purple, Orange, Gray or 0 to 6)");
}

bool parseSwitch(const std::string& option, const std::string& text) {
  const std::string t = lowered(text);
  if (t == "on" || t == "1" || t == "true" || t == "yes") return true;
  if (t == "off" || t == "0" || t == "false" || t == "no") return false;
  throw UsageError("option '" + option + "': expected on or off, got '" + text + "'");
}

double parseNumber(const std::string& option, const std::string& text) {
  std::string_view digits = text;
  if (!digits.empty() && digits.front() == '+') {
    digits.remove_prefix(1);
    if (!digits.empty() && digits.front() == '-') digits = {};
  }
  double value = 0;
  const char* end = digits.data() + digits.size();
  auto [stop, error] = std::from_chars(digits.data(), end, value, std::chars_format::fixed);
  // from_chars reads "inf" and "nan" too; only finite decimal numbers are meant.
  if (digits.empty() || error != std::errc() || stop != end || !std::isfinite(value)) {
    throw UsageError("option '" + option + "': expected a finite decimal number, got '" + text +
                     "'");
  }
  return value;
}

int parseLayer(const std::string& option, const std::string& text) {
  int value = 0;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end || value < 1) {
    throw UsageError("option '" + option + "': expected a layer number from 1, got '" + text +
                     "'");
  }
  return value;
}

// One option that takes a value; `repeatable` options may be given more than once.
struct ValueOption {
  std::string name;
  bool repeatable;
  std::function<void(ConvertOptions&, const std::string& name, const std::string& value)> apply;
};

using Setter = std::function<void(ConvertOptions&, const std::string&, const std::string&)>;

// The options of one kind of bone, by their prefix ("--control" or "--transform").
void addBoneOptions(std::vector<ValueOption>& options, const std::string& prefix,
                    const std::string& lengthName, BoneChoices PanelChoices::*bones) {
  auto bone = [bones](ConvertOptions& o) -> BoneChoices& { return o.panel.*bones; };
  options.push_back({prefix + "-color", false,
                     [bone](ConvertOptions& o, const std::string& n, const std::string& v) {
                       bone(o).color = parseColor(n, v);
                     }});
  options.push_back({prefix + "-active", false,
                     [bone](ConvertOptions& o, const std::string& n, const std::string& v) {
                       bone(o).active = parseSwitch(n, v);
                     }});
  options.push_back({prefix + "-visible", false,
                     [bone](ConvertOptions& o, const std::string& n, const std::string& v) {
                       bone(o).visible = parseSwitch(n, v);
                     }});
  options.push_back({prefix + "-" + lengthName, false,
                     [bone](ConvertOptions& o, const std::string& n, const std::string& v) {
                       bone(o).length = parseNumber(n, v);
                     }});
}

const std::vector<ValueOption>& valueOptions() {
  static const std::vector<ValueOption> options = [] {
    std::vector<ValueOption> o;
    o.push_back({"-o", false, [](ConvertOptions& c, const std::string& n, const std::string& v) {
                   if (v.empty()) throw UsageError("option '" + n + "': empty scene path");
                   c.scene = v;
                 }});
    o.push_back({"--select", true,
                 [](ConvertOptions& c, const std::string& n, const std::string& v) {
                   if (v.empty()) throw UsageError("option '" + n + "': empty name");
                   c.selectNames.push_back(v);
                 }});
    o.push_back({"--layer", false,
                 [](ConvertOptions& c, const std::string& n, const std::string& v) {
                   c.layer = parseLayer(n, v);
                 }});
    addBoneOptions(o, "--control", "length", &PanelChoices::control);
    addBoneOptions(o, "--transform", "rate", &PanelChoices::transform);
    o.push_back({"--plugin", false,
                 [](ConvertOptions& c, const std::string& n, const std::string& v) {
                   if (v.empty()) throw UsageError("option '" + n + "': empty module path");
                   c.pluginPath = v;
                 }});
    return o;
  }();
  return options;
}

const ValueOption* findOption(const std::string& name) {
  for (const ValueOption& option : valueOptions()) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

ConvertOptions parseConvert(const std::vector<std::string>& args) {
  ConvertOptions options;
  std::set<std::string> seen;
  std::vector<std::string> inputs;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      inputs.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    // "--name=value" or "--name value"; "-o" takes its value from the next argument.
    std::string name = arg;
    std::optional<std::string> value;
    if (const auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
    }
    const ValueOption* option = findOption(name);
    if (option == nullptr) throw UsageError("unknown option '" + name + "'");
    if (!value) {
      if (i + 1 == args.size()) throw UsageError("option '" + name + "' needs a value");
      value = args[++i];
    }
    if (!option->repeatable && !seen.insert(name).second) {
      throw UsageError("option '" + name + "' given twice");
    }
    option->apply(options, name, *value);
  }
  if (inputs.empty()) throw UsageError("convert: missing INPUT file");
  if (inputs.size() > 1) throw UsageError("convert: more than one INPUT file ('" + inputs[1] + "')");
  options.input = inputs.front();
  if (options.input.empty()) throw UsageError("convert: empty INPUT file name");
  if (options.scene.empty()) options.scene = defaultScenePath(options.input);
  checkScenePath(options.scene, options.input);
  options.panel.sceneFile = options.scene;
  return options;
}

}  // namespace

namespace {

// "--help" asks for the help wherever an option may stand: not after "--", and not as the value
// of an option (a file may be called "--help").
bool asksForHelp(const std::vector<std::string>& args) {
  if (!args.empty() && args.front() == "-h") return true;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") return false;
    if (arg == "--help") return true;
    if (arg.find('=') == std::string::npos && findOption(arg) != nullptr) ++i;  // its value
  }
  return false;
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  const bool wantsHelp = asksForHelp(args);
  if (args.empty()) throw UsageError("missing command");
  if (wantsHelp) return line;
  if (args.front() == "--version") {
    if (args.size() > 1) throw UsageError("'--version' takes no arguments");
    line.action = CommandLine::Action::kVersion;
    return line;
  }
  if (args.front() != "convert") throw UsageError("unknown command '" + args.front() + "'");
  line.action = CommandLine::Action::kConvert;
  line.convert = parseConvert({args.begin() + 1, args.end()});
  return line;
}

std::string defaultScenePath(const std::string& input) {
  return fs::path(input).replace_extension(".lws").string();
}

void checkScenePath(const std::string& scene, const std::string& input) {
  if (scene.size() > kMaxScenePathBytes) {
    throw UsageError("scene path is " + std::to_string(scene.size()) + " bytes long, at most " +
                     std::to_string(kMaxScenePathBytes) + " fit: " + scene);
  }
  const fs::path scenePath(scene);
  const fs::path inputPath(input);
  std::error_code error;
  const bool same = scenePath.lexically_normal() == inputPath.lexically_normal() ||
                    fs::equivalent(scenePath, inputPath, error);
  if (same) throw UsageError("scene path " + scene + " names the input file");
}

const char* helpText() {
  return R"(Usage:
  rigmint convert INPUT [-o SCENE] [--select NAME]... [--layer N]
          [--control-color C] [--control-active on|off] [--control-visible on|off]
          [--control-length X]
          [--transform-color C] [--transform-active on|off] [--transform-visible on|off]
          [--transform-rate X]
          [--plugin PATH]
  rigmint --help | --version

Converts a skeleton drawn as polygons (Wavefront OBJ, LWOB or LWO2 object file) into a scene
file with a control bone at every joint and a transform bone along every segment, by running
the Rigmint plug-in module on it as the modeler would.

  -o SCENE              scene file to write (default: INPUT with the extension .lws);
                        at most 255 bytes, never the input file
  --select NAME         convert only the polygons of the OBJ object or group, or the LWO
                        surface or part, NAME (repeatable; default: every polygon)
  --layer N             the layer shown as layer N (default: the first layer of the file)
  --control-color C     Blue, Green, Cyan, Red, Purple, Orange, Gray or 0 to 6 (Green)
  --control-active B    on or off, also 1|0, true|false, yes|no (off)
  --control-visible B   (on)
  --control-length X    rest length of the control bones (1.0)
  --transform-color C   (Blue)
  --transform-active B  (off)
  --transform-visible B (on)
  --transform-rate X    share of its segment a transform bone spans (1.0)
  --plugin PATH         plug-in module to load (default: the one installed with rigmint)

On success prints "wrote SCENE: N control bones, M transform bones" and exits with 0.
Exit status 1: the plug-in or its module failed, or nothing was written.
Exit status 2: the command line or the input file is wrong; nothing is written.
)";
}

}  // namespace rigmint
