/*
 * Turns the arguments of `convert` into checked options and carries them out, for one file or a
 * batch. The option table fills a raw ConvertArgs; parseConvertOptions then checks the
 * combinations and settles format and output path, throwing UsageError, while runConvert answers
 * with exit statuses. A batch goes to runBatch, with the options its files share written out again
 * as arguments. A single file goes through a ConvertedScene, which is either published as the
 * scene or read to make an export. In both cases the picture is prepared before the main output is
 * put in place and published after it, so a drawing that fails leaves no new output.
 */
#include "program/commands/convert_command.h"

#include <charconv>
#include <filesystem>
#include <map>
#include <ostream>
#include <system_error>

#include "program/host/convert.h"
#include "program/host/skeleton_rig.h"
#include "program/platform/platform.h"
#include "program/readers/input_file.h"
#include "program/text/reader_text.h"

namespace rigmint {
namespace {

// What the command line says, before it is checked.
struct ConvertArgs {
  // Empty means that -o was not given: the option itself refuses an empty value, so the later
  // tests can rely on it.
  std::string output;        // -o
  SkeletonOptions skeleton;  // the convert options
  std::optional<OutputFormat> format;
  // Being set is enough to make a batch, even with a single INPUT.
  std::optional<std::string> outDir;
  // Not 0 when set, and like `outDir` enough to make a batch of a single INPUT.
  std::optional<unsigned> jobs;
  PictureRequest preview;  // --preview and the picture options
  MeshOptions mesh;
  ExportChoices choices;  // --tips, --no-tips
};

// Declared ahead of its definition because convertEntries calls it.
const OptionTable<ConvertArgs>& convertOptions();

// A plain function, so that kConvertCommand can hold its address and the table is built at the
// first call instead of during static initialisation.
const std::vector<OptionEntry>& convertEntries() {
  return convertOptions().entries();
}

const OptionTable<ConvertArgs>& convertOptions() {
  // Built once by the lambda, which is called on the spot. Later calls return the same object, so
  // references to its entries stay valid.
  static const OptionTable<ConvertArgs> table = [] {
    OptionTable<ConvertArgs> t;
    t.value("-o",
            [](ConvertArgs& a, const std::string& n, const std::string& v) {
              if (v.empty()) throw UsageError("option '" + n + "': empty scene path");
              a.output = v;
            })
        .describe("SCENE",
                  "scene file to write, at most " + std::to_string(kMaxScenePathBytes) +
                      " bytes, never the input file; - for standard output; a name ending in "
                      ".gltf, .glb or .bvh writes that export of the scene instead, one ending "
                      "in another extension but .lws only with --format",
                  "INPUT with the extension .lws");
    t.value("--format", [](ConvertArgs& a, const std::string& n,
                           const std::string& v) { a.format = parseFormat(n, v); })
        .describe("F",
                  "lws, gltf, glb or bvh: what to write, under any name -o gives (but not a "
                  "known extension of another format)",
                  "from -o, else lws")
        .offer({"lws", "gltf", "glb", "bvh"});
    // The export command includes the same table, so both take the same options here; the member
    // pointer says where the values land.
    t.include(exportChoiceOptions(), &ConvertArgs::choices);
    t.value("--out-dir",
            [](ConvertArgs& a, const std::string& n, const std::string& v) {
              // makeBatch turns a missing folder into an empty string, and runConvert then makes
              // no folder. An empty name let through here would be taken for a missing option.
              if (v.empty()) throw UsageError("option '" + n + "': empty folder name");
              a.outDir = v;
            })
        .describe("DIR",
                  "with many INPUT files: write the outputs in DIR (made if missing), named "
                  "after the inputs",
                  "beside each input");
    t.value("-j",
            [](ConvertArgs& a, const std::string& n, const std::string& v) {
              unsigned jobs = 0;
              // The whole value has to be a number: "4" gives 4, "4x" stops before the end, "-1"
              // and "+4" have no digit where an unsigned number must start, and a number too large
              // for `unsigned` sets `error`. 0 parses, so it needs a test of its own.
              const auto [end, error] = std::from_chars(v.data(), v.data() + v.size(), jobs);
              if (v.empty() || error != std::errc() || end != v.data() + v.size() || jobs == 0) {
                throw UsageError("option '" + n + "': expected a number of files from 1, got '" +
                                 shown(v) + "'");
              }
              a.jobs = jobs;
            })
        .describe("N",
                  "with many INPUT files: convert at most N at a time, each in a rigmint process "
                  "of its own",
                  "the processors it may use");
    t.include(skeletonOptions(), &ConvertArgs::skeleton);
    t.include(meshOptions(), &ConvertArgs::mesh);
    // The help prints a heading wherever an entry's section differs from the one before it, so the
    // options of one section have to stand together.
    t.section("Picture options");
    t.value("--preview",
            [](ConvertArgs& a, const std::string& n, const std::string& v) {
              // An empty path is how the later code knows that no picture was asked for.
              if (v.empty()) throw UsageError("option '" + n + "': empty picture path");
              a.preview.path = v;
            })
        .describe("PICTURE",
                  "also draw the scene as rigmint preview does (.png or .svg), with the picture "
                  "options below");
    // These fill the same PictureRequest as --preview. Its `optionsGiven` lets the parsing refuse
    // picture options that come without a picture.
    t.include(pictureOptions(), &ConvertArgs::preview);
    return t;
  }();
  return table;
}

// What went wrong in the drawing, as the scene is written all the same.
void warnOfDrawing(const ConvertedScene& scene, const std::string& input, std::ostream& err) {
  for (const rig::Warning& w : conversionWarnings(scene))
    err << "rigmint: warning: " << conversionWarningText(input, w) << '\n';
}

// The arguments are parsed and checked in full before the run starts, so a UsageError leaves here
// with no conversion begun.
int convertMain(const std::vector<std::string>& args, const Invocation& call) {
  return runConvert(parseConvertOptions(args), call);
}

// The options each file of a batch passes on to its own run: the convert options and
// --format, each as NAME=VALUE (a flag as NAME).
std::vector<std::string> sharedArgs(const std::vector<std::string>& args) {
  std::vector<OptionUse> uses;
  // Scans the raw arguments again instead of turning ConvertArgs back into text. Each use is
  // passed on, so an option given twice reaches the file's run twice.
  scanArguments(convertOptions().entries(), args, uses);
  std::vector<std::string> shared;
  for (const OptionUse& use : uses) {
    const OptionEntry& entry = convertOptions().entries()[use.entry];
    const std::string& name = entry.name;
    // These belong to the batch as a whole: --out-dir or -j passed on would make each file's run a
    // batch again. "--format glb --no-tips -j 4" leaves "--format=glb" and "--no-tips".
    if (name == "-o" || name == "--out-dir" || name == "-j") continue;
    // A flag takes no value, not even an empty one.
    shared.push_back(entry.takesValue ? name + "=" + use.value : name);
  }
  return shared;
}

// Refuses the options that cannot go with many files, then gives each input its output path. The
// first problem throws, so one bad name stops the batch before any file is converted.
Batch makeBatch(const std::vector<std::string>& inputs, const ConvertArgs& a,
                const std::vector<std::string>& args) {
  namespace fs = std::filesystem;
  if (!a.output.empty()) {
    // One INPUT is a batch only by --out-dir or -j, which -o excludes.
    if (inputs.size() == 1)
      throw UsageError("convert: -o writes one file; --out-dir and -j are for many files");
    throw UsageError("convert: -o takes one INPUT file; give --out-dir for many");
  }
  // `optionsGiven` is tested too because a batch leaves parseConvertOptions before the single
  // file's check for picture options without --preview.
  if (!a.preview.path.empty() || a.preview.optionsGiven) {
    throw UsageError("convert: --preview takes one INPUT file");
  }
  Batch batch;
  batch.sharedArgs = sharedArgs(args);
  batch.outDir = a.outDir.value_or("");
  batch.jobs = a.jobs.value_or(platform::processorCount());
  // With -o ruled out above, only --format can choose the extension; without it each file becomes
  // a scene.
  const std::string extension = extensionOf(a.format.value_or(OutputFormat::kScene));
  std::map<std::string, std::string> writers;  // output -> the input that writes it
  for (const std::string& input : inputs) {
    if (input.empty()) throw UsageError("convert: empty INPUT file name");
    // Standard input has no file name from which an output could be named.
    if (input == InputFile::kStandardInput)
      throw UsageError("convert: standard input ('-') can only be the one INPUT file");
    // Only the last extension is replaced: "a/biped.v2.obj" gives "biped.v2.lws" for a scene.
    fs::path output = fs::path(input).filename().replace_extension(extension);
    // "a/biped.obj" becomes "out/biped.lws" with --out-dir out, else "a/biped.lws". For an input
    // without a folder parent_path() is empty, and the bare name remains.
    output = a.outDir ? fs::path(*a.outDir) / output : fs::path(input).parent_path() / output;
    // Normalised as text, without asking the file system, so that "./biped.lws" and "biped.lws"
    // count as one output.
    const std::string key = output.lexically_normal().string();
    // emplace keeps the entry already there, so `at->second` is the earlier input. This catches
    // "a/x.obj" and "b/x.obj" sent to one folder, "x.obj" beside "x.lwo", and the same input given
    // twice.
    if (const auto [at, fresh] = writers.emplace(key, input); !fresh) {
      throw UsageError("convert: " + shown(at->second) + " and " + shown(input) +
                       " would both write " + shown(output.string()));
    }
    // The path as built is used from here on; the normalised key serves the comparison only.
    batch.items.push_back({input, output.string()});
  }
  return batch;
}

}  // namespace

// The order of the steps matters. Mesh and export choices are checked before the batch branch, so
// they hold for many files as well, while what follows that branch concerns one input and its
// paths.
ConvertOptions parseConvertOptions(const std::vector<std::string>& args) {
  ConvertArgs a;
  const std::vector<std::string> inputs = convertOptions().parse(args, a);
  checkSkeletonOptions(a.skeleton);
  if (inputs.empty()) throw UsageError("convert: missing INPUT file");
  ConvertOptions options;
  options.skeleton = a.skeleton;
  options.mesh = a.mesh;
  if (a.mesh.given()) {
    const std::optional<OutputFormat> format =
        outputFormat(a.output, a.format, OutputFormat::kScene);
    // An output name with an unknown extension yields no format and passes here; the check further
    // down reports it with the path. With neither -o nor --format the format is the scene's, so a
    // mesh is refused.
    if (format && *format != OutputFormat::kGltf && *format != OutputFormat::kGlb) {
      throw UsageError(
          "convert: a mesh (--mesh, --mesh-layer, --mesh-select) is bound into glTF only: give "
          "-o OUT.glb or OUT.gltf, or --format glb or gltf");
    }
  }
  options.choices = a.choices;
  if (a.choices.given()) {
    checkExportChoices(
        a.choices,
        outputFormat(a.output, a.format, OutputFormat::kScene).value_or(OutputFormat::kScene),
        "convert");
  }
  // Any one of the three is enough, so one INPUT with -j 1 runs as a batch of one.
  if (inputs.size() > 1 || a.outDir || a.jobs) {
    options.batch = makeBatch(inputs, a, args);
    return options;
  }
  options.input = inputs.front();
  if (options.input.empty()) throw UsageError("convert: empty INPUT file name");
  // Without a file name to start from, no output name can be derived below.
  if (options.input == InputFile::kStandardInput && a.output.empty())
    throw UsageError("convert: reading standard input ('-') needs -o SCENE");
  const std::optional<OutputFormat> format = outputFormat(a.output, a.format, OutputFormat::kScene);
  // The fallback only lets the path checks run first; a format that could not be settled still
  // ends in the UsageError below.
  options.format = format.value_or(OutputFormat::kScene);
  options.scene = a.output;
  // "examples/biped.obj" gives "examples/biped.lws", or "examples/biped.glb" with --format glb.
  if (options.scene.empty()) {
    options.scene = std::filesystem::path(options.input)
                        .replace_extension(extensionOf(options.format))
                        .string();
  }
  if (options.format == OutputFormat::kScene) {
    checkScenePath(options.scene, options.input);
  } else {
    checkExportPath(options.scene, options.input);
  }
  // After the path's own faults, so that an output naming the input is told as such.
  if (!format) {
    throw UsageError(
        "output " + shown(options.scene) + ": rigmint writes no " +
        shown(std::filesystem::path(options.scene).extension().string()) +
        " files, only .lws, .gltf, .glb and .bvh (--format F writes F under any name)");
  }
  options.preview = a.preview;
  if (!options.preview.path.empty()) {
    // The picture is checked against both other files of this run, each paired with the words that
    // describe it.
    checkPicturePath(options.preview.path,
                     {{options.input, "the input file"},
                      {options.scene, options.format == OutputFormat::kScene ? "the scene file"
                                                                             : "the output file"}});
  } else if (options.preview.optionsGiven) {
    throw UsageError("options '--size', '--labels' and '--no-labels' need '--preview PICTURE'");
  }
  return options;
}

// Takes one of three ways: batch, export, or plain scene. A step that fails ends the run with its
// own status, and the steps after it are skipped.
int runConvert(const ConvertOptions& options, const Invocation& call) {
  if (options.batch) {
    if (!options.batch->outDir.empty()) {
      std::error_code ignored;  // a folder that can not be made fails each file, telling why
      std::filesystem::create_directories(options.batch->outDir, ignored);
    }
    // Each file is converted by this same program in a process of its own, hence the executable's
    // path. Descriptor 1 is standard output; whether it is a terminal decides on the progress
    // line.
    return runBatch(*options.batch, platform::executablePath("rigmint"), call,
                    platform::isTerminal(1));
  }
  if (options.format != OutputFormat::kScene) {
    // The mesh is read first: its faults are the user's and are told before any work.
    std::optional<CharacterMesh> character;
    if (!meshReadable(options.input, options.mesh, "convert", call)) return kExitUsage;
    // The mesh is read with the skeleton's `up` setting, or Y when that is unset. `character` may
    // stay empty, and the calls below then get a null pointer.
    if (const int read =
            readCharacterFor(options.input, false, options.mesh,
                             options.skeleton.up.value_or(ObjUp::kY), "convert", call, character);
        read != kExitOk) {
      return read;
    }
    // The plug-in writes the scene, exactly as for a scene output; the export is made from it.
    ConvertedScene scene(options.input, options.skeleton, "", call, true);
    if (!scene.ok()) return scene.status();
    warnOfDrawing(scene, options.input, call.err);
    std::optional<OutputFile> picture;
    PictureSummary drawn;
    if (!options.preview.path.empty()) {
      // Prepared before the export, so that a failing picture returns while the output is still
      // untouched; the message says so.
      if (const int status = preparePicture(options.input, &scene, options.preview, call, picture,
                                            drawn, character ? &*character : nullptr);
          status != kExitOk) {
        call.err << "rigmint: nothing written to "
                 << (options.scene == OutputFile::kStandardOutput ? std::string("standard output")
                                                                  : shown(options.scene))
                 << '\n';
        return status;
      }
    }
    const std::string pictureShown = shown(options.preview.path);
    // A copy, because `options` is const. Here `sceneLines` is switched off, while exportMain
    // passes its choices on as they are.
    ExportChoices choices = options.choices;
    choices.sceneLines = false;
    const int status = exportScene(scene.path(), options.input, options.scene, options.format, call,
                                   character ? &*character : nullptr, choices);
    // Without a picture the export's status is the final one, success included.
    if (status != kExitOk || !picture) return status;
    // The picture goes out only after the export has succeeded. This `drawn` is an exit status and
    // hides the PictureSummary of the same name.
    if (const int drawn = publishPicture(*picture, call); drawn != kExitOk) return drawn;
    (options.scene == OutputFile::kStandardOutput ? call.err : call.out)
        << "wrote " << pictureShown << '\n';
    return kExitOk;
  }
  ConvertedScene scene(options.input, options.skeleton, options.scene, call, true);
  if (!scene.ok()) return scene.status();
  warnOfDrawing(scene, options.input, call.err);
  const bool toStandardOutput = scene.output().toStandardOutput();
  // As the messages show them, made now: nothing may fail once the scene is in place.
  const std::string sceneShown = toStandardOutput ? "standard output" : shown(options.scene);
  const std::string pictureShown = shown(options.preview.path);
  // The picture is drawn from the scene read back, before either is put in place.
  std::optional<OutputFile> picture;
  PictureSummary drawn;
  if (!options.preview.path.empty()) {
    // With -o - the scene has no file name, so the picture goes by the input's.
    const std::string named = toStandardOutput ? options.input : options.scene;
    // No character is passed on this path: the parsing accepts a mesh only with a glTF output.
    if (const int status = preparePicture(named, &scene, options.preview, call, picture, drawn);
        status != kExitOk) {
      call.err << "rigmint: nothing written to " << sceneShown << '\n';
      return status;
    }
  }
  // Up to here a failure leaves an existing output as it was. After it only the picture can still
  // fail, and the scene then stays in place although the status tells of the failure.
  if (const int status = scene.publish(); status != kExitOk) return status;
  const SceneCounts& counts = scene.counts();
  // When the scene itself goes to standard output, the result lines go to the error stream, or
  // they would end up inside the scene.
  std::ostream& result = toStandardOutput ? call.err : call.out;
  result << "wrote " << (toStandardOutput ? "the scene to standard output" : sceneShown.c_str())
         << ": " << counts.control << " control bones, " << counts.transform
         << " transform bones\n";
  if (picture) {
    if (const int status = publishPicture(*picture, call); status != kExitOk) return status;
    result << "wrote " << pictureShown << '\n';
  }
  return kExitOk;
}

// The extern declaration in the header gives this constant external linkage, which commands()
// needs to name it. The values are positional and must keep the order of Command's members. Line
// ends in the synopsis and the examples, and empty lines in the description and the notes, are
// where the help splits them.
const Command kConvertCommand = {
    "convert",
    "convert skeletons into scenes, or into glTF or BVH through one",
    "rigmint convert INPUT [-o SCENE] [options]\n"
    "rigmint convert INPUT... [--out-dir DIR] [-j N] [options]",
    "Converts a skeleton drawn as polygons (Wavefront OBJ, LWOB or LWO2 object file, recognised "
    "by its content) into a scene file with a control bone at every joint and a transform bone "
    "along every segment, by running the Rigmint plug-in module on it as the modeler would. "
    "Every polygon is one chain of joints in its point order. With the mesh options and a glTF "
    "output, a character's mesh (in INPUT or in --mesh FILE) is bound to the bones with "
    "automatic weights and written skinned in place of the skeleton's drawing.",
    "On success prints \"wrote SCENE: N control bones, M transform bones\" (\"wrote OUT: N "
    "bones\" for an export; and \"wrote PICTURE\" with --preview); with -o -, to standard error. "
    "What looks wrong in the drawing (one drawing split into several hierarchies, loops, faces, "
    "no bones at all) is told in \"rigmint: warning:\" lines, and the output is written all the "
    "same. On any error nothing is written and an existing output is left as it was.\n\n"
    "With several INPUT files (or --out-dir, or -j), each is converted as it would be alone, with "
    "the other options; prints one line per file as it ends and a summary; a file that fails "
    "does not stop the others, and the exit status is the worst of the files'. On a terminal a "
    "progress line shows the files done, the current one and the time.",
    "rigmint convert examples/biped.obj                # writes examples/biped.lws\n"
    "rigmint convert examples/biped.obj -o biped.glb   # the scene's rig as glTF\n"
    "rigmint convert examples/unmerged.obj --weld --preview unmerged.png\n"
    "rigmint convert *.obj --out-dir out --format glb -j 4\n"
    "rigmint convert skeleton.obj --mesh body.obj -o character.glb",
    "the output was written",
    convertEntries,
    convertMain,
};

}  // namespace rigmint
