// The glTF library's implementation, compiled once here: it writes models to memory and
// streams only, reads and writes no images and no files of its own.
// Its file writers are compiled even without file access and need <fstream>.
#include <fstream>

#define TINYGLTF_IMPLEMENTATION
#include <tiny_gltf.h>
