#pragma once

// Fixed-size vectors of the header-only math library: N contiguous elements on
// the stack, no virtual operations, copied element by element. VectorF<double, 3>
// is the SDK's 3-D point, translation and rotation vector.

#include <cmath>
#include <cstddef>

namespace OXM::Math {

/// The contiguous element storage of a fixed-size vector.
template <typename T, std::size_t N>
struct StackData {
  T elements[N];
};

template <typename T, std::size_t N>
class VectorF : public StackData<T, N> {
 public:
  using value_type = T;
  static constexpr std::size_t Size = N;

  /// All elements zero.
  constexpr VectorF() : StackData<T, N>{} {}

  /// One value per element: VectorF<double, 3>(x, y, z).
  template <typename... Args>
    requires(sizeof...(Args) == N && N > 1)
  constexpr VectorF(Args... values) : StackData<T, N>{{static_cast<T>(values)...}} {}

  /// Copies N elements from an array.
  static VectorF fromArray(const T* values) {
    VectorF v;
    for (std::size_t i = 0; i < N; ++i) v.elements[i] = values[i];
    return v;
  }
  static constexpr VectorF filled(T value) {
    VectorF v;
    for (std::size_t i = 0; i < N; ++i) v.elements[i] = value;
    return v;
  }

  constexpr std::size_t size() const { return N; }
  T* data() { return this->elements; }
  const T* data() const { return this->elements; }
  constexpr T& operator[](std::size_t i) { return this->elements[i]; }
  constexpr const T& operator[](std::size_t i) const { return this->elements[i]; }
  constexpr T& operator()(std::size_t i) { return this->elements[i]; }
  constexpr const T& operator()(std::size_t i) const { return this->elements[i]; }

  VectorF& operator+=(const VectorF& o) {
    for (std::size_t i = 0; i < N; ++i) this->elements[i] += o.elements[i];
    return *this;
  }
  VectorF& operator-=(const VectorF& o) {
    for (std::size_t i = 0; i < N; ++i) this->elements[i] -= o.elements[i];
    return *this;
  }
  VectorF& operator*=(T s) {
    for (std::size_t i = 0; i < N; ++i) this->elements[i] *= s;
    return *this;
  }
  VectorF& operator/=(T s) {
    for (std::size_t i = 0; i < N; ++i) this->elements[i] /= s;
    return *this;
  }
  friend VectorF operator+(VectorF a, const VectorF& b) { return a += b; }
  friend VectorF operator-(VectorF a, const VectorF& b) { return a -= b; }
  friend VectorF operator*(VectorF a, T s) { return a *= s; }
  friend VectorF operator*(T s, VectorF a) { return a *= s; }
  friend VectorF operator/(VectorF a, T s) { return a /= s; }
  friend VectorF operator-(VectorF a) {
    for (std::size_t i = 0; i < N; ++i) a.elements[i] = -a.elements[i];
    return a;
  }
  /// Exact element-wise comparison (NaN never equal).
  friend bool operator==(const VectorF& a, const VectorF& b) {
    for (std::size_t i = 0; i < N; ++i)
      if (!(a.elements[i] == b.elements[i])) return false;
    return true;
  }

  T dot(const VectorF& o) const {
    T s = T(0);
    for (std::size_t i = 0; i < N; ++i) s += this->elements[i] * o.elements[i];
    return s;
  }
  T squaredNorm() const { return dot(*this); }
  T norm() const { return std::sqrt(squaredNorm()); }
  /// This vector divided by its norm (unchanged when the norm is 0).
  VectorF normalized() const {
    const T n = norm();
    return n == T(0) ? *this : *this / n;
  }
  VectorF cross(const VectorF& o) const
    requires(N == 3)
  {
    const T* a = this->elements;
    const T* b = o.elements;
    return VectorF(a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]);
  }
};

using Vector2d = VectorF<double, 2>;
using Vector3d = VectorF<double, 3>;
using Vector4d = VectorF<double, 4>;
using Vector2f = VectorF<float, 2>;
using Vector3f = VectorF<float, 3>;
using Vector4f = VectorF<float, 4>;

}  // namespace OXM::Math
