#pragma once
// Parameters of chart segmentation, chart unwrapping and atlas packing, and
// the one process-wide lock the core's parallel drivers take around shared
// counters and progress reports.
#include "atlas/UnwrapMethod.h"
#include "base/ArrayHandles.h"

#include <cstdint>
#include <mutex>

namespace tsn {

struct SegmentationParams {
    double cutAngleDeg = 85.0;
    double chartAngleDeg = 160.0;
    bool segmentationFlag = false;
    std::uint64_t maxPrimitivesPerChart = 10000;
};

struct UnwrapParams {
    UnwrapMethod method = UnwrapMethod::Isometric;
    bool cutOverlappingPieces = true;
    const DoubleVector* vertexWeights = nullptr; // per mesh vertex, for the isometric method
    double weightFactor = 0.0;
};

enum class PackingMethod : int { Hierarchy = 0, Fast64 = 1 };

struct PackingParams {
    PackingMethod method = PackingMethod::Hierarchy;
    double chartPadding = 0.0;
    int pixelDistance = 1;
    int resolution = 512;
    double aspect = 1.0;
};

// Listeners are never called concurrently: every progress report of a
// parallel loop happens under this lock.
std::mutex& coreLock();

} // namespace tsn
