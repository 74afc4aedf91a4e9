// The host's callbacks are called from inside the plug-in, which is C to its host: no exception
// may unwind through its frames (nor cross the module's boundary). A callback's work runs
// guarded: the first exception is kept, to be rethrown once the activation has returned, and
// the plug-in gets a plain failure value instead.
#ifndef RIGMINT_PROGRAM_HOST_CALLBACK_GUARD_H
#define RIGMINT_PROGRAM_HOST_CALLBACK_GUARD_H

#include <exception>

namespace rigmint {

template <class R, class Work>
R guarded(std::exception_ptr& failure, R fallback, Work&& work) noexcept {
  try {
    return work();
  } catch (...) {
    if (!failure) failure = std::current_exception();
    return fallback;
  }
}

template <class Work>
void guarded(std::exception_ptr& failure, Work&& work) noexcept {
  try {
    work();
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
}

}  // namespace rigmint

#endif  // RIGMINT_PROGRAM_HOST_CALLBACK_GUARD_H
