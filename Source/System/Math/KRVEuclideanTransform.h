#pragma once

// The SDK's rigid transform and pose type: p -> R p + t, R the rotation of a
// quaternion (w first), plus a flag telling whether the pose is known. A plain
// value: camera poses, model and anchor poses and relative poses all use it.

#include <iosfwd>

#include "Base/KRVExport.h"
#include "Math/OXMMatrixF.h"
#include "Math/OXMQuaternionT.h"
#include "Math/OXMVectorF.h"

namespace KRV {

class KW_EXPORT EuclideanTransform {
 public:
  /// The identity with valid false.
  EuclideanTransform() = default;
  /// Stores the fields unchanged (the quaternion is not normalised).
  EuclideanTransform(const OXM::Math::VectorF<double, 3>& translation, const OXM::Math::QuaternionT<double>& rotation,
                     bool valid);

  /// The identity with valid true.
  static EuclideanTransform identity();
  /// Rotation from the upper-left block, translation from the last column,
  /// valid true; the bottom row is ignored.
  static EuclideanTransform fromHomogeneousMatrix(const OXM::Math::MatrixF<double, 4, 4>& matrix);

  OXM::Math::VectorF<double, 3> getTranslation() const { return translation_; }
  void setTranslation(const OXM::Math::VectorF<double, 3>& translation) { translation_ = translation; }
  const OXM::Math::QuaternionT<double>& getRotation() const { return rotation_; }
  /// Replaces the quaternion without normalising it.
  void setRotation(const OXM::Math::QuaternionT<double>& rotation) { rotation_ = rotation; }
  /// R of the stored quaternion, not normalised first.
  OXM::Math::MatrixF<double, 3, 3> getRotationMatrix() const;
  /// The quaternion of R, normalised.
  void setRotationMatrix(const OXM::Math::MatrixF<double, 3, 3>& rotation);
  bool isValid() const { return valid_; }
  void setValid(bool valid) { valid_ = valid; }

  /// -R^T t: the point the transform maps to the origin (a camera's centre).
  OXM::Math::VectorF<double, 3> getInverseTranslation() const;
  /// t = -R p, so that p maps to the origin; rotation and flag unchanged.
  void setInverseTranslation(const OXM::Math::VectorF<double, 3>& point);

  /// The inverse transform; the flag is carried over.
  EuclideanTransform inverse() const;
  /// this = this o other (other applied first); valid only when both are.
  EuclideanTransform& operator*=(const EuclideanTransform& other);
  EuclideanTransform operator*(const EuclideanTransform& other) const;
  /// Exact comparison of all components and the flags; NaN is never equal.
  bool operator==(const EuclideanTransform& other) const;

  /// Row-major [R t; 0 0 0 1].
  OXM::Math::MatrixF<double, 4, 4> toHomogeneousMatrix() const;
  /// The same matrix with its elements in column-major order.
  OXM::Math::MatrixF<double, 4, 4> toColumnMajorHomogeneousMatrix() const;

 private:
  OXM::Math::VectorF<double, 3> translation_;
  OXM::Math::QuaternionT<double> rotation_;
  bool valid_ = false;
};

/// R p + t; neither the flag nor the quaternion's norm is looked at.
KW_EXPORT OXM::Math::VectorF<double, 3> operator*(const EuclideanTransform& transform,
                                                  const OXM::Math::VectorF<double, 3>& point);

/// Three lines: "calibrated       = <0|1>", "rot (quaternion) = w x y z",
/// "translation      = [x y z ]", numbers with precision 17.
KW_EXPORT std::ostream& operator<<(std::ostream& out, const EuclideanTransform& transform);

}  // namespace KRV
