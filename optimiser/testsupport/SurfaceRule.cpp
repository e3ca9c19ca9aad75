#include "testsupport/SurfaceRule.h"

#include "testsupport/ClosestPoint.h"
#include "testsupport/SurfaceDistance.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tsntest {
namespace {

Eigen::Vector3d corner(const std::vector<double>& positions, const std::vector<std::uint32_t>& indices, std::size_t t,
                       int k) {
    const double* p = positions.data() + 3 * std::size_t(indices[3 * t + std::size_t(k)]);
    return {p[0], p[1], p[2]};
}

} // namespace

double triangleSurfaceArea(const std::vector<double>& positions, const std::vector<std::uint32_t>& indices) {
    double sum = 0.0;
    for (std::size_t t = 0; t < indices.size() / 3; ++t) {
        const Eigen::Vector3d a = corner(positions, indices, t, 0);
        sum += 0.5 * (corner(positions, indices, t, 1) - a).cross(corner(positions, indices, t, 2) - a).norm();
    }
    return sum;
}

SurfaceKept measureSurfaceKept(const std::vector<double>& inputPositions, const std::vector<std::uint32_t>& inputIndices,
                               const std::vector<double>& outputPositions,
                               const std::vector<std::uint32_t>& outputIndices, std::size_t samples,
                               double boundOfDiagonal) {
    SurfaceKept kept;
    const double inputArea = triangleSurfaceArea(inputPositions, inputIndices);
    if (!(inputArea > 0.0) || samples == 0) return kept;
    kept.area = triangleSurfaceArea(outputPositions, outputIndices) / inputArea;
    if (outputIndices.empty()) return kept;
    Eigen::Vector3d lo = Eigen::Vector3d::Constant(std::numeric_limits<double>::infinity()), hi = -lo;
    for (std::size_t v = 0; v < inputPositions.size() / 3; ++v) {
        const Eigen::Vector3d p(inputPositions[3 * v], inputPositions[3 * v + 1], inputPositions[3 * v + 2]);
        lo = lo.cwiseMin(p);
        hi = hi.cwiseMax(p);
    }
    const double diagonal = (hi - lo).norm();
    const ClosestPointLocator locator(outputPositions, outputIndices);
    const std::vector<double> points = sampleSurface(inputPositions, inputIndices, samples, 7);
    std::size_t far = 0;
    for (std::size_t i = 0; i + 2 < points.size(); i += 3) {
        const double d = locator.find(points.data() + i).distance / diagonal;
        kept.farthest = std::max(kept.farthest, d);
        if (d > boundOfDiagonal) ++far;
    }
    kept.farShare = double(far) / double(samples);
    return kept;
}

} // namespace tsntest
