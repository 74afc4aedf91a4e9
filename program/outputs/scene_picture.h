// The picture of a rig that `preview` draws, and `convert --preview PICTURE` of the scene it
// wrote: the picture options, the checks of the picture's path, and the picture made into a
// private file and then put in place.
#ifndef RIGMINT_PROGRAM_OUTPUTS_SCENE_PICTURE_H
#define RIGMINT_PROGRAM_OUTPUTS_SCENE_PICTURE_H

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "program/host/convert.h"
#include "program/host/invocation.h"
#include "program/host/options.h"
#include "program/host/output_file.h"
#include "program/outputs/character_mesh.h"
#include "program/preview/picture.h"
#include "program/readers/input_file.h"

namespace rigmint {

// A picture to draw: where, how large, with names or without.
struct PictureRequest {
  std::string path;  // empty: none
  preview::PictureOptions picture;
  bool optionsGiven = false;  // --size, --labels or --no-labels
};

// --size, --labels, --no-labels.
const OptionTable<PictureRequest>& pictureOptions();

// A file the picture must not replace, and what it is ("the input file").
struct OtherFile {
  std::string path;
  const char* what;
};

// Throws UsageError unless `path` names a picture this build can draw (.png or .svg) in a place
// that may be replaced, and none of `others`.
void checkPicturePath(const std::string& path, const std::vector<OtherFile>& others);

// What a prepared picture shows, for the result line.
struct PictureSummary {
  std::size_t control = 0, transform = 0, warnings = 0;
};

// The picture of the rig of `converted`, a skeleton converted here (its warnings as inspect
// finds them, from the skeleton's points), or when null of the user's scene `file`; `file`
// names the rig in the legend. The picture goes to a private file beside request.path, ready
// to be published. Tells every failure on call.err, with "nothing written to PICTURE", and
// returns the exit status: kExitUsage when the user's scene can not be read, kExitFailed for
// anything else. With `scene`, the user's scene is read from that input, opened already.
//
// With `character`, that mesh is bound to the rig's bones and drawn with it, each vertex in the
// colour of the bone that moves it most.
int preparePicture(const std::string& file, const ConvertedScene* converted,
                   const PictureRequest& request, const Invocation& call,
                   std::optional<OutputFile>& picture, PictureSummary& summary,
                   const CharacterMesh* character = nullptr, InputFile* scene = nullptr);

// Puts a prepared picture in place; returns the exit status, telling a failure on call.err.
int publishPicture(OutputFile& picture, const Invocation& call);

}  // namespace rigmint

#endif  // RIGMINT_PROGRAM_OUTPUTS_SCENE_PICTURE_H
