#pragma once
// Vector quantisation of the ETC1S codebooks: points are split top-down,
// always the cluster of largest squared error first, each split a short
// two-means run. The result does not depend on thread count or timing.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tsnx::Ktx2 {

// Cluster number of every point (dims floats each, points.size() / dims of
// them), numbers 0..k-1 with k <= maxClusters; fewer clusters when the
// points have fewer distinct values.
std::vector<std::uint32_t> clusterPoints(const std::vector<float>& points, std::size_t dims, std::size_t maxClusters,
                                         std::uint32_t& clusterCount);

} // namespace tsnx::Ktx2
