// Dense routines after the classic numerical recipes: Crout LU with implicit
// pivoting, Golub-Reinsch SVD, Cholesky and cyclic Jacobi.
#include "Math/KRVNumRes.h"

#include <cmath>
#include <iostream>
#include <type_traits>
#include <limits>

namespace NumRes {

namespace {

/// A row-major matrix of n rows addressed through its own row stride.
template <typename T>
struct View {
  using Element = T;
  // Zero marks a size known at run time; WorkFor and invImpl choose their path by it.
  static constexpr int kFixed = 0;
  T* data;
  int rows;
  int cols;
  int stride;
  // Widens before multiplying, so that row times stride is not computed in int.
  T& operator()(int i, int j) const { return data[std::size_t(i) * std::size_t(stride) + std::size_t(j)]; }
  View<const T> asConst() const { return {data, rows, cols, stride}; }
};

/// A square N x N row-major matrix whose size is known at compile time, so
/// that the LU loops below are laid out for it.
template <typename T, int N>
struct FixedView {
  using Element = T;
  static constexpr int kFixed = N;
  static constexpr int rows = N;
  static constexpr int cols = N;
  static constexpr int stride = N;
  T* data;
  T& operator()(int i, int j) const { return data[i * N + j]; }
  FixedView<const T, N> asConst() const { return {data}; }
};

// Wraps the caller's storage without copying, so a routine that writes through the view changes
// the caller's matrix.
template <typename T, std::size_t N>
FixedView<T, int(N)> fixedView(OXM::Math::MatrixF<T, N, N>& m) {
  return {m.data()};
}
template <typename T, std::size_t N>
FixedView<const T, int(N)> fixedView(const OXM::Math::MatrixF<T, N, N>& m) {
  return {m.data()};
}

// Takes the column count as the stride, so the elements must lie row after row without gaps.
template <typename T>
View<T> view(DynamicMatrixT<T>& m) {
  return {m.data(), m.rows, m.cols, m.cols};
}
template <typename T>
View<const T> view(const DynamicMatrixT<T>& m) {
  return {m.data(), m.rows, m.cols, m.cols};
}
template <typename T, std::size_t N>
View<T> view(OXM::Math::MatrixF<T, N, N>& m) {
  return {m.data(), int(N), int(N), int(N)};
}
template <typename T, std::size_t N>
View<const T> view(const OXM::Math::MatrixF<T, N, N>& m) {
  return {m.data(), int(N), int(N), int(N)};
}

/// Work storage on the stack for the small fixed sizes, on the heap beyond.
template <typename T>
class Scratch {
 public:
  // The initialiser of p may fill heap, so heap has to be declared before p; members are
  // constructed in order of declaration.
  explicit Scratch(std::size_t n, T value = T()) : p(n <= kStack ? stack : (heap.assign(n, value), heap.data())) {
    if (n <= kStack)
      for (std::size_t i = 0; i < n; ++i) stack[i] = value;
  }
  // A copy's p would still point into the source's stack array.
  Scratch(const Scratch&) = delete;
  T& operator[](std::size_t i) { return p[i]; }
  T* data() { return p; }

 private:
  // Enough for a 12 x 12 matrix (144 entries); a 13 x 13 one (169) goes to the heap.
  static constexpr std::size_t kStack = 160;
  T stack[kStack];
  std::vector<T> heap;
  T* p;
};

/// Work storage of exactly N entries for the compile-time sized views.
template <typename T, int N>
class FixedScratch {
 public:
  // n must not exceed N, as there is no heap to fall back on.
  explicit FixedScratch(std::size_t n, T value = T()) {
    for (std::size_t i = 0; i < n; ++i) values[i] = value;
  }
  T& operator[](std::size_t i) { return values[i]; }
  T* data() { return values; }

 private:
  T values[N];
};

/// The work storage for a view: on the stack of its size when that is fixed.
template <typename T, typename V>
using WorkFor = std::conditional_t<V::kFixed == 0, Scratch<T>, FixedScratch<T, V::kFixed>>;

template <typename T>
constexpr T tiny() {
  // Stands in for a zero pivot in ludecompImpl, so that the later divisions stay defined.
  return T(1e-20);
}

// ZeroRow means the factorisation was given up and the matrix cleared. ZeroPivot means it ran to
// the end with at least one pivot replaced.
enum class LuStatus { Ok, ZeroRow, ZeroPivot };

// ---- LU ------------------------------------------------------------------------

template <typename V, typename P>
LuStatus ludecompImpl(V a, int32_t* index, P& parity) {
  using T = typename V::Element;
  // Factors in place: U on and above the diagonal, the unit lower factor's multipliers below.
  // index[j] is the 0-based row exchanged with row j, and parity changes sign with each exchange.
  // For rows (0, 1) and (2, 3) the rows swap, index is (1, 1), parity is -1, and the determinant
  // is -1 * 2 * 1 = -2.
  const int n = a.rows;
  parity = P(1);
  if (n <= 0) return LuStatus::Ok;
  WorkFor<T, V> scale((std::size_t(n)));
  for (int i = 0; i < n; ++i) {
    T big = 0;
    for (int j = 0; j < n; ++j) big = std::max(big, T(std::fabs(a(i, j))));
    if (big == 0) {
      // The status does not leave the public overloads, so -1 in index[0] is how their callers can
      // tell a matrix with a zero row.
      index[0] = -1;
      for (int r = 0; r < n; ++r)
        for (int c = 0; c < a.cols; ++c) a(r, c) = 0;
      return LuStatus::ZeroRow;
    }
    // Pivots are compared relative to the largest entry of their row, so multiplying one equation
    // by a constant does not change the choice.
    scale[std::size_t(i)] = T(1) / big;
  }
  LuStatus status = LuStatus::Ok;
  for (int j = 0; j < n; ++j) {
    // Entries above the diagonal are final after this loop. The rows below build on them, so it
    // has to run first.
    for (int i = 0; i < j; ++i) {
      T sum = a(i, j);
      for (int k = 0; k < i; ++k) sum -= a(i, k) * a(k, j);
      a(i, j) = sum;
    }
    T big = 0;
    int pivot = j;
    for (int i = j; i < n; ++i) {
      T sum = a(i, j);
      for (int k = 0; k < j; ++k) sum -= a(i, k) * a(k, j);
      a(i, j) = sum;
      const T dum = scale[std::size_t(i)] * T(std::fabs(sum));
      // On a tie the later row wins. In the example above, column 0 compares 0 * 1 with 2 * 1/3
      // and picks row 1.
      if (dum >= big) {
        big = dum;
        pivot = i;
      }
    }
    if (pivot != j) {
      // Exchanges whole rows, including the multipliers already stored to the left.
      for (int k = 0; k < n; ++k) std::swap(a(pivot, k), a(j, k));
      parity = -parity;
      // Row j is finished and its scale is not needed again, so a one-way copy is enough.
      scale[std::size_t(pivot)] = scale[std::size_t(j)];
    }
    index[j] = pivot;
    if (a(j, j) == 0) {
      a(j, j) = tiny<T>();
      status = LuStatus::ZeroPivot;
    }
    // The last column has nothing below its diagonal to divide.
    if (j != n - 1) {
      const T r = T(1) / a(j, j);
      for (int i = j + 1; i < n; ++i) a(i, j) *= r;
    }
  }
  return status;
}

// Solves with the factors and index of ludecompImpl, first forward with the row exchanges, then
// backward. The factors are only read, so one decomposition serves many right-hand sides. index
// must come from a decomposition that found no zero row, since its entries are used as positions
// in x.
template <typename V, typename T>
void lusolveImpl(V a, const int32_t* index, const T* b, T* x) {
  const int n = a.rows;
  // x may be the same array as b, in which case the solve runs in place.
  if (x != b)
    for (int i = 0; i < n; ++i) x[i] = b[i];
  if (n < 1) return;
  // Position of the first non-zero value met. Until then there is nothing to subtract, which saves
  // work for unit vectors such as those invImpl passes.
  int first = -1;
  for (int i = 0; i < n; ++i) {
    const int p = index[i];
    T sum = x[p];
    // Undoes one exchange per step, interleaved with the elimination and in the order ludecompImpl
    // made them.
    x[p] = x[i];
    if (first >= 0) {
      for (int k = first; k < i; ++k) sum -= a(i, k) * x[k];
    } else if (sum != 0 || std::isnan(sum)) {
      first = i;
    }
    x[i] = sum;
  }
  // U keeps its own diagonal, so a division is needed here, unlike in the forward pass with its
  // unit diagonal.
  for (int i = n - 1; i >= 0; --i) {
    T sum = x[i];
    for (int k = i + 1; k < n; ++k) sum -= a(i, k) * x[k];
    x[i] = sum / a(i, i);
  }
}

// Inverts by solving for each column of the identity. The matrix a is overwritten with its
// factors. A zero row returns false with y untouched; a replaced pivot also returns false, but y
// is filled.
template <typename V>
bool invImpl(V a, V y) {
  using T = typename V::Element;
  const int n = a.rows;
  WorkFor<int32_t, V> index(std::size_t(std::max(n, 1)), 0);
  double parity = 1;
  const LuStatus status = ludecompImpl(a, index.data(), parity);
  if (n > 0 && index[0] == -1) return false;
  if constexpr (V::kFixed > 0) {
    // All columns of the identity at once, each with the arithmetic of
    // lusolveImpl in its order; the columns are independent, so their
    // divisions overlap.
    constexpr int N = V::kFixed;
    // Stored by column of the result, so each solve runs over adjacent memory.
    T x[N][N];
    int first[N];
    for (int c = 0; c < N; ++c) {
      for (int i = 0; i < N; ++i) x[c][i] = i == c ? T(1) : T(0);
      first[c] = -1;
    }
    // The exchange for row i applies to each column before row i + 1 starts, just as in the
    // single-column solver.
    for (int i = 0; i < N; ++i) {
      const int p = index[std::size_t(i)];
      for (int c = 0; c < N; ++c) {
        T sum = x[c][p];
        x[c][p] = x[c][i];
        if (first[c] >= 0) {
          for (int k = first[c]; k < i; ++k) sum -= a(i, k) * x[c][k];
        } else if (sum != 0 || std::isnan(sum)) {
          first[c] = i;
        }
        x[c][i] = sum;
      }
    }
    for (int i = N - 1; i >= 0; --i)
      for (int c = 0; c < N; ++c) {
        T sum = x[c][i];
        for (int k = i + 1; k < N; ++k) sum -= a(i, k) * x[c][k];
        x[c][i] = sum / a(i, i);
      }
    // y is written only after the last read of a.
    for (int i = 0; i < N; ++i)
      for (int c = 0; c < N; ++c) y(i, c) = x[c][i];
    return status == LuStatus::Ok;
  }
  WorkFor<T, V> col((std::size_t(n))), x((std::size_t(n)));
  // Column j of y is written while later columns still need the factors, so in this path y must
  // not share storage with a.
  const auto factors = a.asConst();
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) col[std::size_t(i)] = i == j ? T(1) : T(0);
    lusolveImpl(factors, index.data(), col.data(), x.data());
    for (int i = 0; i < n; ++i) y(i, j) = x[std::size_t(i)];
  }
  return status == LuStatus::Ok;
}

template <typename T>
bool invRuntime(DynamicMatrixT<T>& a, DynamicMatrixT<T>& y) {
  // A non-square input is refused here because invImpl takes its size from the rows alone; y is
  // cleared if it has any elements.
  if (a.rows != a.cols) {
    if (y.rows >= 1 && y.cols >= 1) std::fill(y.elements.begin(), y.elements.end(), T(0));
    std::cout << "NumRes::inv: Matrix is not symmetric!\n";
    return false;
  }
  return invImpl(view(a), view(y));
}

// ---- SVD ---------------------------------------------------------------------------

template <typename T>
T sign(T p, T q) {
  // Magnitude of p with the sign of q; a zero q counts as positive.
  return q >= 0 ? T(std::fabs(p)) : T(-std::fabs(p));
}

template <typename T>
T hyp(T p, T q) {
  // Length of the vector (p, q), computed from the ratio of the smaller to the larger so that
  // large values are not squared. For 3 and 4 the ratio is 0.75 and the result 4 * 1.25 = 5.
  const T ap = T(std::fabs(p)), aq = T(std::fabs(q));
  if (ap > aq) {
    const T r = aq / ap;
    return T(double(ap) * std::sqrt(1.0 + double(r * r)));
  }
  if (aq == 0) return T(0);
  const T r = ap / aq;
  return T(double(aq) * std::sqrt(1.0 + double(r * r)));
}

template <typename T>
bool negligible(T x, T anorm) {
  // True when adding x no longer changes anorm. The casts round to T first, so float data is
  // judged at float precision: next to 1, 1e-8 is negligible and 1e-6 is not.
  return T(T(std::fabs(x)) + anorm) == anorm;
}

/// Golub-Reinsch on a (m x n, stride of a), w (n), v (n x n). False on
/// non-convergence.
template <typename T>
bool svdImpl(View<T> a, T* w, View<T> v) {
  // Replaces a by U and fills w and v so that the input equals U * diag(w) * V^T; v itself is not
  // transposed. The steps are reduction to bidiagonal form, accumulation of V and then U, and QR
  // iteration. Singular values come out non-negative but unsorted, which is what svdsort is for.
  const int m = a.rows, n = a.cols;
  if (n <= 0) return true;
  // The entries above the bidiagonal's diagonal, with e[0] equal to zero. During the reduction,
  // slots not yet final also serve as work space.
  Scratch<T> e(std::size_t(n), T(0));
  T g = 0, scale = 0, anorm = 0, s = 0, f = 0, h = 0;
  int l = 0;
  for (int i = 0; i < n; ++i) {
    l = i + 1;
    e[std::size_t(i)] = scale * g;
    g = s = scale = 0;
    if (i < m) {
      // Dividing the column by the sum of its magnitudes keeps the squares in range. A NaN sum
      // goes on through the branch, so bad input shows in the result.
      for (int k = i; k < m; ++k) scale += T(std::fabs(a(k, i)));
      if (scale != 0 || std::isnan(scale)) {
        for (int k = i; k < m; ++k) {
          a(k, i) /= scale;
          s += a(k, i) * a(k, i);
        }
        f = a(i, i);
        // g takes the sign opposite to f, so f - g adds magnitudes and loses no digits.
        g = -sign(T(std::sqrt(s)), f);
        h = f * g - s;
        a(i, i) = f - g;
        for (int j = l; j < n; ++j) {
          s = 0;
          for (int k = i; k < m; ++k) s += a(k, i) * a(k, j);
          f = s / h;
          for (int k = i; k < m; ++k) a(k, j) += f * a(k, i);
        }
        for (int k = i; k < m; ++k) a(k, i) *= scale;
      }
    }
    w[i] = scale * g;
    g = s = scale = 0;
    // Does the same for the row to the right of the diagonal. The last column has nothing to its
    // right.
    if (i < m && i != n - 1) {
      for (int k = l; k < n; ++k) scale += T(std::fabs(a(i, k)));
      if (scale != 0 || std::isnan(scale)) {
        for (int k = l; k < n; ++k) {
          a(i, k) /= scale;
          s += a(i, k) * a(i, k);
        }
        f = a(i, l);
        g = -sign(T(std::sqrt(s)), f);
        h = f * g - s;
        a(i, l) = f - g;
        // Holds the scaled reflection for the update below. e[l] gets its final value at the top
        // of the next pass.
        for (int k = l; k < n; ++k) e[std::size_t(k)] = a(i, k) / h;
        for (int j = l; j < m; ++j) {
          s = 0;
          for (int k = l; k < n; ++k) s += a(j, k) * a(i, k);
          for (int k = l; k < n; ++k) a(j, k) += s * e[std::size_t(k)];
        }
        for (int k = l; k < n; ++k) a(i, k) *= scale;
      }
    }
    const T t = T(std::fabs(w[i])) + T(std::fabs(e[std::size_t(i)]));
    // The largest diagonal plus off-diagonal magnitude, the yardstick negligible uses in the
    // iteration.
    if (!(anorm > t)) anorm = t;
  }
  // Accumulates V from the last column back, so that each reflection touches only the block
  // already built. g and l carry over from the pass before.
  for (int i = n - 1; i >= 0; --i) {
    if (i < n - 1) {
      if (g != 0 || std::isnan(g)) {
        // Divides twice, because the product of a(i, l) and g could underflow.
        for (int j = l; j < n; ++j) v(j, i) = (a(i, j) / a(i, l)) / g;
        for (int j = l; j < n; ++j) {
          s = 0;
          for (int k = l; k < n; ++k) s += a(i, k) * v(k, j);
          for (int k = l; k < n; ++k) v(k, j) += s * v(k, i);
        }
      }
      for (int j = l; j < n; ++j) v(i, j) = v(j, i) = 0;
    }
    v(i, i) = 1;
    g = e[std::size_t(i)];
    l = i;
  }
  // Turns the stored column reflections into U in place, again from the last one back. It starts
  // at the smaller dimension, since a column beyond the rows has no left reflection.
  for (int i = std::min(m, n) - 1; i >= 0; --i) {
    l = i + 1;
    g = w[i];
    for (int j = l; j < n; ++j) a(i, j) = 0;
    if (g != 0 || std::isnan(g)) {
      g = T(1) / g;
      for (int j = l; j < n; ++j) {
        s = 0;
        for (int k = l; k < m; ++k) s += a(k, i) * a(k, j);
        f = (s / a(i, i)) * g;
        for (int k = i; k < m; ++k) a(k, j) += f * a(k, i);
      }
      for (int j = i; j < m; ++j) a(j, i) *= g;
    } else {
      // A zero diagonal means there was no reflection; the column is cleared, and the 1 added
      // below makes it a unit vector.
      for (int j = i; j < m; ++j) a(j, i) = 0;
    }
    a(i, i) += 1;
  }
  // Works on the singular values from the last to the first; each gets at most 30 rounds.
  for (int k = n - 1; k >= 0; --k) {
    for (int its = 1;; ++its) {
      bool cancel = true;
      int nm = 0;
      // Looks upward for a place to split the matrix. A negligible e[l] splits it at once; a
      // negligible w[l - 1] first needs the rotations below. Index 0 ends the search, so w[-1] is
      // never read.
      for (l = k; l >= 0; --l) {
        nm = l - 1;
        if (l == 0 || negligible(e[std::size_t(l)], anorm)) {
          cancel = false;
          break;
        }
        if (negligible(w[nm], anorm)) break;
      }
      if (cancel) {
        // w[nm] is practically zero, so rotations against column nm remove e[l] and carry the
        // change into U.
        T c = 0;
        s = 1;
        for (int i = l; i <= k; ++i) {
          f = s * e[std::size_t(i)];
          e[std::size_t(i)] = c * e[std::size_t(i)];
          if (negligible(f, anorm)) break;
          g = w[i];
          h = hyp(f, g);
          w[i] = h;
          h = T(1) / h;
          c = g * h;
          s = -f * h;
          for (int j = 0; j < m; ++j) {
            const T y = a(j, nm), z = a(j, i);
            a(j, nm) = y * c + z * s;
            a(j, i) = z * c - y * s;
          }
        }
      }
      T z = w[k];
      if (l == k) {
        // Block of size one, so w[k] has converged. Flipping column k of V makes the value
        // non-negative without changing the product.
        if (z < 0) {
          w[k] = -z;
          for (int j = 0; j < n; ++j) v(j, k) = -v(j, k);
        }
        break;
      }
      // Giving up leaves a, w and v partly rotated, so they are no valid decomposition when false
      // is returned.
      if (its == 30) {
        std::cout << "NumRes:Problematic assert...\n" << std::endl;
        return false;
      }
      T x = w[l];
      nm = k - 1;
      T y = w[nm];
      g = e[std::size_t(nm)];
      h = e[std::size_t(k)];
      // Forms the shift from the lower end of the block, which speeds up convergence of w[k].
      f = ((y - z) * (y + z) + (g - h) * (g + h)) / (T(2) * h * y);
      g = hyp(f, T(1));
      f = ((x - z) * (x + z) + h * ((y / (f + sign(g, f))) - h)) / x;
      T c = 1;
      s = 1;
      // Moves the unwanted element down the block: one rotation from the right, stored in V, then
      // one from the left, stored in U, for each j.
      for (int j = l; j <= nm; ++j) {
        const int i = j + 1;
        g = e[std::size_t(i)];
        y = w[i];
        h = s * g;
        g = c * g;
        z = hyp(f, h);
        e[std::size_t(j)] = z;
        c = f / z;
        s = h / z;
        f = x * c + g * s;
        g = g * c - x * s;
        h = y * s;
        y *= c;
        for (int r = 0; r < n; ++r) {
          const T p1 = v(r, j), p2 = v(r, i);
          v(r, j) = p1 * c + p2 * s;
          v(r, i) = p2 * c - p1 * s;
        }
        z = hyp(f, h);
        w[j] = z;
        // With a zero length the rotation is arbitrary, so the previous c and s stay in use.
        if (z != 0 || std::isnan(z)) {
          z = T(1) / z;
          c = f * z;
          s = h * z;
        }
        f = c * g + s * y;
        x = c * y - s * g;
        for (int r = 0; r < m; ++r) {
          const T p1 = a(r, j), p2 = a(r, i);
          a(r, j) = p1 * c + p2 * s;
          a(r, i) = p2 * c - p1 * s;
        }
      }
      e[std::size_t(l)] = 0;
      e[std::size_t(k)] = f;
      w[k] = x;
    }
  }
  return true;
}

// Solves by way of U^T b, division by w, and multiplication by V. A zero in w contributes nothing
// instead of being divided by, so a caller can zero small values beforehand to leave those
// directions out. tmp is complete before x is written, so x may share storage with b.
template <typename T>
void svdsolveImpl(View<const T> u, T* x, const T* w, View<const T> v, const T* b, int n) {
  if (n <= 0) return;
  const int m = u.rows;
  Scratch<T> tmp((std::size_t(n)));
  for (int j = 0; j < n; ++j) {
    double s = 0;
    if (w[j] != 0 || std::isnan(w[j])) {
      for (int i = 0; i < m; ++i) s += double(u(i, j) * b[i]);
      s /= double(w[j]);
    }
    tmp[std::size_t(j)] = T(s);
  }
  for (int j = 0; j < n; ++j) {
    double s = 0;
    for (int k = 0; k < n; ++k) s += double(v(j, k) * tmp[std::size_t(k)]);
    x[j] = T(s);
  }
}

// Puts singular values in descending order and moves the columns of u and v with them. For w = (1,
// 3, 2), index becomes (1, 2, 0), so new column 0 is old column 1. Both matrices need at least n
// columns.
template <typename T>
void svdsortImpl(View<T> u, T* w, View<T> v, int n) {
  std::vector<int> index((std::size_t(std::max(n, 0))));
  for (int i = 0; i < n; ++i) index[std::size_t(i)] = i;
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j)
      if (w[j] > w[i]) {
        std::swap(w[i], w[j]);
        std::swap(index[std::size_t(i)], index[std::size_t(j)]);
      }
  const auto permute = [&index, n](View<T> m) {
    // Reads from a copy, since moving columns in place would overwrite some that are still needed.
    std::vector<T> copy((std::size_t(std::max(m.rows, 0)) * std::size_t(std::max(n, 0))));
    for (int r = 0; r < m.rows; ++r)
      for (int c = 0; c < n; ++c) copy[std::size_t(r) * n + c] = m(r, c);
    for (int i = 0; i < n; ++i)
      for (int r = 0; r < m.rows; ++r) m(r, i) = copy[std::size_t(r) * n + index[std::size_t(i)]];
  };
  permute(u);
  permute(v);
}

// ---- Cholesky and Jacobi -----------------------------------------------------------------

template <typename T>
bool choldcImpl(View<T> a) {
  // Replaces a by its lower factor L with zeros above the diagonal. Input values are taken from
  // the diagonal and the upper triangle only. Rows (4, 2) and (2, 5) give L with rows (2, 0) and
  // (1, 2).
  const int n = a.rows;
  if (n <= 0) return true;
  // Work copy: its upper part keeps the input while the lower part collects L, so a can be cleared
  // beforehand.
  Scratch<T> W((std::size_t(n) * std::size_t(a.cols)));
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < a.cols; ++j) W[std::size_t(i) * a.cols + j] = a(i, j);
  const auto w = [&W, &a](int i, int j) -> T& { return W[std::size_t(i) * a.cols + j]; };
  if (a.cols >= 1)
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < a.cols; ++j) a(i, j) = 0;
  for (int i = 0; i < n; ++i)
    for (int j = i; j < n; ++j) {
      T sum = w(i, j);
      for (int k = i - 1; k >= 0; --k) sum -= w(i, k) * w(j, k);
      if (j == i) {
        // On failure a holds only the part of L found so far; the input is not restored.
        if (sum <= 0) {
          std::cout << "NumRes::choldc: not positive definite\n";
          return false;
        }
        a(i, i) = T(std::sqrt(sum));
        w(i, i) = a(i, i);
      } else {
        w(j, i) = sum / a(i, i);
        a(j, i) = w(j, i);
      }
    }
  return true;
}

// Cyclic Jacobi for a symmetric matrix. Rotations zero the elements above the diagonal one by one,
// sweep after sweep. d gets the eigenvalues in no particular order, and the matching eigenvectors
// are the columns of vOut. The input is only read, and the result depends on its upper triangle
// and diagonal alone.
template <typename T>
bool jacobiImpl(View<const T> a, T* vOut, T* d, double thresholdDivisor) {
  const int n = a.rows;
  Scratch<T> W((std::size_t(n) * n)), v(std::size_t(n) * n, T(0)), b((std::size_t(n))), z(std::size_t(n), T(0));
  const auto Wt = [&W, n](int i, int j) -> T& { return W[std::size_t(i) * n + j]; };
  const auto vt = [&v, n](int i, int j) -> T& { return v[std::size_t(i) * n + j]; };
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) Wt(i, j) = a(i, j);
  for (int p = 0; p < n; ++p) {
    vt(p, p) = 1;
    b[std::size_t(p)] = d[p] = Wt(p, p);
  }
  bool converged = false;
  for (int sweep = 1; sweep <= 50; ++sweep) {
    double sm = 0;
    for (int p = 0; p < n - 1; ++p)
      for (int q = p + 1; q < n; ++q) sm += std::fabs(double(Wt(p, q)));
    // Tests for an exact zero, which is reached because small elements are set to zero below once
    // the first sweeps are over.
    if (sm == 0.0) {
      converged = true;
      break;
    }
    // The first three sweeps skip small elements and spend their rotations on large ones. For a 3
    // x 3 matrix whose sum is 9, the limit is 0.2 * 9 / 9 = 0.2.
    const double tresh = sweep < 4 ? 0.2 * sm / thresholdDivisor : 0.0;
    for (int p = 0; p < n - 1; ++p)
      for (int q = p + 1; q < n; ++q) {
        const double g = 100.0 * std::fabs(double(Wt(p, q)));
        // After four sweeps, an element too small to change either eigenvalue, even a hundredfold,
        // is dropped without a rotation.
        if (sweep > 4 && std::fabs(double(d[p])) + g == std::fabs(double(d[p])) &&
            std::fabs(double(d[q])) + g == std::fabs(double(d[q]))) {
          Wt(p, q) = 0;
        } else if (std::fabs(double(Wt(p, q))) > tresh) {
          double h = double(T(d[q] - d[p]));
          double t;
          // With a very large gap, theta squared could overflow, so the tangent is approximated by
          // the plain quotient.
          if (std::fabs(h) + g == std::fabs(h)) {
            t = double(Wt(p, q)) / h;
          } else {
            const double theta = 0.5 * h / double(Wt(p, q));
            // Takes the smaller of the two possible angles, at most 45 degrees. For rows (2, 1)
            // and (1, 2), theta is 0 and t is 1, and the eigenvalues become 1 and 3.
            t = 1.0 / (std::fabs(theta) + std::sqrt(1.0 + theta * theta));
            if (theta < 0) t = -t;
          }
          const double c = 1.0 / std::sqrt(1 + t * t), s = t * c, tau = s / (1.0 + c);
          h = t * double(Wt(p, q));
          z[std::size_t(p)] = T(double(z[std::size_t(p)]) - h);
          z[std::size_t(q)] = T(double(z[std::size_t(q)]) + h);
          d[p] = T(double(d[p]) - h);
          d[q] = T(double(d[q]) + h);
          Wt(p, q) = 0;
          const auto rotate = [s, tau](T& x, T& y) {
            const double gx = double(x), hy = double(y);
            // Written as old value plus a correction through tau, which loses less to rounding
            // than the plain rotation formula.
            x = T(gx - s * (hy + gx * tau));
            y = T(hy + s * (gx - hy * tau));
          };
          // Three ranges, because only the upper triangle is kept up to date: an element that
          // would lie below the diagonal is reached through its mirror image.
          for (int j = 0; j < p; ++j) rotate(Wt(j, p), Wt(j, q));
          for (int j = p + 1; j < q; ++j) rotate(Wt(p, j), Wt(j, q));
          for (int j = q + 1; j < n; ++j) rotate(Wt(p, j), Wt(q, j));
          for (int j = 0; j < n; ++j) rotate(vt(j, p), vt(j, q));
        }
      }
    for (int p = 0; p < n; ++p) {
      // Rebuilds the eigenvalues from the last sweep's base plus the summed changes, so rounding
      // from the many single updates of d does not pile up.
      b[std::size_t(p)] = b[std::size_t(p)] + z[std::size_t(p)];
      d[p] = b[std::size_t(p)];
      z[std::size_t(p)] = 0;
    }
  }
  for (std::size_t i = 0; i < std::size_t(n) * n; ++i) vOut[i] = v[i];
  return converged;
}

template <typename T>
bool jacobiRuntime(const DynamicMatrixT<T>& a, DynamicMatrixT<T>& v, std::vector<T>& d) {
  if (a.rows != a.cols) {
    std::cout << "NumRes:Problematic assert in NumRes::jacobi, rows and cols unequal\n" << std::endl;
    return false;
  }
  const int n = a.rows;
  // Results go to a separate buffer, and v is changed only after a has been read, so both may be
  // the same matrix. A non-square input returns earlier and leaves v and d as they were.
  std::vector<T> values((std::size_t(std::max(n, 0)) * std::size_t(std::max(n, 0))));
  if (d.size() < std::size_t(std::max(n, 0))) d.resize(std::size_t(n));
  const bool converged = jacobiImpl(view(a), values.data(), d.data(), double(n) * double(n));
  v.elements = values;
  v.rows = n;
  v.cols = n;
  return converged;
}

}  // namespace

// ---- public members -------------------------------------------------------------------

void ludecomp(DynamicMatrix& a, std::vector<int32_t>& index, double& parity) {
  // index only grows; entries beyond the row count of a smaller matrix keep their old values.
  if (a.rows > 0 && index.size() < std::size_t(a.rows)) index.resize(std::size_t(a.rows));
  ludecompImpl(view(a), index.data(), parity);
}
void ludecomp(DynamicMatrixFloat& a, std::vector<int32_t>& index, double& parity) {
  if (a.rows > 0 && index.size() < std::size_t(a.rows)) index.resize(std::size_t(a.rows));
  ludecompImpl(view(a), index.data(), parity);
}
void ludecomp(DynamicMatrixFloat& a, std::vector<int32_t>& index, float& parity) {
  if (a.rows > 0 && index.size() < std::size_t(a.rows)) index.resize(std::size_t(a.rows));
  ludecompImpl(view(a), index.data(), parity);
}
template <typename T, std::size_t N>
void ludecomp(OXM::Math::MatrixF<T, N, N>& a, int32_t* index, double& parity) {
  ludecompImpl(fixedView(a), index, parity);
}
void ludecomp(OXM::Math::MatrixF<float, 3, 3>& a, int32_t* index, float& parity) {
  ludecompImpl(fixedView(a), index, parity);
}

void lusolve(const DynamicMatrix& a, const std::vector<int32_t>& index, const std::vector<double>& b,
             std::vector<double>& x) {
  // The copy gives x the size of b, and the solve then runs in place on it.
  if (&x != &b) x = b;
  lusolveImpl(view(a), index.data(), x.data(), x.data());
}
void lusolve(const DynamicMatrixFloat& a, const std::vector<int32_t>& index, const std::vector<float>& b,
             std::vector<float>& x) {
  if (&x != &b) x = b;
  lusolveImpl(view(a), index.data(), x.data(), x.data());
}
template <typename T, std::size_t N>
void lusolve(const OXM::Math::MatrixF<T, N, N>& a, const int32_t* index, const T* b, T* x) {
  lusolveImpl(fixedView(a), index, b, x);
}

bool inv(DynamicMatrix& a, DynamicMatrix& y) { return invRuntime(a, y); }
bool inv(DynamicMatrixFloat& a, DynamicMatrixFloat& y) { return invRuntime(a, y); }
template <typename T, std::size_t N>
bool inv(OXM::Math::MatrixF<T, N, N>& a, OXM::Math::MatrixF<T, N, N>& y) {
  return invImpl(fixedView(a), fixedView(y));
}

// Neither w nor v is resized: w needs a.cols entries, and v must already be square of that size.
bool svd(DynamicMatrix& a, std::vector<double>& w, DynamicMatrix& v) {
  return svdImpl(view(a), w.data(), view(v));
}
bool svd(DynamicMatrixFloat& a, std::vector<float>& w, DynamicMatrixFloat& v) {
  return svdImpl(view(a), w.data(), view(v));
}
template <typename T, std::size_t N>
bool svd(OXM::Math::MatrixF<T, N, N>& a, OXM::Math::VectorF<T, N>& w, OXM::Math::MatrixF<T, N, N>& v) {
  return svdImpl(view(a), w.data(), view(v));
}

void svdsolve(const DynamicMatrix& u, std::vector<double>& x, const std::vector<double>& w, const DynamicMatrix& v,
              const std::vector<double>& b) {
  // x grows if needed but does not shrink, so entries past u.cols are left as they were.
  if (u.cols > 0 && x.size() < std::size_t(u.cols)) x.resize(std::size_t(u.cols));
  svdsolveImpl(view(u), x.data(), w.data(), view(v), b.data(), u.cols);
}
void svdsolve(const DynamicMatrixFloat& u, std::vector<float>& x, const std::vector<float>& w,
              const DynamicMatrixFloat& v, const std::vector<float>& b) {
  if (u.cols > 0 && x.size() < std::size_t(u.cols)) x.resize(std::size_t(u.cols));
  svdsolveImpl(view(u), x.data(), w.data(), view(v), b.data(), u.cols);
}
template <typename T>
void svdsolve(const OXM::Math::MatrixF<T, 3, 3>& u, T* x, const T* w, const OXM::Math::MatrixF<T, 3, 3>& v,
              const T* b) {
  svdsolveImpl(view(u), x, w, view(v), b, 3);
}

// The length of w sets how many columns are sorted, so it must not exceed the column count of u or
// v.
void svdsort(DynamicMatrix& u, std::vector<double>& w, DynamicMatrix& v) {
  svdsortImpl(view(u), w.data(), view(v), int(w.size()));
}
void svdsort(DynamicMatrixFloat& u, std::vector<float>& w, DynamicMatrixFloat& v) {
  svdsortImpl(view(u), w.data(), view(v), int(w.size()));
}
template <typename T, std::size_t N>
void svdsort(OXM::Math::MatrixF<T, N, N>& u, OXM::Math::VectorF<T, N>& w, OXM::Math::MatrixF<T, N, N>& v) {
  svdsortImpl(view(u), w.data(), view(v), int(N));
}

bool choldc(DynamicMatrix& a) { return choldcImpl(view(a)); }
bool choldc(DynamicMatrixFloat& a) { return choldcImpl(view(a)); }
template <typename T, std::size_t N>
bool choldc(OXM::Math::MatrixF<T, N, N>& a) {
  return choldcImpl(view(a));
}

bool jacobi(const DynamicMatrix& a, DynamicMatrix& v, std::vector<double>& d) { return jacobiRuntime(a, v, d); }
bool jacobi(const DynamicMatrixFloat& a, DynamicMatrixFloat& v, std::vector<float>& d) {
  return jacobiRuntime(a, v, d);
}
template <typename T>
bool jacobi(const OXM::Math::MatrixF<T, 3, 3>& a, OXM::Math::MatrixF<T, 3, 3>& v, T* d) {
  // 9 is 3 * 3, the same divisor jacobiRuntime computes from n.
  return jacobiImpl(view(a), v.data(), d, 9.0);
}

// The fixed sizes of the members.
#define KRV_NUMRES_LU(T, N)                                                                          \
  template KW_EXPORT void ludecomp<T, N>(OXM::Math::MatrixF<T, N, N>&, int32_t*, double&);          \
  template KW_EXPORT void lusolve<T, N>(const OXM::Math::MatrixF<T, N, N>&, const int32_t*, const T*, T*); \
  template KW_EXPORT bool inv<T, N>(OXM::Math::MatrixF<T, N, N>&, OXM::Math::MatrixF<T, N, N>&);
// The template bodies are visible only in this source file, so a size used elsewhere has to be
// listed here or it will not link.
KRV_NUMRES_LU(double, 2)
KRV_NUMRES_LU(double, 3)
KRV_NUMRES_LU(double, 4)
KRV_NUMRES_LU(double, 5)
KRV_NUMRES_LU(double, 6)
KRV_NUMRES_LU(double, 8)
KRV_NUMRES_LU(float, 2)
KRV_NUMRES_LU(float, 3)
KRV_NUMRES_LU(float, 4)
KRV_NUMRES_LU(float, 5)
KRV_NUMRES_LU(float, 6)
KRV_NUMRES_LU(float, 8)
#undef KRV_NUMRES_LU

#define KRV_NUMRES_SVD(T, N)                                                                                    \
  template KW_EXPORT bool svd<T, N>(OXM::Math::MatrixF<T, N, N>&, OXM::Math::VectorF<T, N>&,                  \
                                    OXM::Math::MatrixF<T, N, N>&);                                             \
  template KW_EXPORT void svdsort<T, N>(OXM::Math::MatrixF<T, N, N>&, OXM::Math::VectorF<T, N>&,              \
                                        OXM::Math::MatrixF<T, N, N>&);
KRV_NUMRES_SVD(double, 2)
KRV_NUMRES_SVD(double, 3)
KRV_NUMRES_SVD(double, 4)
KRV_NUMRES_SVD(double, 12)
KRV_NUMRES_SVD(float, 2)
KRV_NUMRES_SVD(float, 3)
KRV_NUMRES_SVD(float, 4)
#undef KRV_NUMRES_SVD

template KW_EXPORT void svdsolve<double>(const OXM::Math::MatrixF<double, 3, 3>&, double*, const double*,
                                         const OXM::Math::MatrixF<double, 3, 3>&, const double*);
template KW_EXPORT void svdsolve<float>(const OXM::Math::MatrixF<float, 3, 3>&, float*, const float*,
                                        const OXM::Math::MatrixF<float, 3, 3>&, const float*);
// choldc is instantiated for sizes 2 and 3; larger matrices go through the DynamicMatrix
// overloads.
template KW_EXPORT bool choldc<double, 2>(OXM::Math::MatrixF<double, 2, 2>&);
template KW_EXPORT bool choldc<double, 3>(OXM::Math::MatrixF<double, 3, 3>&);
template KW_EXPORT bool choldc<float, 2>(OXM::Math::MatrixF<float, 2, 2>&);
template KW_EXPORT bool choldc<float, 3>(OXM::Math::MatrixF<float, 3, 3>&);
template KW_EXPORT bool jacobi<double>(const OXM::Math::MatrixF<double, 3, 3>&, OXM::Math::MatrixF<double, 3, 3>&,
                                       double*);
template KW_EXPORT bool jacobi<float>(const OXM::Math::MatrixF<float, 3, 3>&, OXM::Math::MatrixF<float, 3, 3>&,
                                      float*);

}  // namespace NumRes
