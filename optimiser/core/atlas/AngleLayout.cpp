/*
 * Turns corner angles into UV positions by linear least squares. Each triangle contributes two
 * equations, terms on the pinned coordinates move to the right-hand side, and the normal equations
 * are solved by Cholesky or, if that fails, by sparse LU. Indices, unused vertices and non-finite
 * values are checked before factorising. The uvs are written only once a finite solution exists,
 * which is why a failure leaves them untouched.
 */
#include "atlas/AngleLayout.h"

#include "base/CoreLog.h"

#include <Eigen/OrderingMethods>
#include <Eigen/SparseCore>
#include <Eigen/SparseCholesky>
#include <Eigen/SparseLU>

#include <cmath>
#include <cstddef>
#include <ostream>
#include <vector>

namespace tsn {
namespace {

// The critical section keeps messages whole when several OpenMP threads fail at once.
void reportFailure() {
#pragma omp critical
    {
        logError(3) << "Unable to reconstruct angles." << std::endl;
    }
}

} // namespace

bool layoutFromAngles(const UIntVector& uvIndices, const DoubleVector& angles, DoubleVector& uvs) {
    if (uvIndices.empty()) return true;
    const std::size_t triangleCount = uvIndices.size() / 3;
    const std::size_t n = uvs.size() / 2;
    if (n < 3 || angles.size() < 3 * triangleCount) {
        reportFailure();
        return false;
    }
    // Unknowns are u and v, interleaved, of all vertices but the last two. For n = 5 columns 0 to
    // 5 are free and 6 to 9 are pinned, which is the order of the array below.
    const std::size_t free = 2 * n - 4;
    // The four pinned coordinates: u, v of n - 2 and of n - 1.
    const double pinned[4] = {0.0, 1.0, 0.0, 0.0};

    using Triplet = Eigen::Triplet<double, int>;
    std::vector<Triplet> triplets;
    triplets.reserve(10 * triangleCount);
    Eigen::VectorXd b = Eigen::VectorXd::Zero(static_cast<Eigen::Index>(2 * triangleCount));
    // A pinned coordinate is known, so its term goes to the right-hand side with its sign changed.
    // A NaN or infinite coefficient turns b into NaN even when the pinned value is 0, and the
    // finiteness test on b then catches it.
    auto add = [&](std::size_t row, std::size_t column, double value) {
        if (column >= free) {
            b[static_cast<Eigen::Index>(row)] -= value * pinned[column - free];
        } else {
            triplets.emplace_back(static_cast<int>(row), static_cast<int>(column), value);
        }
    };
    for (std::size_t t = 0; t < triangleCount; ++t) {
        const std::size_t i0 = uvIndices[3 * t], i1 = uvIndices[3 * t + 1], i2 = uvIndices[3 * t + 2];
        if (i0 >= n || i1 >= n || i2 >= n) {
            reportFailure();
            return false;
        }
        const double a0 = angles[3 * t], a1 = angles[3 * t + 1], a2 = angles[3 * t + 2];
        // By the law of sines r is the length of edge 0-2 over that of edge 0-1. With angles of
        // 90, 45 and 45 degrees r is 1, and an edge 0-1 of (1, 0) asks for an edge 0-2 of (0, -1).
        // The first row states this for u, the second for v.
        const double r = std::sin(a1) / std::sin(a2);
        const double s = std::sin(a0), c = std::cos(a0);
        const std::size_t row = 2 * t;
        add(row, 2 * i0, c * r - 1.0);
        add(row, 2 * i0 + 1, s * r);
        add(row, 2 * i1, -c * r);
        add(row, 2 * i1 + 1, -s * r);
        add(row, 2 * i2, 1.0);
        add(row + 1, 2 * i0, -s * r);
        add(row + 1, 2 * i0 + 1, c * r - 1.0);
        add(row + 1, 2 * i1, s * r);
        add(row + 1, 2 * i1 + 1, -c * r);
        add(row + 1, 2 * i2 + 1, 1.0);
    }
    // A free UV vertex that no triangle uses leaves its columns empty and the
    // normal matrix singular; the sparse LU is not asked to find that out.
    std::vector<bool> used(n, false);
    for (std::size_t k = 0; k < 3 * triangleCount; ++k) used[uvIndices[k]] = true;
    for (std::size_t i = 0; i + 2 < n; ++i) {
        if (!used[i]) {
            reportFailure();
            return false;
        }
    }
    if (!b.allFinite()) {
        reportFailure();
        return false;
    }
    for (const Triplet& entry : triplets) {
        if (!std::isfinite(entry.value())) {
            reportFailure();
            return false;
        }
    }

    Eigen::SparseMatrix<double> a(static_cast<Eigen::Index>(2 * triangleCount), static_cast<Eigen::Index>(free));
    a.setFromTriplets(triplets.begin(), triplets.end());
    const Eigen::SparseMatrix<double> at = a.transpose();
    Eigen::SparseMatrix<double> normal = at * a;
    normal.makeCompressed();
    const Eigen::VectorXd atb = at * b;

    // The normal matrix is symmetric positive definite when the layout is
    // determined: a sparse Cholesky factorisation solves it fastest; the
    // sparse LU under the COLAMD ordering decides when it reports a problem.
    Eigen::VectorXd x;
    bool solved = false;
    {
        Eigen::SimplicialLDLT<Eigen::SparseMatrix<double>> cholesky;
        cholesky.compute(normal);
        if (cholesky.info() == Eigen::Success) {
            x = cholesky.solve(atb);
            // A factorisation can report success and still give non-finite values; that case goes
            // on to the LU as well.
            solved = cholesky.info() == Eigen::Success && x.allFinite();
        }
    }
    if (!solved) {
        Eigen::SparseLU<Eigen::SparseMatrix<double>, Eigen::COLAMDOrdering<int>> solver;
        solver.analyzePattern(normal);
        solver.factorize(normal);
        if (solver.info() != Eigen::Success) {
            reportFailure();
            return false;
        }
        x = solver.solve(atb);
        if (solver.info() != Eigen::Success || !x.allFinite()) {
            reportFailure();
            return false;
        }
    }
    for (std::size_t c = 0; c < free; ++c) uvs[c] = x[static_cast<Eigen::Index>(c)];
    uvs[2 * (n - 1)] = 0.0;
    uvs[2 * (n - 1) + 1] = 0.0;
    uvs[2 * (n - 2)] = 0.0;
    uvs[2 * (n - 2) + 1] = 1.0;
    return true;
}

} // namespace tsn
