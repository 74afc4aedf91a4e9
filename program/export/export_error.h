// What an export can not write.
#ifndef RIGMINT_PROGRAM_EXPORT_EXPORT_ERROR_H
#define RIGMINT_PROGRAM_EXPORT_EXPORT_ERROR_H

#include <stdexcept>

namespace rigmint::exporter {

// The armature can not be written in the chosen format; what() says why, without a file name.
class ExportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace rigmint::exporter

#endif  // RIGMINT_PROGRAM_EXPORT_EXPORT_ERROR_H
