#include "kit/Base/Base_ThreadCaches.h"

#include <oneapi/tbb/scalable_allocator.h>

namespace ferrox {

void Base_ThreadCaches::Release() noexcept {
  // Cleans the caches of all threads, the shared large-block cache and the
  // allocator's free regions; the result says only whether anything was
  // there to clean.
  (void)scalable_allocation_command(TBBMALLOC_CLEAN_ALL_BUFFERS, nullptr);
}

}  // namespace ferrox
