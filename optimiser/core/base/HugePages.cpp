/*
 * Rounds a buffer's address range to page boundaries, then either passes the whole huge pages
 * inside it to the kernel as advice or writes to its small pages from several threads.
 */
#include "base/HugePages.h"

#include "base/ParallelWork.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace tsn {

void adviseHugePages(const void* data, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;
    const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(data);
    if (!data || bytes < kHugePage) return;
    // Rounds the start up and the end down, so neighbouring memory is left out: 4 MiB starting at
    // address 3 MiB gives 4 to 6 MiB.
    const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t last = (begin + bytes) & ~(kHugePage - 1);
    if (last <= first) return;
    // Failure (an older kernel, huge pages switched off) leaves the pages as they are.
    ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

void prefaultInParallel(void* data, std::size_t bytes) {
    constexpr std::uintptr_t kPage = 4096;
    if (!data || bytes < (std::size_t(4) << 20)) return;
    const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (begin + kPage - 1) & ~(kPage - 1);
    // Rounding up counts a last page that is only partly covered, since its first byte still lies
    // inside.
    const std::size_t pages = (begin + bytes - first + kPage - 1) / kPage;
    // At least 2 MiB a thread.
    const int threads = parallelThreads(pages, 512);
    if (threads < 2) return;
    unsigned char* const page = reinterpret_cast<unsigned char*>(first);
#pragma omp parallel for schedule(static) num_threads(threads)
    for (std::size_t k = 0; k < pages; ++k) page[k * kPage] = 0;
}

} // namespace tsn
