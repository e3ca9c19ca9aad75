#include "base/ParallelWork.h"

#include <gtest/gtest.h>

#include <omp.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace {

// Keys with many equal first members, made unique by their second (as the
// callers' keys end in a unique number): any misplaced share or merge bound
// shows as a difference from one sequential sort.
std::vector<std::pair<double, std::uint32_t>> shuffledKeys(std::size_t n) {
    std::mt19937 random(11);
    std::uniform_int_distribution<int> coarse(0, 50);
    std::vector<std::pair<double, std::uint32_t>> keys(n);
    for (std::size_t i = 0; i < n; ++i) keys[i] = {double(coarse(random)) * 0.5, std::uint32_t(i)};
    std::shuffle(keys.begin(), keys.end(), random);
    return keys;
}

TEST(ParallelWork, SortInParallelGivesTheSequentialOrderForEveryShareCount) {
    const int before = omp_get_max_threads();
    // Lengths around the share bounds, share sizes that give one to seven
    // shares (odd counts leave an unpaired share at some merge level).
    const std::size_t lengths[] = {0, 1, 2, 999, 1000, 1001, 7001};
    const std::uint64_t perThread[] = {1000, 300, 1};
    for (const int threads : {1, 2, 3, 7}) {
        omp_set_num_threads(threads);
        for (const std::size_t n : lengths) {
            for (const std::uint64_t share : perThread) {
                auto keys = shuffledKeys(n);
                auto expected = keys;
                std::sort(expected.begin(), expected.end());
                tsn::sortInParallel(keys.begin(), keys.end(), std::less<>(), share);
                EXPECT_TRUE(keys == expected) << threads << " threads, " << n << " keys, " << share << " a share";
            }
        }
    }
    omp_set_num_threads(before);
}

} // namespace
