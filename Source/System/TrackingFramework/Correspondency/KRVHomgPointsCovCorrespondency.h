#pragma once

// HomgPointsCovCorrespondency: a point correspondence with the covariance of
// its image point (2x2, default identity) and of its model point (3x3,
// default zero), as the feature-point trackers produce them.
//
// XML: "inlier", a child "Vector3d" (image point and "Cov2x2") and a child
// "Vector4d" ("state", model point and "Cov3x3"); the fixed-coordinate flags
// are not written.
// Binary: the parent's record, then INT16 1, DOUBLE_ARRAY 3 (image point),
// DOUBLE_ARRAY 4 (image covariance), DOUBLE_ARRAY 4 (model point),
// DOUBLE_ARRAY 9 (model covariance), INT32 state (taken when below 4).

#include <array>
#include <cstdint>
#include <ostream>

#include "Base/KRVExport.h"
#include "Math/KRVHomgPoint.h"
#include "TrackingFramework/Correspondency/KRVHomgPoint2Cov.h"
#include "TrackingFramework/Correspondency/KRVHomgPointsCorrespondency.h"

namespace KRV {

/// An ellipsoid for debug drawing: centre, axes (columns, row-major 3x3),
/// radii and an RGB colour.
struct CovarianceEllipsoid {
  std::array<double, 3> centre{0.0, 0.0, 0.0};
  std::array<double, 9> axes{1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
  std::array<double, 3> radii{0.0, 0.0, 0.0};
  std::array<float, 3> colour{0.0f, 0.0f, 0.0f};
};

class KW_EXPORT HomgPointsCovCorrespondency : public HomgPointsCorrespondency {
 public:
  /// The parent's record plus INT16 (4), arrays of 3, 4, 4 and 9 doubles
  /// (30, 38, 38, 78) and an INT32 (6).
  static constexpr uint32_t kMinBinaryRecordBytes =
      HomgPointsCorrespondency::kMinBinaryRecordBytes + 4 + 30 + 38 + 38 + 78 + 6;

  HomgPointsCovCorrespondency();
  HomgPointsCovCorrespondency(const HomgPoint2d& imagePoint, const HomgPoint3d& modelPoint);
  HomgPointsCovCorrespondency(const HomgPointsCovCorrespondency&) = default;
  HomgPointsCovCorrespondency& operator=(const HomgPointsCovCorrespondency&) = default;
  ~HomgPointsCovCorrespondency() override;

  void write(XMLSupport& xml) const override;
  void read(XMLSupport& xml) override;
  void writeBinary(BinarySerializerOutputStream& out) const override;
  void readBinary(BinarySerializerInputStream& in) override;
  HomgPointsCovCorrespondency* clone() const override;

  const std::array<double, 4>& getImageCovariance() const { return imageCovariance_; }
  void setImageCovariance(const std::array<double, 4>& covariance) { imageCovariance_ = covariance; }
  const std::array<double, 9>& getModelCovariance() const { return modelCovariance_; }
  void setCovariance3D(const std::array<double, 9>& covariance) { modelCovariance_ = covariance; }

  HomgPoint2Covd getImagePointWithCovariance() const;
  HomgPoint3Covd getModelPointWithCovariance() const;

  /// resetPoints(), model covariance 0, image covariance identity.
  void resetPointsAndCovariances();
  /// The 4 + 9 covariance entries within the relative tolerance 1e-6.
  bool covarianceEquals(const HomgPointsCovCorrespondency& other) const;

  /// False for state 0; otherwise the model covariance's ellipsoid (radii
  /// scale * sqrt(sigma)), or a sphere of `minRadius` when the decomposition
  /// fails or the largest radius is below it.
  bool makeCovarianceEllipsoid(CovarianceEllipsoid& ellipsoid, float minRadius, double scale) const;

  friend KW_EXPORT std::ostream& operator<<(std::ostream& out, const HomgPointsCovCorrespondency& c);

 private:
  std::array<double, 4> imageCovariance_{1.0, 0.0, 0.0, 1.0};
  std::array<double, 9> modelCovariance_{};
};

}  // namespace KRV
