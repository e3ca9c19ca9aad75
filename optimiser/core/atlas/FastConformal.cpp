/*
 * Measures the surface angle at each chart corner, solves for the smallest relative corrections
 * that meet the linearised planarity conditions, and lets layoutFromAngles turn the corrected
 * angles into uvs. Triangles and interior vertices supply the conditions. A chart with two or more
 * boundary loops has its holes filled for the duration, with its index arrays and positions
 * swapped, so every exit after that goes through restore.
 */
#include "atlas/FastConformal.h"

#include <Eigen/Sparse>
#include <Eigen/SparseLU>

#include <cfloat>
#include <cmath>
#include <vector>

#include "atlas/AngleLayout.h"
#include "atlas/ChartChecks.h"
#include "atlas/ChartGeometry.h"
#include "atlas/HoleFilling.h"
#include "geometry/Halfedges.h"

namespace tsn {
namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
// Angles are kept at least this large, the degeneracy tolerance of the
// triangle angles, so every cotangent and logarithm stays finite.
constexpr double kSmallestAngle = 1e-12;
const char* const kFactorizeMessage = "Failed to factorize matrix. Input data must have issues.";

// Corners 3t to 3t + 2 belong to triangle t and both helpers wrap inside it: for k = 5 the next
// corner is 3 and the previous one 4.
std::size_t nextCorner(std::size_t k) { return 3 * (k / 3) + (k + 1) % 3; }
std::size_t prevCorner(std::size_t k) { return 3 * (k / 3) + (k + 2) % 3; }

} // namespace

Status unwrapChartFastConformal(Chart& chart, const DoubleVector& positions) {
    const std::size_t n0 = chart.uvs.size() / 2;
    HalfedgeMesh first;
    if (!buildHalfedgeMesh(chart.uvIndices, n0, first).ok()) return Status(1);
    if (first.boundaryLoops.empty()) return Status(1);
    // Non-finite positions would pass the clamped angle formulas as zero
    // angles and give a finite but meaningless layout: refuse them.
    for (std::uint32_t v : chart.vertexIndices) {
        for (std::size_t j = 0; j < 3; ++j) {
            if (!std::isfinite(positions[3 * std::size_t{v} + j])) return Status(4, kFactorizeMessage);
        }
    }

    const std::size_t uvLength0 = chart.uvs.size();
    const std::size_t corners0 = chart.uvIndices.size();
    const DoubleVector uvs0 = chart.uvs;
    UIntVector savedPositionIndices;
    DoubleVector uvPositions;
    HalfedgeMesh filled;
    const HalfedgeMesh* mesh = &first;
    auto restore = [&]() {
        if (chart.uvIndices.size() > corners0) {
            chart.vertexIndices = savedPositionIndices;
            chart.uvs.resize(uvLength0);
            chart.uvIndices.resize(corners0);
        }
    };
    if (first.boundaryLoops.size() >= 2) {
        // Gives each UV vertex its own position, so one index serves both during filling. Where
        // corners sharing a UV vertex have different positions, the last corner wins.
        uvPositions.assign(3 * n0, 0.0);
        for (std::size_t k = 0; k < chart.uvIndices.size(); ++k) {
            for (std::size_t j = 0; j < 3; ++j) {
                uvPositions[3 * std::size_t{chart.uvIndices[k]} + j] =
                    positions[3 * std::size_t{chart.vertexIndices[k]} + j];
            }
        }
        savedPositionIndices = chart.vertexIndices;
        chart.vertexIndices = chart.uvIndices;
        fillChartHoles(chart, uvPositions, first);
        if (!buildHalfedgeMesh(chart.uvIndices, chart.uvs.size() / 2, filled).ok()) {
            restore();
            return Status(1);
        }
        mesh = &filled;
    }
    // Must match the index arrays: vertexIndices address positions in an unfilled chart, but
    // uvPositions after the swap above.
    const DoubleVector& anglePositions = uvPositions.empty() ? positions : uvPositions;
    const std::size_t n = chart.uvs.size() / 2;
    const std::size_t corners = chart.uvIndices.size();
    const std::size_t triangles = corners / 3;
    auto isBoundary = [&](std::size_t v) { return mesh->halfedges[mesh->vertexHalfedge[v]].corner == kNoIndex; };
    const std::size_t guard = mesh->halfedges.size() + 1;
    // Calls visit(k) for the corner k at v of every triangle of v's fan.
    auto forFan = [&](std::size_t v, auto visit) {
        const std::uint32_t start = mesh->vertexHalfedge[v];
        std::uint32_t h = start;
        for (std::size_t step = 0; step < guard; ++step) {
            // The corner at v is the one preceding h's head corner in its triangle.
            const std::uint32_t head = mesh->halfedges[h].corner;
            if (head != kNoIndex) visit(prevCorner(head));
            h = mesh->halfedges[h ^ 1u].next;
            if (h == start || h == kNoIndex) break;
        }
    };

    std::vector<std::uint64_t> uvToPosition;
    uvToPositionMap(chart, uvToPosition);
    std::vector<double> beta(corners, kSmallestAngle);
    for (std::size_t v = 0; v < n; ++v) {
        if (isBoundary(v)) continue;
        forFan(v, [&](std::size_t k) {
            const std::size_t kn = nextCorner(k), kp = prevCorner(k);
            const std::uint32_t vn = chart.uvIndices[kn], vp = chart.uvIndices[kp];
            const auto a = triangleAngles(anglePositions, uvToPosition[v], uvToPosition[vn], uvToPosition[vp]);
            beta[k] = a[0];
            // Interior corners are measured when their own vertex is visited; boundary vertices
            // are skipped by this loop, so their corners are set from the neighbouring interior
            // vertex.
            if (isBoundary(vn)) beta[kn] = a[1];
            if (isBoundary(vp)) beta[kp] = a[2];
        });
    }
    auto safe = [](double b) { return std::isnan(b) ? kSmallestAngle : std::fmax(b, kSmallestAngle); };

    using Triplet = Eigen::Triplet<double, int>;
    std::vector<Triplet> entries;
    entries.reserve(7 * corners);
    std::vector<double> rhs(triangles, DBL_MAX);
    std::vector<bool> hasRow(triangles, false);
    // Rows 0 to triangles - 1 hold the triangle angle sums and the vertex rows follow. nextRow has
    // to advance in step with the rhs.push_back calls below, or right sides would land on other
    // rows.
    std::size_t nextRow = triangles;
    for (std::size_t v = 0; v < n; ++v) {
        if (isBoundary(v)) continue;
        // Vertices from n0 on came from hole filling. They get only the length condition, so the
        // angles around them need not total a full turn.
        const bool angleSum = v < n0;
        const int rs = angleSum ? static_cast<int>(nextRow++) : -1;
        const int rw = static_cast<int>(nextRow++);
        double s = 0.0, l = 0.0;
        forFan(v, [&](std::size_t k) {
            const std::size_t kn = nextCorner(k), kp = prevCorner(k);
            const double bn = safe(beta[kn]), bp = safe(beta[kp]);
            if (angleSum) entries.emplace_back(rs, static_cast<int>(k), 1.0);
            // Edge lengths agree after a full turn round v when the sum of log sin(next) - log
            // sin(previous) is zero. The cotangents are its derivatives, and l is the negated
            // current sum.
            entries.emplace_back(rw, static_cast<int>(kn), 1.0 / std::tan(bn));
            entries.emplace_back(rw, static_cast<int>(kp), -1.0 / std::tan(bp));
            const std::size_t t = k / 3;
            // Up to three interior vertices reach the same triangle, and setFromTriplets adds
            // duplicates up, so without hasRow the coefficients could become 2 or 3.
            if (!hasRow[t]) {
                hasRow[t] = true;
                for (std::size_t c : {k, kn, kp}) entries.emplace_back(static_cast<int>(t), static_cast<int>(c), 1.0);
                rhs[t] = kPi - (beta[k] + beta[kn] + beta[kp]);
            }
            s += beta[k];
            l += std::log(std::sin(bp)) - std::log(std::sin(bn));
        });
        // The right side is what the current angles lack: three corners of 1.9 give s = 5.7, so
        // their corrections must add about 0.583.
        if (angleSum) rhs.push_back(kTwoPi - s);
        rhs.push_back(l);
    }
    // Triangles without an interior vertex were not reached above. They still need measured angles
    // and a sum row, or their right side would stay DBL_MAX.
    for (std::size_t t = 0; t < triangles; ++t) {
        if (hasRow[t]) continue;
        const auto a = triangleAngles(anglePositions, chart.vertexIndices[3 * t], chart.vertexIndices[3 * t + 1],
                                      chart.vertexIndices[3 * t + 2]);
        for (std::size_t j = 0; j < 3; ++j) {
            beta[3 * t + j] = a[j];
            entries.emplace_back(static_cast<int>(t), static_cast<int>(3 * t + j), 1.0);
        }
        rhs[t] = kPi - (a[0] + a[1] + a[2]);
        hasRow[t] = true;
    }
    for (double& b : beta) b = safe(b);

    const Eigen::Index rows = static_cast<Eigen::Index>(rhs.size());
    Eigen::SparseMatrix<double> a(rows, static_cast<Eigen::Index>(corners));
    a.setFromTriplets(entries.begin(), entries.end());
    Eigen::VectorXd d(static_cast<Eigen::Index>(corners));
    for (std::size_t k = 0; k < corners; ++k) d[static_cast<Eigen::Index>(k)] = beta[k];
    // Scaling each column by its angle makes the solution minimise relative rather than absolute
    // change. Under a triangle's sum row alone the correction grows with the square of the angle,
    // so an angle of 2.0 moves four times as far as one of 1.0.
    const Eigen::SparseMatrix<double> ad = a * d.asDiagonal();
    const Eigen::SparseMatrix<double> m = ad * ad.transpose();
    Eigen::SparseLU<Eigen::SparseMatrix<double>, Eigen::COLAMDOrdering<int>> solver;
    solver.analyzePattern(m);
    solver.factorize(m);
    Eigen::VectorXd x;
    bool solved = solver.info() == Eigen::Success;
    if (solved) {
        x = solver.solve(Eigen::Map<const Eigen::VectorXd>(rhs.data(), rows));
        solved = solver.info() == Eigen::Success && x.allFinite();
    }
    Eigen::VectorXd alpha;
    if (solved) {
        // x has one value per condition; ad.transpose() * x turns it into relative changes per
        // corner, and the product with d into radians.
        alpha = d + d.cwiseProduct(ad.transpose() * x);
        solved = alpha.allFinite();
    }
    if (!solved) {
        restore();
        chart.uvs = uvs0;
        return Status(4, kFactorizeMessage);
    }
    DoubleVector angles(corners);
    for (std::size_t k = 0; k < corners; ++k) angles[k] = alpha[static_cast<Eigen::Index>(k)];
    layoutFromAngles(chart.uvIndices, angles, chart.uvs);
    // Tested before restore cuts uvs to the entry length, so vertices added for holes count too.
    // Cutting keeps the new layout of the remaining vertices, which is why a failure also copies
    // uvs0 back.
    const bool finite = allFinite(chart.uvs);
    restore();
    if (!finite) {
        chart.uvs = uvs0;
        return Status(4, kFactorizeMessage);
    }
    return Status();
}

} // namespace tsn
