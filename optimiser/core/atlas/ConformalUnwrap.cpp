/*
 * Flattens a chart by first finding corner angles that fit in the plane and then laying the
 * triangles out from them. The entry point checks the indices, closes inner holes for the time of
 * the call, collects the corner rings round interior vertices and measures the angles. Newton
 * steps then move the angles under three kinds of constraint whose multipliers share one row
 * order: triangles, ring sums, ring wheels. Gradient, Jacobian and multipliers must keep that
 * order. The chart is altered while this runs, so each exit after the hole step goes through the
 * restore function.
 */
#include "atlas/ConformalUnwrap.h"

#include "atlas/AngleLayout.h"
#include "atlas/ChartGeometry.h"
#include "atlas/HoleFilling.h"
#include "base/CoreLog.h"

#include <Eigen/OrderingMethods>
#include <Eigen/SparseCore>
#include <Eigen/SparseCholesky>
#include <Eigen/SparseLU>

#include <cmath>
#include <numbers>
#include <ostream>

namespace tsn {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTolerance = 1e-4;
constexpr int kMaxIterations = 20;

using SparseMatrix = Eigen::SparseMatrix<double>;
using Triplet = Eigen::Triplet<double, int>;

// The critical section keeps lines whole when several threads report at once.
void logLine(const char* text) {
#pragma omp critical
    {
        logError(3) << text << std::endl;
    }
}

// Products of the sines of the preceding and following corners of a ring.
void ringProducts(const std::vector<double>& angles, const InteriorRings& rings, std::size_t r, double& pre,
                  double& fol) {
    pre = 1.0;
    fol = 1.0;
    for (std::uint32_t e = rings.ringStart[r]; e < rings.ringStart[r + 1]; ++e) {
        pre *= std::sin(angles[rings.preceding[e]]);
        fol *= std::sin(angles[rings.following[e]]);
    }
}

// Builds the derivatives of the constraints, one row per constraint and one column per corner.
// Four triangles round one interior vertex give 4 + 2 = 6 rows and 12 columns. The wheel rows
// depend on the current angles, so the matrix is rebuilt for each iteration.
void buildJacobian(const std::vector<double>& angles, const InteriorRings& rings, std::size_t triangleCount,
                   std::vector<Triplet>& triplets, SparseMatrix& jacobian) {
    const std::size_t interior = rings.vertices.size();
    triplets.clear();
    for (std::size_t t = 0; t < triangleCount; ++t) {
        for (int j = 0; j < 3; ++j) triplets.emplace_back(static_cast<int>(t), static_cast<int>(3 * t + j), 1.0);
    }
    for (std::size_t r = 0; r < interior; ++r) {
        const int sumRow = static_cast<int>(triangleCount + r);
        const int wheelRow = static_cast<int>(triangleCount + interior + r);
        double pre = 0.0, fol = 0.0;
        ringProducts(angles, rings, r, pre, fol);
        for (std::uint32_t e = rings.ringStart[r]; e < rings.ringStart[r + 1]; ++e) {
            const std::uint32_t p = rings.preceding[e], f = rings.following[e];
            triplets.emplace_back(sumRow, static_cast<int>(rings.centre[e]), 1.0);
            // The derivative of a product of sines replaces one sine by its cosine. Dividing the
            // whole product by that sine does this without multiplying the others again, but needs
            // a sine that is not zero.
            triplets.emplace_back(wheelRow, static_cast<int>(p), std::cos(angles[p]) * pre / std::sin(angles[p]));
            triplets.emplace_back(wheelRow, static_cast<int>(f), -std::cos(angles[f]) * fol / std::sin(angles[f]));
        }
    }
    jacobian.resize(static_cast<Eigen::Index>(triangleCount + 2 * interior),
                    static_cast<Eigen::Index>(3 * triangleCount));
    jacobian.setFromTriplets(triplets.begin(), triplets.end());
}

} // namespace

bool collectInteriorRings(const HalfedgeMesh& mesh, std::size_t vertexCount, InteriorRings& rings) {
    rings = InteriorRings{};
    rings.ringStart.push_back(0);
    const std::size_t count = mesh.halfedges.size();
    for (std::size_t v = 0; v < vertexCount && v < mesh.vertexHalfedge.size(); ++v) {
        const std::uint32_t first = mesh.vertexHalfedge[v];
        // A vertex whose stored half-edge has no triangle lies on the boundary or is unused, and
        // gets no ring.
        if (first == kNoIndex || first >= count || mesh.halfedges[first].corner == kNoIndex) continue;
        std::uint32_t h = first;
        std::size_t steps = 0;
        do {
            const Halfedge& out = mesh.halfedges[h];
            if (out.corner == kNoIndex || out.prev == kNoIndex || out.next == kNoIndex) return false;
            // A half-edge carries the corner at its end, so the one before the outgoing half-edge
            // holds the corner at v, the outgoing one the next corner and its successor the third.
            rings.centre.push_back(mesh.halfedges[out.prev].corner);
            rings.following.push_back(out.corner);
            rings.preceding.push_back(mesh.halfedges[out.next].corner);
            // Half-edges are stored in pairs, so flipping the lowest bit gives the opposite one,
            // which ends at v. Its successor leaves v again in the neighbouring triangle.
            h = mesh.halfedges[h ^ 1u].next;
            // The step count ends a walk that enters a cycle without the first half-edge and would
            // otherwise run forever.
            if (h == kNoIndex || ++steps > count) return false;
        } while (h != first);
        rings.vertices.push_back(static_cast<std::uint32_t>(v));
        rings.ringStart.push_back(static_cast<std::uint32_t>(rings.centre.size()));
    }
    return true;
}

// Differentiates the sum of weight times squared distance from the target, plus each multiplier
// times its constraint. The derivatives by the multipliers are the constraint residuals
// themselves, so a small norm means that the angles are both near their optimum and consistent.
// optimiseAngles uses both vectors, negated, as its right-hand side.
double computeAngleGradient(const std::vector<double>& angles, const std::vector<double>& targets,
                            const std::vector<double>& weights, const std::vector<double>& multipliers,
                            const InteriorRings& rings, std::vector<double>& gAngles,
                            std::vector<double>& gMultipliers) {
    const std::size_t corners = angles.size();
    const std::size_t triangleCount = corners / 3;
    const std::size_t interior = rings.vertices.size();
    gAngles.assign(corners, 0.0);
    gMultipliers.assign(triangleCount + 2 * interior, 0.0);
    for (std::size_t k = 0; k < corners; ++k) gAngles[k] = 2.0 * weights[k] * (angles[k] - targets[k]);
    for (std::size_t t = 0; t < triangleCount; ++t) {
        for (int j = 0; j < 3; ++j) gAngles[3 * t + j] += multipliers[t];
        gMultipliers[t] = angles[3 * t] + angles[3 * t + 1] + angles[3 * t + 2] - kPi;
    }
    for (std::size_t r = 0; r < interior; ++r) {
        const double sumMultiplier = multipliers[triangleCount + r];
        double sum = 0.0;
        for (std::uint32_t e = rings.ringStart[r]; e < rings.ringStart[r + 1]; ++e) {
            gAngles[rings.centre[e]] += sumMultiplier;
            sum += angles[rings.centre[e]];
        }
        gMultipliers[triangleCount + r] = sum - 2.0 * kPi;
        double pre = 0.0, fol = 0.0;
        ringProducts(angles, rings, r, pre, fol);
        const double mu = multipliers[triangleCount + interior + r];
        for (std::uint32_t e = rings.ringStart[r]; e < rings.ringStart[r + 1]; ++e) {
            const std::uint32_t p = rings.preceding[e], f = rings.following[e];
            gAngles[p] += mu * std::cos(angles[p]) * pre / std::sin(angles[p]);
            gAngles[f] -= mu * std::cos(angles[f]) * fol / std::sin(angles[f]);
        }
        // By the law of sines each triangle scales one spoke of the ring into the next by a ratio
        // of these sines, so the fan closes only when both products agree. For a square cut into
        // four by its diagonals every outer angle is pi / 4, and both products are 0.25.
        gMultipliers[triangleCount + interior + r] = pre - fol;
    }
    double norm = 0.0;
    for (double g : gAngles) norm += g * g;
    for (double g : gMultipliers) norm += g * g;
    return std::sqrt(norm);
}

void prepareAngleSystem(const std::vector<double>& measured, const InteriorRings& rings, AngleSystem& system) {
    system = AngleSystem{};
    system.angles = measured;
    system.targets = measured;
    system.weights.resize(measured.size());
    // The weight makes the error relative to the angle: the same deviation costs four times as
    // much at pi / 6 as at pi / 3. The measured angles must not be zero.
    for (std::size_t k = 0; k < measured.size(); ++k) system.weights[k] = 1.0 / (measured[k] * measured[k]);
    for (std::size_t r = 0; r < rings.vertices.size(); ++r) {
        double sum = 0.0;
        for (std::uint32_t e = rings.ringStart[r]; e < rings.ringStart[r + 1]; ++e) sum += measured[rings.centre[e]];
        // Four corners of 0.45 pi sum to 1.8 pi, so the factor is 1.111 and each target becomes
        // 0.5 pi. Corners at boundary vertices keep their measured angle as target.
        const double factor = 2.0 * kPi / sum;
        for (std::uint32_t e = rings.ringStart[r]; e < rings.ringStart[r + 1]; ++e) {
            system.targets[rings.centre[e]] *= factor;
        }
    }
    system.multipliers.assign(measured.size() / 3 + 2 * rings.vertices.size(), 0.0);
}

// Each round solves the linearised optimum for angle and multiplier steps, leaving out the second
// derivatives of the constraints. What remains for the angles is a diagonal matrix, so they can be
// eliminated: only a system in the multipliers is solved, and the angle steps follow by
// substitution. With 100 triangles and 40 interior vertices that is 180 unknowns instead of 480.
void optimiseAngles(AngleSystem& system, const InteriorRings& rings) {
    const std::size_t corners = system.angles.size();
    const std::size_t triangleCount = corners / 3;
    const std::size_t interior = rings.vertices.size();
    std::vector<double> gAngles, gMultipliers;
    double norm = computeAngleGradient(system.angles, system.targets, system.weights, system.multipliers, rings,
                                       gAngles, gMultipliers);
    // The negated test also stops on a norm that is NaN, here and at the end of the loop.
    if (!(norm > kTolerance)) return;

    // Triplet storage is kept across iterations; the matrices are rebuilt.
    std::vector<Triplet> jacobianTriplets;
    // A ring adds three entries per triangle, which makes 18 for the common case of six. Larger
    // rings only make the vector grow.
    jacobianTriplets.reserve(3 * triangleCount + 18 * interior);
    std::vector<Triplet> diagonalTriplets;
    diagonalTriplets.reserve(corners);
    SparseMatrix jacobian, diagonal;
    const Eigen::Index n = static_cast<Eigen::Index>(corners);
    const Eigen::Index m = static_cast<Eigen::Index>(triangleCount + 2 * interior);

    while (true) {
        ++system.iterations;
        Eigen::VectorXd b1(n), b2(m);
        for (Eigen::Index k = 0; k < n; ++k) b1[k] = -gAngles[static_cast<std::size_t>(k)];
        for (Eigen::Index r = 0; r < m; ++r) b2[r] = -gMultipliers[static_cast<std::size_t>(r)];

        diagonalTriplets.clear();
        for (std::size_t k = 0; k < corners; ++k) {
            // This is the inverse of the objective's second derivative, 2 * weight. It is refilled
            // each round because rejected steps change the weights.
            diagonalTriplets.emplace_back(static_cast<int>(k), static_cast<int>(k), 1.0 / (2.0 * system.weights[k]));
        }
        diagonal.resize(n, n);
        diagonal.setFromTriplets(diagonalTriplets.begin(), diagonalTriplets.end());
        buildJacobian(system.angles, rings, triangleCount, jacobianTriplets, jacobian);

        const SparseMatrix jd = jacobian * diagonal;
        SparseMatrix reduced = jd * SparseMatrix(jacobian.transpose());
        reduced.makeCompressed();
        // The right-hand side comes from the same elimination as the matrix, so the signs here, in
        // b1 and b2 and in deltaAngles belong together.
        const Eigen::VectorXd rhs = jd * b1 - b2;

        // M is symmetric and, with full-rank constraints, positive definite:
        // a sparse Cholesky factorisation solves it several times faster
        // than a general LU. When it reports a problem the sparse LU under
        // the COLAMD ordering decides.
        Eigen::VectorXd deltaMultipliers;
        Eigen::SimplicialLDLT<SparseMatrix> cholesky;
        cholesky.compute(reduced);
        bool solved = false;
        if (cholesky.info() == Eigen::Success) {
            deltaMultipliers = cholesky.solve(rhs);
            // A tiny pivot can yield infinite or undefined values although success is reported, so
            // the values are checked as well.
            solved = cholesky.info() == Eigen::Success && deltaMultipliers.allFinite();
        }
        if (!solved) {
            Eigen::SparseLU<SparseMatrix, Eigen::COLAMDOrdering<int>> solver;
            solver.analyzePattern(reduced);
            solver.factorize(reduced);
            if (solver.info() != Eigen::Success) {
                logLine("Factorization unsuccessful");
                // The angles stay as the last accepted step left them, and unwrapConformal still
                // lays the chart out from them.
                system.factorisationFailed = true;
                break;
            }
            deltaMultipliers = solver.solve(rhs);
            if (solver.info() != Eigen::Success) logLine("Solving unsuccessful");
        }
        const Eigen::VectorXd deltaAngles = diagonal * (b1 - jacobian.transpose() * deltaMultipliers);

        bool rejected = false;
        for (std::size_t k = 0; k < corners; ++k) {
            const double next = system.angles[k] + deltaAngles[static_cast<Eigen::Index>(k)];
            // One corner outside 0 to pi rejects the step for all, so every corner is checked
            // before any angle changes. An angle of 0.1 with a step of -0.3 would reach -0.2; its
            // weight grows tenfold, which holds that corner closer to its target in the next
            // round.
            if (next < 0.0 || next > kPi) {
                system.weights[k] *= 10.0;
                rejected = true;
            }
        }
        if (rejected) {
            ++system.rejectedSteps;
        } else {
            for (std::size_t k = 0; k < corners; ++k) system.angles[k] += deltaAngles[static_cast<Eigen::Index>(k)];
            for (Eigen::Index r = 0; r < m; ++r) {
                system.multipliers[static_cast<std::size_t>(r)] += deltaMultipliers[r];
            }
        }
        // This is needed after a rejected step too, since the new weights change the angle part of
        // the gradient.
        norm = computeAngleGradient(system.angles, system.targets, system.weights, system.multipliers, rings,
                                    gAngles, gMultipliers);
        // Rejected steps count towards the limit, so repeated rejections cannot keep the loop
        // going.
        if (!(norm > kTolerance) || system.iterations >= kMaxIterations) break;
    }
}

Status unwrapConformal(Chart& chart, const DoubleVector& positions) {
    const std::size_t entryUVSize = chart.uvs.size();
    const std::size_t uvCount = entryUVSize / 2;
    const std::size_t entryIndexCount = chart.uvIndices.size();
    if (uvCount < 3) return Status(Status::Failure);
    if (chart.vertexIndices.size() != entryIndexCount || entryIndexCount % 3 != 0) return Status(Status::Failure);
    const std::size_t positionCount = positions.size() / 3;
    // All indices are checked before the chart is first changed, so these failures need no
    // restoring.
    for (std::size_t k = 0; k < entryIndexCount; ++k) {
        if (chart.uvIndices[k] >= uvCount || chart.vertexIndices[k] >= positionCount) return Status(Status::Failure);
    }
    // A corner at a position that is not a number has no angles to keep: the
    // angle measure would turn it into a flat triangle and the layout would
    // report a collapsed chart as flattened. It is a failed solve instead,
    // with the chart as on entry.
    for (std::size_t k = 0; k < entryIndexCount; ++k) {
        const double* p = positions.data() + 3 * std::size_t{chart.vertexIndices[k]};
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) return Status(Status::Error);
    }

    HalfedgeMesh mesh;
    Status built = buildHalfedgeMesh(chart.uvIndices, uvCount, mesh);
    if (!built.ok()) return built;

    // A trailing odd value of uvs is set aside so that appended UV vertices
    // stay aligned; it is put back on return.
    const bool oddUVs = entryUVSize % 2 != 0;
    const double oddValue = oddUVs ? chart.uvs[entryUVSize - 1] : 0.0;
    if (oddUVs) chart.uvs.resize(entryUVSize - 1);

    // Holes: close every loop but the longest on one position per UV vertex.
    const bool closeHoles = mesh.boundaryLoops.size() >= 2;
    DoubleVector perUVPositions;
    UIntVector savedVertexIndices;
    // Cuts the chart back to its entry sizes, which relies on the hole filling adding its data
    // behind the existing entries. The first uvCount UV pairs keep their new values. The odd value
    // must be put back last, or the erase would take it away as well.
    auto restore = [&]() {
        if (closeHoles) {
            chart.vertexIndices = savedVertexIndices;
            chart.uvs.erase(2 * uvCount, chart.uvs.size() - 2 * uvCount);
            chart.uvIndices.resize(entryIndexCount);
        }
        if (oddUVs) chart.uvs.push_back(oddValue);
    };
    if (closeHoles) {
        perUVPositions.assign(3 * uvCount, 0.0);
        for (std::size_t k = 0; k < entryIndexCount; ++k) {
            for (std::size_t j = 0; j < 3; ++j) {
                // Corners that share a UV vertex write the same slot, and the last one read stays.
                perUVPositions[3 * chart.uvIndices[k] + j] = positions[3 * std::size_t{chart.vertexIndices[k]} + j];
            }
        }
        savedVertexIndices = chart.vertexIndices;
        // From here the vertex indices are UV ids and fit perUVPositions, not positions. The
        // originals must be saved before this.
        chart.vertexIndices = chart.uvIndices;
        fillChartHoles(chart, perUVPositions, mesh);
        // The old mesh does not know the fan triangles, and the vertices round a closed hole would
        // still count as boundary.
        mesh = HalfedgeMesh{};
        built = buildHalfedgeMesh(chart.uvIndices, chart.uvs.size() / 2, mesh);
        if (!built.ok()) {
            restore();
            return built;
        }
    }
    const std::size_t closedUVCount = chart.uvs.size() / 2;
    const DoubleVector& anglePositions = closeHoles ? perUVPositions : positions;

    InteriorRings rings;
    if (!collectInteriorRings(mesh, closedUVCount, rings)) {
        restore();
        return Status(Status::Failure);
    }
    Eigen::VectorXd measured;
    computeTriangleAngles(chart.vertexIndices, anglePositions, measured);
    std::vector<double> measuredAngles(measured.data(), measured.data() + measured.size());
    AngleSystem system;
    prepareAngleSystem(measuredAngles, rings, system);
    optimiseAngles(system, rings);

    bool laidOut = true;
    // A chart without triangles has nothing to solve and succeeds with its coordinates unchanged.
    if (!chart.uvIndices.empty()) {
        DoubleVector angles(system.angles);
        laidOut = layoutFromAngles(chart.uvIndices, angles, chart.uvs);
    }
    // The layout needs the closed index arrays, so restoring has to wait until it is done.
    restore();
    return laidOut ? Status() : Status(Status::Error);
}

} // namespace tsn
