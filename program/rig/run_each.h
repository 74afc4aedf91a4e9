// Work in parts that may run side by side, handed down by whoever may start threads (the
// commands, through the platform): the lower layers take it as a value and start none.
#ifndef RIGMINT_PROGRAM_RIG_RUN_EACH_H
#define RIGMINT_PROGRAM_RIG_RUN_EACH_H

#include <cstddef>
#include <functional>

namespace rigmint::rig {

// Runs work(0), ..., work(count - 1), each once, in any order and perhaps side by side, and
// returns once all are done. Where a caller lets its work throw, what one throws is thrown then;
// the others say that their work throws nothing. Empty: the caller runs them one after the other.
using RunEach =
    std::function<void(std::size_t count, const std::function<void(std::size_t)>& work)>;

// Runs work(0) to work(count - 1) through `runEach`, or here one after the other when it is
// empty.
inline void eachPart(const RunEach& runEach, std::size_t count,
                     const std::function<void(std::size_t)>& work) {
  if (runEach) {
    runEach(count, work);
  } else {
    for (std::size_t k = 0; k < count; ++k) work(k);
  }
}

}  // namespace rigmint::rig

#endif  // RIGMINT_PROGRAM_RIG_RUN_EACH_H
