/* Compiles the host interface as C, so nothing C++-only creeps into it. */
#include "plugin/abi/host_api.h"

#include <stddef.h>

/* Every descriptor field is 32 bits wide on a 32-bit target. */
#if defined(__i386__) || defined(_M_IX86) || \
    (defined(__SIZEOF_POINTER__) && __SIZEOF_POINTER__ == 4)
typedef char host_descriptor_is_six_words[(sizeof(HostModuleDescriptor) == 24) ? 1 : -1];
typedef char host_server_record_is_three_words[(sizeof(HostServerRecord) == 12) ? 1 : -1];
#endif

int hostApiCheckCompiles(void) {
  return (int)offsetof(HostModuleDescriptor, servers);
}
