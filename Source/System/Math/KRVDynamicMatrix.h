#pragma once

// Dense matrices whose shape is known only at run time: the elements row by
// row, then the row and column counts (32-bit signed). A matrix created with a
// shape is all zero. Products, transposes and sums build new matrices; the
// shapes of the operands must agree (nothing checks them).

#include <cstdint>
#include <vector>

#include "Math/OXMMatrixF.h"

template <typename T>
class DynamicMatrixT {
 public:
  DynamicMatrixT() = default;
  DynamicMatrixT(int32_t rowCount, int32_t colCount)
      : elements(static_cast<std::size_t>(rowCount > 0 && colCount > 0 ? rowCount * int64_t(colCount) : 0)),
        rows(rowCount),
        cols(colCount) {}
  /// A rowCount x colCount matrix of the values given row by row.
  DynamicMatrixT(int32_t rowCount, int32_t colCount, std::vector<T> values)
      : elements(std::move(values)), rows(rowCount), cols(colCount) {
    elements.resize(size());
  }
  template <std::size_t R, std::size_t C>
  explicit DynamicMatrixT(const OXM::Math::MatrixF<T, R, C>& m)
      : elements(m.data(), m.data() + R * C), rows(int32_t(R)), cols(int32_t(C)) {}

  static DynamicMatrixT identity(int32_t n) {
    DynamicMatrixT m(n, n);
    for (int32_t i = 0; i < n; ++i) m(i, i) = T(1);
    return m;
  }

  std::size_t size() const { return rows > 0 && cols > 0 ? std::size_t(rows) * std::size_t(cols) : 0; }
  /// Sets the shape, keeping leading elements and zero-filling added ones.
  void resize(int32_t rowCount, int32_t colCount) {
    rows = rowCount;
    cols = colCount;
    elements.resize(size());
  }
  T& operator()(int32_t r, int32_t c) { return elements[std::size_t(r) * cols + c]; }
  const T& operator()(int32_t r, int32_t c) const { return elements[std::size_t(r) * cols + c]; }
  T& operator[](std::size_t i) { return elements[i]; }
  const T& operator[](std::size_t i) const { return elements[i]; }
  T* data() { return elements.data(); }
  const T* data() const { return elements.data(); }

  /// The elements as a fixed-size matrix; zero where this matrix has none.
  template <std::size_t R, std::size_t C>
  OXM::Math::MatrixF<T, R, C> toFixed() const {
    OXM::Math::MatrixF<T, R, C> m;
    for (int32_t r = 0; r < rows && r < int32_t(R); ++r)
      for (int32_t c = 0; c < cols && c < int32_t(C); ++c) m(r, c) = (*this)(r, c);
    return m;
  }

  friend bool operator==(const DynamicMatrixT& a, const DynamicMatrixT& b) {
    return a.rows == b.rows && a.cols == b.cols && a.elements == b.elements;
  }

  std::vector<T> elements;
  int32_t rows = 0;
  int32_t cols = 0;
};

using DynamicMatrix = DynamicMatrixT<double>;
using DynamicMatrixFloat = DynamicMatrixT<float>;

/// A.rows x B.cols; all zero when A.cols < 1.
template <typename T>
DynamicMatrixT<T> operator*(const DynamicMatrixT<T>& a, const DynamicMatrixT<T>& b) {
  DynamicMatrixT<T> m(a.rows, b.cols);
  for (int32_t i = 0; i < a.rows; ++i)
    for (int32_t k = 0; k < a.cols; ++k) {
      const T aik = a(i, k);
      const T* brow = b.data() + std::size_t(k) * b.cols;
      T* mrow = m.data() + std::size_t(i) * m.cols;
      for (int32_t j = 0; j < b.cols; ++j) mrow[j] += aik * brow[j];
    }
  return m;
}

/// A times a fixed-size R x C matrix (R = A.cols).
template <typename T, std::size_t R, std::size_t C>
DynamicMatrixT<T> operator*(const DynamicMatrixT<T>& a, const OXM::Math::MatrixF<T, R, C>& b) {
  return a * DynamicMatrixT<T>(b);
}

/// A times a column vector of A.cols entries.
template <typename T>
std::vector<T> operator*(const DynamicMatrixT<T>& a, const std::vector<T>& v) {
  std::vector<T> out(a.rows > 0 ? std::size_t(a.rows) : 0, T(0));
  for (int32_t i = 0; i < a.rows; ++i) {
    T s = T(0);
    for (int32_t k = 0; k < a.cols; ++k) s += a(i, k) * v[std::size_t(k)];
    out[std::size_t(i)] = s;
  }
  return out;
}

template <typename T>
DynamicMatrixT<T> transpose(const DynamicMatrixT<T>& a) {
  DynamicMatrixT<T> t(a.cols, a.rows);
  for (int32_t r = 0; r < a.rows; ++r)
    for (int32_t c = 0; c < a.cols; ++c) t(c, r) = a(r, c);
  return t;
}

template <typename T>
DynamicMatrixT<T> operator+(DynamicMatrixT<T> a, const DynamicMatrixT<T>& b) {
  for (std::size_t i = 0; i < a.elements.size(); ++i) a.elements[i] += b.elements[i];
  return a;
}

template <typename T>
DynamicMatrixT<T> operator-(DynamicMatrixT<T> a, const DynamicMatrixT<T>& b) {
  for (std::size_t i = 0; i < a.elements.size(); ++i) a.elements[i] -= b.elements[i];
  return a;
}

template <typename T>
DynamicMatrixT<T> operator-(DynamicMatrixT<T> a) {
  for (T& e : a.elements) e = -e;
  return a;
}

template <typename T>
DynamicMatrixT<T> operator*(DynamicMatrixT<T> a, T s) {
  for (T& e : a.elements) e *= s;
  return a;
}
