// A file of the headless host that reaches the plug-in's records: the layer check must refuse it.
#include "plugin/frame/run_state.h"
