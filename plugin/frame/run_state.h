// The record of one command run: the captured chains, the bone options, the scene path and the
// handles of the host objects the run holds. Created by capture, edited by the panel, reordered
// and numbered by the scene writer, released when the activation ends.
#ifndef RIGMINT_PLUGIN_FRAME_RUN_STATE_H
#define RIGMINT_PLUGIN_FRAME_RUN_STATE_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "contract/contract.h"

struct HostMeshEdit;
struct HostControl;

// Bone colours, in the order of the panel's popup. The scene file carries index + 1.
inline constexpr int kColorCount = RIGMINT_COLOR_COUNT;
inline constexpr const char* kColorNames[kColorCount + 1] = {RIGMINT_COLOR_NAMES, nullptr};

// One point of a chain. Two points are the same joint exactly when their ids compare equal.
struct ChainPoint {
  void* pointId = nullptr;  // the host's point identifier, opaque
  double position[3] = {0, 0, 0};
  int32_t boneNumber = -1;  // control bone standing at this point; set by the scene writer
};

// One captured polygon: a chain of joints from its first point to its last (not closed).
struct Chain {
  void* polygonId = nullptr;  // the host's polygon identifier, opaque, only stored
  int32_t pointCount = 0;     // always points.size()
  std::vector<ChainPoint> points;
};

// The panel's controls, in the order the run keeps them.
enum PanelControlSlot {
  kSceneFileControl,
  kControlColorLabel,
  kControlColorPopup,
  kControlActiveButton,
  kControlVisibleButton,
  kTransformColorLabel,
  kTransformColorPopup,
  kTransformActiveButton,
  kTransformVisibleButton,
  kControlLengthField,
  kTransformRateField,
  kPanelControlCount
};

inline constexpr int kSceneFileSize = RIGMINT_SCENE_PATH_MAX + 1;  // the longest path and the NUL

struct RunState {
  int32_t chainCount = 0;     // always chains.size()
  std::vector<Chain> chains;  // capture order until the scene writer reorders them

  int controlColor = RIGMINT_DEFAULT_CONTROL_COLOR;
  int controlActive = RIGMINT_DEFAULT_ACTIVE;
  int controlVisible = RIGMINT_DEFAULT_VISIBLE;
  double controlLength = RIGMINT_DEFAULT_CONTROL_LENGTH;

  int transformColor = RIGMINT_DEFAULT_TRANSFORM_COLOR;
  int transformActive = RIGMINT_DEFAULT_ACTIVE;
  int transformVisible = RIGMINT_DEFAULT_VISIBLE;
  double transformRate = RIGMINT_DEFAULT_TRANSFORM_RATE;

  char sceneFile[kSceneFileSize] = {};  // empty: nothing is written

  HostMeshEdit* meshEdit = nullptr;                     // open during capture only
  HostControl* panelControls[kPanelControlCount] = {};  // valid while the panel exists
};

// A run with the default options, holding `meshEdit`, with room reserved for `capacity` chains.
RunState makeRunState(HostMeshEdit* meshEdit, int capacity);

// Appends a chain and keeps chainCount in step. The array grows when the counted capacity
// turns out too small, so no chain is ever written past its end or dropped.
void appendChain(RunState& run, Chain&& chain);

// Lets every chain's points go, leaving the chains empty. Equivalent to clearing the array, but
// it asks a few chains ahead for the allocator's records around each block: the ordering has
// scattered the chains over memory, and letting each block go would otherwise wait on memory.
void releaseChains(RunState& run);

#endif  // RIGMINT_PLUGIN_FRAME_RUN_STATE_H
