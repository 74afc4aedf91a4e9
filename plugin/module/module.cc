// The module's descriptor: the one symbol the host looks up after loading the module.
#include <cstdint>

#include "contract/contract.h"
#include "plugin/abi/host_api.h"
#include "plugin/activation/activate.h"

#if defined(_WIN32)
#define RIGMINT_EXPORT __declspec(dllexport)
#else
#define RIGMINT_EXPORT __attribute__((visibility("default")))
#endif

namespace {

void* moduleStartup() {
  return reinterpret_cast<void*>(std::uintptr_t{4});
}

void moduleShutdown(void* /*startupData*/) {}

const HostServerRecord kServers[] = {
    {HOST_COMMAND_CLASS, RIGMINT_SERVER_NAME, activateCommand},
    {nullptr, nullptr, nullptr},
};

}  // namespace

extern "C" RIGMINT_EXPORT const HostModuleDescriptor _mod_descrip = {
    HOST_MODULE_MAGIC, HOST_MODULE_VERSION, HOST_MODULE_MACHINE,
    moduleStartup,     moduleShutdown,      kServers,
};

// On a 32-bit target the host reads the descriptor as six 32-bit words.
static_assert(sizeof(void*) != 4 ||
                  (sizeof(_mod_descrip.magic) == 4 && sizeof(_mod_descrip.version) == 4 &&
                   sizeof(_mod_descrip.machine) == 4 && sizeof(_mod_descrip.startup) == 4 &&
                   sizeof(_mod_descrip.shutdown) == 4 && sizeof(_mod_descrip.servers) == 4 &&
                   sizeof(HostModuleDescriptor) == 24),
              "every descriptor field is 32 bits on a 32-bit target");
