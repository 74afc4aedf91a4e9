#include "plugin/activation/activate.h"

#include <optional>

#include "plugin/activation/float_environment.h"
#include "plugin/activation/messages.h"
#include "plugin/activation/write_scene.h"
#include "plugin/capture/capture.h"
#include "plugin/frame/run_state.h"
#include "plugin/panel/options_panel.h"

namespace {

// The run after the checks. Every host object and the run itself are owned by scopes below,
// so an exception leaves nothing open.
void performRun(const HostCommandContext& context, HostCommandCode selPoint,
                HostCommandCode selPolygon, HostPanelServices* panels, HostGlobalFunc global) {
  std::optional<RunState> run = captureChains(context, selPoint, selPolygon);
  if (!run) return;
  runOptionsPanel(*run, panels, global, writeScene);
  releaseChains(*run);
}

}  // namespace

int activateCommand(int version, HostGlobalFunc global, void* local,
                    void* /*serverData*/) noexcept {
  // The host's thread may compute with other rounding or flush denormals; the run's numbers
  // must not depend on it, and the host gets its own state back on every way out.
  const DefaultFloatEnvironment arithmetic;
  if (version != HOST_COMMAND_VERSION) return HOST_AFUNC_BADVERSION;

  auto lookup = [global](const char* name) {
    return global != nullptr ? global(name, 0) : nullptr;
  };
  setMessageService(static_cast<const HostMessageService*>(lookup(HOST_MESSAGE_SERVICE)));
  const bool hasMessages = messageService() != nullptr;
  const bool hasFileRequest = lookup(HOST_FILE_REQUEST_SERVICE) != nullptr;
  auto* panels = static_cast<HostPanelServices*>(lookup(HOST_PANEL_SERVICE));
  if (!hasMessages || !hasFileRequest || panels == nullptr) return HOST_AFUNC_BADGLOBAL;

  const auto* context = static_cast<const HostCommandContext*>(local);
  if (context == nullptr) return HOST_AFUNC_BADCOMMAND;
  const HostCommandCode selPoint = context->lookup(context->data, "SEL_POINT");
  const HostCommandCode selPolygon = context->lookup(context->data, "SEL_POLYGON");
  if (selPoint == 0 || selPolygon == 0) return HOST_AFUNC_BADCOMMAND;

  try {
    performRun(*context, selPoint, selPolygon, panels, global);
  } catch (...) {
    // Memory ran out somewhere in the run (nothing else throws). Everything it held is released
    // by now, the mesh edit ended and the panel gone; the user is told why nothing came of it.
    showError(kNotEnoughMemory, "");
  }
  return HOST_AFUNC_OK;
}
