/*
 * Flattens a chart by alternating two steps on its UVs: a best-fitting rotation for each triangle,
 * then a sparse linear solve that moves the UV vertices to agree with those rotations. Each 3-D
 * triangle is first laid out in its own plane, which gives the edge vectors and cotangents that
 * both steps share. The system matrix depends on the cotangents alone, so it is factorised once
 * before the loop. The UVs must already hold a start map, because the first rotations are read
 * from it. That map also stays as the result when the system cannot be factorised or the solution
 * degenerates.
 */
#include "atlas/IsometricUnwrap.h"

#include "atlas/FixedBoundary.h"
#include "base/CoreLog.h"

#include <Eigen/Dense>
#include <Eigen/OrderingMethods>
#include <Eigen/SparseCore>
#include <Eigen/SparseLU>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <ostream>
#include <vector>

namespace tsn {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr int kMaxIterations = 1024;
// Compared with the absolute change in energy between iterations, and the energy grows with the
// square of the edge lengths.
constexpr double kEnergyTolerance = 1e-4;

// Unnamed critical sections share one lock across the program, so messages written through here by
// parallel threads do not interleave.
void warn(const char* text) {
#pragma omp critical
    {
        logWarning(4) << text << std::endl;
    }
}

// One triangle flattened into the plane: edge vectors opposite each corner
// and the cotangents of the corner angles.
struct FlatTriangle {
    // x[i] and c[i] belong together: the edge opposite corner i and the cotangent of the angle at
    // corner i. uvEdges uses the same order and direction, so the two can be paired by index.
    Eigen::Vector2d x[3];
    double c[3];
};

double length3(const DoubleVector& p, std::uint32_t a, std::uint32_t b) {
    const double dx = p[3 * b] - p[3 * a], dy = p[3 * b + 1] - p[3 * a + 1], dz = p[3 * b + 2] - p[3 * a + 2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Rounding can push a cosine slightly outside [-1, 1], where acos gives NaN. A NaN input, such as
// 0/0 from a triangle with all lengths zero, becomes angle 0.
double clampedAcos(double cosine) {
    if (std::isnan(cosine)) cosine = 1.0;
    return std::acos(std::clamp(cosine, -1.0, 1.0));
}

// Rebuilds the triangle from its three edge lengths by the law of cosines. With ab = 3, bc = 5 and
// ca = 4, alpha is 90 degrees, c lands at (0, 4), and the cotangents are about 0, 0.75 and 1.33.
FlatTriangle flatten(const DoubleVector& positions, std::uint32_t a, std::uint32_t b, std::uint32_t c,
                     const DoubleVector* weights, double weightFactor) {
    double lab = length3(positions, a, b), lbc = length3(positions, b, c), lca = length3(positions, c, a);
    if (weights != nullptr) {
        // The three lengths share one factor, so the triangle changes size but keeps its shape.
        // Weights 1, 2, 3 with weightFactor 0.5 give 2 * 0.5 + 0.25 = 1.25; the 0.25 keeps the
        // factor above zero when the weights are zero.
        const double f = ((*weights)[a] + (*weights)[b] + (*weights)[c]) / 3.0 * weightFactor + 0.25;
        lab *= f;
        lbc *= f;
        lca *= f;
    }
    // A collapsed edge is raised to a tiny share of the perimeter, which keeps the divisions below
    // away from zero.
    const double eps = (lab + lbc + lca) * 1e-7;
    lab = std::max(eps, lab);
    lbc = std::max(eps, lbc);
    lca = std::max(eps, lca);
    const double alpha = clampedAcos((lab * lab + lca * lca - lbc * lbc) / (2.0 * lab * lca));
    const double beta = clampedAcos((lbc * lbc + lab * lab - lca * lca) / (2.0 * lab * lbc));
    const double gamma = kPi - alpha - beta;
    // With b on the positive x axis and c at y >= 0, every flattened triangle has the same
    // orientation; the reflection-free rotations later carry it over to the UVs.
    const Eigen::Vector2d pa(0.0, 0.0), pb(lab, 0.0), pc(lca * std::cos(alpha), lca * std::sin(alpha));
    FlatTriangle t;
    t.x[0] = pc - pb;
    t.x[1] = pa - pc;
    t.x[2] = pb - pa;
    // tan(pi/2 - angle) is the cotangent, and it stays finite in floating point even for angle 0.
    t.c[0] = std::tan(kPi / 2 - alpha);
    t.c[1] = std::tan(kPi / 2 - beta);
    t.c[2] = std::tan(kPi / 2 - gamma);
    return t;
}

Eigen::Vector2d uvAt(const DoubleVector& uvs, std::uint32_t i) { return {uvs[2 * i], uvs[2 * i + 1]}; }

// UV edges of a triangle opposite its corners: i1 -> i2, i2 -> i0, i0 -> i1.
void uvEdges(const DoubleVector& uvs, const std::uint32_t* corner, Eigen::Vector2d u[3]) {
    u[0] = uvAt(uvs, corner[2]) - uvAt(uvs, corner[1]);
    u[1] = uvAt(uvs, corner[0]) - uvAt(uvs, corner[2]);
    u[2] = uvAt(uvs, corner[1]) - uvAt(uvs, corner[0]);
}

} // namespace

// Positions are read through vertexIndices and UVs through uvIndices, corner by corner, so both
// lists must have the same length. The UVs are overwritten in place.
Status refineIsometric(Chart& chart, const DoubleVector& positions, const DoubleVector* weights,
                       double weightFactor, IsometricRun* run) {
    IsometricRun local;
    IsometricRun& report = run != nullptr ? *run : local;
    report = IsometricRun{};
    const std::size_t n = chart.uvs.size() / 2;
    const std::size_t triangleCount = chart.uvIndices.size() / 3;
    const std::size_t positionCount = positions.size() / 3;
    if (chart.vertexIndices.size() != chart.uvIndices.size() || n == 0) return Status(Status::Failure);
    for (std::size_t k = 0; k < 3 * triangleCount; ++k) {
        if (chart.uvIndices[k] >= n || chart.vertexIndices[k] >= positionCount) return Status(Status::Failure);
        if (weights != nullptr && chart.vertexIndices[k] >= weights->size()) return Status(Status::Failure);
    }
    // Kept because the iterations overwrite the UVs and a degenerate result has to be undone.
    const DoubleVector startMap = chart.uvs;
    // A UV vertex that no triangle uses leaves an empty row: the system
    // cannot be factorised.
    std::vector<bool> used(n, false);
    for (std::size_t k = 0; k < 3 * triangleCount; ++k) used[chart.uvIndices[k]] = true;
    if (std::find(used.begin(), used.end(), false) != used.end()) {
        warn("Factorization unsuccessful. Unwrapped result may contain large stretch.");
        return Status();
    }

    std::vector<FlatTriangle> flat(triangleCount);
    for (std::size_t t = 0; t < triangleCount; ++t) {
        flat[t] = flatten(positions, chart.vertexIndices[3 * t], chart.vertexIndices[3 * t + 1],
                          chart.vertexIndices[3 * t + 2], weights, weightFactor);
    }

    using Triplet = Eigen::Triplet<double, int>;
    std::vector<Triplet> triplets;
    triplets.reserve(9 * triangleCount + 2);
    for (std::size_t t = 0; t < triangleCount; ++t) {
        const int i0 = static_cast<int>(chart.uvIndices[3 * t]), i1 = static_cast<int>(chart.uvIndices[3 * t + 1]),
                  i2 = static_cast<int>(chart.uvIndices[3 * t + 2]);
        const double* c = flat[t].c;
        // Cotangent Laplacian: the edge between two corners is weighted by the cotangent at the
        // third, so i0-i1 takes c[2]. setFromTriplets sums duplicates, which joins the shares of
        // triangles meeting at an edge or vertex.
        triplets.emplace_back(i0, i0, c[1] + c[2]);
        triplets.emplace_back(i0, i1, -c[2]);
        triplets.emplace_back(i0, i2, -c[1]);
        triplets.emplace_back(i1, i1, c[2] + c[0]);
        triplets.emplace_back(i1, i2, -c[0]);
        triplets.emplace_back(i1, i0, -c[2]);
        triplets.emplace_back(i2, i2, c[0] + c[1]);
        triplets.emplace_back(i2, i0, -c[1]);
        triplets.emplace_back(i2, i1, -c[0]);
    }
    // One row and column more than there are UV vertices. The Laplacian alone is singular, because
    // its rows sum to zero and shifting all UVs changes nothing.
    const Eigen::Index size = static_cast<Eigen::Index>(n + 1);
    Eigen::SparseMatrix<double> system(size, size);
    system.setFromTriplets(triplets.begin(), triplets.end());
    // A multiplier pins the first UV vertex at the origin.
    system.coeffRef(0, size - 1) = 1.0;
    system.coeffRef(size - 1, 0) = 1.0;
    system.makeCompressed();

    Eigen::SparseLU<Eigen::SparseMatrix<double>, Eigen::COLAMDOrdering<int>> solver;
    solver.analyzePattern(system);
    solver.factorize(system);
    if (solver.info() != Eigen::Success) {
        warn("Factorization unsuccessful. Unwrapped result may contain large stretch.");
        return Status();
    }
    report.factorised = true;

    // Rotations, four numbers per triangle (column-major 2 x 2).
    std::vector<double> rotations(4 * triangleCount, 0.0);
    // The map writes straight into the vector, so a rotation assigned here is the one the solve
    // and the energy sum read later.
    auto rotation = [&](std::size_t t) { return Eigen::Map<Eigen::Matrix2d>(&rotations[4 * t]); };
    Eigen::VectorXd bu(size), bv(size);
    // Energy 0 after the first iteration still gives a change of 1, so a second iteration follows.
    double previousEnergy = -1.0;
    for (int k = 1;; ++k) {
        for (std::size_t t = 0; t < triangleCount; ++t) {
            Eigen::Vector2d u[3];
            uvEdges(chart.uvs, &chart.uvIndices[3 * t], u);
            Eigen::Matrix2d s = Eigen::Matrix2d::Zero();
            // Covariance of UV edges against flat edges, weighted by cotangent; U * V^T of its
            // decomposition is the orthogonal matrix that fits best.
            for (int e = 0; e < 3; ++e) s += flat[t].c[e] * u[e] * flat[t].x[e].transpose();
            Eigen::JacobiSVD<Eigen::Matrix2d> svd(s, Eigen::ComputeFullU | Eigen::ComputeFullV);
            Eigen::Matrix2d uMatrix = svd.matrixU();
            Eigen::Matrix2d l = uMatrix * svd.matrixV().transpose();
            if (l.determinant() < 0.0) {
                // A negative determinant means a reflection. Singular values come in decreasing
                // order, so flipping the second column gives up the smaller one and yields the
                // best proper rotation.
                uMatrix.col(1) *= -1.0;
                l = uMatrix * svd.matrixV().transpose();
            }
            rotation(t) = l;
        }

        bu.setZero();
        bv.setZero();
        for (std::size_t t = 0; t < triangleCount; ++t) {
            const std::uint32_t* corner = &chart.uvIndices[3 * t];
            const std::uint32_t starts[3] = {corner[1], corner[2], corner[0]};
            const std::uint32_t ends[3] = {corner[2], corner[0], corner[1]};
            const Eigen::Matrix2d l = rotation(t);
            for (int e = 0; e < 3; ++e) {
                // The rotated flat edge is the target for end minus start, hence added at the end
                // vertex and subtracted at the start. These contributions cancel over the chart,
                // as the singular Laplacian requires.
                const Eigen::Vector2d r = flat[t].c[e] * (l * flat[t].x[e]);
                bu[starts[e]] -= r.x();
                bv[starts[e]] -= r.y();
                bu[ends[e]] += r.x();
                bv[ends[e]] += r.y();
            }
        }
        // The right side of the extra row is the pinned coordinate of UV vertex 0.
        bu[size - 1] = 0.0;
        bv[size - 1] = 0.0;
        const Eigen::VectorXd xu = solver.solve(bu);
        const Eigen::VectorXd xv = solver.solve(bv);
        for (std::size_t i = 0; i < n; ++i) {
            chart.uvs[2 * i] = xu[static_cast<Eigen::Index>(i)];
            chart.uvs[2 * i + 1] = xv[static_cast<Eigen::Index>(i)];
        }

        // Measured with the new UVs but the rotations from before the solve.
        double energy = 0.0;
        for (std::size_t t = 0; t < triangleCount; ++t) {
            Eigen::Vector2d u[3];
            uvEdges(chart.uvs, &chart.uvIndices[3 * t], u);
            const Eigen::Matrix2d l = rotation(t);
            for (int e = 0; e < 3; ++e) energy += flat[t].c[e] * (u[e] - l * flat[t].x[e]).squaredNorm();
        }
        report.iterations = k;
        report.energy = energy;
        const double change = std::abs(energy - previousEnergy);
        previousEnergy = energy;
        // The negated comparison also stops the loop when the energy is NaN. Otherwise it ends
        // after iteration 1024 at the latest.
        if (k > kMaxIterations - 1 || !(change > kEnergyTolerance)) break;
    }

    double minU = std::numeric_limits<double>::infinity(), minV = minU;
    double maxU = -minU, maxV = -minU;
    bool finite = true;
    for (std::size_t i = 0; i < n; ++i) {
        const double u = chart.uvs[2 * i], v = chart.uvs[2 * i + 1];
        // Tracked separately because std::min and std::max, with the arguments in this order, pass
        // over a NaN.
        finite = finite && std::isfinite(u) && std::isfinite(v);
        minU = std::min(minU, u);
        maxU = std::max(maxU, u);
        minV = std::min(minV, v);
        maxV = std::max(maxV, v);
    }
    const double extent = std::max(maxV - minV, maxU - minU);
    if (!finite || !(extent > 0.0) || !std::isfinite(extent)) {
        chart.uvs = startMap;
        report.keptStartMap = true;
        warn("Unwrapped result degenerated; keeping the fixed-boundary layout.");
        return Status();
    }
    // A scale of 0 counts as not set: with extent 4, scale 0 becomes 4 and scale 3 becomes 12.
    if (weightFactor > 0.0) chart.scale = chart.scale == 0.0 ? extent : chart.scale * extent;
    const double inverse = 1.0 / extent;
    // One factor for both axes keeps the proportions: a 4 by 2 box becomes 1 by 0.5 with its lower
    // corner at the origin.
    for (std::size_t i = 0; i < n; ++i) {
        chart.uvs[2 * i] = (chart.uvs[2 * i] - minU) * inverse;
        chart.uvs[2 * i + 1] = (chart.uvs[2 * i + 1] - minV) * inverse;
    }
    return Status();
}

// A failed start map returns before any iteration, since refineIsometric needs valid UVs to derive
// its first rotations.
Status unwrapIsometric(Chart& chart, const DoubleVector& positions, const DoubleVector* weights,
                       double weightFactor) {
    Status start = unwrapChartFixedBoundary(chart, positions, nullptr);
    if (!start.ok()) {
#pragma omp critical
        {
            start.setMessage("Unwrapping unsuccessful. Is the input manifold?");
        }
        return start;
    }
    return refineIsometric(chart, positions, weights, weightFactor);
}

} // namespace tsn
