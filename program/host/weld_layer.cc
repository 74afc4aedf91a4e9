/*
 * Merges close points of a layer by redirecting its polygons to the kept ones.
 */
#include "program/host/weld_layer.h"

#include <cstdint>
#include <vector>

#include "program/rig/weld.h"

namespace rigmint {

std::vector<uint32_t> weldLayer(MeshLayer& layer, double distance) {
  std::vector<bool> used(layer.points.size(), false);
  for (const MeshPolygon polygon : layer.polygons) {
    // Each index must be below layer.points.size(), the length of used.
    for (const uint32_t point : polygon.points) used[point] = true;
  }
  std::vector<uint32_t> into = rig::weldPoints(layer.points, distance, &used);
  layer.polygons.remapPoints(into);
  return into;
}

}  // namespace rigmint
