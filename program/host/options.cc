/*
 * Turns a command line into the settings of a conversion, in stages. Scanning the arguments
 * against a table separates operands from options and records each use as the index of its entry
 * with the value still as text. The setters stored in the skeleton table parse that text and write
 * it into a SkeletonOptions; the same table carries the help texts and the words offered for a
 * value. Checks that need more than one setting, or the scene and input paths together, stand
 * apart at the end and come after the setters. Bad input is refused by throwing, with the option
 * or path named in the message.
 */
#include "program/host/options.h"
#include "program/host/suggest.h"
#include "program/text/reader_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <set>
#include <string_view>
#include <system_error>

namespace rigmint {
namespace {

namespace fs = std::filesystem;

// The names of the plug-in's colour popup, in its order.
constexpr const char* kColorNames[] = {RIGMINT_COLOR_NAMES};
static_assert(std::size(kColorNames) == RIGMINT_COLOR_COUNT);

// What a colour option takes: one of the names, or its index.
std::string colorChoices() {
  std::string text;
  for (const char* name : kColorNames) text.append(name).append(", ");
  text.resize(text.size() - 2);
  return text + " or 0 to " + std::to_string(RIGMINT_COLOR_COUNT - 1);
}

std::string lowered(std::string text) {
  // Taking unsigned char matters: std::tolower is undefined for a negative char, which a byte of
  // UTF-8 text can be.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// What a switch option takes.
constexpr const char* kSwitchChoices = "on or off, also 1|0, true|false, yes|no";

// The result points into `entries`, so it holds only while that vector is unchanged; scanArguments
// relies on this to turn it into an index.
const OptionEntry* findEntry(const std::vector<OptionEntry>& entries, const std::string& name) {
  for (const OptionEntry& entry : entries) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

}  // namespace

// With a value-taking "-o" and a flag "--weld" in the table, {"a.obj", "-o", "b.lws", "--weld"}
// yields the operand "a.obj" and two uses: "-o" with "b.lws" and "--weld" with an empty value.
// Uses are appended in command-line order; when this throws, those found before the error stay in
// `uses`.
std::vector<std::string> scanArguments(const std::vector<OptionEntry>& entries,
                                       const std::vector<std::string>& args,
                                       std::vector<OptionUse>& uses) {
  std::vector<std::string> operands;
  std::set<std::string> seen;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" is too short to be an option and passes as an operand, which checkScenePath
    // accepts as a scene. An empty argument is an operand too.
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    // "--name=value" or "--name value"; "-o" takes its value from the next argument.
    std::string name = arg;
    std::optional<std::string> value;
    // Splits at the first "=" and only after "--": "--select=a=b" gives the value "a=b", while
    // "-o=b" is looked up whole.
    if (const auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
    }
    const OptionEntry* entry = findEntry(entries, name);
    if (entry == nullptr) {
      std::vector<std::string> names;
      for (const OptionEntry& e : entries) names.push_back(e.name);
      throw UnknownOption(
          "unknown option '" + shown(name) + "'" + didYouMean(nearestWords(name, names)), name);
    }
    // "--weld=" is refused too: its value is empty, but present.
    if (!entry->takesValue && value) throw UsageError("option '" + name + "' takes no value");
    if (entry->takesValue && !value) {
      if (i + 1 == args.size()) throw UsageError("option '" + name + "' needs a value");
      // The next argument is the value whatever it looks like, so "--select --tree" selects by the
      // name "--tree", and a value may begin with "-".
      value = args[++i];
    }
    // Keyed by the name without its value, so "--layer 1 --layer=2" counts as twice.
    if (!entry->repeatable && !seen.insert(name).second) {
      throw UsageError("option '" + name + "' given twice");
    }
    uses.push_back({static_cast<std::size_t>(entry - entries.data()), name, value.value_or("")});
  }
  return operands;
}

// Walks the arguments much as scanArguments does but refuses nothing, so a request for help is
// found on a line with mistakes in it. The value of an option is skipped: in "--select --help" the
// second word is a name, not a request.
bool asksForHelp(const std::vector<OptionEntry>& entries, const std::vector<std::string>& args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") return false;
    if (arg == "--help" || (arg == "-h" && findEntry(entries, arg) == nullptr)) return true;
    if (arg.find('=') != std::string::npos) continue;
    if (const OptionEntry* entry = findEntry(entries, arg); entry != nullptr && entry->takesValue)
      ++i;
  }
  return false;
}

std::vector<std::string> colorWords() {
  return {std::begin(kColorNames), std::end(kColorNames)};
}

std::vector<std::string> switchWords() {
  return {"on", "off"};
}

int parseColor(const std::string& option, const std::string& text) {
  for (int i = 0; i < RIGMINT_COLOR_COUNT; ++i) {
    if (lowered(text) == lowered(kColorNames[i])) return i;
  }
  if (text.size() == 1 && text[0] >= '0' && text[0] < '0' + RIGMINT_COLOR_COUNT) {
    return text[0] - '0';
  }
  throw UsageError("option '" + option + "': unknown colour '" + shown(text) + "' (" +
                   colorChoices() + ")");
}

bool parseSwitch(const std::string& option, const std::string& text) {
  const std::string t = lowered(text);
  if (t == "on" || t == "1" || t == "true" || t == "yes") return true;
  if (t == "off" || t == "0" || t == "false" || t == "no") return false;
  throw UsageError("option '" + option + "': expected on or off, got '" + shown(text) + "'");
}

// Takes the whole text or nothing: "+2.5" gives 2.5, while "2.5x" and "1e3" are refused because
// reading stops before their end, the fixed format having no exponent.
double parseNumber(const std::string& option, const std::string& text) {
  std::string_view digits = text;
  if (!digits.empty() && digits.front() == '+') {
    // from_chars takes no leading plus, so it is removed here; emptying the text when a minus
    // follows keeps "+-5" from being read as -5.
    digits.remove_prefix(1);
    if (!digits.empty() && digits.front() == '-') digits = {};
  }
  double value = 0;
  const char* end = digits.data() + digits.size();
  auto [stop, error] = std::from_chars(digits.data(), end, value, std::chars_format::fixed);
  // from_chars reads "inf" and "nan" too; only finite decimal numbers are meant.
  if (digits.empty() || error != std::errc() || stop != end || !std::isfinite(value)) {
    throw UsageError("option '" + option + "': expected a finite decimal number, got '" +
                     shown(text) + "'");
  }
  return value;
}

int parseLayer(const std::string& option, const std::string& text) {
  int value = 0;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value);
  // "2.5" stops at the point, "0" is below 1, and a number too large for int sets `error`; the
  // three are refused alike.
  if (text.empty() || error != std::errc() || stop != end || value < 1) {
    throw UsageError("option '" + option + "': expected a layer number from 1, got '" +
                     shown(text) + "'");
  }
  return value;
}

namespace {

using SkeletonTable = OptionTable<SkeletonOptions>;

// The panel's defaults (contract/contract.h) as the help shows them.
#define RIGMINT_DEFAULT_TEXT(number) #number
// The extra step makes the preprocessor replace a macro argument by its value before # turns it
// into text; RIGMINT_DEFAULT_TEXT alone would give the macro's name.
#define RIGMINT_DEFAULT_NUMBER_TEXT(number) RIGMINT_DEFAULT_TEXT(number)
const char* switchText(int on) {
  return on != 0 ? "on" : "off";
}

// The options of one kind of bone, by their prefix ("--control" or "--transform"), with its
// default colour and length, and the help of its length option.
void addBoneOptions(SkeletonTable& table, const std::string& prefix, const std::string& lengthName,
                    BoneChoices PanelChoices::*bones, int defaultColor, const char* defaultLength,
                    const std::string& kind, const std::string& lengthHelp) {
  // Picks the control or the transform half of the panel choices. `bones` is captured by value,
  // and so is `bone` in the setters below, because the table keeps them and they are called after
  // this function has returned.
  auto bone = [bones](SkeletonOptions& o) -> BoneChoices& { return o.panel.*bones; };
  table
      .value(prefix + "-color", [bone](SkeletonOptions& o, const std::string& n,
                                       const std::string& v) { bone(o).color = parseColor(n, v); })
      .describe("C", "colour of the " + kind + " bones: " + colorChoices(),
                kColorNames[defaultColor])
      .offer(colorWords());
  table
      .value(prefix + "-active",
             [bone](SkeletonOptions& o, const std::string& n, const std::string& v) {
               bone(o).active = parseSwitch(n, v);
             })
      .describe("B", "whether the " + kind + " bones are Active: " + std::string(kSwitchChoices),
                switchText(RIGMINT_DEFAULT_ACTIVE))
      .offer(switchWords());
  table
      .value(prefix + "-visible",
             [bone](SkeletonOptions& o, const std::string& n, const std::string& v) {
               bone(o).visible = parseSwitch(n, v);
             })
      .describe("B", "whether the " + kind + " bones are Visible: " + std::string(kSwitchChoices),
                switchText(RIGMINT_DEFAULT_VISIBLE))
      .offer(switchWords());
  // Makes "--control-length" or "--transform-rate" from the parts; both land in the `length`
  // field, which for transform bones is a share of the segment.
  table
      .value(prefix + "-" + lengthName,
             [bone](SkeletonOptions& o, const std::string& n, const std::string& v) {
               bone(o).length = parseNumber(n, v);
             })
      .describe("X", lengthHelp, defaultLength);
}

}  // namespace

const OptionTable<SkeletonOptions>& skeletonOptions() {
  // Built at the first call and kept to the end of the program, so the returned reference stays
  // valid and later calls build nothing.
  static const SkeletonTable table = [] {
    SkeletonTable t;
    t.section("Convert options");
    t.value(
         "--select",
         [](SkeletonOptions& o, const std::string& n, const std::string& v) {
           if (v.empty()) throw UsageError("option '" + n + "': empty name");
           o.selectNames.push_back(v);
         },
         true)
        .describe("NAME",
                  "convert only the polygons of the OBJ object or group, or the LWO surface or "
                  "part, NAME",
                  "every polygon");
    t.value("--layer", [](SkeletonOptions& o, const std::string& n, const std::string& v) {
       o.layer = parseLayer(n, v);
     }).describe("N", "the layer shown as layer N, counted from 1", "the first layer of the file");
    addBoneOptions(t, "--control", "length", &PanelChoices::control, RIGMINT_DEFAULT_CONTROL_COLOR,
                   RIGMINT_DEFAULT_NUMBER_TEXT(RIGMINT_DEFAULT_CONTROL_LENGTH), "control",
                   "rest length of the control bones");
    addBoneOptions(t, "--transform", "rate", &PanelChoices::transform,
                   RIGMINT_DEFAULT_TRANSFORM_COLOR,
                   RIGMINT_DEFAULT_NUMBER_TEXT(RIGMINT_DEFAULT_TRANSFORM_RATE), "transform",
                   "share of its segment a transform bone spans");
    t.flag("--weld", [](SkeletonOptions& o) {
       // A weldDistance already set is how either option notices the other, in whichever order the
       // two were given.
       if (o.weldDistance)
         throw UsageError("options '--weld' and '--weld-distance' exclude each other");
       o.weldDistance = 0.0;
     }).describe("first make the layer's points at one position one point");
    t.value("--weld-distance",
            [](SkeletonOptions& o, const std::string& n, const std::string& v) {
              if (o.weldDistance)
                throw UsageError("options '--weld' and '--weld-distance' exclude each other");
              const double distance = parseNumber(n, v);
              if (distance < 0)
                throw UsageError("option '" + n + "': expected a distance of 0 or more, got '" +
                                 shown(v) + "'");
              o.weldDistance = distance;
            })
        .describe("X",
                  "first make points within distance X of each other one point (each merges "
                  "into the first point in file order within reach)");
    t.value("--up",
            [](SkeletonOptions& o, const std::string& n, const std::string& v) {
              const std::string axis = lowered(v);
              if (axis != "y" && axis != "z")
                throw UsageError("option '" + n + "': expected y or z, got '" + shown(v) + "'");
              o.up = axis == "y" ? ObjUp::kY : ObjUp::kZ;
            })
        .describe("y|z", "which way is up in an OBJ file; z for Blender's export with Up = Z", "y")
        .offer({"y", "z"});
    t.flag("--tree", [](SkeletonOptions& o) { o.tree = true; })
        .describe(
            "serve each connected drawing as one hierarchy, whichever way its segments "
            "point (after --weld)");
    t.value(
         "--root",
         [](SkeletonOptions& o, const std::string& n, const std::string& v) {
           long long number = 0;
           const auto [end, error] = std::from_chars(v.data(), v.data() + v.size(), number);
           // Only the form is judged here: "3a" fails because reading stops early, and "-1" is
           // read but fails the last test. Whether the layer has such a point is left to
           // arrangeTrees.
           if (v.empty() || error != std::errc() || end != v.data() + v.size() || number < 0)
             throw UsageError("option '" + n + "': expected a point number, got '" + shown(v) +
                              "'");
           o.roots.push_back(number);
         },
         true)
        .describe("N",
                  "with --tree: point N, as inspect numbers points, is the root of its drawing, "
                  "one root per drawing",
                  "the lowest point where three or more segments meet, else the lowest end "
                  "point");
    t.value("--plugin", [](SkeletonOptions& o, const std::string& n, const std::string& v) {
       if (v.empty()) throw UsageError("option '" + n + "': empty module path");
       o.pluginPath = v;
     }).describe("PATH", "plug-in module to load", "the one installed with rigmint");
    return t;
  }();
  return table;
}

std::string defaultScenePath(const std::string& input) {
  // Only the last extension gives way: "models/a.b.obj" becomes "models/a.b.lws", and a name
  // without one gets ".lws" added.
  return fs::path(input).replace_extension(".lws").string();
}

void checkSkeletonOptions(const SkeletonOptions& options) {
  // This can only be judged once the whole command line has been applied, since "--root" may stand
  // before "--tree".
  if (!options.roots.empty() && !options.tree) throw UsageError("option '--root' needs '--tree'");
}

void checkScenePath(const std::string& scene, const std::string& input) {
  if (scene == "-") return;
  if (scene.size() > kMaxScenePathBytes) {
    throw UsageError("scene path is " + std::to_string(scene.size()) + " bytes long, at most " +
                     std::to_string(kMaxScenePathBytes) + " fit: " + shown(scene));
  }
  const fs::path scenePath(scene);
  const fs::path inputPath(input);
  std::error_code error;
  // Comparing the normalized paths finds "./a.obj" and "a.obj" equal without touching the disk;
  // equivalent also finds one file under two names, such as a link. Given `error`, it returns
  // false instead of throwing when the files can not be compared, as when the scene does not exist
  // yet.
  const bool same = scenePath.lexically_normal() == inputPath.lexically_normal() ||
                    fs::equivalent(scenePath, inputPath, error);
  if (same) throw UsageError("scene path " + shown(scene) + " names the input file");
}

}  // namespace rigmint
