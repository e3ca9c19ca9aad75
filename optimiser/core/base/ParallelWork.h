#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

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

// Where share k of `shares` contiguous shares of n items starts; share k is
// [shareStart(n, k, shares), shareStart(n, k + 1, shares)).
inline std::size_t shareStart(std::size_t n, int k, int shares) {
    return n * std::size_t(k) / std::size_t(shares);
}

// Sorts [first, last) by `less`, a long range on several threads: contiguous
// shares sorted side by side, then merged pairwise. Only for ranges in which
// no two elements compare equivalent unless they are equal (keys that end in
// a unique number), where every sort gives the same sequence, so the result
// does not depend on the thread count.
template <class Iterator, class Less>
void sortInParallel(Iterator first, Iterator last, Less less, std::uint64_t perThread = std::uint64_t(1) << 16) {
    const std::size_t n = std::size_t(last - first);
    const int shares = parallelThreads(n, perThread);
    if (shares < 2) {
        std::sort(first, last, less);
        return;
    }
    std::vector<std::ptrdiff_t> bounds(std::size_t(shares) + 1);
    for (int k = 0; k <= shares; ++k) bounds[std::size_t(k)] = std::ptrdiff_t(shareStart(n, k, shares));
#pragma omp parallel for schedule(static, 1) num_threads(shares)
    for (int k = 0; k < shares; ++k) std::sort(first + bounds[std::size_t(k)], first + bounds[std::size_t(k) + 1], less);
    for (int width = 1; width < shares; width *= 2) {
        const int merges = (shares - width + 2 * width - 1) / (2 * width);
#pragma omp parallel for schedule(static, 1) num_threads(merges)
        for (int m = 0; m < merges; ++m) {
            const int k = 2 * m * width;
            std::inplace_merge(first + bounds[std::size_t(k)], first + bounds[std::size_t(k + width)],
                               first + bounds[std::size_t(std::min(k + 2 * width, shares))], less);
        }
    }
}

} // namespace tsn
