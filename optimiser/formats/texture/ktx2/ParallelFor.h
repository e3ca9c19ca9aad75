#pragma once
// Runs body(i) for i in [0, count) on up to `threads` threads. Each index is
// computed independently, so results do not depend on the thread count.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace tsnx::Ktx2 {

template <typename Body>
void parallelFor(std::size_t count, unsigned threads, const Body& body) {
    const std::size_t workers = std::min<std::size_t>(threads ? threads : 1, count);
    if (workers <= 1) {
        for (std::size_t i = 0; i < count; ++i) body(i);
        return;
    }
    std::atomic<std::size_t> next{0};
    constexpr std::size_t kChunk = 64;
    auto run = [&] {
        for (;;) {
            const std::size_t begin = next.fetch_add(kChunk);
            if (begin >= count) return;
            for (std::size_t i = begin; i < std::min(count, begin + kChunk); ++i) body(i);
        }
    };
    std::vector<std::thread> pool;
    for (std::size_t t = 1; t < workers; ++t) pool.emplace_back(run);
    run();
    for (std::thread& thread : pool) thread.join();
}

} // namespace tsnx::Ktx2
