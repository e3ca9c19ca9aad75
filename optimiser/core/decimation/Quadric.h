#pragma once
// The error quadric of the decimator over an attribute vector of D values:
// the position (x, y, z), then texture coordinates (u, v) where kept, then the
// normal (nx, ny, nz) where kept. D is 3, 5, 6 or 8.
//
// The quadric is the symmetric (D+1)x(D+1) matrix Q = [A b; b^T c], stored as
// its lower triangle row by row (entry (i, j), j <= i, at i(i+1)/2 + j). The
// error of x is x^T A x + 2 b^T x + c.
#include <Eigen/Dense>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <type_traits>

namespace tsn {

template <int D>
using AttributeVector = Eigen::Matrix<double, D, 1>;

namespace detail {

// Calls f(std::integral_constant<int, i>) for i = First, ..., Last - 1 (or
// from Last - 1 down to First), written out at compile time: the small solves
// below then see every row and column index as a constant, so that their
// loops leave no counters, bounds or index arithmetic behind.
template <int First, int Last, class F>
[[gnu::always_inline]] inline void unrolledFor(F&& f) {
    if constexpr (First < Last) {
        f(std::integral_constant<int, First>{});
        unrolledFor<First + 1, Last>(f);
    }
}
template <int First, int Last, class F>
[[gnu::always_inline]] inline void unrolledForDown(F&& f) {
    if constexpr (First < Last) {
        f(std::integral_constant<int, Last - 1>{});
        unrolledForDown<First, Last - 1>(f);
    }
}

// The LDLT factorisation P^T L D L^T P of a small fixed-size symmetric
// matrix, in place over its lower triangle (the strict upper triangle is left
// as it was): the library's unblocked algorithm written out for this one
// case, whose dynamic-size blocks and product kernels cost more than the
// arithmetic on five to eight rows. The operations and their order are the
// library's, so the factors and pivots are the same to the bit (signed zeros
// included): the pivot is the largest absolute diagonal entry left (the first
// of equals); row k's diagonal and the column below it lose their products,
// summed in order; the column is then divided by the pivot unless that is
// zero. A first pivot of zero (or not a number) leaves the matrix unfactored
// and every swap the identity.
template <int N>
void factorLDLT(Eigen::Matrix<double, N, N>& m, int (&swaps)[N]) {
    double temp[N];
    bool unfactored = false;
    unrolledFor<0, N>([&](auto step) [[gnu::always_inline]] {
        constexpr int k = decltype(step)::value;
        if (unfactored) return;
        int biggest = k;
        double largest = std::abs(m(k, k));
        unrolledFor<k + 1, N>([&](auto row) [[gnu::always_inline]] {
            constexpr int i = decltype(row)::value;
            const double value = std::abs(m(i, i));
            if (value > largest) {
                largest = value;
                biggest = i;
            }
        });
        swaps[k] = biggest;
        if (biggest != k) {
            for (int j = 0; j < k; ++j) std::swap(m(k, j), m(biggest, j));
            for (int i = biggest + 1; i < N; ++i) std::swap(m(i, k), m(i, biggest));
            std::swap(m(k, k), m(biggest, biggest));
            for (int i = k + 1; i < biggest; ++i) {
                const double t = m(i, k);
                m(i, k) = m(biggest, i);
                m(biggest, i) = t;
            }
        }
        if constexpr (k > 0) {
            unrolledFor<0, k>([&](auto col) [[gnu::always_inline]] {
                constexpr int i = decltype(col)::value;
                temp[i] = m(i, i) * m(k, i);
            });
            double dot = m(k, 0) * temp[0];
            unrolledFor<1, k>([&](auto col) [[gnu::always_inline]] {
                constexpr int i = decltype(col)::value;
                dot = dot + m(k, i) * temp[i];
            });
            m(k, k) -= dot;
            // From eight rows on, the library's matrix-vector kernel forms
            // the column's sums from zero (a single row is a dot product,
            // from its first product). Below eight rows it forms them one
            // coefficient at a time, from the first product, except for the
            // pairs of rows that its vector loop takes, which start from zero:
            // the pairs from the first row that lies on a 16-byte boundary,
            // here as in a matrix that starts on one.
            constexpr int rows = N - k - 1;
            constexpr int pairsFrom = (k * N + k + 1) % 2;
            constexpr int pairsEnd = rows > pairsFrom ? pairsFrom + (rows - pairsFrom) / 2 * 2 : pairsFrom;
            unrolledFor<k + 1, N>([&](auto row) [[gnu::always_inline]] {
                constexpr int i = decltype(row)::value;
                constexpr int r = i - k - 1;
                constexpr bool fromZero = N >= 8 ? rows != 1 : (rows > 1 && r >= pairsFrom && r < pairsEnd);
                double sum;
                if constexpr (fromZero) {
                    sum = 0.0;
                    unrolledFor<0, k>([&](auto col) [[gnu::always_inline]] {
                        constexpr int j = decltype(col)::value;
                        sum = m(i, j) * temp[j] + sum;
                    });
                } else {
                    sum = m(i, 0) * temp[0];
                    unrolledFor<1, k>([&](auto col) [[gnu::always_inline]] {
                        constexpr int j = decltype(col)::value;
                        sum = sum + m(i, j) * temp[j];
                    });
                }
                m(i, k) -= sum;
            });
        }
        const double pivot = m(k, k);
        const bool valid = std::abs(pivot) > 0.0;
        if (k == 0 && !valid) {
            for (int j = 0; j < N; ++j) swaps[j] = j;
            unfactored = true;
            return;
        }
        if (valid)
            unrolledFor<k + 1, N>([&](auto row) [[gnu::always_inline]] {
                constexpr int i = decltype(row)::value;
                m(i, k) /= pivot;
            });
    });
}

// A^-1 from the factors and swaps of factorLDLT: the library's solve against
// the identity, written out for this one case. The library takes its blocked
// matrix path for it (panel packing and a general product kernel), which
// costs more than the arithmetic on matrices of five to eight rows. The
// operations and their order are the ones of that path (solved panels of four
// rows, each panel's products summed from zero and subtracted at once from the
// rows below or above it, a pivot of at most the smallest normal number giving
// a zero row), so the result is the same to the bit. Every loop bound is a
// constant of N, so the whole solve is written out at compile time.
template <int N>
Eigen::Matrix<double, N, N> inverseFromLDLT(const Eigen::Matrix<double, N, N>& f, const int (&swaps)[N]) {
    constexpr int kPanel = 4;
    constexpr int kPanels = (N + kPanel - 1) / kPanel;
    // Rows stored contiguously: every step below works on whole rows, one
    // right-hand side (column) per lane, each entry seeing the same
    // operations in the same order as in the column-by-column solve.
    double x[N][N];
    // The identity with its rows swapped as the pivots say: row r holds its
    // one in column unit[r].
    int unit[N];
    for (int r = 0; r < N; ++r) unit[r] = r;
    for (int k = 0; k < N; ++k) std::swap(unit[k], unit[swaps[k]]);
    for (int r = 0; r < N; ++r)
        for (int j = 0; j < N; ++j) x[r][j] = j == unit[r] ? 1.0 : 0.0;
    // L y = P b, unit lower triangle L(i, k) = f(i, k), panels from the top.
    unrolledFor<0, kPanels>([&](auto panel) [[gnu::always_inline]] {
        constexpr int start = decltype(panel)::value * kPanel;
        constexpr int end = start + kPanel < N ? start + kPanel : N;
        unrolledFor<start, end>([&](auto pivotRow) [[gnu::always_inline]] {
            constexpr int k = decltype(pivotRow)::value;
            unrolledFor<k + 1, end>([&](auto row) [[gnu::always_inline]] {
                constexpr int i = decltype(row)::value;
                const double factor = f(i, k);
                for (int j = 0; j < N; ++j) x[i][j] -= x[k][j] * factor;
            });
        });
        unrolledFor<end, N>([&](auto row) [[gnu::always_inline]] {
            constexpr int i = decltype(row)::value;
            double sum[N];
            for (int j = 0; j < N; ++j) sum[j] = 0.0;
            unrolledFor<start, end>([&](auto pivotRow) [[gnu::always_inline]] {
                constexpr int k = decltype(pivotRow)::value;
                const double factor = f(i, k);
                for (int j = 0; j < N; ++j) sum[j] += factor * x[k][j];
            });
            for (int j = 0; j < N; ++j) x[i][j] += -1.0 * sum[j];
        });
    });
    unrolledFor<0, N>([&](auto row) [[gnu::always_inline]] {
        constexpr int i = decltype(row)::value;
        const double d = f(i, i);
        if (std::abs(d) > std::numeric_limits<double>::min()) {
            for (int j = 0; j < N; ++j) x[i][j] /= d;
        } else {
            for (int j = 0; j < N; ++j) x[i][j] = 0.0;
        }
    });
    // L^T z = y, unit upper triangle U(i, k) = f(k, i), panels from the bottom.
    unrolledFor<0, kPanels>([&](auto panel) [[gnu::always_inline]] {
        constexpr int end = N - decltype(panel)::value * kPanel;
        constexpr int start = end - kPanel > 0 ? end - kPanel : 0;
        unrolledForDown<start, end>([&](auto row) [[gnu::always_inline]] {
            constexpr int i = decltype(row)::value;
            double sum[N];
            for (int j = 0; j < N; ++j) sum[j] = 0.0;
            unrolledFor<i + 1, end>([&](auto pivotRow) [[gnu::always_inline]] {
                constexpr int k = decltype(pivotRow)::value;
                const double factor = f(k, i);
                for (int j = 0; j < N; ++j) sum[j] += factor * x[k][j];
            });
            for (int j = 0; j < N; ++j) x[i][j] = x[i][j] - sum[j];
        });
        unrolledFor<0, start>([&](auto row) [[gnu::always_inline]] {
            constexpr int i = decltype(row)::value;
            double sum[N];
            for (int j = 0; j < N; ++j) sum[j] = 0.0;
            unrolledFor<start, end>([&](auto pivotRow) [[gnu::always_inline]] {
                constexpr int k = decltype(pivotRow)::value;
                const double factor = f(k, i);
                for (int j = 0; j < N; ++j) sum[j] += factor * x[k][j];
            });
            for (int j = 0; j < N; ++j) x[i][j] += -1.0 * sum[j];
        });
    });
    // Undoing the swaps, last first, moves row `order[r]` of x to row r.
    int order[N];
    for (int r = 0; r < N; ++r) order[r] = r;
    for (int k = N - 1; k >= 0; --k) std::swap(order[k], order[swaps[k]]);
    Eigen::Matrix<double, N, N> result;
    for (int r = 0; r < N; ++r)
        for (int j = 0; j < N; ++j) result(r, j) = x[order[r]][j];
    return result;
}

} // namespace detail

template <int D>
struct Quadric {
    static constexpr int kSize = (D + 1) * (D + 2) / 2;
    using Vector = AttributeVector<D>;
    using Matrix = Eigen::Matrix<double, D, D>;
    using FullMatrix = Eigen::Matrix<double, D + 1, D + 1>;

    std::array<double, kSize> values;

    // Zero.
    Quadric() : values{} {}
    // Entries left unset, for a quadric whose every entry is written next:
    // the zero fill costs as much as the load that follows it.
    struct Unset {};
    explicit Quadric(Unset) {}

    static constexpr int at(int i, int j) { return i >= j ? i * (i + 1) / 2 + j : j * (j + 1) / 2 + i; }

    double* data() { return values.data(); }
    const double* data() const { return values.data(); }

    void setZero() { values.fill(0.0); }
    void load(const double* packed) {
        for (int i = 0; i < kSize; ++i) values[i] = packed[i];
    }
    void store(double* packed) const {
        for (int i = 0; i < kSize; ++i) packed[i] = values[i];
    }
    Quadric& operator+=(const Quadric& other) {
        for (int i = 0; i < kSize; ++i) values[i] += other.values[i];
        return *this;
    }
    Quadric& operator*=(double factor) {
        for (int i = 0; i < kSize; ++i) values[i] *= factor;
        return *this;
    }
    friend Quadric operator+(Quadric a, const Quadric& b) { return a += b; }

    FullMatrix toMatrix() const {
        FullMatrix m;
        for (int i = 0; i <= D; ++i)
            for (int j = 0; j <= i; ++j) m(i, j) = m(j, i) = values[at(i, j)];
        return m;
    }
    static Quadric fromMatrix(const FullMatrix& m) {
        Quadric q;
        for (int i = 0; i <= D; ++i)
            for (int j = 0; j <= i; ++j) q.values[at(i, j)] = m(i, j);
        return q;
    }
    Matrix linearPart() const {
        Matrix a;
        for (int i = 0; i < D; ++i)
            for (int j = 0; j <= i; ++j) a(i, j) = a(j, i) = values[at(i, j)];
        return a;
    }
    Vector offset() const {
        Vector b;
        for (int i = 0; i < D; ++i) b(i) = values[at(D, i)];
        return b;
    }
    double constant() const { return values[kSize - 1]; }

    // Q [x; 1] row by row from the packed entries, then its dot product with [x; 1].
    double evaluate(const Vector& x) const {
        double h[D + 1];
        for (int i = 0; i < D; ++i) h[i] = x(i);
        h[D] = 1.0;
        double result = 0.0;
        for (int i = 0; i <= D; ++i) {
            double row = 0.0;
            for (int j = 0; j <= D; ++j) row += values[at(i, j)] * h[j];
            result += h[i] * row;
        }
        return result;
    }

    // The stationary point of the error on x1 + t (x0 - x1), clamped to [0, 1];
    // false when the curvature along the segment is not above 1e-12 in size.
    bool minimizeOnSegment(const Vector& x0, const Vector& x1, double& t) const {
        const Matrix a = linearPart();
        const Vector d = x0 - x1;
        const double k = 2.0 * d.dot(a * d);
        if (!(std::abs(k) > 1e-12)) return false;
        double s = (-2.0 * offset().dot(d) - d.dot(a * x1) - x1.dot(a * d)) / k;
        if (s > 1.0) s = 1.0;
        if (s < 0.0) s = 0.0;
        t = s;
        return true;
    }

    // The inverse of A when it passes its check: for D = 3 the adjugate over a
    // determinant above 1e-6 in size, otherwise an LDLT solve whose residual
    // (Frobenius norm of A X - I) is below 1e-6.
    static bool invertLinearPart(const Matrix& a, Matrix& inverse) {
        if constexpr (D == 3) {
            const double c00 = a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1);
            const double c01 = a(1, 2) * a(2, 0) - a(1, 0) * a(2, 2);
            const double c02 = a(1, 0) * a(2, 1) - a(1, 1) * a(2, 0);
            const double det = a(0, 0) * c00 + a(0, 1) * c01 + a(0, 2) * c02;
            if (!(std::abs(det) > 1e-6)) return false;
            Matrix adj;
            adj << c00, a(0, 2) * a(2, 1) - a(0, 1) * a(2, 2), a(0, 1) * a(1, 2) - a(0, 2) * a(1, 1), c01,
                a(0, 0) * a(2, 2) - a(0, 2) * a(2, 0), a(0, 2) * a(1, 0) - a(0, 0) * a(1, 2), c02,
                a(0, 1) * a(2, 0) - a(0, 0) * a(2, 1), a(0, 0) * a(1, 1) - a(0, 1) * a(1, 0);
            inverse = adj / det;
            return true;
        } else {
            Matrix factors = a;
            int swaps[D];
            detail::factorLDLT<D>(factors, swaps);
            inverse = detail::inverseFromLDLT<D>(factors, swaps);
            const double residual = (a * inverse - Matrix::Identity()).norm();
            return residual < 1e-6;
        }
    }

    Vector optimalPlacement(const Vector& x0, const Vector& x1) const;
    // The best point of the segment from x0 to x1: the clamped stationary
    // point, or else the better of the two ends and the midpoint.
    Vector placeOnSegment(const Vector& x0, const Vector& x1) const;
    // The end with the smaller error (x0 on a tie or NaN).
    Vector placeAtEndpoint(const Vector& x0, const Vector& x1) const {
        return evaluate(x1) < evaluate(x0) ? x1 : x0;
    }
};

// 0 for x0, 1 for x1, 2 for the midpoint, by the errors of the quadric.
template <int D>
int chooseEndpointOrMidpoint(const Quadric<D>& q, const AttributeVector<D>& x0, const AttributeVector<D>& x1,
                             const AttributeVector<D>& xm) {
    const double e0 = q.evaluate(x0), e1 = q.evaluate(x1), em = q.evaluate(xm);
    if (e0 < 1e-8 && e1 < 1e-8 && em < 1e-8) return 2;
    if (e0 < e1 && e0 < em) return 0;
    if (e1 < em && e1 < e0) return 1;
    return 2;
}

template <int D>
typename Quadric<D>::Vector Quadric<D>::optimalPlacement(const Vector& x0, const Vector& x1) const {
    const Vector xm = (x0 + x1) * 0.5;
    Matrix inverse;
    if (invertLinearPart(linearPart(), inverse)) {
        const Vector x = -(inverse * offset());
        if (10.0 * (x0 - x1).squaredNorm() > (x - xm).squaredNorm()) return x;
    }
    return placeOnSegment(x0, x1);
}

template <int D>
typename Quadric<D>::Vector Quadric<D>::placeOnSegment(const Vector& x0, const Vector& x1) const {
    const Vector xm = (x0 + x1) * 0.5;
    double t = 0.0;
    if (minimizeOnSegment(x0, x1, t)) return x1 + t * (x0 - x1);
    switch (chooseEndpointOrMidpoint(*this, x0, x1, xm)) {
    case 0: return x0;
    case 1: return x1;
    default: return xm;
    }
}

// The quadric of the squared distance from the plane through three points of
// the attribute space (unit weight).
template <int D>
Quadric<D> triangleQuadric(const AttributeVector<D>& x0, const AttributeVector<D>& x1, const AttributeVector<D>& x2) {
    using Vector = AttributeVector<D>;
    Vector e1 = x1 - x0;
    if (e1.squaredNorm() > 0.0) e1 /= e1.norm();
    Vector e2 = (x2 - x0) - (x2 - x0).dot(e1) * e1;
    if (e2.squaredNorm() > 0.0) e2 /= e2.norm();
    typename Quadric<D>::FullMatrix m;
    m.template topLeftCorner<D, D>() =
        Eigen::Matrix<double, D, D>::Identity() - e1 * e1.transpose() - e2 * e2.transpose();
    const double p1 = x0.dot(e1), p2 = x0.dot(e2);
    const Vector b = p1 * e1 + p2 * e2 - x0;
    m.template topRightCorner<D, 1>() = b;
    m.template bottomLeftCorner<1, D>() = b.transpose();
    m(D, D) = x0.dot(x0) - p1 * p1 - p2 * p2;
    return Quadric<D>::fromMatrix(m);
}

// The placement of one collapsing edge: the merged quadric and the attribute
// vector of the merged vertex.
template <int D>
struct CollapsePlacement {
    Quadric<D> quadric;
    AttributeVector<D> target = AttributeVector<D>::Zero();
};

} // namespace tsn
