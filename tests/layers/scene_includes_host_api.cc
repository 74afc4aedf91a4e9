// A file of the scene layer that reaches the host interface: the layer check must refuse it.
#include "plugin/abi/host_api.h"
