/*
 * Makes a glTF or BVH file from the rig of a scene that already exists. The option table fills an
 * ExportOptions, and exportMain checks it in stages: one operand, a format that is not the scene's
 * own, choices that fit the format, then the output path. Only after that is exportScene called,
 * the function convert also uses for its exports. Faults in the command line are thrown as
 * UsageError; the exit status is exportScene's.
 */
#include "program/commands/export_command.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "program/host/options.h"
#include "program/outputs/export_scene.h"
#include "program/readers/input_file.h"
#include "program/text/reader_text.h"

namespace rigmint {
namespace {

struct ExportOptions {
  std::string scene;
  std::string output;
  // Unset without --format; the format then has to come from the output's name.
  std::optional<OutputFormat> format;
  ExportChoices choices;
};

const OptionTable<ExportOptions>& exportOptions() {
  static const OptionTable<ExportOptions> table = [] {
    OptionTable<ExportOptions> t;
    t.value("-o",
            [](ExportOptions& o, const std::string& n, const std::string& v) {
              if (v.empty()) throw UsageError("option '" + n + "': empty output path");
              o.output = v;
            })
        .describe("OUT",
                  "file to write: .gltf (text, buffer embedded), .glb or .bvh; - for standard "
                  "output (then give --format)",
                  "SCENE with the extension of --format");
    t.value("--format", [](ExportOptions& o, const std::string& n,
                           const std::string& v) { o.format = parseFormat(n, v); })
        .describe("F",
                  "gltf, glb or bvh: what to write, under any name OUT has (but not a known "
                  "extension of another format)",
                  "from OUT")
        .offer({"gltf", "glb", "bvh"});
    t.include(exportChoiceOptions(), &ExportOptions::choices);
    return t;
  }();
  return table;
}

const std::vector<OptionEntry>& exportEntries() {
  return exportOptions().entries();
}

int exportMain(const std::vector<std::string>& args, const Invocation& call) {
  ExportOptions o;
  const std::vector<std::string> operands = exportOptions().parse(args, o);
  if (operands.empty()) throw UsageError("export: missing SCENE file");
  if (operands.size() > 1)
    throw UsageError("export: more than one SCENE file ('" + shown(operands[1]) + "')");
  o.scene = operands.front();
  // One of the two is needed: -o can tell the format by its extension, and --format can tell the
  // name by the scene's.
  if (o.output.empty() && !o.format) throw UsageError("export: missing -o OUT (or --format)");
  const std::optional<OutputFormat> named = outputFormat(o.output, o.format, OutputFormat::kScene);
  // "-o rig.lws" arrives here as the scene format and is refused, as is a name from which no
  // format can be told.
  if (!named || *named == OutputFormat::kScene) {
    throw UsageError("export: the output must be .gltf, .glb or .bvh (or give --format)");
  }
  const OutputFormat format = *named;
  checkExportChoices(o.choices, format, "export");
  if (o.output.empty()) {
    if (o.scene == InputFile::kStandardInput)
      throw UsageError("export: reading standard input ('-') needs -o OUT");
    // "biped.lws" with --format bvh gives "biped.bvh".
    o.output = std::filesystem::path(o.scene).replace_extension(extensionOf(format)).string();
  }
  checkExportPath(o.output, o.scene);
  // The null pointer stands where convert passes a character mesh; this command has no mesh
  // options.
  return exportScene(o.scene, InputFile::nameOf(o.scene), o.output, format, call, nullptr,
                     o.choices);
}

}  // namespace

// Takes the place in the table of commands() through the header's extern declaration.
const Command kExportCommand = {
    "export",
    "carry the rig of a scene into glTF 2.0 or BVH, for other tools",
    "rigmint export SCENE [-o OUT] [--format gltf|glb|bvh] [--tips|--no-tips]",
    "Carries the rig of a scene file into glTF 2.0 or BVH, for other tools: one bone along every "
    "transform bone, hung as the scene's hierarchy runs (docs/formats.md tells how). Any scene "
    "will do, also one written inside the modeler.",
    "On success prints \"wrote OUT: N bones\" (with -o -, to standard error), and a warning "
    "naming the scene's line for each bone it leaves out.",
    "rigmint export biped.lws -o biped.glb\n"
    "rigmint export biped.lws --format bvh -o - > biped.bvh",
    "OUT was written",
    exportEntries,
    exportMain,
};

}  // namespace rigmint
