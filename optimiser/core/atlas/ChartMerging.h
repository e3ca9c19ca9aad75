#pragma once
// Merging of small charts after growing: in rounds, every small chart joins
// the heaviest neighbouring chart it may join, until a round changes nothing
// or the chart count reaches the desired minimum.
#include "base/ArrayHandles.h"
#include "base/Metrics.h"

#include <cstdint>
#include <vector>

namespace tsn {

// labels (one per triangle, each below chartCount) and chartCount are
// rewritten with compact ids in the surviving charts' order. normals and
// areas are optional. Returns the number of rounds run.
std::uint64_t mergeSmallCharts(const UIntVector& indices, const std::vector<std::uint32_t>& opposite,
                               std::vector<std::uint64_t>& labels, std::uint64_t& chartCount,
                               const std::vector<double>* normals, const std::vector<double>* areas,
                               std::uint64_t minDesiredChartCount, double cutAngleDeg, double chartAngleDeg,
                               Metrics* metrics);

} // namespace tsn
