// The options panel: bone colours, Active and Visible for both kinds of bones, the control
// bones' rest length, the transform bones' length rate and the scene file name.
#ifndef RIGMINT_PLUGIN_PANEL_OPTIONS_PANEL_H
#define RIGMINT_PLUGIN_PANEL_OPTIONS_PANEL_H

#include "plugin/abi/host_api.h"
#include "plugin/frame/run_state.h"

inline constexpr const char* kPanelTitle = "Rigmint ver1.00";

// Called once the user confirmed and the values are in the run (the scene writer).
using ConfirmFunc = int (*)(RunState& run);

// Builds, lays out and fills the panel from `run`, shows it, and when the user confirms copies
// the values back into `run` and calls `onConfirm`. Stores `global` into the services record
// before adding controls. The panel is destroyed before returning, also when an exception
// leaves. Returns false only when the host created no panel.
bool runOptionsPanel(RunState& run, HostPanelServices* services, HostGlobalFunc global,
                     ConfirmFunc onConfirm);

#endif  // RIGMINT_PLUGIN_PANEL_OPTIONS_PANEL_H
