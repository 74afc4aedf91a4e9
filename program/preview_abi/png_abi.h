/* The interface between rigmint and its PNG module, which paints a drawing with cairo. The
   module is opened only when a PNG is asked for, so runs that draw none never load cairo and
   the libraries it needs. Plain C, so that the two sides share no C++ runtime objects. */
#ifndef RIGMINT_PROGRAM_PREVIEW_ABI_PNG_ABI_H
#define RIGMINT_PROGRAM_PREVIEW_ABI_PNG_ABI_H

#ifdef __cplusplus
extern "C" {
#endif

/* Raised whenever a record below changes. */
#define RIGMINT_PNG_ABI_VERSION 1
#define RIGMINT_PNG_ENTRY "rigmint_png_render"

enum {
  RIGMINT_PNG_POLYLINE = 0,
  RIGMINT_PNG_POLYGON = 1,
  RIGMINT_PNG_CIRCLE = 2,
  RIGMINT_PNG_TEXT = 3
};
enum { RIGMINT_PNG_START = 0, RIGMINT_PNG_MIDDLE = 1, RIGMINT_PNG_END = 2 };

typedef struct {
  double x, y;
} RigmintPngPoint;

/* Colours are red, green, blue, alpha; alpha 0 means none. */
typedef struct {
  int kind;
  unsigned char stroke[4];
  unsigned char fill[4];
  double width;
  double dash; /* 0: solid */
  int pointCount;
  const RigmintPngPoint* points;
  double radius;
  const char* text; /* UTF-8 */
  double fontSize;
  int anchor;
  int bold;
} RigmintPngShape;

typedef struct {
  int version; /* RIGMINT_PNG_ABI_VERSION */
  int width, height;
  unsigned char background[4];
  int shapeCount;
  const RigmintPngShape* shapes;
} RigmintPngDrawing;

/* Receives the PNG file piece by piece, in order; returns 0 to go on, anything else to stop. */
typedef int (*RigmintPngSink)(void* context, const unsigned char* data, unsigned int length);

/* Paints `drawing` and hands the PNG file to `sink`. Returns 0 when all of it went there;
   otherwise writes why not into `why` (NUL-terminated, at most `whyBytes` bytes) and returns
   non-zero. */
typedef int (*RigmintPngRender)(const RigmintPngDrawing* drawing, RigmintPngSink sink,
                                void* context, char* why, unsigned int whyBytes);

#ifdef __cplusplus
}
#endif

#endif /* RIGMINT_PROGRAM_PREVIEW_ABI_PNG_ABI_H */
