/*
 * Merges nearby points of a layer by marking those its polygons use, welding only these and
 * remapping the polygons to the result.
 */
#include "headless/weld_layer.h"

#include <cstdint>
#include <vector>

#include "rig/weld.h"

namespace rigmint {

void weldLayer(MeshLayer& layer, double distance) {
  std::vector<bool> used(layer.points.size(), false);
  for (const MeshPolygon polygon : layer.polygons) {
    for (const uint32_t point : polygon.points) used[point] = true;
  }
  layer.polygons.remapPoints(rig::weldPoints(layer.points, distance, &used));
}

}  // namespace rigmint
