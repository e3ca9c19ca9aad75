#pragma once

#include <algorithm>
#include <cstdint>

#include <omp.h>

namespace tsn {

// The thread count for a parallel loop over `items` items of which one thread
// should get at least `perThread`: small loops run on fewer threads (one when
// a single share covers them), so that waking and synchronising the whole pool
// does not cost more than the work. Only for loops whose results do not
// depend on the thread count.
inline int parallelThreads(std::uint64_t items, std::uint64_t perThread) {
    const std::uint64_t share = std::max<std::uint64_t>(perThread, 1);
    const std::uint64_t wanted = std::max<std::uint64_t>(1, items / share + (items % share != 0));
    const auto available = std::uint64_t(std::max(1, omp_get_max_threads()));
    return int(std::min(wanted, available));
}

} // namespace tsn
