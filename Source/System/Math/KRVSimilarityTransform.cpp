/*
 * Composes, inverts, averages, applies and streams transforms of the form p -> s R p + t. The
 * rotation is stored as a quaternion, expanded to a matrix whenever a product is needed, and
 * converted back through rotationMatrixToQuaternion, which normalises it. The homogeneous point
 * operators reduce to the plain vector operator, and the member product is built on the compound
 * assignment. Products combine the valid flags of both operands, and averaging skips invalid
 * elements, but applying a transform to a point does not consult the flag.
 */
#include "Math/KRVSimilarityTransform.h"

#include <istream>
#include <ostream>

#include "Math/KRVHomgPoint.h"
#include "Math/KRVRotationFunctions.h"
#include "Math/OXMMathIO.h"

namespace KRV {

using OXM::Math::MatrixF;
using OXM::Math::QuaternionT;
using OXM::Math::VectorF;

SimilarityTransform::SimilarityTransform(const MatrixF<double, 3, 3>& rotation, const VectorF<double, 3>& translation,
                                         const double& scale, bool valid)
    : translation_(translation), rotation_(rotationMatrixToQuaternion(rotation)), valid_(valid), scale_(scale) {}

SimilarityTransform::SimilarityTransform(const QuaternionT<double>& rotation, const VectorF<double, 3>& translation,
                                         const double& scale, bool valid)
    : translation_(translation), rotation_(rotation), valid_(valid), scale_(scale) {}

SimilarityTransform::SimilarityTransform(const EuclideanTransform& transform, double scale)
    : translation_(transform.getTranslation() * scale),
      rotation_(transform.getRotation()),
      valid_(transform.isValid()),
      scale_(scale) {}

SimilarityTransform SimilarityTransform::identity() {
  return SimilarityTransform(QuaternionT<double>(), VectorF<double, 3>(), 1.0, true);
}

EuclideanTransform SimilarityTransform::getEuclideanTransform() const {
  // Dividing by the scale undoes the constructor that takes a EuclideanTransform: t_E = (1, 0, 0)
  // with scale 2 is stored as (2, 0, 0) and comes back as (1, 0, 0). The scale must not be zero.
  return EuclideanTransform(translation_ / scale_, rotation_, valid_);
}

EuclideanTransform SimilarityTransform::getRigidPart() const {
  return EuclideanTransform(translation_, rotation_, valid_);
}

MatrixF<double, 3, 3> SimilarityTransform::getRotationMatrix() const { return quaternionToRotationMatrix(rotation_); }

MatrixF<double, 3, 3> SimilarityTransform::getRotationMatrixColumnMajor() const {
  // Reading the transpose row by row yields the original matrix column by column.
  return getRotationMatrix().transpose();
}

void SimilarityTransform::setRotationMatrix(const MatrixF<double, 3, 3>& rotation) {
  rotation_ = rotationMatrixToQuaternion(rotation);
}

void SimilarityTransform::setRotationVector(const VectorF<double, 3>& rotationVector) {
  rotation_ = rotationVectorToQuaternion(rotationVector);
}

SimilarityTransform SimilarityTransform::inverse() const {
  const double n = rotation_.norm();
  QuaternionT<double> q(rotation_.w / n, -rotation_.x / n, -rotation_.y / n, -rotation_.z / n);
  q.normalize();
  // Solving p' = s R p + t for p gives R^T p' / s - R^T t / s. With R = I, s = 2 and t = (4, 0, 0)
  // the inverse has scale 0.5 and translation (-2, 0, 0), taking x = 6 back to 1. The matrix is
  // built from the stored quaternion without normalising, so that quaternion should have unit
  // length.
  const VectorF<double, 3> t = -OXM::Math::transposeTimes(getRotationMatrix(), translation_) / scale_;
  return SimilarityTransform(q, t, 1.0 / scale_, true);
}

SimilarityTransform& SimilarityTransform::operator*=(const SimilarityTransform& other) {
  // Both matrices are taken before rotation_ changes, and translation_ is updated before scale_
  // because it needs the old scale. Without rotation, s = 2, t = 1 composed with s = 3, t = 5
  // gives t = 2 * 5 + 1 = 11 and s = 6.
  const MatrixF<double, 3, 3> Ra = getRotationMatrix();
  const MatrixF<double, 3, 3> Rb = other.getRotationMatrix();
  setRotationMatrix(Ra * Rb);
  translation_ = scale_ * (Ra * other.translation_) + translation_;
  scale_ = scale_ * other.scale_;
  valid_ = valid_ && other.valid_;
  return *this;
}

SimilarityTransform SimilarityTransform::operator*(const SimilarityTransform& other) const {
  SimilarityTransform result = *this;
  result *= other;
  return result;
}

bool SimilarityTransform::operator==(const SimilarityTransform& o) const {
  // q and -q describe the same rotation but compare unequal here, and there is no tolerance for
  // rounding.
  return rotation_.x == o.rotation_.x && rotation_.y == o.rotation_.y && rotation_.z == o.rotation_.z &&
         rotation_.w == o.rotation_.w && translation_[2] == o.translation_[2] &&
         translation_[1] == o.translation_[1] && translation_[0] == o.translation_[0] && scale_ == o.scale_;
}

MatrixF<double, 4, 4> SimilarityTransform::toHomogeneousMatrix() const {
  // The whole matrix is the usual [s R t; 0 1] divided by s. A point (p, 1) maps to (R p + t / s,
  // 1 / s), and dividing by the last component restores s R p + t.
  MatrixF<double, 4, 4> m = makeHomogeneousMatrix(getRotationMatrix(), translation_ / scale_);
  m(3, 3) = 1.0 / scale_;
  return m;
}

MatrixF<double, 3, 3> SimilarityTransform::transformCovariance(const MatrixF<double, 3, 3>& covariance) const {
  const MatrixF<double, 3, 3> R = getRotationMatrix();
  // Covariance is quadratic in the coordinates, so the scale enters squared: scale 2 turns a
  // variance of 1 into 4. The translation has no influence.
  const MatrixF<double, 3, 3> M = (scale_ * scale_) * R;
  return (M * covariance) * R.transpose();
}

void SimilarityTransform::setToAverage(const std::vector<SimilarityTransform>& transforms) {
  VectorF<double, 3> translationSum;
  double scaleSum = 0;
  std::vector<MatrixF<double, 3, 3>> rotations;
  // All input is read before a member is written, so this object may itself be an element of the
  // list.
  for (const SimilarityTransform& s : transforms) {
    if (!s.valid_) continue;
    translationSum += s.translation_;
    scaleSum += s.scale_;
    rotations.push_back(s.getRotationMatrix());
  }
  if (rotations.empty()) {
    valid_ = false;
    return;
  }
  MatrixF<double, 3, 3> mean;
  averageRotations(rotations, mean);
  setRotationMatrix(mean);
  // Only valid elements were collected, so the divisor is their number and not the list size.
  // Scale uses the arithmetic mean: 1 and 4 average to 2.5.
  const double count = static_cast<double>(rotations.size());
  translation_ = translationSum / count;
  scale_ = scaleSum / count;
  valid_ = true;
}

SimilarityTransform operator*(const EuclideanTransform& e, const SimilarityTransform& s) {
  const MatrixF<double, 3, 3> Re = e.getRotationMatrix();
  // E acts last and has no scale, so its translation is added unscaled. In the opposite order
  // below, the translation of E passes through S and is rotated and scaled.
  return SimilarityTransform(Re * s.getRotationMatrix(), Re * s.getTranslation() + e.getTranslation(), s.getScale(),
                             e.isValid() && s.isValid());
}

SimilarityTransform operator*(const SimilarityTransform& s, const EuclideanTransform& e) {
  const MatrixF<double, 3, 3> Rs = s.getRotationMatrix();
  return SimilarityTransform(Rs * e.getRotationMatrix(), s.getScale() * (Rs * e.getTranslation()) + s.getTranslation(),
                             s.getScale(), s.isValid() && e.isValid());
}

VectorF<double, 3> operator*(const SimilarityTransform& s, const VectorF<double, 3>& p) {
  return s.getScale() * (s.getRotationMatrix() * p) + s.getTranslation();
}

namespace {
VectorF<double, 3> dehomogenised(const HomgPoint3T<double>& p) {
  VectorF<double, 3> v(p.x(), p.y(), p.z());
  // (2, 4, 6, 2) becomes (1, 2, 3). A point at infinity, w = 0, has no finite result.
  if (!(p.w() == 1.0)) v *= 1.0 / p.w();
  return v;
}
}  // namespace

HomgPoint3T<double> operator*(const SimilarityTransform& s, const HomgPoint3T<double>& p) {
  const VectorF<double, 3> moved = s * dehomogenised(p);
  return HomgPoint3T<double>(moved[0], moved[1], moved[2], 1.0);
}

HomgPoint3CovT<double> operator*(const SimilarityTransform& s, const HomgPoint3CovT<double>& p) {
  const VectorF<double, 3> moved = s * dehomogenised(p);
  // The covariance is used as stored; only the coordinates are divided by w.
  return HomgPoint3CovT<double>(HomgPoint3T<double>(moved[0], moved[1], moved[2], 1.0),
                                s.transformCovariance(p.getCovariance()));
}

std::ostream& operator<<(std::ostream& out, const SimilarityTransform& s) {
  const QuaternionT<double>& q = s.getRotation();
  const VectorF<double, 3>& t = s.getTranslation();
  // Seventeen significant digits let a double be read back exactly. The caller's precision is
  // restored afterwards, and the scale is printed with it.
  std::streamsize precision = out.precision(17);
  out << "rot (quaternion) = " << q.w << " " << q.x << " " << q.y << " " << q.z << std::endl;
  out.precision(precision);
  precision = out.precision(17);
  out << "translation      = [" << t[0] << " " << t[1] << " " << t[2] << " ]" << std::endl;
  out.precision(precision);
  out << "scale       = " << s.getScale() << std::endl;
  out << "valid       = " << (s.isValid() ? 1 : 0) << std::endl;
  return out;
}

std::istream& operator>>(std::istream& in, SimilarityTransform& s) {
  QuaternionT<double> q;
  VectorF<double, 3> t;
  double scale = 1.0;
  in >> q.w >> q.x >> q.y >> q.z;
  in >> t;
  in >> scale;
  // Values are parsed into locals and stored only when every read succeeded, so a malformed input
  // leaves the transform unchanged. The quaternion is stored as read, without normalising, and the
  // valid flag keeps its value.
  if (in) {
    s.setRotation(q);
    s.setTranslation(t);
    s.setScale(scale);
  }
  return in;
}

}  // namespace KRV
