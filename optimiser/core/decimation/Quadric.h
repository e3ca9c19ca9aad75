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
    static constexpr int kLanes = 2;
    __m128d v;
    static DoublePair zero() { return {_mm_setzero_pd()}; }
    static DoublePair both(double x) { return {_mm_set1_pd(x)}; }
    static DoublePair load(const double* p) { return {_mm_load_pd(p)}; }
    // Lane l holds value where first + l == at, else zero.
    static DoublePair unit(int first, int at, double value) {
        return {_mm_set_pd(first + 1 == at ? value : 0.0, first == at ? value : 0.0)};
    }
    void store(double* p) const { _mm_store_pd(p, v); }
    friend DoublePair operator+(DoublePair a, DoublePair b) { return {_mm_add_pd(a.v, b.v)}; }
    friend DoublePair operator-(DoublePair a, DoublePair b) { return {_mm_sub_pd(a.v, b.v)}; }
    friend DoublePair operator*(DoublePair a, DoublePair b) { return {_mm_mul_pd(a.v, b.v)}; }
};
#else
struct DoublePair {
    static constexpr int kLanes = 2;
    double a, b;
    static DoublePair zero() { return {0.0, 0.0}; }
    static DoublePair both(double x) { return {x, x}; }
    static DoublePair load(const double* p) { return {p[0], p[1]}; }
    static DoublePair unit(int first, int at, double value) {
        return {first == at ? value : 0.0, first + 1 == at ? value : 0.0};
    }
    void store(double* p) const { p[0] = a, p[1] = b; }
    friend DoublePair operator+(DoublePair x, DoublePair y) { return {x.a + y.a, x.b + y.b}; }
    friend DoublePair operator-(DoublePair x, DoublePair y) { return {x.a - y.a, x.b - y.b}; }
    friend DoublePair operator*(DoublePair x, DoublePair y) { return {x.a * y.a, x.b * y.b}; }
};
#endif

#if defined(__x86_64__) && defined(__GNUC__)
// Four doubles side by side, for code compiled for AVX (one register there;
// the compiler's generic vectors elsewhere). Multiplications and additions
// stay apart, as in the pairs: AVX alone has no fused multiply-add, so each
// lane rounds exactly as a lane of a pair does.
#define TSN_DECIMATION_WIDE_LANES 1
struct DoubleQuad {
    static constexpr int kLanes = 4;
    typedef double Vector __attribute__((vector_size(32), aligned(32)));
    Vector v;
    [[gnu::always_inline]] static DoubleQuad zero() { return {Vector{0.0, 0.0, 0.0, 0.0}}; }
    [[gnu::always_inline]] static DoubleQuad both(double x) { return {Vector{x, x, x, x}}; }
    [[gnu::always_inline]] static DoubleQuad load(const double* p) {
        return {*reinterpret_cast<const Vector*>(p)};
    }
    [[gnu::always_inline]] static DoubleQuad unit(int first, int at, double value) {
        return {Vector{first == at ? value : 0.0, first + 1 == at ? value : 0.0, first + 2 == at ? value : 0.0,
                       first + 3 == at ? value : 0.0}};
    }
    [[gnu::always_inline]] void store(double* p) const { *reinterpret_cast<Vector*>(p) = v; }
    // Taken by reference: a 32-byte value passed in a call made outside AVX
    // code is passed differently, which the compiler points out.
    [[gnu::always_inline]] friend DoubleQuad operator+(const DoubleQuad& a, const DoubleQuad& b) {
        return {a.v + b.v};
    }
    [[gnu::always_inline]] friend DoubleQuad operator-(const DoubleQuad& a, const DoubleQuad& b) {
        return {a.v - b.v};
    }
    [[gnu::always_inline]] friend DoubleQuad operator*(const DoubleQuad& a, const DoubleQuad& b) {
        return {a.v * b.v};
    }
};

// True when the processor and the system run AVX code.
inline bool wideLanesAvailable() {
    static const bool available = __builtin_cpu_supports("avx");
    return available;
}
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

// The loops over rows of the solve below. Written out, each step gets its
// row as a compile-time constant, so that the loops inside it have fixed
// bounds; otherwise the rows are a loop (with the first row a plain int).
template <int First, int Last, class Step>
[[gnu::always_inline]] inline void forRowsWrittenOut(Step&& step) {
    if constexpr (First < Last) {
        step(std::integral_constant<int, First>{});
        forRowsWrittenOut<First + 1, Last>(step);
    }
}

// step(k) for k = first, ..., Last - 1.
template <int Last, class First, class Step>
[[gnu::always_inline]] inline void forRowsFrom(First first, Step&& step) {
    if constexpr (std::is_same_v<First, int>) {
#pragma GCC unroll 6
        for (int k = first; k < Last; ++k) step(k);
    } else {
        forRowsWrittenOut<First::value, Last>(step);
    }
}

// step(k) for k = 0, ..., last - 1.
template <class Last, class Step>
[[gnu::always_inline]] inline void forRowsBelow(Last last, Step&& step) {
    if constexpr (std::is_same_v<Last, int>) {
#pragma GCC unroll 6
        for (int k = 0; k < last; ++k) step(k);
    } else {
        forRowsWrittenOut<0, Last::value>(step);
    }
}

// step(v) for the groups v = 0, ..., last. With a constant last group the
// loop has a fixed count, which the compiler writes out on its own.
template <int kGroups, class Last, class Step>
[[gnu::always_inline]] inline void forGroupsThrough(Last last, Step&& step) {
    if constexpr (std::is_same_v<Last, int>) {
#pragma GCC unroll 4
        for (int v = 0; v <= last; ++v) step(v);
    } else {
        for (int v = 0; v <= Last::value; ++v) step(v);
    }
}

// The group of L columns that holds column k, of the same kind as k.
template <int L, class Row>
[[gnu::always_inline]] inline auto groupOf(Row k) {
    if constexpr (std::is_same_v<Row, int>) return k / L;
    else return std::integral_constant<int, Row::value / L>{};
}

// The row after k, of the same kind.
template <class Row>
[[gnu::always_inline]] inline auto rowAfter(Row k) {
    if constexpr (std::is_same_v<Row, int>) return k + 1;
    else return std::integral_constant<int, Row::value + 1>{};
}

// True when column j of the residual B X - I of the solve below, with j
// the place of the smallest pivot in size, has a sum of squares whose root
// is not below 1e-6 (or is NaN). Its entries are those the solve computes
// for that column: X(i, j) as the sum over k of (W(k, i) d_k^-1) W(k, j)
// from k = i on, in order (W(k, j) is zero for k < j), and the residual
// entry from -1 or 0 plus B(i, k) X(k, j) in order of k.
template <int N, int kWidth>
[[gnu::always_inline]] inline bool refusedByOneColumn(const double (&pivoted)[N][kWidth],
                                                      const double (&lowerInverse)[N][kWidth],
                                                      const double (&inversePivot)[N]) {
    int j = 0;
    for (int k = 1; k < N; ++k)
        if (std::abs(inversePivot[k]) > std::abs(inversePivot[j])) j = k;
    double column[N];
    for (int i = 0; i < N; ++i) {
        double sum = 0.0;
        for (int k = std::max(i, j); k < N; ++k)
            sum = sum + (lowerInverse[k][i] * inversePivot[k]) * lowerInverse[k][j];
        column[i] = sum;
    }
    double squares = 0.0;
    for (int i = 0; i < N; ++i) {
        double entry = i == j ? -1.0 : 0.0;
        for (int k = 0; k < N; ++k) entry = entry + pivoted[i][k] * column[k];
        squares = squares + entry * entry;
    }
    // The root is taken only near the bound: it is monotone, so clearly
    // larger or smaller sums decide alike without it (NaN takes the root).
    if (squares > 4e-12) return true;
    if (squares < 2.5e-13) return false;
    return !(std::sqrt(squares) < 1e-6);
}

// Solves A X = I for a symmetric N x N matrix A through its LDLT
// factorisation with symmetric pivoting, P^T L D L^T P = A, and accepts X
// when the Frobenius norm of A X - I is below 1e-6 (strictly; NaN refuses).
// A pivot of at most the smallest normal number refuses at once: the
// inverse then misses a direction, and the residual would be at least 1.
// On acceptance writes x = -X b, and X itself when asked for.
//
// The work runs on the pivoted matrix in rows of lane groups (Lanes: pairs,
// or quadruples where AVX runs): the factorisation by rank-one updates of
// the rows below each pivot, X as the sum of d_k^-1 w_k w_k^T over the rows
// w_k of L^-1, and the residual row by row, so that nearly every operation
// works on several entries at once, and no index depends on the data except
// in the pivoted copy in and out. Each entry sees the same operations in the
// same order whatever the width: a wider group only also updates columns
// left of the pivot, which are done with, or adds products with the zeros
// above the diagonal of L^-1. The squares of the residual are summed as the
// pairs sum them, so the decision is the same too. In pairs the loops over
// rows are written out for up to six rows; for eight they stay loops, whose
// written-out form (24 KB) no longer fits the instruction cache beside the
// rest of a collapse and ran 15 % slower there. kRefuseByOneColumn off
// leaves out the early refusal by one column of the residual (which decides
// alike), for the tests that show so.
template <int N, class Lanes, bool kRefuseByOneColumn = true>
[[gnu::always_inline]] inline bool solveSymmetricCheckedIn(const Eigen::Matrix<double, N, N>& a,
                                                           const Eigen::Matrix<double, N, 1>& b,
                                                           Eigen::Matrix<double, N, 1>& x,
                                                           Eigen::Matrix<double, N, N>* inverse) {
    constexpr int L = Lanes::kLanes;
    constexpr int kGroups = (N + L - 1) / L;
    constexpr int kWidth = L * kGroups;
    constexpr int kPairs = (N + 1) / 2;
    double diagonal[N];
    for (int i = 0; i < N; ++i) diagonal[i] = a(i, i);
    int order[N], rank[N];
    if (!symmetricPivotOrder<N>(diagonal, order, rank)) return false;
    // The pivoted matrix B = P A P^T (kept for the residual) and its reduced
    // copy U, rows padded with zeros to whole groups.
    alignas(32) double pivoted[N][kWidth], reduced[N][kWidth], lowerInverse[N][kWidth], solved[N][kWidth];
    double inversePivot[N], lower[N][N];
    for (int i = 0; i < N; ++i) {
        const double* column = a.data() + std::size_t(N) * std::size_t(order[i]); // = row order[i]
        for (int j = 0; j < N; ++j) pivoted[i][j] = reduced[i][j] = column[order[j]];
        for (int j = N; j < kWidth; ++j) pivoted[i][j] = reduced[i][j] = 0.0;
    }
    // Up to six rows, the loops over rows are written out; eight only in
    // quadruples, whose written-out form is half as long as in pairs.
    constexpr bool kWrittenOut = N <= 6 || L == 4;
    using FirstRow = std::conditional_t<kWrittenOut, std::integral_constant<int, 0>, int>;
    bool regular = true;
    forRowsFrom<N>(FirstRow{}, [&](auto k) {
        const double pivot = reduced[k][k];
        regular = regular && std::abs(pivot) > std::numeric_limits<double>::min();
        inversePivot[k] = 1.0 / pivot;
        forRowsFrom<N>(rowAfter(k), [&](auto i) {
            const double factor = reduced[i][k] * inversePivot[k];
            lower[i][k] = factor;
            const Lanes f = Lanes::both(factor);
            // Groups left of the pivot's are done with: not updated.
#pragma GCC unroll 4
            for (int v = k / L; v < kGroups; ++v)
                (Lanes::load(&reduced[i][L * v]) - f * Lanes::load(&reduced[k][L * v])).store(&reduced[i][L * v]);
        });
    });
    if (!regular) return false;
    // W = L^-1 row by row: w_i = e_i - sum over k < i of L(i, k) w_k, where
    // row k has entries up to column k only.
    forRowsFrom<N>(FirstRow{}, [&](auto i) {
        Lanes row[kGroups];
#pragma GCC unroll 4
        for (int v = 0; v < kGroups; ++v) row[v] = Lanes::unit(L * v, i, 1.0);
        forRowsBelow(i, [&](auto k) {
            const Lanes f = Lanes::both(lower[i][k]);
            forGroupsThrough<kGroups>(groupOf<L>(k),
                                      [&](int v) { row[v] = row[v] - f * Lanes::load(&lowerInverse[k][L * v]); });
        });
#pragma GCC unroll 4
        for (int v = 0; v < kGroups; ++v) row[v].store(&lowerInverse[i][L * v]);
    });
    // Most matrices met here are singular, and their residual is far above
    // the bound; one column of it tells. The column of the smallest pivot
    // is computed alone, each entry of X and of the residual by the same
    // operations in the same order as below (the terms left out are the
    // products with the zeros above the diagonal of L^-1), and its sum of
    // squares as the full sum takes it. Rounding is monotone, so the full
    // sum is at least that column's: when the column alone fails the bound,
    // so does the whole residual.
    if constexpr (kRefuseByOneColumn)
        if (refusedByOneColumn<N, kWidth>(pivoted, lowerInverse, inversePivot)) return false;
    // X = W^T D^-1 W: row i is the sum over k >= i of W(k, i) d_k^-1 w_k.
    forRowsFrom<N>(FirstRow{}, [&](auto i) {
        Lanes row[kGroups];
#pragma GCC unroll 4
        for (int v = 0; v < kGroups; ++v) row[v] = Lanes::zero();
        forRowsFrom<N>(i, [&](auto k) {
            const Lanes f = Lanes::both(lowerInverse[k][i] * inversePivot[k]);
            forGroupsThrough<kGroups>(groupOf<L>(k),
                                      [&](int v) { row[v] = row[v] + f * Lanes::load(&lowerInverse[k][L * v]); });
        });
#pragma GCC unroll 4
        for (int v = 0; v < kGroups; ++v) row[v].store(&solved[i][L * v]);
    });
    // |B X - I|^2, which is |A X - I|^2 with rows and columns in pivot order.
    Lanes squares[kGroups];
#pragma GCC unroll 4
    for (int v = 0; v < kGroups; ++v) squares[v] = Lanes::zero();
    forRowsFrom<N>(FirstRow{}, [&](auto i) {
        Lanes row[kGroups];
#pragma GCC unroll 4
        for (int v = 0; v < kGroups; ++v) row[v] = Lanes::unit(L * v, i, -1.0);
        forRowsFrom<N>(FirstRow{}, [&](auto k) {
            const Lanes f = Lanes::both(pivoted[i][k]);
#pragma GCC unroll 4
            for (int v = 0; v < kGroups; ++v) row[v] = row[v] + f * Lanes::load(&solved[k][L * v]);
        });
#pragma GCC unroll 4
        for (int v = 0; v < kGroups; ++v) squares[v] = squares[v] + row[v] * row[v];
    });
    // Each column's sum, then the columns in the pairs' order: the even
    // columns and the odd ones apart, each from the left, and the two added.
    alignas(32) double columns[kWidth];
    for (int v = 0; v < kGroups; ++v) squares[v].store(&columns[L * v]);
    double even = columns[0], odd = columns[1];
    for (int v = 1; v < kPairs; ++v) {
        even = even + columns[2 * v];
        odd = odd + columns[2 * v + 1];
    }
    if (!(std::sqrt(even + odd) < 1e-6)) return false;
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

#if defined(TSN_DECIMATION_WIDE_LANES)
// The solve in quadruples, compiled for AVX.
template <int N>
[[gnu::target("avx"), gnu::noinline]] bool solveSymmetricCheckedWide(const Eigen::Matrix<double, N, N>& a,
                                                                     const Eigen::Matrix<double, N, 1>& b,
                                                                     Eigen::Matrix<double, N, 1>& x,
                                                                     Eigen::Matrix<double, N, N>* inverse) {
    return solveSymmetricCheckedIn<N, DoubleQuad>(a, b, x, inverse);
}
#endif

// The solve on whatever the processor runs best: quadruples where AVX runs
// (from five rows on, where they save work), pairs elsewhere. Both give the
// same bits.
template <int N>
bool solveSymmetricChecked(const Eigen::Matrix<double, N, N>& a, const Eigen::Matrix<double, N, 1>& b,
                           Eigen::Matrix<double, N, 1>& x, Eigen::Matrix<double, N, N>* inverse) {
#if defined(TSN_DECIMATION_WIDE_LANES)
    if constexpr (N >= 5) {
        if (wideLanesAvailable()) return solveSymmetricCheckedWide<N>(a, b, x, inverse);
    }
#endif
    return solveSymmetricCheckedIn<N, DoublePair>(a, b, x, inverse);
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
        return minimizeOnSegment(linearPart(), offset(), x0, x1, t);
    }
    // The same with the linear part a and the offset b given.
    static bool minimizeOnSegment(const Matrix& a, const Vector& b, const Vector& x0, const Vector& x1, double& t) {
        const Vector d = x0 - x1;
        const double k = 2.0 * d.dot(a * d);
        if (!(std::abs(k) > 1e-12)) return false;
        double s = (-2.0 * b.dot(d) - d.dot(a * x1) - x1.dot(a * d)) / k;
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
    // The same with the linear part a and the offset b already unpacked.
    Vector placeOnSegment(const Matrix& a, const Vector& b, const Vector& x0, const Vector& x1) const;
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

// The linear part and the offset are unpacked once for the stationary
// point and the segment.
template <int D>
typename Quadric<D>::Vector Quadric<D>::optimalPlacement(const Vector& x0, const Vector& x1) const {
    const Vector xm = (x0 + x1) * 0.5;
    if constexpr (D == 3) {
        Vector x;
        if (stationaryPoint(x)) {
            if (10.0 * (x0 - x1).squaredNorm() > (x - xm).squaredNorm()) return x;
        }
        return placeOnSegment(x0, x1);
    } else {
        const Matrix a = linearPart();
        const Vector b = offset();
        Vector x;
        if (detail::solveSymmetricChecked<D>(a, b, x, nullptr)) {
            if (10.0 * (x0 - x1).squaredNorm() > (x - xm).squaredNorm()) return x;
        }
        return placeOnSegment(a, b, x0, x1);
    }
}

template <int D>
typename Quadric<D>::Vector Quadric<D>::placeOnSegment(const Vector& x0, const Vector& x1) const {
    return placeOnSegment(linearPart(), offset(), x0, x1);
}

template <int D>
typename Quadric<D>::Vector Quadric<D>::placeOnSegment(const Matrix& a, const Vector& b, const Vector& x0,
                                                      const Vector& x1) const {
    const Vector xm = (x0 + x1) * 0.5;
    double t = 0.0;
    if (minimizeOnSegment(a, b, x0, x1, t)) return x1 + t * (x0 - x1);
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
