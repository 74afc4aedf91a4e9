// Which control bone stands at each point of the (ordered) chains.
#ifndef RIGMINT_PLUGIN_SCENE_BONE_NUMBERING_H
#define RIGMINT_PLUGIN_SCENE_BONE_NUMBERING_H

#include <cstdint>

#include "plugin/frame/run_state.h"
#include "plugin/scene/point_ids.h"

// Sets the boneNumber of every point, chain by chain and point by point. A point that occurs in
// an earlier chain takes the number of its last occurrence there (earlier chains in order, their
// points in order, the last match wins); any other point, including one met earlier in its own
// chain only, gets a new bone, numbered 1, 2, 3, ... in this walk's order. Returns the number of
// new bones. The scene writer walks the chains in the same order and writes a control bone
// exactly where a point's number is the next new one. Throws std::bad_alloc when memory runs out.
int32_t numberControlBones(RunState& run);

// The same with the dense point ids of the chains in their present order (as orderChains leaves
// them), which it consumes; ids for another number of chains (none, say) are made anew.
int32_t numberControlBones(RunState& run, PointIds ids);

#endif  // RIGMINT_PLUGIN_SCENE_BONE_NUMBERING_H
