// The floating-point state a run computes in. The modeler calls the command from its own
// thread, whose state it may have changed: 3D programs commonly flush denormal results to zero
// and treat denormal operands as zero, and some leave a rounding mode other than to-nearest.
// The scene's sine, cosine, arc sine and number text are exact only under the default state
// (round to nearest, gradual underflow), so a run sets that state and gives the host's back.
#ifndef RIGMINT_PLUGIN_ACTIVATION_FLOAT_ENVIRONMENT_H
#define RIGMINT_PLUGIN_ACTIVATION_FLOAT_ENVIRONMENT_H

#include <cfenv>

// For its lifetime the thread computes with round-to-nearest, gradual underflow and every
// floating-point exception masked; on leaving, the caller's whole state (rounding, masks,
// exception flags, and on x86 the SSE control word and the x87 control word) is put back.
class DefaultFloatEnvironment {
 public:
  DefaultFloatEnvironment() noexcept;
  ~DefaultFloatEnvironment();
  DefaultFloatEnvironment(const DefaultFloatEnvironment&) = delete;
  DefaultFloatEnvironment& operator=(const DefaultFloatEnvironment&) = delete;

 private:
  std::fenv_t saved_;
  unsigned savedSseControl_ = 0;  // MXCSR where there is one
};

#endif  // RIGMINT_PLUGIN_ACTIVATION_FLOAT_ENVIRONMENT_H
