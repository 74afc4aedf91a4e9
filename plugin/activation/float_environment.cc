#include "plugin/activation/float_environment.h"

#if defined(__SSE__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 1)
#include <xmmintrin.h>
#define RIGMINT_HAVE_MXCSR 1
#endif

namespace {

#if defined(RIGMINT_HAVE_MXCSR)
// MXCSR at power-on: every exception masked, round to nearest, no flush to zero, no
// denormals-are-zero, no flags. Set in full because not every C library's default
// environment clears the flush bits.
constexpr unsigned kDefaultSseControl = 0x1F80;
#endif

}  // namespace

DefaultFloatEnvironment::DefaultFloatEnvironment() noexcept {
  std::fegetenv(&saved_);
#if defined(RIGMINT_HAVE_MXCSR)
  savedSseControl_ = _mm_getcsr();
#endif
  std::fesetenv(FE_DFL_ENV);
#if defined(RIGMINT_HAVE_MXCSR)
  _mm_setcsr(kDefaultSseControl);
#endif
}

DefaultFloatEnvironment::~DefaultFloatEnvironment() {
  std::fesetenv(&saved_);
#if defined(RIGMINT_HAVE_MXCSR)
  _mm_setcsr(savedSseControl_);
#endif
}
