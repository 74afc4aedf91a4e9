#include "program/commands/report_command.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <new>
#include <optional>
#include <ostream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "program/export/armature.h"
#include "program/host/convert.h"
#include "program/host/skeleton_rig.h"
#include "program/readers/input_file.h"
#include "program/rig/rig_analysis.h"
#include "program/rig/scene_reader.h"
#include "program/text/reader_text.h"

namespace rigmint {
namespace {

const OptionTable<InspectOptions>& inspectOptions() {
  static const OptionTable<InspectOptions> table = [] {
    OptionTable<InspectOptions> t;
    t.flag("--json", [](InspectOptions& o) {
       o.json = true;
     }).describe("one JSON object instead of the text (docs/manual.md has its members)");
    t.include(skeletonOptions(), &InspectOptions::skeleton);
    t.include(meshOptions(), &InspectOptions::mesh);
    return t;
  }();
  return table;
}

const std::vector<OptionEntry>& inspectEntries() {
  return inspectOptions().entries();
}

int inspectMain(const std::vector<std::string>& args, const Invocation& call) {
  return runInspect(parseInspectOptions(args), call);
}

// A position as the file writes it, to six decimals, in its shortest form: 0.125, -1, 0.
double sixDecimals(double v) {
  return std::round(v * 1e6) / 1e6 + 0.0;
}

std::string decimal(double v) {
  char text[64];
  const auto [end, error] = std::to_chars(text, text + sizeof text, sixDecimals(v));
  return error == std::errc() ? std::string(text, end) : std::string("?");
}

std::string position(const rig::Vec3& p) {
  // Built by appending: g++ 12 at -O3 warns falsely (-Wrestrict) on "literal" + std::string&&.
  std::string out = "(";
  for (int i = 0; i < 3; ++i) out.append(i == 0 ? "" : ", ").append(decimal(p[i]));
  return out + ")";
}

// Writes the items' names, comma-separated, straight to `out`: a rig of a million bones has
// hundreds of thousands of branch points.
template <class T, class Name>
std::ostream& writeList(std::ostream& out, const std::vector<T>& items, Name name) {
  bool first = true;
  for (const T& item : items) {
    if (!first) out << ", ";
    out << name(item);
    first = false;
  }
  return out;
}

template <class T, class Name>
std::string list(const std::vector<T>& items, Name name) {
  std::ostringstream out;
  writeList(out, items, name);
  return out.str();
}

// What binding the mesh to the bones gave, for the report.
struct BindingSection {
  const CharacterMesh* mesh = nullptr;
  bind::BindingReport report;
  std::vector<std::string> idleBones;  // the names of the bones that move no vertex
};

BindingSection bindingSection(const rig::Rig& rig, const CharacterMesh& mesh) {
  BindingSection section;
  section.mesh = &mesh;
  const exporter::Armature armature = exporter::buildArmature(rig);
  if (armature.bones.empty()) {
    section.report.vertices = mesh.points.size();
    for (const CharacterPart& part : mesh.parts) section.report.triangles += part.triangles.size();
    return section;
  }
  section.report = bindCharacter(mesh, armature).binding.report;
  for (const std::uint32_t b : section.report.idleBones)
    section.idleBones.push_back(armature.bones[b].name);
  return section;
}

void writeBindingText(const BindingSection& b, std::ostream& out) {
  const bind::BindingReport& r = b.report;
  out << "binding: " << shown(b.mesh->file) << " layer " << b.mesh->layer << ": "
      << vertexCount(r.vertices) << ", " << counted(r.triangles, "triangle") << ", "
      << counted(r.parts, "connected part") << "\n";
  out << "  fallbacks: "
      << (r.fallbacks.empty() ? std::string("none") : std::to_string(r.fallbacks.size())) << "\n";
  for (const bind::Fallback& f : r.fallbacks) {
    out << "    part " << f.part + 1 << ": " << vertexCount(f.vertices) << ": " << shown(f.reason)
        << "\n";
  }
  out << "  far vertices: " << r.farVertices << " (strongest bone farther than "
      << decimal(bind::kFarShare * 100) << "% of the mesh's diagonal)\n";
  out << "  idle bones: "
      << (b.idleBones.empty() ? std::string("none")
                              : list(b.idleBones, [](const std::string& n) { return shown(n); }))
      << "\n";
}

void writeText(const std::string& file, const rig::Rig& rig, const rig::RigAnalysis& a,
               std::ostream& out) {
  // Names and the path come from outside: shown escaped, one report line each.
  auto boneName = [&](int b) { return shown(rig.bones[static_cast<std::size_t>(b)].name); };
  auto number = [](long long n) { return std::to_string(n); };
  out << shown(file) << ": " << counted(a.counts.control, "control bone") << ", "
      << counted(a.counts.transform, "transform bone");
  if (a.counts.other > 0) out << ", " << counted(a.counts.other, "other bone");
  out << "\nhierarchies: " << a.hierarchies.size() << "\n";
  for (const rig::Hierarchy& h : a.hierarchies) {
    out << "  " << boneName(h.root) << ": " << counted(h.bones, "control bone") << ", depth "
        << h.depth << "\n";
  }
  out << "branch points: ";
  if (a.branchPoints.empty()) out << "none";
  writeList(out, a.branchPoints, boneName) << "\n";
  out << "warnings: "
      << (a.warnings.empty() ? std::string("none") : std::to_string(a.warnings.size())) << "\n";
  for (const rig::Warning& w : a.warnings) {
    if (!w.message.empty()) {
      // A warning known from the skeleton says what went wrong in its own sentence.
      out << "  " << rig::warningName(w.kind);
      if (w.placed) out << " at " << position(w.position);
      if (!w.bones.empty()) out << ": " << list(w.bones, boneName);
      out << "\n    " << w.message << "\n";
      continue;
    }
    out << "  " << rig::warningName(w.kind) << " at " << position(w.position) << ": ";
    writeList(out, w.bones, boneName);
    const std::string points = list(w.points, number);
    if (w.cause == "unmerged") {
      out << "\n    unmerged: points " << points
          << " are distinct points at one position (--weld merges them)";
    } else if (w.cause == "repeated") {
      out << "\n    repeated: point " << points << " occurs more than once in one polygon";
    } else if (!w.points.empty()) {
      out << " (point" << (w.points.size() > 1 ? "s " : " ") << points << ")";
    }
    out << "\n";
  }
}

void writeJson(const std::string& file, const rig::Rig& rig, const rig::RigAnalysis& a,
               const BindingSection* binding, std::ostream& out) {
  using Json = nlohmann::ordered_json;
  // Names and the path come from outside: shown escaped, one report line each.
  auto boneName = [&](int b) { return shown(rig.bones[static_cast<std::size_t>(b)].name); };
  Json report;
  report["file"] = file;
  report["bones"] = {{"control", a.counts.control}, {"transform", a.counts.transform}};
  report["hierarchies"] = Json::array();
  for (const rig::Hierarchy& h : a.hierarchies)
    report["hierarchies"].push_back(
        {{"root", boneName(h.root)}, {"bones", h.bones}, {"depth", h.depth}});
  report["branch_points"] = Json::array();
  for (const int b : a.branchPoints) report["branch_points"].push_back(boneName(b));
  report["warnings"] = Json::array();
  for (const rig::Warning& w : a.warnings) {
    Json warning;
    warning["kind"] = rig::warningName(w.kind);
    warning["bones"] = Json::array();
    for (const int b : w.bones) warning["bones"].push_back(boneName(b));
    if (w.placed) {
      warning["position"] = {sixDecimals(w.position[0]), sixDecimals(w.position[1]),
                             sixDecimals(w.position[2])};
    } else {
      warning["position"] = nullptr;
    }
    if (!w.cause.empty()) warning["cause"] = w.cause;
    if (!w.points.empty()) warning["points"] = w.points;
    if (!w.message.empty()) warning["message"] = w.message;
    if (!w.mend.empty()) warning["mend"] = w.mend;
    report["warnings"].push_back(std::move(warning));
  }
  if (binding != nullptr) {
    const bind::BindingReport& r = binding->report;
    Json section;
    section["file"] = binding->mesh->file;
    section["layer"] = binding->mesh->layer;
    section["vertices"] = r.vertices;
    section["triangles"] = r.triangles;
    section["parts"] = r.parts;
    section["fallbacks"] = Json::array();
    for (const bind::Fallback& f : r.fallbacks)
      section["fallbacks"].push_back(
          {{"part", f.part + 1}, {"vertices", f.vertices}, {"reason", f.reason}});
    section["far_vertices"] = r.farVertices;
    section["idle_bones"] = binding->idleBones;
    report["binding"] = std::move(section);
  }
  // Names and paths are bytes as the files have them: what is not UTF-8 is shown replaced.
  // Written straight to `out`, as dump(2) would write it, without the whole text in memory.
  nlohmann::detail::serializer<Json> writer(nlohmann::detail::output_adapter<char>(out), ' ',
                                            Json::error_handler_t::replace);
  writer.dump(report, true, false, 2);
  out << "\n";
}

}  // namespace

InspectOptions parseInspectOptions(const std::vector<std::string>& args) {
  InspectOptions options;
  const std::vector<std::string> files = inspectOptions().parse(args, options);
  checkSkeletonOptions(options.skeleton);
  if (files.empty()) throw UsageError("inspect: missing FILE");
  if (files.size() > 1) throw UsageError("inspect: more than one FILE ('" + shown(files[1]) + "')");
  options.file = files.front();
  if (options.file.empty()) throw UsageError("inspect: empty FILE name");
  std::vector<OptionUse> uses;
  scanArguments(inspectOptions().entries(), args, uses);
  const auto& meshEntries = meshOptions().entries();
  for (const OptionUse& use : uses) {
    const bool mesh = std::any_of(meshEntries.begin(), meshEntries.end(),
                                  [&](const OptionEntry& e) { return e.name == use.name; });
    if (use.name != "--json" && !mesh) options.skeletonOptions = true;
  }
  return options;
}

namespace {

int inspect(const InspectOptions& options, const Invocation& call) {
  std::optional<InputFile> input;
  bool scene = false;
  if (!openSceneOrSkeleton(options.file, input, scene, call)) return kExitUsage;
  const std::string& file = input->name();
  std::optional<rig::Rig> rig;
  std::optional<rig::RigAnalysis> analysis;
  if (scene && options.skeletonOptions) {
    call.err << usageMessage(
                    shown(file) + " is a scene: the convert options apply to skeleton files",
                    "inspect")
             << '\n';
    return kExitUsage;
  }
  if (!meshReadable(options.file, options.mesh, "inspect", call)) return kExitUsage;
  std::optional<CharacterMesh> character;
  if (const int read =
          readCharacterFor(options.file, scene, options.mesh,
                           options.skeleton.up.value_or(ObjUp::kY), "inspect", call, character);
      read != kExitOk) {
    return read;
  }
  if (scene) {
    try {
      rig = rig::readSceneInput(*input);
    } catch (const rig::SceneError& e) {
      call.err << inputMessage(e.what()) << '\n';
      return kExitUsage;
    }
    analysis = rig::analyzeRig(*rig);
  } else {
    const ConvertedScene converted(*input, options.skeleton, "", call);
    if (!converted.ok()) return converted.status();
    try {
      rig = rig::readSceneFile(converted.path());
    } catch (const rig::SceneError& e) {
      call.err << "rigmint: the plug-in wrote a scene that can not be read back (" << e.what()
               << "); " << shown(file) << " not inspected\n";
      return kExitFailed;
    }
    rig->file = file;
    analysis = analyzeSkeletonRig(*rig, converted);
  }
  std::optional<BindingSection> binding;
  if (character) {
    try {
      binding = bindingSection(*rig, *character);
    } catch (const std::invalid_argument& e) {
      call.err << inputMessage(shown(character->file) + ": the mesh can not be bound: " + e.what())
               << '\n';
      return kExitUsage;
    } catch (const std::bad_alloc&) {
      call.err << "rigmint: not enough memory to bind " << shown(character->file) << '\n';
      return kExitFailed;
    }
  }
  if (options.json) {
    writeJson(options.file, *rig, *analysis, binding ? &*binding : nullptr, call.out);
    return kExitOk;
  }
  writeText(file, *rig, *analysis, call.out);
  if (binding) writeBindingText(*binding, call.out);
  return kExitOk;
}

}  // namespace

int runInspect(const InspectOptions& options, const Invocation& call) {
  try {
    return inspect(options, call);
  } catch (const std::bad_alloc&) {
    call.err << "rigmint: not enough memory to inspect " << shown(InputFile::nameOf(options.file))
             << '\n';
    return kExitFailed;
  }
}

const Command kInspectCommand = {
    "inspect",
    "tell what a scene or skeleton holds: bones, hierarchies, warnings",
    "rigmint inspect FILE [convert options] [--json]",
    "Tells what a scene holds: its control and transform bones, each hierarchy (its root control "
    "bone, the control bones under it and its depth), the branch points and warnings: control "
    "bones at one position (for a skeleton, \"unmerged\" distinct points or a point "
    "\"repeated\" in a polygon), segments of no length, and transform bones that end at no "
    "control bone; for a skeleton also one connected drawing split into several hierarchies "
    "(--tree makes one), loops, faces whose closing edges are no bones, and a selection that gave "
    "no bones.\n\n"
    "FILE is a scene, or a skeleton (OBJ, LWO, recognised by content) converted as convert "
    "would, into a scene that is removed afterwards.\n\n"
    "With the mesh options it also binds that mesh to the bones and tells what binding gave (the "
    "binding section): vertices, triangles, connected parts, parts that took the nearest bones' "
    "weights and why, vertices far from their strongest bone, bones that move no vertex.",
    "The convert options apply to a skeleton FILE only; given with a scene they are refused. A "
    "scene holds no mesh: with a scene FILE the mesh comes with --mesh FILE.",
    "rigmint inspect examples/unmerged.obj\n"
    "rigmint inspect examples/unmerged.obj --weld\n"
    "rigmint inspect examples/biped.lws --json\n"
    "rigmint inspect examples/character.obj --select Skeleton --mesh-select Figure",
    "FILE was inspected, warnings or not",
    inspectEntries,
    inspectMain,
};

}  // namespace rigmint
