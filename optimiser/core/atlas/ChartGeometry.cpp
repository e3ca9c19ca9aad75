/*
 * Measures and transforms chart UVs, and computes 3-D edge lengths and triangle angles. UVs are
 * flat (u, v) pairs and positions flat triples, so vertex i starts at 2 * i or 3 * i. Some bounds
 * follow the corner indices while others scan the whole UV array, and the two can differ when a
 * chart holds unreferenced UVs. Normalising uses the whole-array extent, and the angle code builds
 * on the edge lengths.
 */
#include "atlas/ChartGeometry.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <vector>

namespace tsn {

void chartUVBounds(const Chart& chart, UVBox& box) {
    box = UVBox{};
    for (std::size_t k = 0; k < chart.uvIndices.size(); ++k) {
        const std::size_t i = chart.uvIndices[k];
        box.extend(chart.uvs[2 * i], chart.uvs[2 * i + 1]);
    }
}

void chartPositionBounds(const Chart& chart, const DoubleVector& positions, PositionBox& box) {
    // Starting at +max and -max lets the first position set both ends. The two comparisons below
    // must stay independent: with an else, a value that lowers the minimum would not be tried as
    // the maximum.
    box = {DBL_MAX, DBL_MAX, DBL_MAX, -DBL_MAX, -DBL_MAX, -DBL_MAX};
    for (std::size_t k = 0; k < chart.vertexIndices.size(); ++k) {
        const std::size_t i = chart.vertexIndices[k];
        for (std::size_t j = 0; j < 3; ++j) {
            const double x = positions[3 * i + j];
            if (x < box[j]) box[j] = x;
            if (x > box[3 + j]) box[3 + j] = x;
        }
    }
}

void uvBounds(const DoubleVector& uvs, UVBox& box) {
    box = UVBox{};
    for (std::size_t i = 0; i + 1 < uvs.size(); i += 2) box.extend(uvs[i], uvs[i + 1]);
}

bool chartUVExtent(const Chart& chart, double& minU, double& maxU, double& minV, double& maxV) {
    if (chart.uvs.size() < 2) return false;
    UVBox box;
    uvBounds(chart.uvs, box);
    minU = box.minU;
    maxU = box.maxU;
    minV = box.minV;
    maxV = box.maxV;
    return true;
}

void collapseUnusedUVs(Chart& chart) {
    const std::size_t count = chart.uvs.size() / 2;
    if (chart.uvIndices.empty()) return;
    std::vector<bool> used(count, false);
    for (std::uint32_t i : chart.uvIndices) {
        if (i < count) used[i] = true;
    }
    // This vertex is marked as used, so the loop below never overwrites the values it copies from.
    // If the first corner is out of range there is nothing to copy from and the UVs stay
    // unchanged.
    const std::uint32_t first = chart.uvIndices[0];
    if (first >= count) return;
    for (std::size_t i = 0; i < count; ++i) {
        if (used[i]) continue;
        chart.uvs[2 * i] = chart.uvs[2 * first];
        chart.uvs[2 * i + 1] = chart.uvs[2 * first + 1];
    }
}

void moveUVBoxTo(Chart& chart, const UVBox& box, double u, double v) {
    for (std::size_t i = 0; i + 1 < chart.uvs.size(); i += 2) {
        // With minU = 1e16, a UV of 1e16 + 2 and u = 0.5 this gives 2 + 0.5 = 2.5. The offset 0.5
        // - 1e16 would round to -1e16 and give 2.
        chart.uvs[i] = (chart.uvs[i] - box.minU) + u;
        chart.uvs[i + 1] = (chart.uvs[i + 1] - box.minV) + v;
    }
}

void normalizeChartUVs(Chart& chart) {
    double minU = 0, maxU = 0, minV = 0, maxV = 0;
    if (!chartUVExtent(chart, minU, maxU, minV, maxV)) return;
    // One divisor serves both axes, so the chart keeps its proportions: a 4 by 2 box becomes 1 by
    // 0.5.
    const double m = std::fmax(maxV - minV, maxU - minU);
    const bool scale = m > 0.0 && std::isfinite(m);
    for (std::size_t i = 0; i + 1 < chart.uvs.size(); i += 2) {
        chart.uvs[i] -= minU;
        chart.uvs[i + 1] -= minV;
        if (scale) {
            chart.uvs[i] /= m;
            chart.uvs[i + 1] /= m;
        }
    }
}

void translateUVs(DoubleVector& uvs, double du, double dv) {
    for (std::size_t i = 0; i + 1 < uvs.size(); i += 2) {
        uvs[i] += du;
        uvs[i + 1] += dv;
    }
}

void rotateUVs(DoubleVector& uvs, double theta) {
    const double c = std::cos(theta), s = std::sin(theta);
    for (std::size_t i = 0; i + 1 < uvs.size(); i += 2) {
        // Both old values are saved because the second result still needs the u from before the
        // first write.
        const double u = uvs[i], v = uvs[i + 1];
        uvs[i] = u * c - v * s;
        uvs[i + 1] = u * s + v * c;
    }
}

double edgeLength3D(std::size_t a, std::size_t b, const DoubleVector& positions) {
    const double dx = positions[3 * b] - positions[3 * a];
    const double dy = positions[3 * b + 1] - positions[3 * a + 1];
    const double dz = positions[3 * b + 2] - positions[3 * a + 2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

void uvToPositionMap(const Chart& chart, std::vector<std::uint64_t>& map) {
    map.assign(chart.uvs.size() / 2, kUnusedUVVertex);
    // Needs a vertex index for each UV index, and UV indices below the map's size.
    for (std::size_t k = 0; k < chart.uvIndices.size(); ++k) map[chart.uvIndices[k]] = chart.vertexIndices[k];
}

std::array<double, 3> triangleAngles(const DoubleVector& positions, std::size_t a, std::size_t b, std::size_t c) {
    constexpr double kEpsilon = 1e-12;
    // Twice this value plus kEpsilon adds up to pi, so the answers for one short edge keep the
    // angle sum.
    constexpr double kHalf = 1.5707963267943965; // pi/2 - epsilon/2
    constexpr double kThird = 1.0471975511965976;
    constexpr double kPi = 3.141592653589793;
    const double ab = edgeLength3D(a, b, positions);
    const double bc = edgeLength3D(b, c, positions);
    const double ca = edgeLength3D(c, a, positions);
    const bool dab = ab < kEpsilon, dbc = bc < kEpsilon, dca = ca < kEpsilon;
    if ((dab && dbc) || (dca && (dab || dbc))) return {kThird, kThird, kThird};
    // One short edge gets near-right angles at its two ends and the tiny angle at the opposite
    // corner, which for ab is c. These returns also keep angleAt from dividing by a length below
    // kEpsilon.
    if (dab) return {kHalf, kHalf, kEpsilon};
    if (dbc) return {kEpsilon, kHalf, kHalf};
    if (dca) return {kHalf, kEpsilon, kHalf};
    auto angleAt = [&](std::size_t o, std::size_t p, double lp, std::size_t q, double lq) {
        double d = 0.0;
        for (std::size_t j = 0; j < 3; ++j) {
            d += (positions[3 * p + j] - positions[3 * o + j]) / lp * ((positions[3 * q + j] - positions[3 * o + j]) / lq);
        }
        // Rounding can push the dot product of two unit vectors just past 1 or -1, where acos
        // gives NaN.
        return std::acos(std::fmax(-1.0, std::fmin(1.0, d)));
    };
    const double alpha = angleAt(a, b, ab, c, ca);
    const double beta = angleAt(b, a, ab, c, bc);
    return {alpha, beta, kPi - (alpha + beta)};
}

void computeTriangleAngles(const UIntVector& indices, const DoubleVector& positions, Eigen::VectorXd& angles) {
    angles.resize(static_cast<Eigen::Index>(indices.size()));
    // Slot t + k holds the angle at corner t + k, so angles lines up with indices entry by entry.
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        const std::array<double, 3> a = triangleAngles(positions, indices[t], indices[t + 1], indices[t + 2]);
        for (std::size_t k = 0; k < 3; ++k) angles[static_cast<Eigen::Index>(t + k)] = a[k];
    }
}

} // namespace tsn
