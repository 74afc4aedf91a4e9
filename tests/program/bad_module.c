/* A plug-in module that is wrong in the one way BAD_MODULE_KIND picks:
 *   1 no descriptor        2 bad magic            3 bad descriptor version   4 bad machine code
 *   5 startup refuses       6 no Rigmint server   7 activation fails         8 shows no panel
 *   9 confirms its panel but writes nothing
 *  10 never returns, as a plug-in at work on a huge scene (the run is ended by a signal) */
#include <stddef.h>
#if BAD_MODULE_KIND == 10
#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif
#endif

#include "contract/contract.h"
#include "plugin/abi/host_api.h"

#define EXPORT __attribute__((visibility("default")))

#if BAD_MODULE_KIND == 1
EXPORT const int not_a_descriptor = 1;
#else

static void* startup(void) {
  return BAD_MODULE_KIND == 5 ? NULL : (void*)4;
}
static void shutdown(void* data) {
  (void)data;
}

/* A panel with the scene file field, confirmed and read back by nobody. */
static void confirmPanel(HostPanelServices* panels) {
  HostControlDesc text = {HOST_DESC_TEXT, {{NULL}}};
  HostControlDesc file = {HOST_DESC_FILE, {{NULL}}};
  HostPanel* panel = panels->create("Nothing", panels);
  if (panel == NULL) return;
  panels->addControl(panel, HOST_TEXT_CONTROL, &text, "");
  file.value.file.width = 32;
  panels->addControl(panel, HOST_FILE_CONTROL, &file, RIGMINT_LABEL_SCENE_FILE);
  panels->open(panel, HOST_PANF_OPEN);
  panels->destroy(panel);
}

static int activate(int version, HostGlobalFunc global, void* local, void* serverData) {
  (void)version;
  (void)local;
  (void)serverData;
  if (BAD_MODULE_KIND == 9) confirmPanel((HostPanelServices*)global(HOST_PANEL_SERVICE, 0));
#if BAD_MODULE_KIND == 10
  for (;;) {
#ifdef _WIN32
    Sleep(INFINITE);
#else
    pause();
#endif
  }
#endif
  return BAD_MODULE_KIND == 7 ? HOST_AFUNC_BADGLOBAL : HOST_AFUNC_OK;
}

static const HostServerRecord servers[] = {
    {HOST_COMMAND_CLASS, BAD_MODULE_KIND == 6 ? "TQ_OTHER" : RIGMINT_SERVER_NAME, activate},
    {NULL, NULL, NULL},
};

EXPORT const HostModuleDescriptor _mod_descrip = {
    BAD_MODULE_KIND == 2 ? 0x19941204u : HOST_MODULE_MAGIC,
    BAD_MODULE_KIND == 3 ? 3u : HOST_MODULE_VERSION,
    BAD_MODULE_KIND == 4 ? 0x200u : HOST_MODULE_MACHINE,
    startup,
    shutdown,
    servers,
};
#endif
