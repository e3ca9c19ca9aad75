#pragma once

#include "kit/Base/Base_Export.h"

namespace ferrox {

// The blocks that oneTBB's scalable allocator keeps for reuse. A program
// may have OpenCASCADE allocate through it (Base_ProgramAllocator.h), and
// then every thread keeps the blocks it freed in pools of its own (up to a
// few MiB a thread, large blocks among them), which no other thread takes
// back. A phase that runs on every core leaves such pools on each thread,
// and a next phase on every core takes fresh pages beside them.
class FERROX_EXPORT Base_ThreadCaches {
public:
  // Hands the blocks of every thread's pools and of the allocator's shared
  // caches back, so that the next allocations, on any thread, reuse the
  // memory or take it anew from the system. Blocks in use stay where they
  // are. Safe while other threads allocate; without the scalable allocator
  // in use there is nothing to hand back.
  static void Release() noexcept;
};

}  // namespace ferrox
