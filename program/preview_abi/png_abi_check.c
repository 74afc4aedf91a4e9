/* Compiles the PNG module's interface as C, so nothing C++-only creeps into it. */
#include "program/preview_abi/png_abi.h"

#include <stddef.h>

static int sinkCompiles(void* context, const unsigned char* data, unsigned int length) {
  (void)context;
  (void)data;
  return (int)length;
}

int pngAbiCheckCompiles(void) {
  const RigmintPngSink sink = sinkCompiles;
  const RigmintPngRender render = 0;
  return (int)offsetof(RigmintPngDrawing, shapes) + (int)offsetof(RigmintPngShape, points) +
         (sink != 0) + (render == 0) + RIGMINT_PNG_ABI_VERSION + (int)sizeof(RIGMINT_PNG_ENTRY);
}
