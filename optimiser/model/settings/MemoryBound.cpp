#include "settings/MemoryBound.h"

#include <unistd.h>

namespace tsnio::utils {

std::uint64_t physicalMemoryBytes() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || pageSize <= 0) return 0;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

std::uint64_t maxComposedTriangles() {
  const std::uint64_t memory = physicalMemoryBytes();
  return (memory > 0 ? memory : std::uint64_t(16) << 30) / kBytesPerComposedTriangle;
}

} // namespace tsnio::utils
