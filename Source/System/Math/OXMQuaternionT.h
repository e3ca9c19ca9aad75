#pragma once

// Quaternions of the header-only math library, stored w, x, y, z (scalar part
// first), identity (1, 0, 0, 0), Hamilton product. A quaternion stands for a
// rotation only when it has unit norm.

#include <cmath>

namespace OXM::Math {

template <typename T>
class QuaternionT {
 public:
  constexpr QuaternionT() = default;
  constexpr QuaternionT(T w_, T x_, T y_, T z_) : w(w_), x(x_), y(y_), z(z_) {}
  QuaternionT(const QuaternionT&) = default;
  QuaternionT& operator=(const QuaternionT&) = default;
  virtual ~QuaternionT() = default;

  T norm() const { return std::sqrt(w * w + x * x + y * y + z * z); }
  QuaternionT conjugate() const { return QuaternionT(w, -x, -y, -z); }

  /// Divides by the norm unless the norm is exactly 1 (a NaN norm still
  /// divides): the normalisation rule of every operation that computes a
  /// rotation quaternion.
  void normalize() {
    const T n = norm();
    if (n != T(1)) {
      w /= n;
      x /= n;
      y /= n;
      z /= n;
    }
  }
  QuaternionT normalized() const {
    QuaternionT q = *this;
    q.normalize();
    return q;
  }

  /// Hamilton product this * o.
  friend QuaternionT operator*(const QuaternionT& a, const QuaternionT& b) {
    return QuaternionT(a.w * b.w - (a.x * b.x + a.y * b.y + a.z * b.z),
                       a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                       a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
                       a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x);
  }
  /// Exact component comparison.
  friend bool operator==(const QuaternionT& a, const QuaternionT& b) {
    return a.w == b.w && a.x == b.x && a.y == b.y && a.z == b.z;
  }

  T w = T(1);
  T x = T(0);
  T y = T(0);
  T z = T(0);
};

using Quaterniond = QuaternionT<double>;
using Quaternionf = QuaternionT<float>;

}  // namespace OXM::Math
