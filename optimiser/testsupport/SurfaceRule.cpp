/*
 * Compares an output mesh with its input by area, by sampled distance in both directions, and by
 * open edges that the input's border does not explain. measureSurfaceKept takes the areas first,
 * since an input without area or an output without triangles ends the work early with the
 * remaining defaults in place. The samples come from sampleSurface and are measured by a
 * ClosestPointLocator over the other mesh. Lengths are judged against the input's diagonal in both
 * directions, so the two shares are comparable.
 */
#include "testsupport/SurfaceRule.h"

#include "testsupport/ClosestPoint.h"
#include "testsupport/SurfaceDistance.h"

#include <Eigen/Dense>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <utility>

namespace tsntest {
namespace {

Eigen::Vector3d corner(const std::vector<double>& positions, const std::vector<std::uint32_t>& indices, std::size_t t,
                       int k) {
    const double* p = positions.data() + 3 * std::size_t(indices[3 * t + std::size_t(k)]);
    return {p[0], p[1], p[2]};
}

using Segment = std::pair<Eigen::Vector3d, Eigen::Vector3d>;

// The open edges of a surface over positions welded to a grid of the given
// step: edges that one non-degenerate triangle has, whatever its winding.
std::vector<Segment> openEdges(const std::vector<double>& positions, const std::vector<std::uint32_t>& indices,
                               double step) {
    std::map<std::array<long long, 3>, std::uint32_t> cells;
    // Each vertex maps to the first vertex found in its grid cell. With step 0.001, coordinates
    // 0.0096 and 0.0104 both round to 10 and weld. Without this, edges along duplicated vertices
    // would count as open.
    std::vector<std::uint32_t> welded(positions.size() / 3);
    for (std::size_t v = 0; v < welded.size(); ++v) {
        std::array<long long, 3> key;
        for (int k = 0; k < 3; ++k) key[std::size_t(k)] = std::llround(positions[3 * v + std::size_t(k)] / step);
        welded[v] = cells.try_emplace(key, std::uint32_t(v)).first->second;
    }
    std::map<std::pair<std::uint32_t, std::uint32_t>, int> uses;
    for (std::size_t t = 0; t < indices.size() / 3; ++t) {
        const std::uint32_t w[3] = {welded[indices[3 * t]], welded[indices[3 * t + 1]], welded[indices[3 * t + 2]]};
        // A triangle collapsed by welding would count its remaining edge twice: corners 4, 4, 9
        // add edge 4-9 two times, which would hide a real border there.
        if (w[0] == w[1] || w[1] == w[2] || w[2] == w[0]) continue;
        // Ordering the two ends makes 3-7 and 7-3 the same key, so neighbours count together
        // whatever their winding.
        for (int k = 0; k < 3; ++k) ++uses[std::minmax(w[k], w[(k + 1) % 3])];
    }
    std::vector<Segment> open;
    for (const auto& [edge, count] : uses) {
        // Two uses mean an interior edge; three or more, where several sheets meet, are not open
        // either.
        if (count != 1) continue;
        const double* a = positions.data() + 3 * std::size_t(edge.first);
        const double* b = positions.data() + 3 * std::size_t(edge.second);
        open.emplace_back(Eigen::Vector3d(a[0], a[1], a[2]), Eigen::Vector3d(b[0], b[1], b[2]));
    }
    return open;
}

// Projects p onto the segment's line and clamps to its ends. For p (3, 4, 0) and a segment from
// the origin to (2, 0, 0), u is 6 / 4, clamped to 1, and the distance is sqrt(17). length holds
// the squared length; a segment of zero length is treated as its first point.
double distanceToSegment(const Eigen::Vector3d& p, const Segment& s) {
    const Eigen::Vector3d d = s.second - s.first;
    const double length = d.squaredNorm();
    const double u = length > 0.0 ? std::clamp((p - s.first).dot(d) / length, 0.0, 1.0) : 0.0;
    return (s.first + u * d - p).norm();
}

} // namespace

// Adds unsigned areas, so winding has no effect and surface lying twice in one place counts twice.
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
    // The defaults returned here read as total loss: area 0 and both shares 1.
    if (!(inputArea > 0.0) || samples == 0) return kept;
    kept.area = triangleSurfaceArea(outputPositions, outputIndices) / inputArea;
    // An output without triangles leaves here with area 0 and both far shares still 1.
    if (outputIndices.empty()) return kept;
    Eigen::Vector3d lo = Eigen::Vector3d::Constant(std::numeric_limits<double>::infinity()), hi = -lo;
    for (std::size_t v = 0; v < inputPositions.size() / 3; ++v) {
        const Eigen::Vector3d p(inputPositions[3 * v], inputPositions[3 * v + 1], inputPositions[3 * v + 2]);
        lo = lo.cwiseMin(p);
        hi = hi.cwiseMax(p);
    }
    // Greater than zero at this point, because a mesh with area has an extent, so it can serve as
    // a divisor.
    const double diagonal = (hi - lo).norm();
    // The share of one surface's samples (drawn with the seed) farther than
    // the bound from the other, and the largest of their distances.
    auto farFrom = [&](const std::vector<double>& positions, const std::vector<std::uint32_t>& indices,
                       const std::vector<double>& otherPositions, const std::vector<std::uint32_t>& otherIndices,
                       std::uint32_t seed, double& farthest) {
        const ClosestPointLocator locator(otherPositions, otherIndices);
        const std::vector<double> points = sampleSurface(positions, indices, samples, seed);
        std::size_t far = 0;
        for (std::size_t i = 0; i + 2 < points.size(); i += 3) {
            const double d = locator.find(points.data() + i).distance / diagonal;
            farthest = std::max(farthest, d);
            if (d > boundOfDiagonal) ++far;
        }
        // An output whose triangles have no area yields no points, and its share is then 0 rather
        // than 0 / 0. With 1000 points, 25 of them beyond the bound, the share is 0.025.
        return points.empty() ? 0.0 : double(far) / double(points.size() / 3);
    };
    kept.farShare = farFrom(inputPositions, inputIndices, outputPositions, outputIndices, 7, kept.farthest);
    kept.outputFarShare =
        farFrom(outputPositions, outputIndices, inputPositions, inputIndices, 11, kept.outputFarthest);

    // An output edge is new when all of it lies farther than 0.5 % of the
    // diagonal from every open edge of the input (measured at nine points
    // along it): a border that was simplified lies along the input's
    // border, a tear does not.
    const std::vector<Segment> inputOpen = openEdges(inputPositions, inputIndices, 1e-6 * diagonal);
    // For a diagonal of 200 this is 1.0, while the weld step is 0.0002.
    const double near = 0.005 * diagonal;
    for (const Segment& e : openEdges(outputPositions, outputIndices, 1e-6 * diagonal)) {
        bool close = false;
        // One close point out of nine is enough to clear the edge, so the search stops there. A
        // closed input has no open edges, and each open edge of the output then counts as new.
        for (int k = 0; k <= 8 && !close; ++k) {
            const Eigen::Vector3d p = e.first + (double(k) / 8.0) * (e.second - e.first);
            for (const Segment& s : inputOpen) {
                if (distanceToSegment(p, s) <= near) {
                    close = true;
                    break;
                }
            }
        }
        if (!close) ++kept.newOpenEdges;
    }
    return kept;
}

} // namespace tsntest
