// Work in parts that may run side by side, handed down by whoever may start threads.
#ifndef RIGMINT_PROGRAM_EXPORT_RUN_EACH_H
#define RIGMINT_PROGRAM_EXPORT_RUN_EACH_H

#include <cstddef>
#include <functional>

namespace rigmint::exporter {

// Runs work(0), ..., work(count - 1), each once, in any order and perhaps side by side, and
// returns once all are done; what one throws is thrown then. Empty: one after the other here.
using RunEach =
    std::function<void(std::size_t count, const std::function<void(std::size_t)>& work)>;

}  // namespace rigmint::exporter

#endif  // RIGMINT_PROGRAM_EXPORT_RUN_EACH_H
