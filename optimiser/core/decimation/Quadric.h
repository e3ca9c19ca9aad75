#pragma once
// The error quadric of the decimator over an attribute vector of D values:
// the position (x, y, z), then texture coordinates (u, v) where kept, then the
// normal (nx, ny, nz) where kept. D is 3, 5, 6 or 8.
//
// The quadric is the symmetric (D+1)x(D+1) matrix Q = [A b; b^T c], stored as
// its lower triangle row by row (entry (i, j), j <= i, at i(i+1)/2 + j). The
// error of x is x^T A x + 2 b^T x + c.
#include <Eigen/Dense>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Two doubles side by side: one SSE2 register where there is one, else a
// plain pair. Each lane sees the same operations in the same order either way.
#if defined(__SSE2__)
struct DoublePair {
    __m128d v;
    static DoublePair zero() { return {_mm_setzero_pd()}; }
    static DoublePair both(double x) { return {_mm_set1_pd(x)}; }
    static DoublePair of(double first, double second) { return {_mm_set_pd(second, first)}; }
    static DoublePair load(const double* p) { return {_mm_load_pd(p)}; }
    void store(double* p) const { _mm_store_pd(p, v); }
    friend DoublePair operator+(DoublePair a, DoublePair b) { return {_mm_add_pd(a.v, b.v)}; }
    friend DoublePair operator-(DoublePair a, DoublePair b) { return {_mm_sub_pd(a.v, b.v)}; }
    friend DoublePair operator*(DoublePair a, DoublePair b) { return {_mm_mul_pd(a.v, b.v)}; }
    double sum() const {
        alignas(16) double lanes[2];
        _mm_store_pd(lanes, v);
        return lanes[0] + lanes[1];
    }
};
#else
struct DoublePair {
    double a, b;
    static DoublePair zero() { return {0.0, 0.0}; }
    static DoublePair both(double x) { return {x, x}; }
    static DoublePair of(double first, double second) { return {first, second}; }
    static DoublePair load(const double* p) { return {p[0], p[1]}; }
    void store(double* p) const { p[0] = a, p[1] = b; }
    friend DoublePair operator+(DoublePair x, DoublePair y) { return {x.a + y.a, x.b + y.b}; }
    friend DoublePair operator-(DoublePair x, DoublePair y) { return {x.a - y.a, x.b - y.b}; }
    friend DoublePair operator*(DoublePair x, DoublePair y) { return {x.a * y.a, x.b * y.b}; }
    double sum() const { return a + b; }
};
#endif

// The symmetric pivoting order of the factorisation: the rows by decreasing
// absolute diagonal entry, equal ones in index order. The pivots are chosen
// by the diagonal as given, not by the diagonal of the reduced matrix, as the
// LDLT of the linear algebra library chooses them. Row i goes to place
// rank[i], and place r holds row order[r]. Both are counted from comparisons
// rather than stored by index, so that nothing waits for a store to an
// address known only at run time. False when a diagonal entry is NaN (such a
// matrix never passes the residual test).
template <int N>
[[gnu::always_inline]] inline bool symmetricPivotOrder(const double (&diagonal)[N], int (&order)[N],
                                                       int (&rank)[N]) {
    double size[N];
    bool numbers = true;
    for (int i = 0; i < N; ++i) {
        size[i] = std::abs(diagonal[i]);
        numbers = numbers && size[i] == size[i];
    }
    if (!numbers) return false;
    for (int i = 0; i < N; ++i) {
        int r = 0;
        for (int j = 0; j < N; ++j) r += int(size[j] > size[i]) | int(j < i && size[j] == size[i]);
        rank[i] = r;
    }
    for (int r = 0; r < N; ++r) {
        int row = 0;
        for (int i = 0; i < N; ++i) row += rank[i] == r ? i : 0;
        order[r] = row;
    }
    return true;
}

// Solves A X = I for a symmetric N x N matrix A through its LDLT
// factorisation with symmetric pivoting, P^T L D L^T P = A, and accepts X
// when the Frobenius norm of A X - I is below 1e-6 (strictly; NaN refuses).
// A pivot of at most the smallest normal number refuses at once: the
// inverse then misses a direction, and the residual would be at least 1.
// On acceptance writes x = -X b, and X itself when asked for.
//
// The work runs on the pivoted matrix in rows of pairs: the factorisation
// by rank-one updates of the rows below each pivot, X as the sum of
// d_k^-1 w_k w_k^T over the rows w_k of L^-1, and the residual row by row,
// so that nearly every operation works on two entries at once, and no
// index depends on the data except in the pivoted copy in and out. The
// loops over rows are written out for up to six rows; for eight they stay
// loops, whose written-out form (24 KB) no longer fits the instruction cache
// beside the rest of a collapse and ran 15 % slower there.
template <int N>
bool solveSymmetricChecked(const Eigen::Matrix<double, N, N>& a, const Eigen::Matrix<double, N, 1>& b,
                           Eigen::Matrix<double, N, 1>& x, Eigen::Matrix<double, N, N>* inverse) {
    constexpr int kPairs = (N + 1) / 2;
    constexpr int kWidth = 2 * kPairs;
    double diagonal[N];
    for (int i = 0; i < N; ++i) diagonal[i] = a(i, i);
    int order[N], rank[N];
    if (!symmetricPivotOrder<N>(diagonal, order, rank)) return false;
    // The pivoted matrix B = P A P^T (kept for the residual) and its reduced
    // copy U, rows padded with zeros to whole pairs.
    alignas(16) double pivoted[N][kWidth], reduced[N][kWidth], lowerInverse[N][kWidth], solved[N][kWidth];
    double inversePivot[N], lower[N][N];
    for (int i = 0; i < N; ++i) {
        const double* column = a.data() + std::size_t(N) * std::size_t(order[i]); // = row order[i]
        for (int j = 0; j < N; ++j) pivoted[i][j] = reduced[i][j] = column[order[j]];
        for (int j = N; j < kWidth; ++j) pivoted[i][j] = reduced[i][j] = 0.0;
    }
    bool regular = true;
#pragma GCC unroll 6
    for (int k = 0; k < N; ++k) {
        const double pivot = reduced[k][k];
        regular = regular && std::abs(pivot) > std::numeric_limits<double>::min();
        inversePivot[k] = 1.0 / pivot;
#pragma GCC unroll 6
        for (int i = k + 1; i < N; ++i) {
            const double factor = reduced[i][k] * inversePivot[k];
            lower[i][k] = factor;
            const DoublePair f = DoublePair::both(factor);
            // Columns left of the pivot's pair are done with: not updated.
#pragma GCC unroll 4
            for (int v = k / 2; v < kPairs; ++v)
                (DoublePair::load(&reduced[i][2 * v]) - f * DoublePair::load(&reduced[k][2 * v]))
                    .store(&reduced[i][2 * v]);
        }
    }
    if (!regular) return false;
    // W = L^-1 row by row: w_i = e_i - sum over k < i of L(i, k) w_k, where
    // row k has entries up to column k only.
#pragma GCC unroll 6
    for (int i = 0; i < N; ++i) {
        DoublePair row[kPairs];
#pragma GCC unroll 4
        for (int v = 0; v < kPairs; ++v) row[v] = DoublePair::of(2 * v == i ? 1.0 : 0.0, 2 * v + 1 == i ? 1.0 : 0.0);
#pragma GCC unroll 6
        for (int k = 0; k < i; ++k) {
            const DoublePair f = DoublePair::both(lower[i][k]);
#pragma GCC unroll 4
            for (int v = 0; v <= k / 2; ++v) row[v] = row[v] - f * DoublePair::load(&lowerInverse[k][2 * v]);
        }
#pragma GCC unroll 4
        for (int v = 0; v < kPairs; ++v) row[v].store(&lowerInverse[i][2 * v]);
    }
    // X = W^T D^-1 W: row i is the sum over k >= i of W(k, i) d_k^-1 w_k.
#pragma GCC unroll 6
    for (int i = 0; i < N; ++i) {
        DoublePair row[kPairs];
#pragma GCC unroll 4
        for (int v = 0; v < kPairs; ++v) row[v] = DoublePair::zero();
#pragma GCC unroll 6
        for (int k = i; k < N; ++k) {
            const DoublePair f = DoublePair::both(lowerInverse[k][i] * inversePivot[k]);
#pragma GCC unroll 4
            for (int v = 0; v <= k / 2; ++v) row[v] = row[v] + f * DoublePair::load(&lowerInverse[k][2 * v]);
        }
#pragma GCC unroll 4
        for (int v = 0; v < kPairs; ++v) row[v].store(&solved[i][2 * v]);
    }
    // |B X - I|^2, which is |A X - I|^2 with rows and columns in pivot order.
    DoublePair squares[kPairs];
#pragma GCC unroll 4
    for (int v = 0; v < kPairs; ++v) squares[v] = DoublePair::zero();
#pragma GCC unroll 6
    for (int i = 0; i < N; ++i) {
        DoublePair row[kPairs];
#pragma GCC unroll 4
        for (int v = 0; v < kPairs; ++v) row[v] = DoublePair::of(2 * v == i ? -1.0 : 0.0, 2 * v + 1 == i ? -1.0 : 0.0);
#pragma GCC unroll 6
        for (int k = 0; k < N; ++k) {
            const DoublePair f = DoublePair::both(pivoted[i][k]);
#pragma GCC unroll 4
            for (int v = 0; v < kPairs; ++v) row[v] = row[v] + f * DoublePair::load(&solved[k][2 * v]);
        }
#pragma GCC unroll 4
        for (int v = 0; v < kPairs; ++v) squares[v] = squares[v] + row[v] * row[v];
    }
    for (int v = 1; v < kPairs; ++v) squares[0] = squares[0] + squares[v];
    if (!(std::sqrt(squares[0].sum()) < 1e-6)) return false;
    double offset[N], point[N];
    for (int i = 0; i < N; ++i) offset[i] = b(order[i]);
    for (int i = 0; i < N; ++i) {
        double sum = 0.0;
        for (int k = 0; k < N; ++k) sum += solved[i][k] * offset[k];
        point[i] = -sum;
    }
    for (int j = 0; j < N; ++j) x(j) = point[rank[j]];
    if (inverse)
        for (int j = 0; j < N; ++j)
            for (int i = 0; i < N; ++i) (*inverse)(i, j) = solved[rank[i]][rank[j]];
    return true;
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

    // For D = 3: the adjugate of A by cofactor expansion and its
    // determinant; false unless the determinant exceeds 1e-6 in size (NaN
    // refuses).
    static bool adjugateWithDeterminant(const Matrix& a, Matrix& adj, double& det) {
        static_assert(D == 3);
        const double c00 = a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1);
        const double c01 = a(1, 2) * a(2, 0) - a(1, 0) * a(2, 2);
        const double c02 = a(1, 0) * a(2, 1) - a(1, 1) * a(2, 0);
        det = a(0, 0) * c00 + a(0, 1) * c01 + a(0, 2) * c02;
        if (!(std::abs(det) > 1e-6)) return false;
        adj << c00, a(0, 2) * a(2, 1) - a(0, 1) * a(2, 2), a(0, 1) * a(1, 2) - a(0, 2) * a(1, 1), c01,
            a(0, 0) * a(2, 2) - a(0, 2) * a(2, 0), a(0, 2) * a(1, 0) - a(0, 0) * a(1, 2), c02,
            a(0, 1) * a(2, 0) - a(0, 0) * a(2, 1), a(0, 0) * a(1, 1) - a(0, 1) * a(1, 0);
        return true;
    }

    // The inverse of A when it passes its check: for D = 3 the adjugate over a
    // determinant above 1e-6 in size, otherwise an LDLT solve whose residual
    // (Frobenius norm of A X - I) is below 1e-6.
    static bool invertLinearPart(const Matrix& a, Matrix& inverse) {
        if constexpr (D == 3) {
            Matrix adj;
            double det;
            if (!adjugateWithDeterminant(a, adj, det)) return false;
            inverse = adj / det;
            return true;
        } else {
            Vector unused;
            return detail::solveSymmetricChecked<D>(a, Vector::Zero(), unused, &inverse);
        }
    }

    // The stationary point -A^-1 b when A passes the check of
    // invertLinearPart.
    bool stationaryPoint(Vector& x) const {
        if constexpr (D == 3) {
            // The adjugate times b over the determinant: three divisions
            // instead of the nine of the inverse.
            Matrix adj;
            double det;
            if (!adjugateWithDeterminant(linearPart(), adj, det)) return false;
            x = -(adj * offset()) / det;
            return true;
        } else {
            return detail::solveSymmetricChecked<D>(linearPart(), offset(), x, nullptr);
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
    Vector x;
    if (stationaryPoint(x)) {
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
