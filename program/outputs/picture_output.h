// Turning a preview drawing into the bytes of a picture file: SVG everywhere, PNG through the
// PNG module, which is opened only for a PNG, so that runs without a PNG never load cairo.
#ifndef RIGMINT_PROGRAM_OUTPUTS_PICTURE_OUTPUT_H
#define RIGMINT_PROGRAM_OUTPUTS_PICTURE_OUTPUT_H

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "program/preview/drawing.h"

namespace rigmint {

enum class PictureFormat { kSvg, kPng };

// A picture that could not be made: the PNG module is missing or failed. what() says why.
class PictureError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The format the path's extension (.svg or .png, any case) names. Throws UsageError for any
// other, and for PNG in a build without the PNG module.
PictureFormat pictureFormat(const std::string& path);

// The picture size WIDTHxHEIGHT in pixels (also with 'X'), each from kMinSide to kMaxSide.
// Throws UsageError naming `option`.
struct PictureSize {
  int width = 0;
  int height = 0;
};
PictureSize parsePictureSize(const std::string& option, const std::string& text);

// Whether this build has the PNG module.
bool buildHasPng();

// The PNG module installed with the program at `executable`: beside it, else where the install
// puts it relative to it. Throws PictureError naming the places looked in.
std::string pngModulePath(const std::string& executable);

// The PNG module installed with the running program, never one found by searching folders.
// Throws PictureError.
std::string installedPngModule();

// The picture file's bytes. `locatePngModule` is called only for a PNG. Throws PictureError.
std::string pictureBytes(const preview::Drawing& drawing, PictureFormat format,
                         const std::function<std::string()>& locatePngModule);

// The PNG module opened ahead, on a thread of its own: made before the rig is read, so that
// loading cairo and its libraries overlaps reading and drawing it. The module is closed when
// the picture is made, or when this is destroyed (after the thread is done).
class PngModuleLoad {
 public:
  explicit PngModuleLoad(std::function<std::string()> locatePngModule);
  ~PngModuleLoad();
  PngModuleLoad(const PngModuleLoad&) = delete;
  PngModuleLoad& operator=(const PngModuleLoad&) = delete;

  // The PNG file's bytes, as pictureBytes makes them; at most once. Throws PictureError.
  std::string pngBytes(const preview::Drawing& drawing);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace rigmint

#endif  // RIGMINT_PROGRAM_OUTPUTS_PICTURE_OUTPUT_H
