// The modeler's object files, both generations (FORM LWOB and FORM LWO2), big-endian.
#ifndef RIGMINT_PROGRAM_READERS_LWO_READER_H
#define RIGMINT_PROGRAM_READERS_LWO_READER_H

#include <string>
#include <string_view>

#include "program/readers/mesh.h"

namespace rigmint {

// Reads bytes that begin with "FORM". Throws InputError "PATH: byte OFFSET: what is wrong".
Mesh readLwo(std::string_view bytes, const std::string& path);

}  // namespace rigmint

#endif  // RIGMINT_PROGRAM_READERS_LWO_READER_H
