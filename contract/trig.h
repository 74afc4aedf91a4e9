// Sine, cosine and arc sine that give the same bits on every platform.
//
// The scene's angles must come out byte for byte the same from every build of the plug-in, but
// the platforms' maths libraries disagree in the last bit now and then (one library even picks
// its variant by the processor it runs on). These functions use nothing but the basic IEEE
// operations (+ - * / and the square root), each correctly rounded, in a fixed order and without
// fused multiply-adds, so their results depend only on their arguments. They are within one unit
// in the last place of the exact value and almost always the correctly rounded one.
#ifndef RIGMINT_CONTRACT_TRIG_H
#define RIGMINT_CONTRACT_TRIG_H

// The largest argument sceneSin and sceneCos reduce exactly; beyond it, and for an infinity or a
// not-a-number, they give a not-a-number.
inline constexpr double kSceneTrigLimit = 0x1p20;

double sceneSin(double x);
double sceneCos(double x);

// sceneCos(x) and sceneSin(x) together, bit for bit, reducing x once for both.
struct SceneCosSin {
  double cos;
  double sin;
};
SceneCosSin sceneCosSin(double x);

// A not-a-number passes through unchanged; outside [-1, 1] the result is a not-a-number.
// asin(+-0) keeps the sign of the zero and asin(+-1) is +-1.5707963267948966.
double sceneAsin(double x);

#endif  // RIGMINT_CONTRACT_TRIG_H
