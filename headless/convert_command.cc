#include "headless/convert_command.h"

#include <ostream>

#include "headless/convert.h"

namespace rigmint {
namespace {

const OptionTable<ConvertOptions>& convertOptions() {
  static const OptionTable<ConvertOptions> table = [] {
    OptionTable<ConvertOptions> t;
    t.value("-o", [](ConvertOptions& o, const std::string& n, const std::string& v) {
      if (v.empty()) throw UsageError("option '" + n + "': empty scene path");
      o.scene = v;
    });
    t.include(skeletonOptions(), &ConvertOptions::skeleton);
    return t;
  }();
  return table;
}

bool asksForHelp(const std::vector<std::string>& args) {
  return convertOptions().asksForHelp(args);
}

int convertMain(const std::vector<std::string>& args, const Invocation& call) {
  return runConvert(parseConvertOptions(args), call);
}

}  // namespace

ConvertOptions parseConvertOptions(const std::vector<std::string>& args) {
  ConvertOptions options;
  const std::vector<std::string> inputs = convertOptions().parse(args, options);
  if (inputs.empty()) throw UsageError("convert: missing INPUT file");
  if (inputs.size() > 1)
    throw UsageError("convert: more than one INPUT file ('" + inputs[1] + "')");
  options.input = inputs.front();
  if (options.input.empty()) throw UsageError("convert: empty INPUT file name");
  if (options.scene.empty()) options.scene = defaultScenePath(options.input);
  checkScenePath(options.scene, options.input);
  return options;
}

int runConvert(const ConvertOptions& options, const Invocation& call) {
  ConvertedScene scene(options.input, options.skeleton, options.scene, call);
  if (!scene.ok()) return scene.status();
  if (const int status = scene.publish(); status != kExitOk) return status;
  const SceneCounts& counts = scene.counts();
  std::ostream& result = scene.output().toStandardOutput() ? call.err : call.out;
  result << "wrote "
         << (scene.output().toStandardOutput() ? "the scene to standard output" : options.scene)
         << ": " << counts.control << " control bones, " << counts.transform
         << " transform bones\n";
  return kExitOk;
}

namespace {

std::string convertHelp() {
  return R"(Converts a skeleton drawn as polygons (Wavefront OBJ, LWOB or LWO2 object file) into a scene
file with a control bone at every joint and a transform bone along every segment, by running
the Rigmint plug-in module on it as the modeler would.

  -o SCENE              scene file to write (default: INPUT with the extension .lws);
                        at most )" +
         std::to_string(kMaxScenePathBytes) +
         R"( bytes, never the input file; - for standard output
)" + skeletonOptionsHelp() +
         R"(
On success prints "wrote SCENE: N control bones, M transform bones" and exits with 0 (with
-o -, to standard error).
)";
}

}  // namespace

const Command kConvertCommand = {
    "convert",
    R"(  rigmint convert INPUT [-o SCENE] [--select NAME]... [--layer N]
          [--control-color C] [--control-active on|off] [--control-visible on|off]
          [--control-length X]
          [--transform-color C] [--transform-active on|off] [--transform-visible on|off]
          [--transform-rate X]
          [--plugin PATH]
)",
    convertHelp,
    asksForHelp,
    convertMain,
};

}  // namespace rigmint
