// A Drawing in the records of the PNG module's interface. The records point into the Drawing,
// which must outlive them.
#ifndef RIGMINT_PREVIEW_PNG_DRAWING_H
#define RIGMINT_PREVIEW_PNG_DRAWING_H

#include <vector>

#include "preview/drawing.h"
#include "preview/png_abi.h"

namespace rigmint::preview {

class PngDrawing {
 public:
  explicit PngDrawing(const Drawing& drawing);
  PngDrawing(const PngDrawing&) = delete;
  PngDrawing& operator=(const PngDrawing&) = delete;

  const RigmintPngDrawing* get() const { return &record_; }

 private:
  std::vector<std::vector<RigmintPngPoint>> points_;
  std::vector<RigmintPngShape> shapes_;
  RigmintPngDrawing record_{};
};

}  // namespace rigmint::preview

#endif  // RIGMINT_PREVIEW_PNG_DRAWING_H
