#pragma once
// Axis-aligned boxes of position arrays (three doubles per vertex). The
// empty box has its minimum at the largest double and its maximum at its
// negative, so that growing it by any point gives that point.
#include "base/ArrayHandles.h"

#include <Eigen/Core>

#include <array>
#include <limits>

namespace tsnx {

struct BoundingBox {
    std::array<double, 3> min{kEmptyMin, kEmptyMin, kEmptyMin};
    std::array<double, 3> max{-kEmptyMin, -kEmptyMin, -kEmptyMin};

    static constexpr double kEmptyMin = std::numeric_limits<double>::max();

    bool isEmpty() const { return min[0] > max[0] || min[1] > max[1] || min[2] > max[2]; }
    void reset() { *this = BoundingBox{}; }
    void grow(double x, double y, double z) {
        if (x < min[0]) min[0] = x;
        if (y < min[1]) min[1] = y;
        if (z < min[2]) min[2] = z;
        if (x > max[0]) max[0] = x;
        if (y > max[1]) max[1] = y;
        if (z > max[2]) max[2] = z;
    }
    Eigen::Vector3d center() const {
        return {0.5 * (min[0] + max[0]), 0.5 * (min[1] + max[1]), 0.5 * (min[2] + max[2])};
    }
};

void translatePositions(tsn::DoubleVector& positions, const double offset[3]);
// Resets box, then grows it by every vertex.
void positionsBoundingBox(const tsn::DoubleVector& positions, BoundingBox& box);
// Grows box by every vertex under the affine part of transform.
void transformedBoundingBox(const tsn::DoubleVector& positions, const Eigen::Matrix4d& transform, BoundingBox& box);

} // namespace tsnx
