#pragma once

// A complete perspective camera: intrinsics plus a pose mapping world points
// into camera coordinates, with a cached 3×4 projection matrix P = K·[R | t].
// Projects world points to pixels (with or without the lens model) and
// back-projects pixels at a depth into the world.

#include <iosfwd>

#include "Math/KRVEuclideanTransform.h"
#include "Math/KRVHomgPoint.h"
#include "DataBases/Camera/KRVIntrinsicData.h"

namespace KRV {

class KW_EXPORT Camera {
 public:
  using Matrix34 = OXM::Math::MatrixF<double, 3, 4>;
  using Vector2 = OXM::Math::VectorF<double, 2>;
  using Vector3 = OXM::Math::VectorF<double, 3>;

  /// Default intrinsics (calibrated), identity pose not valid, P stale.
  Camera();
  /// Computes P at once; throws InternalError "Cannot create camera from
  /// extrinsic and intrinsic data" when that fails.
  Camera(const IntrinsicData& intrinsic, const EuclideanTransform& pose);

  bool ComputeP();

  IntrinsicData& getIntrinsicData() { return intrinsic; }
  const IntrinsicData& getIntrinsicData() const { return intrinsic; }
  void setIntrinsicData(const IntrinsicData& value);
  EuclideanTransform& getExtrinsicData() { return pose; }
  const EuclideanTransform& getExtrinsicData() const { return pose; }
  void setExtrinsicData(const EuclideanTransform& value);
  /// Replaces the pose without marking P stale.
  void setPose(const EuclideanTransform& value);
  const Matrix34& getP() const { return P; }
  bool isPStale() const { return pStale; }
  bool isValid() const { return intrinsic.getCalibrated() && pose.isValid(); }
  void setValid(bool valid);
  void setTimeStamp(double seconds) { intrinsic.setTimeStamp(seconds); }
  double getTimeStamp() const { return intrinsic.getTimeStamp(); }
  Vector3 getCamPosWorld() const { return pose.getInverseTranslation(); }

  HomgPoint2T<double> project(const HomgPoint3T<double>& point, bool withDistortion);
  Vector2 project(const Vector3& point, bool withDistortion);
  HomgPoint2T<double> projectWorldPoint2Pixel(const Vector3& point);
  HomgPoint3T<double> unproject(const HomgPoint2T<double>& pixel, double depth, bool withDistortion) const;
  bool isInFront(const HomgPoint3T<double>& point) const;

 private:
  IntrinsicData intrinsic;
  EuclideanTransform pose;
  bool pStale = true;
  Matrix34 P;
};

KW_EXPORT std::ostream& operator<<(std::ostream& out, const Camera& camera);

}  // namespace KRV
