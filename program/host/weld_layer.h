// --weld and --weld-distance: the points of a layer made one before it is served.
#ifndef RIGMINT_PROGRAM_HOST_WELD_LAYER_H
#define RIGMINT_PROGRAM_HOST_WELD_LAYER_H

#include <cstdint>
#include <vector>

#include "program/readers/mesh.h"

namespace rigmint {

// Makes the points the layer's polygons use one point where they lie within `distance` of
// each other (exactly at one position for 0): in file order, each merges into the first kept
// point within reach, and every polygon then refers to that point. Points no polygon uses take
// no part. The points themselves stay as read, so their numbers remain the file's. Returns the
// point each point became.
std::vector<uint32_t> weldLayer(MeshLayer& layer, double distance);

}  // namespace rigmint

#endif  // RIGMINT_PROGRAM_HOST_WELD_LAYER_H
