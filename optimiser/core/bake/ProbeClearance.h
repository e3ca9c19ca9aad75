#pragma once
// Probe rays that cannot meet the target. Where every target triangle near a
// triangle lies on or below that triangle's plane (the target is locally
// convex there), a probe that starts clearly above the plane and does not
// descend towards it meets nothing within its length: it need not be cast.
#include "raycast/RayCasterEmbree.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace tsn {

class ProbeClearance {
public:
    // reach: the longest ray the table answers for, measured from the
    // triangle's corners. Keeps a reference to the caster.
    ProbeClearance(const RayCasterEmbree& target, double reach);
    ~ProbeClearance();
    ProbeClearance(const ProbeClearance&) = delete;
    ProbeClearance& operator=(const ProbeClearance&) = delete;

    // True when none of the rays, as they would be cast in single precision,
    // can meet any target triangle: then every one of them misses. False
    // when that cannot be shown; the rays must then be cast. Each triangle's
    // neighbourhood is examined once, on first use; safe from any number of
    // threads.
    bool allMiss(std::uint32_t triangle, const CasterRay* rays, int count) const;

    struct Neighbourhood;

private:
    bool examine(std::uint32_t triangle) const;

    const RayCasterEmbree& target_;
    double reach_ = 0.0;
    std::uint64_t triangles_ = 0;
    // Per triangle: 0 not yet examined, 1 open above, 2 not shown open, 3
    // being examined by some thread. The thread that claims a triangle
    // writes its neighbourhood before it publishes 1.
    std::unique_ptr<std::atomic<std::uint8_t>[]> state_;
    std::unique_ptr<Neighbourhood[]> near_;
};

} // namespace tsn
