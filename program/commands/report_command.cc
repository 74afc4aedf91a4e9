#include "program/commands/report_command.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <functional>
#include <new>
#include <optional>
#include <ostream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "program/export/armature.h"
#include "program/host/convert.h"
#include "program/host/skeleton_rig.h"
#include "program/outputs/scene_threads.h"
#include "program/platform/platform.h"
#include "program/readers/input_file.h"
#include "program/rig/prefetch.h"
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

void appendDecimal(std::string& out, double v) {
  char text[64];
  const auto [end, error] = std::to_chars(text, text + sizeof text, sixDecimals(v));
  if (error == std::errc()) {
    out.append(text, end);
  } else {
    out += '?';
  }
}

std::string decimal(double v) {
  std::string out;
  appendDecimal(out, v);
  return out;
}

void appendPosition(std::string& out, const rig::Vec3& p) {
  out += '(';
  for (int i = 0; i < 3; ++i) {
    if (i > 0) out += ", ";
    appendDecimal(out, p[i]);
  }
  out += ')';
}

void appendNumber(std::string& out, long long n) {
  char text[24];
  out.append(text, std::to_chars(text, text + sizeof text, n).ptr);
}

// Whether shown() leaves `text` as it is: no control byte, not too long to show whole.
bool shownAsIs(std::string_view text) {
  if (text.size() > kShownBytes) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x20 && u != 0x7F;
  });
}

// A bone's name from outside, shown escaped (shown()) as the report prints it: made in place in
// `out`, as most names are shown as they are.
void appendBoneName(std::string& out, const rig::Rig& rig, int b) {
  const std::size_t from = out.size();
  rig.appendName(out, rig.bones[static_cast<std::size_t>(b)]);
  const std::string_view name(out.data() + from, out.size() - from);
  if (shownAsIs(name)) return;
  std::string escaped = shown(name);
  out.resize(from);
  out += escaped;
}

// For lists of bones in an order of their own (the control bones at one place): a bone is a
// cache miss, asked for this many names ahead.
constexpr std::size_t kAhead = 8;

void prefetchBone(const rig::Rig& rig, const std::vector<int>& bones, std::size_t k) {
  if (k + kAhead < bones.size())
    rig::prefetch(&rig.bones[static_cast<std::size_t>(bones[k + kAhead])]);
}

// Parts of the checks and of the report, on up to this many threads.
constexpr std::size_t kMostThreads = 6;

// Runs work(0) to work(count - 1) side by side (one after the other where threads do not run
// beside the program's own); what one throws is thrown once all are done.
void runEachBeside(std::size_t count, const std::function<void(std::size_t)>& work) {
  rigmint::runEachBeside(
      count, std::min(platform::processorCount(), static_cast<unsigned>(kMostThreads)), work);
}

// The report is made in a buffer that goes to the stream whenever it holds this much: a rig of a
// million bones has hundreds of thousands of branch points and coincident control bones.
constexpr std::size_t kSpillAt = std::size_t{1} << 20;

void spill(std::string& text, std::ostream& out, std::size_t atLeast = kSpillAt) {
  if (text.size() < atLeast) return;
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  text.clear();
}

std::string reportBuffer() {
  std::string text;
  text.reserve(kSpillAt + kSpillAt / 4);
  return text;
}

// Long lists of the report (branch points, warnings) are made in parts of this many items side
// by side, this many parts at a time, and written in order.
constexpr std::size_t kItemsPerPart = 1024;
constexpr std::size_t kPartsAtOnce = 2 * kMostThreads;

// What a piece of the report is made through: it appends to `text`, spilled to `out` as it
// fills where there is one.
struct TextPart {
  TextPart(std::string& t, std::ostream* o) : text(t), out(o) {}
  void spill() {
    if (out != nullptr) rigmint::spill(text, *out);
  }
  std::string& text;
  std::ostream* out;
};

// Writes `item(part, k)` for k from 0 to count - 1 after what `text` holds, through a `Part`
// (TextPart or one like it). A long list is made in parts side by side, each in a buffer of its
// own that is written whole once made (its Part has no stream); the items must not depend on
// each other.
template <class Part, class Item>
void writeItems(std::string& text, std::ostream& out, std::size_t count, Item item) {
  if (count < 2 * kItemsPerPart) {
    Part part(text, &out);
    for (std::size_t k = 0; k < count; ++k) {
      item(part, k);
      part.spill();
    }
    return;
  }
  spill(text, out, 0);
  std::vector<std::string> parts(kPartsAtOnce);
  for (std::size_t first = 0; first < count; first += kItemsPerPart * kPartsAtOnce) {
    const std::size_t left = count - first;
    const std::size_t made = std::min(kPartsAtOnce, (left + kItemsPerPart - 1) / kItemsPerPart);
    runEachBeside(made, [&](std::size_t p) {
      parts[p].clear();
      Part part(parts[p], nullptr);
      const std::size_t from = first + p * kItemsPerPart;
      for (std::size_t k = from; k < std::min(count, from + kItemsPerPart); ++k) item(part, k);
    });
    for (std::size_t p = 0; p < made; ++p)
      out.write(parts[p].data(), static_cast<std::streamsize>(parts[p].size()));
  }
}

template <class T, class Append>
void appendList(std::string& out, const std::vector<T>& items, Append append) {
  bool first = true;
  for (const T& item : items) {
    if (!first) out += ", ";
    append(out, item);
    first = false;
  }
}

template <class T, class Name>
std::string list(const std::vector<T>& items, Name name) {
  std::string out;
  appendList(out, items, [&](std::string& o, const T& item) { o += name(item); });
  return out;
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
    section.idleBones.push_back(armature.name(b));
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
  auto name = [&](std::string& o, int b) { appendBoneName(o, rig, b); };
  // Spilled after each name where the part spills: a warning may list most of the rig's bones.
  auto names = [&](TextPart& o, const std::vector<int>& bones) {
    for (std::size_t k = 0; k < bones.size(); ++k) {
      prefetchBone(rig, bones, k);
      if (k > 0) o.text += ", ";
      name(o.text, bones[k]);
      o.spill();
    }
  };
  std::string text = reportBuffer();
  text += shown(file);
  text += ": ";
  text += counted(a.counts.control, "control bone");
  text += ", ";
  text += counted(a.counts.transform, "transform bone");
  if (a.counts.other > 0) {
    text += ", ";
    text += counted(a.counts.other, "other bone");
  }
  text += "\nhierarchies: ";
  appendNumber(text, static_cast<long long>(a.hierarchies.size()));
  text += '\n';
  writeItems<TextPart>(text, out, a.hierarchies.size(), [&](TextPart& o, std::size_t k) {
    const rig::Hierarchy& h = a.hierarchies[k];
    o.text += "  ";
    name(o.text, h.root);
    o.text += ": ";
    appendNumber(o.text, static_cast<long long>(h.bones));
    o.text += h.bones == 1 ? " control bone, depth " : " control bones, depth ";
    appendNumber(o.text, static_cast<long long>(h.depth));
    o.text += '\n';
  });
  text += "branch points: ";
  if (a.branchPoints.empty()) text += "none";
  writeItems<TextPart>(text, out, a.branchPoints.size(), [&](TextPart& o, std::size_t k) {
    prefetchBone(rig, a.branchPoints, k);
    if (k > 0) o.text += ", ";
    name(o.text, a.branchPoints[k]);
  });
  text += "\nwarnings: ";
  if (a.warnings.empty()) {
    text += "none";
  } else {
    appendNumber(text, static_cast<long long>(a.warnings.size()));
  }
  text += '\n';
  writeItems<TextPart>(text, out, a.warnings.size(), [&](TextPart& o, std::size_t k) {
    const rig::Warning& w = a.warnings[k];
    auto points = [&] {
      appendList(o.text, w.points, [](std::string& to, long long p) { appendNumber(to, p); });
    };
    o.text += "  ";
    o.text += rig::warningName(w.kind);
    if (!w.message.empty()) {
      // A warning known from the skeleton says what went wrong in its own sentence.
      if (w.placed) {
        o.text += " at ";
        appendPosition(o.text, w.position);
      }
      if (!w.bones.empty()) {
        o.text += ": ";
        names(o, w.bones);
      }
      o.text += "\n    ";
      o.text += w.message;
      o.text += '\n';
      return;
    }
    o.text += " at ";
    appendPosition(o.text, w.position);
    o.text += ": ";
    names(o, w.bones);
    if (w.cause == "unmerged") {
      o.text += "\n    unmerged: points ";
      points();
      o.text += " are distinct points at one position (--weld merges them)";
    } else if (w.cause == "repeated") {
      o.text += "\n    repeated: point ";
      points();
      o.text += " occurs more than once in one polygon";
    } else if (!w.points.empty()) {
      o.text += w.points.size() > 1 ? " (points " : " (point ";
      points();
      o.text += ')';
    }
    o.text += '\n';
  });
  spill(text, out, 0);
}

using Json = nlohmann::ordered_json;

// The JSON report as dump(2) of one document would write it, made member by member into a
// buffer that spills to the stream (see writeText): the library's own writer for what is not
// plain (strings that need escaping or checking as UTF-8, decimals, the binding section). A
// piece of the report is made through one of these, as a TextPart.
class JsonText {
 public:
  JsonText(std::string& text, std::ostream* out)
      : text_(text),
        out_(out),
        // Names and paths are bytes as the files have them: what is not UTF-8 is shown replaced.
        writer_(nlohmann::detail::output_adapter<char, std::string>(text_), ' ',
                Json::error_handler_t::replace) {}

  std::string& text() { return text_; }
  void spill() {
    if (out_ != nullptr) rigmint::spill(text_, *out_);
  }

  // "key": at `indent` spaces, after a comma and a line break unless it is the first member.
  void key(std::string_view name, unsigned indent, bool first = false) {
    text_ += first ? "\n" : ",\n";
    text_.append(indent, ' ');
    text_ += '"';
    text_ += name;
    text_ += "\": ";
  }

  void string(std::string_view value) {
    if (plain(value)) {
      text_ += '"';
      text_ += value;
      text_ += '"';
    } else {
      writer_.dump(Json(std::string(value)), false, false, 0);
    }
  }

  // A bone's name as the text report shows it, made in place when it is plain.
  void boneName(const rig::Rig& rig, int b) {
    const std::size_t from = text_.size();
    text_ += '"';
    rig.appendName(text_, rig.bones[static_cast<std::size_t>(b)]);
    const std::string_view name(text_.data() + from + 1, text_.size() - from - 1);
    if (name.size() <= kShownBytes && plain(name)) {
      text_ += '"';
      return;
    }
    std::string shownName = shown(name);
    text_.resize(from);
    string(shownName);
  }

  void number(long long value) { appendNumber(text_, value); }
  void number(double value) { writer_.dump(Json(value), false, false, 0); }

  // Item k of an array at `indent` spaces: what goes before it.
  void item(std::size_t k, unsigned indent) {
    text_ += k == 0 ? "\n" : ",\n";
    text_.append(indent + 2, ' ');
  }
  // After the items of an array at `indent` spaces, of `count` items.
  void close(std::size_t count, unsigned indent) {
    if (count > 0) {
      text_ += '\n';
      text_.append(indent, ' ');
    }
    text_ += ']';
  }

  // An array of `items` at `indent` spaces, each written by `item`; "[]" when there are none.
  template <class T, class Item>
  void array(const std::vector<T>& items, unsigned indent, Item write) {
    text_ += '[';
    for (std::size_t k = 0; k < items.size(); ++k) {
      item(k, indent);
      write(items[k], k);
      spill();
    }
    close(items.size(), indent);
  }

  void value(const Json& json, unsigned indent) { writer_.dump(json, true, false, 2, indent); }

 private:
  // Printable ASCII that JSON takes as it is.
  static bool plain(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
      const auto u = static_cast<unsigned char>(c);
      return u >= 0x20 && u < 0x7F && c != '"' && c != '\\';
    });
  }

  std::string& text_;
  std::ostream* out_;
  nlohmann::detail::serializer<Json> writer_;
};

void writeJson(const std::string& file, const rig::Rig& rig, const rig::RigAnalysis& a,
               const BindingSection* binding, std::ostream& out) {
  std::string text = reportBuffer();
  JsonText json(text, &out);
  // Bones listed in an order of their own, fetched a few names ahead (see writeText).
  auto boneNames = [&](JsonText& j, const std::vector<int>& bones, unsigned indent) {
    j.array(bones, indent, [&](int b, std::size_t k) {
      prefetchBone(rig, bones, k);
      j.boneName(rig, b);
    });
  };
  // A list of the report's, at two spaces, made in parts (writeItems).
  auto list = [&](std::size_t count, auto write) {
    text += '[';
    writeItems<JsonText>(text, out, count, [&](JsonText& j, std::size_t k) {
      j.item(k, 2);
      write(j, k);
    });
    json.close(count, 2);
  };
  text += '{';
  json.key("file", 2, true);
  json.string(file);
  json.key("bones", 2);
  text += '{';
  json.key("control", 4, true);
  json.number(static_cast<long long>(a.counts.control));
  json.key("transform", 4);
  json.number(static_cast<long long>(a.counts.transform));
  text += "\n  }";
  json.key("hierarchies", 2);
  list(a.hierarchies.size(), [&](JsonText& j, std::size_t k) {
    const rig::Hierarchy& h = a.hierarchies[k];
    j.text() += '{';
    j.key("root", 6, true);
    j.boneName(rig, h.root);
    j.key("bones", 6);
    j.number(static_cast<long long>(h.bones));
    j.key("depth", 6);
    j.number(static_cast<long long>(h.depth));
    j.text() += "\n    }";
  });
  json.key("branch_points", 2);
  list(a.branchPoints.size(), [&](JsonText& j, std::size_t k) {
    prefetchBone(rig, a.branchPoints, k);
    j.boneName(rig, a.branchPoints[k]);
  });
  json.key("warnings", 2);
  list(a.warnings.size(), [&](JsonText& j, std::size_t k) {
    const rig::Warning& w = a.warnings[k];
    j.text() += '{';
    j.key("kind", 6, true);
    j.string(rig::warningName(w.kind));
    j.key("bones", 6);
    boneNames(j, w.bones, 6);
    j.key("position", 6);
    if (w.placed) {
      j.array(std::vector<double>(w.position.begin(), w.position.end()), 6,
              [&](double v, std::size_t) { j.number(sixDecimals(v)); });
    } else {
      j.text() += "null";
    }
    if (!w.cause.empty()) {
      j.key("cause", 6);
      j.string(w.cause);
    }
    if (!w.points.empty()) {
      j.key("points", 6);
      j.array(w.points, 6, [&](long long p, std::size_t) { j.number(p); });
    }
    if (!w.message.empty()) {
      j.key("message", 6);
      j.string(w.message);
    }
    if (!w.mend.empty()) {
      j.key("mend", 6);
      j.string(w.mend);
    }
    j.text() += "\n    }";
  });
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
    json.key("binding", 2);
    json.value(section, 2);
  }
  text += "\n}\n";
  spill(text, out, 0);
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
      rig = rig::readSceneInput(*input, sceneThreads());
    } catch (const rig::SceneError& e) {
      call.err << inputMessage(e.what()) << '\n';
      return kExitUsage;
    }
    rig::AnalysisOptions checks;
    checks.runEach = runEachBeside;
    analysis = rig::analyzeRig(*rig, checks);
  } else {
    const ConvertedScene converted(*input, options.skeleton, "", call);
    if (!converted.ok()) return converted.status();
    try {
      rig = rig::readSceneFile(converted.path(), sceneThreads());
    } catch (const rig::SceneError& e) {
      call.err << "rigmint: the plug-in wrote a scene that can not be read back (" << e.what()
               << "); " << shown(file) << " not inspected\n";
      return kExitFailed;
    }
    rig->file = file;
    analysis = analyzeSkeletonRig(*rig, converted, runEachBeside);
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
