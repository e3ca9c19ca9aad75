#pragma once

// A rigid transform with a uniform scale: p -> s R p + t. Used between frames
// whose units may differ (model to world, anchors, marker adapters and the
// results of point-set alignment with scale). Same storage and rotation
// conventions as EuclideanTransform, plus the scale.

#include <iosfwd>
#include <vector>

#include "Math/KRVEuclideanTransform.h"
#include "Base/KRVExport.h"
#include "Math/OXMMatrixF.h"
#include "Math/OXMQuaternionT.h"
#include "Math/OXMVectorF.h"

namespace KRV {

template <typename T>
class HomgPoint3T;
template <typename T>
class HomgPoint3CovT;

class KW_EXPORT SimilarityTransform {
 public:
  /// The identity (s = 1) with valid false.
  SimilarityTransform() = default;
  /// q = rotationMatrixToQuaternion(R) (normalised).
  SimilarityTransform(const OXM::Math::MatrixF<double, 3, 3>& rotation, const OXM::Math::VectorF<double, 3>& translation,
                      const double& scale, bool valid);
  /// All fields stored unchanged.
  SimilarityTransform(const OXM::Math::QuaternionT<double>& rotation, const OXM::Math::VectorF<double, 3>& translation,
                      const double& scale, bool valid);
  /// t = s t_E, so that the result maps p to s (R p + t_E).
  SimilarityTransform(const EuclideanTransform& transform, double scale);

  /// The identity with valid true.
  static SimilarityTransform identity();

  /// (t / s, q, valid).
  EuclideanTransform getEuclideanTransform() const;
  /// (t, q, valid), the translation not divided.
  EuclideanTransform getRigidPart() const;

  const OXM::Math::VectorF<double, 3>& getTranslation() const { return translation_; }
  void setTranslation(const OXM::Math::VectorF<double, 3>& translation) { translation_ = translation; }
  const OXM::Math::QuaternionT<double>& getRotation() const { return rotation_; }
  void setRotation(const OXM::Math::QuaternionT<double>& rotation) { rotation_ = rotation; }
  OXM::Math::MatrixF<double, 3, 3> getRotationMatrix() const;
  /// R00, R10, R20, R01, ...
  OXM::Math::MatrixF<double, 3, 3> getRotationMatrixColumnMajor() const;
  void setRotationMatrix(const OXM::Math::MatrixF<double, 3, 3>& rotation);
  /// Identity for |r| <= 1e-6, otherwise the normalised quaternion of r.
  void setRotationVector(const OXM::Math::VectorF<double, 3>& rotationVector);
  const double& getScale() const { return scale_; }
  void setScale(const double& scale) { scale_ = scale; }
  bool isValid() const { return valid_; }
  void setValid(bool valid) { valid_ = valid; }

  /// The inverse; always valid.
  SimilarityTransform inverse() const;
  /// this = this o other.
  SimilarityTransform& operator*=(const SimilarityTransform& other);
  SimilarityTransform operator*(const SimilarityTransform& other) const;
  /// Exact comparison of rotation, translation and scale; the flags are not compared.
  bool operator==(const SimilarityTransform& other) const;

  /// Row-major [R t/s; 0 0 0 1/s].
  OXM::Math::MatrixF<double, 4, 4> toHomogeneousMatrix() const;
  /// s^2 R C R^T.
  OXM::Math::MatrixF<double, 3, 3> transformCovariance(const OXM::Math::MatrixF<double, 3, 3>& covariance) const;
  /// The average of the valid elements; clears only the flag when there is none.
  void setToAverage(const std::vector<SimilarityTransform>& transforms);

 private:
  OXM::Math::VectorF<double, 3> translation_;
  OXM::Math::QuaternionT<double> rotation_;
  bool valid_ = false;
  double scale_ = 1.0;
};

/// E o S: maps p to E(S(p)); scale s_S, valid when both are.
KW_EXPORT SimilarityTransform operator*(const EuclideanTransform& e, const SimilarityTransform& s);
/// S o E: maps p to S(E(p)); scale s_S, valid when both are.
KW_EXPORT SimilarityTransform operator*(const SimilarityTransform& s, const EuclideanTransform& e);
/// s R p + t.
KW_EXPORT OXM::Math::VectorF<double, 3> operator*(const SimilarityTransform& s, const OXM::Math::VectorF<double, 3>& p);
/// The point dehomogenised (unless w is exactly 1), moved, with w = 1.
KW_EXPORT HomgPoint3T<double> operator*(const SimilarityTransform& s, const HomgPoint3T<double>& p);
/// The point moved as above; the covariance becomes transformCovariance(C).
KW_EXPORT HomgPoint3CovT<double> operator*(const SimilarityTransform& s, const HomgPoint3CovT<double>& p);

/// "rot (quaternion) = w x y z", "translation      = [x y z ]",
/// "scale       = s", "valid       = <0|1>", one line each.
KW_EXPORT std::ostream& operator<<(std::ostream& out, const SimilarityTransform& s);
/// Reads w x y z, then the translation ("[tx ty tz]"), then the scale; no
/// labels and no flag.
KW_EXPORT std::istream& operator>>(std::istream& in, SimilarityTransform& s);

}  // namespace KRV
