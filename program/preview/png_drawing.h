// A Drawing in the records of the PNG module's interface. The records point into the Drawing,
// which must outlive them.
#ifndef RIGMINT_PROGRAM_PREVIEW_PNG_DRAWING_H
#define RIGMINT_PROGRAM_PREVIEW_PNG_DRAWING_H

#include <vector>

#include "program/preview/drawing.h"
#include "program/preview_abi/png_abi.h"

namespace rigmint::preview {

class PngDrawing {
 public:
  explicit PngDrawing(const Drawing& drawing);
  PngDrawing(const PngDrawing&) = delete;
  PngDrawing& operator=(const PngDrawing&) = delete;

  const RigmintPngDrawing* get() const { return &record_; }

 private:
  std::vector<RigmintPngPoint> points_;  // those of every shape, one after the other
  std::vector<RigmintPngShape> shapes_;
  RigmintPngDrawing record_{};
};

}  // namespace rigmint::preview

#endif  // RIGMINT_PROGRAM_PREVIEW_PNG_DRAWING_H
