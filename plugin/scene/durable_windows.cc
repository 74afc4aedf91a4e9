#include <io.h>
#include <windows.h>

#include "plugin/scene/durable.h"

namespace durable {

bool flushFile(std::FILE* file) {
  const intptr_t handle = ::_get_osfhandle(::_fileno(file));
  if (handle == -1) return false;
  return ::FlushFileBuffers(reinterpret_cast<HANDLE>(handle)) != 0;
}

// NTFS journals its directory entries; a folder can not be flushed without elevated rights.
void flushFolder(const std::filesystem::path&) noexcept {}

}  // namespace durable
