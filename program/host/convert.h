// Converting a skeleton with the plug-in, in steps, for `convert` and for every command that
// looks at the scene of a skeleton (inspect, preview, export).
//
//   readSkeleton     read the file, choose the layer          bad input: InputError (exit 2)
//   transformLayer   change the layer before it is served     (welding goes here)
//   selectPolygons   which polygons start selected           a name no polygon has: InputError
//   arrangeTrees     --tree: the selection served as chains from one root per drawing
//                    (program/host/drawing.h)
//   runPlugin        load the module and run the command on the layer into a scene path
//   countScene       check that the scene is complete and count its bones
//                    (program/rig/scene_tally.h), for a large scene while the plug-in writes it
//                    (program/host/scene_follower.h)
//
// ConvertedScene does all of it into a private scene (see program/host/output_file.h) that nobody
// else writes, so what is checked and counted is what this run wrote, and removes it when it
// goes unless it was published over its target:
//
//   ConvertedScene scene(file, options.skeleton, "", call);  // "": a scene only to look at
//   if (!scene.ok()) return scene.status();                  // messages are out already
//   readTheScene(scene.path()); ... scene.counts().control ...
#ifndef RIGMINT_PROGRAM_HOST_CONVERT_H
#define RIGMINT_PROGRAM_HOST_CONVERT_H

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "program/host/invocation.h"
#include "program/host/options.h"
#include "program/host/output_file.h"
#include "program/readers/input_file.h"
#include "program/readers/mesh.h"
#include "program/rig/rig_analysis.h"

namespace rigmint {

// What the selected polygons were as the file has them: how many, and how many of them are
// faces of three or more points, whose closing edges are no segments: OBJ `f` elements, and
// LWO faces that share an edge with another polygon (an LWO skeleton's chains are faces too).
struct DrawnPolygons {
  std::size_t polygons = 0;
  std::size_t faces = 0;
  std::vector<uint32_t> firstFace;  // the points of the first such face
};

// A skeleton read from its file, with the layer to serve and which of its polygons start
// selected.
struct Skeleton {
  std::string file;
  Mesh mesh;
  std::size_t layerIndex = 0;  // into mesh.layers
  std::vector<bool> selected;  // for each polygon of the layer; filled by selectPolygons
  // After --weld: the point each point of the layer became (weldLayer); empty without.
  std::vector<uint32_t> weldedInto;
  // What the selection held as drawn, before --tree served it anew (see drawnPolygons).
  DrawnPolygons drawn;

  MeshLayer& layer() { return mesh.layers[layerIndex]; }
  const MeshLayer& layer() const { return mesh.layers[layerIndex]; }
};

// The layer the modeler shows as layer `number` (from 1), or the first layer of the file.
// Throws InputError listing the layers the file has.
const MeshLayer& chooseLayer(const Mesh& mesh, std::optional<int> number, const std::string& path);

// Reads `file` and chooses the layer of options.layer. Throws InputError.
Skeleton readSkeleton(const std::string& file, const SkeletonOptions& options);
// The same from an input opened once ("-", a pipe, a FIFO too).
Skeleton readSkeleton(InputFile& input, const SkeletonOptions& options);

// The one place where the chosen layer may be changed before it is served to the plug-in
// (points merged, say). Polygons keep their order and names, so a selection by name still
// holds. Without options that ask for a change it leaves the layer exactly as read. Throws
// InputError.
void transformLayer(Skeleton& skeleton, const SkeletonOptions& options);

// Whether each polygon of `layer` starts selected: all of them without names, else those named
// by one of `names`.
std::vector<bool> initialSelection(const MeshLayer& layer, const std::vector<std::string>& names);

// Sets skeleton.selected from options.selectNames (and skeleton.drawn from what they select).
// Throws InputError for a name no polygon of the layer has, with the names nearest to it,
// another layer that has it, and the names the layer has.
void selectPolygons(Skeleton& skeleton, const SkeletonOptions& options);

// How a run of the plug-in ended.
struct PluginRun {
  enum class Outcome {
    kRan,           // it confirmed its panel and reported no error
    kModuleFailed,  // the module could not be loaded or started: `why` says why
    kPluginFailed,  // it refused the host, reported an error or showed no panel: `why`
  };
  Outcome outcome = Outcome::kRan;
  std::string why;  // without "rigmint: "
  // For kPluginFailed: the system's error number when the plug-in reported its error (0: none).
  int errorNumber = 0;
  std::vector<bool> servedPolygons;  // for each polygon, whether the scan served it selected
};

// Runs the module `call.locateModule` names on the skeleton's layer and selection, answering
// its panel with `options.panel` and `scenePath` in the file field. The plug-in's own messages
// go to `err`. Throws nothing for a bad module.
PluginRun runPlugin(const Skeleton& skeleton, const SkeletonOptions& options,
                    const std::string& scenePath, const Invocation& call, std::ostream& err);

struct SceneCounts {
  std::size_t control = 0;
  std::size_t transform = 0;
};

// Whether the file at `path` ends as every complete scene does: with the scene's last line.
// Reads the end of the file alone.
bool endsAsScenesDo(const std::string& path);

class SceneFollower;

// The bone counts of the scene at `path`, read back with the scene reader, or nothing when the
// scene is not complete. Throws rig::SceneError for a scene the reader can not make sense of.
// With a follower that read the scene while it was written (program/host/scene_follower.h), its
// counts are taken where it has them.
std::optional<SceneCounts> countScene(const std::string& path, SceneFollower* follower = nullptr);

// Opens FILE of a command that takes a scene or a skeleton, once, whatever it is, and tells by
// its first bytes whether it holds a scene. On failure tells why on call.err and returns false
// (exit status 2).
bool openSceneOrSkeleton(const std::string& file, std::optional<InputFile>& input, bool& scene,
                         const Invocation& call);

// One skeleton converted into a private scene; see the top of this file.
class ConvertedScene {
 public:
  // Converts `input` with `options` for `target`: a scene path (its private scene goes beside
  // it, and publish() puts it there), "-" (standard output) or "" (a scene only to look at, in
  // the temporary folder). Messages go to call.err; every failure is told there, with
  // "nothing written to TARGET" (or "INPUT not converted" for ""), and sets status().
  // With `drawing`, the warnings of the drawing of the polygons served (drawingWarnings in
  // program/host/skeleton_rig.h, for convert) are worked out as well, on a side task while the
  // plug-in runs where that is worth it (large skeletons, side tasks that run beside).
  ConvertedScene(const std::string& input, const SkeletonOptions& options,
                 const std::string& target, const Invocation& call, bool drawing = false);
  // The same from an input opened once, whose first bytes may have been looked at; `input` is
  // read here and not kept.
  ConvertedScene(InputFile& input, const SkeletonOptions& options, const std::string& target,
                 const Invocation& call, bool drawing = false);
  ConvertedScene(const ConvertedScene&) = delete;
  ConvertedScene& operator=(const ConvertedScene&) = delete;

  bool ok() const { return status_ == kExitOk; }
  int status() const { return status_; }

  // The private scene, complete when ok().
  const std::string& path() const;
  const SceneCounts& counts() const { return counts_; }
  // The skeleton as it was served (after transformLayer), for messages about its points.
  const Skeleton& skeleton() const { return skeleton_; }
  // For each polygon of the layer, whether the plug-in took it as selected.
  const std::vector<bool>& servedPolygons() const { return servedPolygons_; }
  // The warnings of the drawing of servedPolygons() worked out beside the plug-in; null when
  // that was not asked for, not worth it, or not of the polygons the plug-in took in the end.
  const std::vector<rig::Warning>* drawingWarnings() const {
    return drawingWarnings_ ? &*drawingWarnings_ : nullptr;
  }
  const OutputFile& output() const { return *output_; }  // once ok()

  // Puts the scene in place of the target (or copies it to standard output). On failure tells
  // why on call.err; returns the exit status.
  int publish();

 private:
  // The steps; sets `read` once the skeleton is read. Throws std::bad_alloc.
  void run(const SkeletonOptions& options, InputFile* opened);
  void convert(const SkeletonOptions& options, InputFile* opened, bool& read);
  int fail(int status, const std::string& why);

  const Invocation& call_;
  std::string inputPath_;  // as given
  std::string input_;      // as messages name it (InputFile::nameOf)
  std::string target_;
  Skeleton skeleton_;
  std::optional<OutputFile> output_;
  SceneCounts counts_;
  std::vector<bool> servedPolygons_;
  bool drawingWanted_;
  std::optional<std::vector<rig::Warning>> drawingWarnings_;
  int status_ = kExitFailed;
};

}  // namespace rigmint

#endif  // RIGMINT_PROGRAM_HOST_CONVERT_H
