#pragma once

// Fixed-size matrices of the header-only math library: R x C elements on the
// stack in row-major order, element (r, c) at index r*C + c. Every matrix that
// crosses an SDK interface (rotations, covariances, homogeneous matrices) uses
// this order; code handing one to Eigen or LAPACK copies it to column-major.

#include <cstddef>

#include "Math/OXMVectorF.h"

namespace OXM::Math {

/// The contiguous row-major element storage of a fixed-size matrix.
template <typename T, std::size_t R, std::size_t C>
struct MatrixStackData {
  T elements[R * C];
};

template <typename T, std::size_t R, std::size_t C>
class MatrixF : public MatrixStackData<T, R, C> {
 public:
  using value_type = T;
  static constexpr std::size_t Rows = R;
  static constexpr std::size_t Cols = C;

  /// All elements zero.
  constexpr MatrixF() : MatrixStackData<T, R, C>{} {}

  /// R*C values row by row.
  template <typename... Args>
    requires(sizeof...(Args) == R * C && R * C > 1)
  constexpr MatrixF(Args... values) : MatrixStackData<T, R, C>{{static_cast<T>(values)...}} {}

  static constexpr MatrixF identity()
    requires(R == C)
  {
    MatrixF m;
    for (std::size_t i = 0; i < R; ++i) m.elements[i * C + i] = T(1);
    return m;
  }
  /// Copies R*C elements given row by row.
  static MatrixF fromRowMajor(const T* values) {
    MatrixF m;
    for (std::size_t i = 0; i < R * C; ++i) m.elements[i] = values[i];
    return m;
  }
  /// Copies R*C elements given column by column.
  static MatrixF fromColumnMajor(const T* values) {
    MatrixF m;
    for (std::size_t r = 0; r < R; ++r)
      for (std::size_t c = 0; c < C; ++c) m.elements[r * C + c] = values[c * R + r];
    return m;
  }
  /// Writes the elements column by column into R*C values.
  void toColumnMajor(T* out) const {
    for (std::size_t r = 0; r < R; ++r)
      for (std::size_t c = 0; c < C; ++c) out[c * R + r] = this->elements[r * C + c];
  }

  constexpr std::size_t rows() const { return R; }
  constexpr std::size_t cols() const { return C; }
  constexpr std::size_t size() const { return R * C; }
  T* data() { return this->elements; }
  const T* data() const { return this->elements; }
  /// Element by row-major index.
  constexpr T& operator[](std::size_t i) { return this->elements[i]; }
  constexpr const T& operator[](std::size_t i) const { return this->elements[i]; }
  constexpr T& operator()(std::size_t r, std::size_t c) { return this->elements[r * C + c]; }
  constexpr const T& operator()(std::size_t r, std::size_t c) const { return this->elements[r * C + c]; }

  MatrixF<T, C, R> transpose() const {
    MatrixF<T, C, R> t;
    for (std::size_t r = 0; r < R; ++r)
      for (std::size_t c = 0; c < C; ++c) t(c, r) = (*this)(r, c);
    return t;
  }
  VectorF<T, C> row(std::size_t r) const { return VectorF<T, C>::fromArray(this->elements + r * C); }
  VectorF<T, R> col(std::size_t c) const {
    VectorF<T, R> v;
    for (std::size_t r = 0; r < R; ++r) v[r] = (*this)(r, c);
    return v;
  }
  T trace() const
    requires(R == C)
  {
    T s = T(0);
    for (std::size_t i = 0; i < R; ++i) s += (*this)(i, i);
    return s;
  }
  T determinant() const
    requires(R == 3 && C == 3)
  {
    const T* m = this->elements;
    return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
           m[2] * (m[3] * m[7] - m[4] * m[6]);
  }

  MatrixF& operator+=(const MatrixF& o) {
    for (std::size_t i = 0; i < R * C; ++i) this->elements[i] += o.elements[i];
    return *this;
  }
  MatrixF& operator-=(const MatrixF& o) {
    for (std::size_t i = 0; i < R * C; ++i) this->elements[i] -= o.elements[i];
    return *this;
  }
  MatrixF& operator*=(T s) {
    for (std::size_t i = 0; i < R * C; ++i) this->elements[i] *= s;
    return *this;
  }
  MatrixF& operator/=(T s) {
    for (std::size_t i = 0; i < R * C; ++i) this->elements[i] /= s;
    return *this;
  }
  friend MatrixF operator+(MatrixF a, const MatrixF& b) { return a += b; }
  friend MatrixF operator-(MatrixF a, const MatrixF& b) { return a -= b; }
  friend MatrixF operator*(MatrixF a, T s) { return a *= s; }
  friend MatrixF operator*(T s, MatrixF a) { return a *= s; }
  friend MatrixF operator/(MatrixF a, T s) { return a /= s; }
  friend MatrixF operator-(MatrixF a) {
    for (std::size_t i = 0; i < R * C; ++i) a.elements[i] = -a.elements[i];
    return a;
  }
  friend bool operator==(const MatrixF& a, const MatrixF& b) {
    for (std::size_t i = 0; i < R * C; ++i)
      if (!(a.elements[i] == b.elements[i])) return false;
    return true;
  }
};

/// Matrix product, accumulated in index order (each sum starts with its
/// first product, so no extra addition of zero is needed).
template <typename T, std::size_t R, std::size_t K, std::size_t C>
MatrixF<T, R, C> operator*(const MatrixF<T, R, K>& a, const MatrixF<T, K, C>& b) {
  MatrixF<T, R, C> m;
  for (std::size_t r = 0; r < R; ++r)
    for (std::size_t c = 0; c < C; ++c) {
      T s = a(r, 0) * b(0, c);
      for (std::size_t k = 1; k < K; ++k) s += a(r, k) * b(k, c);
      m(r, c) = s;
    }
  return m;
}

/// Matrix times column vector.
template <typename T, std::size_t R, std::size_t C>
VectorF<T, R> operator*(const MatrixF<T, R, C>& a, const VectorF<T, C>& v) {
  VectorF<T, R> out;
  for (std::size_t r = 0; r < R; ++r) {
    T s = T(0);
    for (std::size_t c = 0; c < C; ++c) s += a(r, c) * v[c];
    out[r] = s;
  }
  return out;
}

/// A^T * v without forming the transpose.
template <typename T, std::size_t R, std::size_t C>
VectorF<T, C> transposeTimes(const MatrixF<T, R, C>& a, const VectorF<T, R>& v) {
  VectorF<T, C> out;
  for (std::size_t c = 0; c < C; ++c) {
    T s = T(0);
    for (std::size_t r = 0; r < R; ++r) s += a(r, c) * v[r];
    out[c] = s;
  }
  return out;
}

using Matrix2d = MatrixF<double, 2, 2>;
using Matrix3d = MatrixF<double, 3, 3>;
using Matrix4d = MatrixF<double, 4, 4>;
using Matrix6d = MatrixF<double, 6, 6>;
using Matrix3f = MatrixF<float, 3, 3>;

}  // namespace OXM::Math
