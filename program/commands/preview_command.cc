/*
 * Turns the arguments after `preview` into one picture of a rig. Parsing fills the options from a
 * table that is also handed out for the command's help, and settles the picture's path before the
 * run starts. The run opens the input, tells a scene from a skeleton, reads the mesh, converts a
 * skeleton, prepares the picture and publishes it last, so a failed step before that returns its
 * exit status with nothing published.
 */
#include "program/commands/preview_command.h"

#include <filesystem>
#include <ostream>

#include "program/host/convert.h"
#include "program/outputs/picture_output.h"
#include "program/readers/input_file.h"
#include "program/text/reader_text.h"

namespace rigmint {
namespace {

namespace fs = std::filesystem;

// Only the last extension is replaced and the directory stays: "examples/biped.obj" gives
// "examples/biped.png", "a.b.obj" gives "a.b.png". An input that already ends in the picture's
// extension gives its own path back.
std::string defaultPicturePath(const std::string& input) {
  return fs::path(input).replace_extension(buildHasPng() ? ".png" : ".svg").string();
}

// The two indices bound a half-open range, skeletonFirst included and skeletonEnd not, and hold
// only while the table keeps the order it was built in.
struct PreviewTable {
  OptionTable<PreviewOptions> table;
  std::size_t skeletonFirst = 0, skeletonEnd = 0;  // the convert options' entries in the table
};

// Built on the first call and kept until the program ends, so references to its entries stay good.
const PreviewTable& previewOptions() {
  static const PreviewTable options = [] {
    PreviewTable p;
    OptionTable<PreviewOptions>& t = p.table;
    t.value("-o",
            [](PreviewOptions& o, const std::string& n, const std::string& v) {
              // An empty path stands for "no -o" in parsePreviewOptions, so an empty value let
              // through here would silently become the default path.
              if (v.empty()) throw UsageError("option '" + n + "': empty picture path");
              o.picture.path = v;
            })
        .describe("PICTURE", std::string("the picture: .png or .svg; never the input file"),
                  buildHasPng() ? "FILE with the extension .png"
                                : "FILE with the extension .svg (this build draws no PNG)");
    t.include(pictureOptions(), &PreviewOptions::picture);
    // The table's size before and after the include marks the convert options: with sizes 5 and 12
    // they are entries 5 to 11. An option added between these two lines would be refused for
    // scenes too.
    p.skeletonFirst = t.entries().size();
    t.include(skeletonOptions(), &PreviewOptions::skeleton);
    p.skeletonEnd = t.entries().size();
    t.include(meshOptions(), &PreviewOptions::mesh);
    return p;
  }();
  return options;
}

const std::vector<OptionEntry>& previewEntries() {
  return previewOptions().table.entries();
}

int previewMain(const std::vector<std::string>& args, const Invocation& call) {
  return runPreview(parsePreviewOptions(args), call);
}

}  // namespace

PreviewOptions parsePreviewOptions(const std::vector<std::string>& args) {
  const PreviewTable& p = previewOptions();
  PreviewOptions options;
  const std::vector<std::string> inputs = p.table.parse(args, options);
  checkSkeletonOptions(options.skeleton);
  if (inputs.empty()) throw UsageError("preview: missing FILE");
  if (inputs.size() > 1)
    throw UsageError("preview: more than one FILE ('" + shown(inputs[1]) + "')");
  options.input = inputs.front();
  if (options.input.empty()) throw UsageError("preview: empty FILE name");
  std::vector<OptionUse> uses;
  // The parsed values can not tell an option left out from one given with its default value, so
  // the arguments are scanned again for which entries were used.
  scanArguments(p.table.entries(), args, uses);
  for (const OptionUse& use : uses) {
    if (use.entry >= p.skeletonFirst && use.entry < p.skeletonEnd) {
      options.skeletonOptionsGiven = true;
    }
  }
  if (options.picture.path.empty()) {
    // "-" has no file name to derive a picture's name from.
    if (options.input == InputFile::kStandardInput)
      throw UsageError("preview: reading standard input ('-') needs -o PICTURE");
    options.picture.path = defaultPicturePath(options.input);
  }
  // Comes after the default is filled in, so a derived path is checked against the input as well
  // as one given with -o.
  checkPicturePath(options.picture.path, {{options.input, "the input file"}});
  return options;
}

int runPreview(const PreviewOptions& options, const Invocation& call) {
  std::optional<OutputFile> picture;
  PictureSummary summary;
  int status = kExitOk;
  std::optional<InputFile> input;
  bool scene = false;
  if (!openSceneOrSkeleton(options.input, input, scene, call)) return kExitUsage;
  const std::string& file = input->name();
  // Can not be refused while parsing: whether FILE is a scene is known only once it is opened.
  if (scene && options.skeletonOptionsGiven) {
    call.err << usageMessage(
                    shown(file) + " is a scene: the convert options apply to skeleton files only",
                    "preview")
             << '\n';
    return kExitUsage;
  }
  if (!meshReadable(options.input, options.mesh, "preview", call)) return kExitUsage;
  std::optional<CharacterMesh> character;
  if (const int read =
          readCharacterFor(options.input, scene, options.mesh,
                           options.skeleton.up.value_or(ObjUp::kY), "preview", call, character);
      read != kExitOk) {
    return read;
  }
  // Null when no mesh was read; both calls below take it so.
  const CharacterMesh* mesh = character ? &*character : nullptr;
  if (scene) {
    status = preparePicture(file, nullptr, options.picture, call, picture, summary, mesh, &*input);
  } else {
    // The converted scene lives only in this block, so the picture has to be prepared before the
    // block ends.
    ConvertedScene converted(*input, options.skeleton, "", call);
    if (!converted.ok()) return converted.status();
    status = preparePicture(file, &converted, options.picture, call, picture, summary, mesh);
  }
  if (status != kExitOk) return status;
  const std::string picturePath = shown(options.picture.path);  // nothing may fail once published
  if (const int published = publishPicture(*picture, call); published != kExitOk) return published;
  call.out << "wrote " << picturePath << ": " << summary.control << " control bones, "
           << summary.transform << " transform bones, " << summary.warnings
           << (summary.warnings == 1 ? " warning\n" : " warnings\n");
  return kExitOk;
}

// The last two members are functions, so the option table is not built until one of them is
// called.
const Command kPreviewCommand = {
    "preview",
    "draw the rig of a scene or skeleton as a PNG or SVG picture",
    "rigmint preview FILE [-o PICTURE] [picture options] [convert options]",
    "Draws the rig of a scene, or of the scene a skeleton converts into (as convert would, into "
    "a temporary scene), in one picture: the front, side and top views and a perspective view "
    "from above front-left. Transform bones are drawn from start to end in their colour, control "
    "bones as dots, hidden bones dashed, roots ringed and numbered by hierarchy (H1, H2, ...; "
    "several are outlined each in its colour), the places inspect warns of ringed in yellow and "
    "numbered; the legend lists each warning with its cause and the option that mends it, and "
    "counts the bone names left out for room. With the mesh options the mesh is bound to the bones "
    "and drawn under "
    "them, each vertex in the colour of the bone that moves it most, each bone in its own "
    "colour.",
    "On success prints \"wrote PICTURE: N control bones, M transform bones, W warnings\". The "
    "convert options apply to skeleton files only; given with a scene they are refused.",
    "rigmint preview examples/biped.obj              # writes examples/biped.png\n"
    "rigmint preview scene.lws -o scene.svg --size 800x600 --no-labels\n"
    "rigmint preview examples/character.obj --select Skeleton --mesh-select Figure",
    "the picture was written",
    previewEntries,
    previewMain,
};

}  // namespace rigmint
