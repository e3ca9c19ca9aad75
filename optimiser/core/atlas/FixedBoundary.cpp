/*
 * Flattens one chart by solving a sparse linear system twice, once for u and once for v. The UV
 * triangles become a half-edge mesh; with two or more boundary loops the holes are filled first,
 * and a second mesh, the one solved on, is built from the result. Each boundary vertex gets an
 * identity row with its circle point on the right-hand side, each other vertex a row of weights
 * that ties it to its neighbours. HoleRestore holds the entry state, and each exit after the
 * filling has to call restore before the chart is handed back.
 */
#include "atlas/FixedBoundary.h"

#include <Eigen/Sparse>
#include <Eigen/SparseLU>

#include <cmath>
#include <cstdint>
#include <vector>

#include "atlas/ChartGeometry.h"
#include "atlas/HoleFilling.h"
#include "atlas/Segmentation.h"

namespace tsn {
namespace {

constexpr double kTwoPi = 6.283185307179586;

struct Vec3 {
    double x, y, z;
};
Vec3 sub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double norm(Vec3 a) { return std::sqrt(dot(a, a)); }
Vec3 normalised(Vec3 a) {
    const double l = norm(a);
    return l > 0.0 ? Vec3{a.x / l, a.y / l, a.z / l} : a;
}

// Reads just the one half-edge stored for the vertex, so it depends on the mesh keeping a
// half-edge without a corner there for a boundary vertex.
bool isBoundaryVertex(const HalfedgeMesh& mesh, std::size_t v) {
    return mesh.halfedges[mesh.vertexHalfedge[v]].corner == kNoIndex;
}

// Puts the chart back to its entry state once holes were filled.
struct HoleRestore {
    Chart& chart;
    std::size_t uvCount0;
    std::size_t cornerCount0;
    bool active = false;
    UIntVector savedPositionIndices{};

    void restore() {
        // Restoring cuts the UV arrays back to their entry lengths, which is right as long as
        // filling only appended to them. Clearing active makes a second call do nothing.
        if (!active) return;
        chart.vertexIndices = savedPositionIndices;
        chart.uvs.resize(2 * uvCount0);
        chart.uvIndices.resize(cornerCount0);
        active = false;
    }
};

} // namespace

Status unwrapChartFixedBoundary(Chart& chart, const DoubleVector& positions, HalfedgeMesh* halfedges) {
    if (chart.uvs.empty() || chart.uvIndices.empty()) initChartUVIndices(chart);
    const std::size_t uvCount0 = chart.uvs.size() / 2;
    const std::size_t cornerCount0 = chart.uvIndices.size();

    HalfedgeMesh local;
    HalfedgeMesh& first = halfedges != nullptr ? *halfedges : local;
    const Status built = buildHalfedgeMesh(chart.uvIndices, uvCount0, first);
    if (!built.ok()) return Status(1);
    const HalfedgeMesh* mesh = &first;

    std::vector<std::uint64_t> uvToPosition;
    uvToPositionMap(chart, uvToPosition);

    HoleRestore holes{chart, uvCount0, cornerCount0};
    DoubleVector uvPositions;
    HalfedgeMesh filled;
    if (mesh->boundaryLoops.size() >= 2) {
        uvPositions.assign(3 * uvCount0, 0.0);
        for (std::size_t k = 0; k < chart.uvIndices.size(); ++k) {
            const std::size_t from = 3 * std::size_t{chart.vertexIndices[k]};
            const std::size_t to = 3 * std::size_t{chart.uvIndices[k]};
            for (std::size_t j = 0; j < 3; ++j) uvPositions[to + j] = positions[from + j];
        }
        holes.savedPositionIndices = chart.vertexIndices;
        holes.active = true;
        // Positions are now copied per UV vertex, so the UV indices serve as position indices too.
        // A position on a seam that two UV vertices share gets two copies.
        chart.vertexIndices = chart.uvIndices;
        fillChartHoles(chart, uvPositions, *mesh);
        if (!buildHalfedgeMesh(chart.uvIndices, chart.uvs.size() / 2, filled).ok()) {
            holes.restore();
            return Status(1);
        }
        mesh = &filled;
        uvToPositionMap(chart, uvToPosition);
    }
    auto position = [&](std::size_t v) {
        if (!uvPositions.empty()) return Vec3{uvPositions[3 * v], uvPositions[3 * v + 1], uvPositions[3 * v + 2]};
        const std::size_t p = 3 * uvToPosition[v];
        return Vec3{positions[p], positions[p + 1], positions[p + 2]};
    };
    auto target = [&](std::uint32_t h) { return mesh->halfedges[h].vertex; };

    const std::size_t n = chart.uvs.size() / 2;
    std::vector<Eigen::Triplet<double, int>> entries;
    entries.reserve(7 * n);
    const std::size_t guard = mesh->halfedges.size() + 1;
    for (std::size_t i = 0; i < n; ++i) {
        const int row = static_cast<int>(i);
        if (isBoundaryVertex(*mesh, i)) {
            entries.emplace_back(row, row, 1.0);
            continue;
        }
        const Vec3 xi = position(i);
        double rowSum = 0.0;
        const std::uint32_t start = mesh->vertexHalfedge[i];
        std::uint32_t h = start;
        for (std::size_t step = 0; step < guard; ++step) {
            const std::uint32_t j = target(h);
            // h runs from i to j, so k is the third corner of its triangle and l that of the
            // triangle across the edge; h ^ 1 is the opposite half-edge.
            const std::uint32_t k = target(mesh->halfedges[h].next);
            const std::uint32_t l = target(mesh->halfedges[h ^ 1u].next);
            const Vec3 d = sub(position(j), xi);
            const double length = std::fmax(norm(d), 1e-8);
            const Vec3 e{d.x / length, d.y / length, d.z / length};
            const double alpha = std::acos(dot(normalised(sub(position(k), xi)), e));
            const double beta = std::acos(dot(normalised(sub(position(l), xi)), e));
            const double w = (std::tan(alpha / 2) + std::tan(beta / 2)) / length;
            // A weight that is not finite is left out of the entry and of the sum, so the row
            // still adds up to zero.
            if (std::isfinite(w)) {
                entries.emplace_back(row, static_cast<int>(j), w);
                rowSum += w;
            }
            h = mesh->halfedges[h ^ 1u].next;
            if (h == start || h == kNoIndex) break;
        }
        // The row says that the sum of w * (x_j - x_i) is 0. Weights 1, 1 and 2 give a diagonal of
        // -4, so the vertex lands at (a + b + 2c) / 4.
        entries.emplace_back(row, row, -rowSum);
    }

    if (mesh->boundaryLoops.size() != 1) {
        holes.restore();
        return Status(1);
    }
    Eigen::VectorXd bu = Eigen::VectorXd::Zero(static_cast<Eigen::Index>(n));
    Eigen::VectorXd bv = Eigen::VectorXd::Zero(static_cast<Eigen::Index>(n));
    const std::uint32_t loop = mesh->boundaryLoops[0];
    auto walk = [&](auto visit) {
        std::uint32_t h = loop;
        for (std::size_t step = 0; step < guard; ++step) {
            const std::uint32_t s = mesh->halfedges[h ^ 1u].vertex, t = target(h);
            visit(t, norm(sub(position(t), position(s))));
            h = mesh->halfedges[h].next;
            if (h == loop || h == kNoIndex) break;
        }
    };
    double total = 0.0;
    walk([&](std::uint32_t, double l) { total += l; });
    if (!(total > 0.0) || !std::isfinite(total)) {
        holes.restore();
        return Status(1);
    }
    double c = 0.0;
    walk([&](std::uint32_t t, double l) {
        c += l;
        const double theta = kTwoPi * c / total;
        // A quarter of the length gives theta = pi / 2 and the point (0.5, 1); the last edge
        // brings c to total and lands on (0, 0.5).
        bu[t] = 0.5 - 0.5 * std::cos(theta);
        bv[t] = 0.5 + 0.5 * std::sin(theta);
    });

    Eigen::SparseMatrix<double> matrix(static_cast<Eigen::Index>(n), static_cast<Eigen::Index>(n));
    matrix.setFromTriplets(entries.begin(), entries.end());
    // Each row has its own weights and the boundary rows are identities, so the matrix is not
    // symmetric in general and needs LU.
    Eigen::SparseLU<Eigen::SparseMatrix<double>, Eigen::COLAMDOrdering<int>> solver;
    solver.analyzePattern(matrix);
    solver.factorize(matrix);
    if (solver.info() != Eigen::Success) {
        holes.restore();
        return Status(4);
    }
    const Eigen::VectorXd u = solver.solve(bu);
    if (solver.info() != Eigen::Success) {
        holes.restore();
        return Status(4);
    }
    const Eigen::VectorXd v = solver.solve(bv);
    if (solver.info() != Eigen::Success || !u.allFinite() || !v.allFinite()) {
        holes.restore();
        return Status(4);
    }
    // Must come before the copy: it shrinks uvs to the entry count, and the loop then drops the
    // solution's values for vertices added by filling.
    holes.restore();
    for (std::size_t i = 0; i < uvCount0; ++i) {
        chart.uvs[2 * i] = u[static_cast<Eigen::Index>(i)];
        chart.uvs[2 * i + 1] = v[static_cast<Eigen::Index>(i)];
    }
    return Status();
}

} // namespace tsn
