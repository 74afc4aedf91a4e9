/*
 * The interface between rigmint and its PNG module, which paints a drawing with cairo. The
 * module is opened only when a PNG is asked for, so runs that draw none never load cairo and
 * the libraries it needs. Plain C, so that the two sides share no C++ runtime objects; the header
 * is compiled from a .c file in the build to keep it so (program/preview_abi/png_abi_check.c).
 *
 * Who calls what, and when:
 *   - rigmint loads the module, looks up RIGMINT_PNG_ENTRY (a RigmintPngRender) and calls it on
 *     its own thread, one call at a time; it unloads the module only after the call returned.
 *   - The module calls the sink only from inside that call, on the same thread, and never after
 *     the call returned. Nothing is asynchronous: threads the module starts to compress the
 *     picture are joined before the call returns, and never call the sink; the module keeps no
 *     state between calls.
 *   - Nothing but integer codes and the `why` text crosses back: the sink returns a code instead
 *     of throwing, and the module lets no C++ exception out.
 *
 * Ownership, unless a comment says otherwise: everything rigmint passes in (the drawing and the
 * shapes, points and texts it points to, the sink's context, the `why` buffer) belongs to
 * rigmint and is only borrowed for the duration of the call; the module keeps no pointer to it.
 */
#ifndef RIGMINT_PROGRAM_PREVIEW_ABI_PNG_ABI_H
#define RIGMINT_PROGRAM_PREVIEW_ABI_PNG_ABI_H

#ifdef __cplusplus
extern "C" {
#endif

/* Raised whenever a record below changes. */
#define RIGMINT_PNG_ABI_VERSION 1
/* The one symbol the module exports: its RigmintPngRender. */
#define RIGMINT_PNG_ENTRY "rigmint_png_render"

/* What a shape is (RigmintPngShape::kind) and where a text stands (RigmintPngShape::anchor):
 * its start, middle or end at the text's point. */
enum {
  RIGMINT_PNG_POLYLINE = 0,
  RIGMINT_PNG_POLYGON = 1,
  RIGMINT_PNG_CIRCLE = 2,
  RIGMINT_PNG_TEXT = 3
};
enum { RIGMINT_PNG_START = 0, RIGMINT_PNG_MIDDLE = 1, RIGMINT_PNG_END = 2 };

/* A point of the picture, in pixels from its top left corner. */
typedef struct {
  double x, y;
} RigmintPngPoint;

/* One shape. Colours are red, green, blue, alpha; alpha 0 means none. Belongs to rigmint, as
 * do its points and text, borrowed for the render call. */
typedef struct {
  int kind; /* RIGMINT_PNG_POLYLINE ... RIGMINT_PNG_TEXT */
  unsigned char stroke[4];
  unsigned char fill[4];
  double width;
  double dash;                   /* 0: solid */
  int pointCount;                /* entries of `points` */
  const RigmintPngPoint* points; /* a circle's centre or a text's point first */
  double radius;
  const char* text; /* UTF-8, NUL-terminated; NULL or empty for no text */
  double fontSize;
  int anchor; /* RIGMINT_PNG_START, _MIDDLE or _END */
  int bold;
} RigmintPngShape;

/* The whole picture: shapes are painted in order over the background. Belongs to rigmint,
 * borrowed for the render call. */
typedef struct {
  int version; /* RIGMINT_PNG_ABI_VERSION */
  int width, height;
  unsigned char background[4];
  int shapeCount; /* entries of `shapes` */
  const RigmintPngShape* shapes;
} RigmintPngDrawing;

/*
 * The sink, rigmint's: receives the PNG file piece by piece, in order. Called by the module from
 * inside the render call, on its thread, never after it returned. `context` is what rigmint gave
 * the render call; `data` (`length` bytes) belongs to the module and is valid only during the
 * sink's call, so the sink copies what it keeps. Returns 0 to go on, anything else to stop (the
 * render call then fails); no exception leaves it.
 */
typedef int (*RigmintPngSink)(void* context, const unsigned char* data, unsigned int length);

/*
 * The entry, the module's, exported as RIGMINT_PNG_ENTRY: paints `drawing` and hands the PNG
 * file to `sink`. Called by rigmint on its thread, one call at a time, while the module is
 * loaded; re-entered by nothing. Returns 0 when all of the file went to the sink; otherwise
 * writes why not into `why` (rigmint's buffer of `whyBytes` bytes, NUL-terminated within them;
 * nothing when `why` is NULL or `whyBytes` is 0) and returns non-zero. Keeps nothing of what it
 * was given, and loaded libraries' caches (fonts) are let go before it returns.
 */
typedef int (*RigmintPngRender)(const RigmintPngDrawing* drawing, RigmintPngSink sink,
                                void* context, char* why, unsigned int whyBytes);

#ifdef __cplusplus
}
#endif

#endif /* RIGMINT_PROGRAM_PREVIEW_ABI_PNG_ABI_H */
