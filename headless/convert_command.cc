/*
 * Turns the arguments of the convert command into ConvertOptions and carries the conversion out.
 * Parsing settles the paths and refuses bad combinations by throwing UsageError before any
 * conversion starts. The run then converts into a pending output, draws the optional picture from
 * it, and puts the scene in place before the picture. An early failure therefore leaves both
 * targets unpublished.
 */
#include "headless/convert_command.h"

#include <ostream>

#include "headless/convert.h"

namespace rigmint {
namespace {

const OptionTable<ConvertOptions>& convertOptions() {
  static const OptionTable<ConvertOptions> table = [] {
    OptionTable<ConvertOptions> t;
    t.value("-o", [](ConvertOptions& o, const std::string& n, const std::string& v) {
      // An empty scene means "not given" to parseConvertOptions, so an explicit empty path is
      // refused here instead of quietly turning into the default.
      if (v.empty()) throw UsageError("option '" + n + "': empty scene path");
      o.scene = v;
    });
    t.include(skeletonOptions(), &ConvertOptions::skeleton);
    t.value("--preview", [](ConvertOptions& o, const std::string& n, const std::string& v) {
      // Likewise, an empty preview path stands for "no picture" later on.
      if (v.empty()) throw UsageError("option '" + n + "': empty picture path");
      o.preview.path = v;
    });
    t.include(pictureOptions(), &ConvertOptions::preview);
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
  // An argument of "" still counts as one input, so it passes the two checks on the list and has
  // to be caught here.
  if (options.input.empty()) throw UsageError("convert: empty INPUT file name");
  // The default must be filled in before the checks below, which compare the final scene path with
  // the input and the picture path.
  if (options.scene.empty()) options.scene = defaultScenePath(options.input);
  checkScenePath(options.scene, options.input);
  if (!options.preview.path.empty()) {
    checkPicturePath(options.preview.path,
                     {{options.input, "the input file"}, {options.scene, "the scene file"}});
  } else if (options.preview.optionsGiven) {
    throw UsageError("options '--size', '--labels' and '--no-labels' need '--preview PICTURE'");
  }
  return options;
}

// Constructing ConvertedScene does the whole conversion and reports its own errors; what remains
// is to draw, publish and print the results.
int runConvert(const ConvertOptions& options, const Invocation& call) {
  ConvertedScene scene(options.input, options.skeleton, options.scene, call);
  if (!scene.ok()) return scene.status();
  // The picture is drawn from the scene read back, before either is put in place.
  std::optional<OutputFile> picture;
  PictureSummary shown;
  if (!options.preview.path.empty()) {
    // A scene bound for standard output has no file name of its own, so the input's name is passed
    // on instead.
    const std::string named = scene.output().toStandardOutput() ? options.input : options.scene;
    if (const int status = preparePicture(named, &scene, options.preview, call, picture, shown);
        status != kExitOk) {
      // The scene is converted by now but not yet published, so returning here leaves its target
      // unwritten, as the message says.
      call.err << "rigmint: nothing written to "
               << (scene.output().toStandardOutput() ? "standard output" : options.scene) << '\n';
      return status;
    }
  }
  if (const int status = scene.publish(); status != kExitOk) return status;
  const SceneCounts& counts = scene.counts();
  // With the scene on standard output, the result lines go to the error stream so that they do not
  // mix with the scene's bytes.
  std::ostream& result = scene.output().toStandardOutput() ? call.err : call.out;
  result << "wrote "
         << (scene.output().toStandardOutput() ? "the scene to standard output" : options.scene)
         << ": " << counts.control << " control bones, " << counts.transform
         << " transform bones\n";
  if (picture) {
    // A failure at this point gives a failing status although the scene is already in place and
    // its result line printed.
    if (const int status = publishPicture(*picture, call); status != kExitOk) return status;
    result << "wrote " << options.preview.path << '\n';
  }
  return kExitOk;
}

namespace {

// The path limit is joined in from kMaxScenePathBytes, the constant ConvertedScene hands to its
// output file, so the help follows when it changes.
std::string convertHelp() {
  return R"(Converts a skeleton drawn as polygons (Wavefront OBJ, LWOB or LWO2 object file) into a scene
file with a control bone at every joint and a transform bone along every segment, by running
the Rigmint plug-in module on it as the modeler would.

  -o SCENE              scene file to write (default: INPUT with the extension .lws);
                        at most )" +
         std::to_string(kMaxScenePathBytes) +
         R"( bytes, never the input file; - for standard output
)" + skeletonOptionsHelp() +
         R"(  --preview PICTURE     also draw the scene as rigmint preview does (.png or .svg)
)" + pictureOptionsHelp() +
         R"(
On success prints "wrote SCENE: N control bones, M transform bones" (and "wrote PICTURE"
with --preview) and exits with 0 (with -o -, to standard error).
)";
}

}  // namespace

const Command kConvertCommand = {
    "convert",
    R"(  rigmint convert INPUT [-o SCENE] [--select NAME]... [--layer N]
          [--control-color C] [--control-active on|off] [--control-visible on|off]
          [--control-length X]
          [--transform-color C] [--transform-active on|off] [--transform-visible on|off]
          [--transform-rate X] [--weld | --weld-distance X]
          [--plugin PATH] [--preview PICTURE [--size WxH] [--labels|--no-labels]]
)",
    convertHelp,
    asksForHelp,
    convertMain,
};

}  // namespace rigmint
