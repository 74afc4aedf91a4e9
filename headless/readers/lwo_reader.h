// The modeler's object files, both generations (FORM LWOB and FORM LWO2), big-endian.
#ifndef RIGMINT_HEADLESS_READERS_LWO_READER_H
#define RIGMINT_HEADLESS_READERS_LWO_READER_H

#include <string>
#include <string_view>

#include "headless/readers/mesh.h"

namespace rigmint {

// Reads bytes that begin with "FORM". Throws InputError "PATH: byte OFFSET: what is wrong".
Mesh readLwo(std::string_view bytes, const std::string& path);

}  // namespace rigmint

#endif  // RIGMINT_HEADLESS_READERS_LWO_READER_H
