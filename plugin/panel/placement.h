// Moves panel controls relative to one another. Every move sets x first, then y; a missing
// (null) control makes a placement do nothing.
#ifndef RIGMINT_PLUGIN_PANEL_PLACEMENT_H
#define RIGMINT_PLUGIN_PANEL_PLACEMENT_H

#include "plugin/abi/host_api.h"

// Reads an integer attribute (HOST_CTL_X, _Y, _W, _H) of an existing control.
int controlInt(HostControl* control, int tag);

// Lines b, c and d up to the right of a, each starting where the previous one ends, at a's y.
// Does nothing unless a and b exist; c and d are optional.
void placeRow(HostControl* a, HostControl* b, HostControl* c = nullptr, HostControl* d = nullptr);

// Gives c the x of ref; c keeps its y.
void alignLeftTo(HostControl* ref, HostControl* c);

// Moves c so that it ends where ref ends; c keeps its y.
void alignRightTo(HostControl* ref, HostControl* c);

// Moves c dx pixels to the right; c keeps its y.
void nudgeRight(HostControl* c, int dx);

#endif  // RIGMINT_PLUGIN_PANEL_PLACEMENT_H
