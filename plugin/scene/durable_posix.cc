#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "plugin/scene/durable.h"

namespace durable {

// File systems that can not flush (EINVAL, ENOTSUP) keep what they have: that is no failure.
bool flushFile(std::FILE* file) {
  return ::fsync(::fileno(file)) == 0 || errno == EINVAL || errno == ENOTSUP;
}

void flushFolder(const std::filesystem::path& folder) noexcept {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace durable
