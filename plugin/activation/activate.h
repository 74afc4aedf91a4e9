// The command's activation: one whole run, from the version check to the release of the run.
#ifndef RIGMINT_PLUGIN_ACTIVATION_ACTIVATE_H
#define RIGMINT_PLUGIN_ACTIVATION_ACTIVATE_H

#include "plugin/abi/host_api.h"

// The "CommandSequence" server's activation (HostActivateFunc). Returns HOST_AFUNC_OK when the
// run ended, whether or not a scene was written; HOST_AFUNC_BADVERSION, HOST_AFUNC_BADGLOBAL or
// HOST_AFUNC_BADCOMMAND when the host lacks what the run needs. No exception leaves it: a run
// that fails (memory exhausted) ends with every host object released and returns HOST_AFUNC_OK.
// The run computes in the default floating-point state; the caller's state is restored.
int activateCommand(int version, HostGlobalFunc global, void* local, void* serverData) noexcept;

#endif  // RIGMINT_PLUGIN_ACTIVATION_ACTIVATE_H
