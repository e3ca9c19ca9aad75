/*
 * Turns physical memory and a per-triangle cost into a triangle limit. The cost is a process-wide
 * atomic that a run sets before its checks; the limit is recomputed on each call, so it follows a
 * later change.
 */
#include "settings/MemoryBound.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>

namespace tsnio::utils {
namespace {

std::atomic<std::uint64_t>& runBytes() {
  static std::atomic<std::uint64_t> bytes{kBytesPerComposedTriangle};
  return bytes;
}

std::uint64_t boundedMemory() {
  const std::uint64_t memory = physicalMemoryBytes();
  return memory > 0 ? memory : std::uint64_t(16) << 30;
}

} // namespace

// The lower bound also keeps the divisor in maxComposedTriangles above zero.
void setRunBytesPerTriangle(std::uint64_t bytes) { runBytes() = std::max(bytes, kBytesPerComposedTriangle); }

std::uint64_t runBytesPerTriangle() { return runBytes().load(); }

std::uint64_t physicalMemoryBytes() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || pageSize <= 0) return 0;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

// With 16 GiB, 256 bytes per triangle allow 67108864 triangles and 320 bytes allow 53687091, as
// the division rounds down.
std::uint64_t maxComposedTriangles() { return boundedMemory() / runBytesPerTriangle(); }

std::string memoryBoundFigures() {
  // gcc 12 false positive: -Wrestrict in the inlined copy of a literal into a std::string.
  #pragma GCC diagnostic push
  #if !defined(__clang__)
  #pragma GCC diagnostic ignored "-Wrestrict"
  #endif
  return "(" + std::to_string(boundedMemory()) + " bytes at " + std::to_string(runBytesPerTriangle()) +
         " bytes per triangle)";
  #pragma GCC diagnostic pop
}

} // namespace tsnio::utils
