// Selection capture: runs the selection commands, then reads every selected polygon of the
// mesh as a chain of points with their identifiers and positions.
#ifndef RIGMINT_PLUGIN_CAPTURE_CAPTURE_H
#define RIGMINT_PLUGIN_CAPTURE_CAPTURE_H

#include <optional>

#include "plugin/abi/host_api.h"
#include "plugin/frame/run_state.h"

// Clears the point selection, selects the polygons of the visible layers, opens a mesh edit and
// fills a new run with one chain per selected polygon, in the host's scan order; then ends the
// edit and clears the polygon selection. Returns no run when the host opens no mesh edit.
// Throws (std::bad_alloc) only when memory runs out; the mesh edit is ended first.
std::optional<RunState> captureChains(const HostCommandContext& context, HostCommandCode selPoint,
                                      HostCommandCode selPolygon);

// The work of the scan callback: appends the polygon to run.chains when it is selected, reading
// its points through run.meshEdit. Returns HOST_SCAN_STOP when a point lookup fails (the
// polygon is then dropped), HOST_SCAN_CONTINUE otherwise. May throw std::bad_alloc; the
// callback the host calls catches it.
int capturePolygon(RunState& run, const HostPolygonInfo& polygon);

#endif  // RIGMINT_PLUGIN_CAPTURE_CAPTURE_H
