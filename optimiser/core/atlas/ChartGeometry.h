#pragma once
// Chart-level building blocks shared by the chart flattening methods, the
// overlap checks and the packing: boxes, UV transforms, the UV-vertex-to-
// position array and the three angles of a 3-D triangle. None keeps state;
// indices are not validated (callers pass consistent charts).
#include "base/ArrayHandles.h"
#include "base/HandleLists.h"
#include "geometry/Predicates2D.h"

#include <Eigen/Core>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tsn {

// Marks a UV vertex that no corner uses.
constexpr std::uint64_t kUnusedUVVertex = 4294967295ull;

// (min x, min y, min z, max x, max y, max z); empty: +max then -max.
using PositionBox = std::array<double, 6>;

// Box of the UV vertices the chart's corners reference; empty without corners.
void chartUVBounds(const Chart& chart, UVBox& box);
// Box of the mesh positions the chart's corners reference.
void chartPositionBounds(const Chart& chart, const DoubleVector& positions, PositionBox& box);
// Box of every (u, v) pair of the array.
void uvBounds(const DoubleVector& uvs, UVBox& box);
// Extent over every value of uvs, referenced or not; false (outputs
// untouched) when uvs holds fewer than two values.
bool chartUVExtent(const Chart& chart, double& minU, double& maxU, double& minV, double& maxV);
// Moves every UV vertex no corner of the chart references onto the first
// referenced one, so that values nothing draws (however large, or not numbers)
// cannot stretch the box the packers measure over all UVs. A chart without
// corners is left as it is.
void collapseUnusedUVs(Chart& chart);
// Moves the chart's UVs so that the corner (box.minU, box.minV) of `box` lands
// on (u, v). Each UV is taken relative to the box first and then moved, so a
// UV inside the box ends inside [u, u + (box.maxU - box.minU)] however large
// the values are; adding the offset (u - box.minU) instead loses the chart's
// own extent to rounding when the values are large against it.
void moveUVBoxTo(Chart& chart, const UVBox& box, double u, double v);
// Moves the UV box to start at (0, 0) and scales its larger side to 1. When
// all UVs coincide, or the extent is not finite, the chart is only moved to
// the origin.
void normalizeChartUVs(Chart& chart);
void translateUVs(DoubleVector& uvs, double du, double dv);
// Counter-clockwise by theta radians about the origin.
void rotateUVs(DoubleVector& uvs, double theta);

double edgeLength3D(std::size_t a, std::size_t b, const DoubleVector& positions);

// One entry per UV vertex: the mesh vertex of the last corner that uses it,
// kUnusedUVVertex when none does.
void uvToPositionMap(const Chart& chart, std::vector<std::uint64_t>& map);

// Angles (radians) at a, b and c; they sum to pi. Triangles with edges
// shorter than 1e-12 get fixed answers.
std::array<double, 3> triangleAngles(const DoubleVector& positions, std::size_t a, std::size_t b, std::size_t c);
// One angle per corner of the index array.
void computeTriangleAngles(const UIntVector& indices, const DoubleVector& positions, Eigen::VectorXd& angles);

} // namespace tsn
