/*
 * Implements a rigid transform that maps a point p to R p + t, storing the rotation as a
 * quaternion and carrying a validity flag. Matrices are converted on the way in and rebuilt from
 * the quaternion whenever one is needed, so the quaternion is the only stored form of the
 * rotation. Composition and inversion normalize it again and pass the flag on.
 */
#include "Math/KRVEuclideanTransform.h"

#include <ostream>

#include "Math/KRVRotationFunctions.h"

namespace KRV {

using OXM::Math::MatrixF;
using OXM::Math::QuaternionT;
using OXM::Math::VectorF;

EuclideanTransform::EuclideanTransform(const VectorF<double, 3>& translation, const QuaternionT<double>& rotation,
                                       bool valid)
    : translation_(translation), rotation_(rotation), valid_(valid) {}

EuclideanTransform EuclideanTransform::identity() {
  // Relies on a default quaternion being the identity rotation and a default vector being zero.
  return EuclideanTransform(VectorF<double, 3>(), QuaternionT<double>(), true);
}

EuclideanTransform EuclideanTransform::fromHomogeneousMatrix(const MatrixF<double, 4, 4>& matrix) {
  MatrixF<double, 3, 3> R;
  VectorF<double, 3> t;
  splitHomogeneousMatrix(R, t, matrix);
  return EuclideanTransform(t, rotationMatrixToQuaternion(R), true);
}

MatrixF<double, 3, 3> EuclideanTransform::getRotationMatrix() const { return quaternionToRotationMatrix(rotation_); }

void EuclideanTransform::setRotationMatrix(const MatrixF<double, 3, 3>& rotation) {
  rotation_ = rotationMatrixToQuaternion(rotation);
}

// Solves R p + t = 0 for p, giving the point that the transform sends to the origin; the transpose
// serves as the inverse of R.
VectorF<double, 3> EuclideanTransform::getInverseTranslation() const {
  return -OXM::Math::transposeTimes(getRotationMatrix(), translation_);
}

// Uses the current rotation, so set the rotation first: changing it later leaves translation_ as
// it is and moves the inverse translation.
void EuclideanTransform::setInverseTranslation(const VectorF<double, 3>& point) {
  translation_ = -(getRotationMatrix() * point);
}

// From p' = R p + t follows p = R⁻¹ p' - R⁻¹ t, so the translation must be turned by the inverted
// rotation, not merely negated. The conjugate gives that rotation; its norm must not be zero.
EuclideanTransform EuclideanTransform::inverse() const {
  const double n = rotation_.norm();
  QuaternionT<double> q(rotation_.w / n, -rotation_.x / n, -rotation_.y / n, -rotation_.z / n);
  q.normalize();
  const VectorF<double, 3> t = -(quaternionToRotationMatrix(q) * translation_);
  return EuclideanTransform(t, q, valid_);
}

EuclideanTransform& EuclideanTransform::operator*=(const EuclideanTransform& other) {
  // Taken before rotation_ changes, since a(b(p)) = Ra Rb p + Ra tb + ta needs the old rotation
  // for the translation.
  const MatrixF<double, 3, 3> Ra = getRotationMatrix();
  rotation_ = rotation_ * other.rotation_;
  // Keeps rounding errors from building up in the quaternion's length over long chains of
  // products.
  rotation_.normalize();
  translation_ = Ra * other.translation_ + translation_;
  valid_ = valid_ && other.valid_;
  return *this;
}

EuclideanTransform EuclideanTransform::operator*(const EuclideanTransform& other) const {
  EuclideanTransform result = *this;
  result *= other;
  return result;
}

// Exact comparison without tolerance; q and -q describe the same rotation yet compare unequal
// here.
bool EuclideanTransform::operator==(const EuclideanTransform& o) const {
  return translation_[2] == o.translation_[2] && translation_[1] == o.translation_[1] &&
         translation_[0] == o.translation_[0] && rotation_.x == o.rotation_.x && rotation_.y == o.rotation_.y &&
         rotation_.z == o.rotation_.z && rotation_.w == o.rotation_.w && valid_ == o.valid_;
}

MatrixF<double, 4, 4> EuclideanTransform::toHomogeneousMatrix() const {
  return makeHomogeneousMatrix(getRotationMatrix(), translation_);
}

MatrixF<double, 4, 4> EuclideanTransform::toColumnMajorHomogeneousMatrix() const {
  const MatrixF<double, 4, 4> m = toHomogeneousMatrix();
  MatrixF<double, 4, 4> out;
  // Writes column after column into the storage of out, so reading out by row and column yields
  // the transpose.
  m.toColumnMajor(out.data());
  return out;
}

VectorF<double, 3> operator*(const EuclideanTransform& transform, const VectorF<double, 3>& point) {
  // Rebuilds the rotation matrix on each call; for many points, fetching it once saves that work.
  return transform.getRotationMatrix() * point + transform.getTranslation();
}

std::ostream& operator<<(std::ostream& out, const EuclideanTransform& transform) {
  const QuaternionT<double>& q = transform.getRotation();
  const VectorF<double, 3> t = transform.getTranslation();
  out << "calibrated       = " << (transform.isValid() ? 1 : 0) << std::endl;
  // Seventeen significant digits let a double be read back exactly; the caller's precision is
  // restored below.
  const std::streamsize precision = out.precision(17);
  out << "rot (quaternion) = " << q.w << " " << q.x << " " << q.y << " " << q.z << std::endl;
  out << "translation      = [" << t[0] << " " << t[1] << " " << t[2] << " ]" << std::endl;
  out.precision(precision);
  return out;
}

}  // namespace KRV
