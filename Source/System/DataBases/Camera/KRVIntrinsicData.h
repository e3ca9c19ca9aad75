#pragma once

// Intrinsic parameters of a pinhole camera with lens distortion: image size,
// focal lengths, principal point and skew (stored normalised by the image
// size, so the same values describe the camera at any resolution of the same
// aspect ratio), eight distortion coefficients, a calibrated flag and the
// calibration error. The pixel matrix K and its inverse are cached and
// refreshed lazily, but only while the intrinsics are calibrated.

#include <iosfwd>

#include "DataBases/Camera/KRVBoxTypes.h"
#include "Base/KRVExport.h"
#include "Math/KRVHomgPoint.h"
#include "DataBases/Camera/KRVLensDistortionPerspective.h"
#include "DataBases/Camera/KRVResolution.h"
#include "Math/OXMMatrixF.h"
#include "Math/OXMVectorF.h"

namespace KRV {


class KW_EXPORT IntrinsicData {
 public:
  using Matrix3 = OXM::Math::MatrixF<double, 3, 3>;
  using Vector3 = OXM::Math::VectorF<double, 3>;

  IntrinsicData();
  /// Calibrated intrinsics from normalised values; an empty resolution throws
  /// RuntimeException, a zero focal length InternalError.
  IntrinsicData(const Resolution& resolution, double fxNorm, double fyNorm, double cxNorm, double cyNorm,
                double skewNorm);
  IntrinsicData(const Resolution& resolution, const Matrix3& K);
  IntrinsicData(const Resolution& resolution, const Matrix3& K, const LensDistortionPerspective& distortion);
  IntrinsicData(const IntrinsicData& other) = default;
  IntrinsicData& operator=(const IntrinsicData& other) = default;

  /// Focal lengths 2·w·h/(w+h) on both axes, principal point at the centre.
  static IntrinsicData makeGuessed(const Resolution& resolution);

  double getFxNorm() const { return fxNorm; }
  double getFyNorm() const { return fyNorm; }
  double getCxNorm() const { return cxNorm; }
  double getCyNorm() const { return cyNorm; }
  double getSkewNorm() const { return skewNorm; }
  void setFxNorm(double value);
  void setFyNorm(double value);
  void setCxNorm(double value);
  void setCyNorm(double value);
  void setSkewNorm(const double& value);

  double getFx() const;
  double getFy() const;
  double getCx() const;
  double getCy() const;
  double getSkew() const;
  void setCx(const double& value);
  void setCy(const double& value);
  void setSkew(const double& value);
  const Matrix3& getK() const;
  const Matrix3& getInverseK() const;
  void setCameraMatrix(const Matrix3& K, const Resolution& resolution);

  const Resolution& getResolution() const { return resolution; }
  uint32_t getWidth() const { return static_cast<uint32_t>(resolution.getWidth()); }
  uint32_t getHeight() const { return static_cast<uint32_t>(resolution.getHeight()); }
  void setResolution(const Resolution& value);
  void calibrated(const bool& value) { calibratedFlag = value; }
  bool getCalibrated() const { return calibratedFlag; }
  void setCalibrationError(double value) { calibrationError = value; }
  double getCalibrationError() const { return calibrationError; }
  void setTimeStamp(double value) { timestamp = value; }
  double getTimeStamp() const { return timestamp; }
  const LensDistortionPerspective& getDistortionParameters() const { return distortion; }
  void setDistortionParameters(const LensDistortionPerspective& value) { distortion = value; }
  bool hasDistortion() const { return distortion.hasDistortion(); }
  double getFovX() const;
  double getFovY() const;

  /// Recomputes K and K⁻¹ when stale and calibrated.
  void updateCachedMatrices() const;

  HomgPoint2T<double> projectCameraPoint2Pixel(const Vector3& point, const bool& ignoreDistortion) const;
  Vector3 unprojectPixel2CameraRay(const HomgPoint2T<double>& pixel, const bool& ignoreDistortion) const;
  Vector3 unprojectPixel2CameraPoint(const HomgPoint2T<double>& pixel, const double& depth,
                                     const bool& ignoreDistortion) const;
  void distortPixel(HomgPoint2T<double>& pixel) const;
  void undistortPixel(HomgPoint2T<double>& pixel) const;
  IntrinsicData getCroppedIntrinsic(const IntRect& region) const;

  bool operator==(const IntrinsicData& other) const;
  bool operator!=(const IntrinsicData& other) const { return !(*this == other); }
  bool hasSameResolutionAndDistortion(const IntrinsicData& other) const;

 private:
  void checkResolution(const Resolution& value) const;
  static void checkFocalLength(double value);
  void computeMatrices() const;

  LensDistortionPerspective distortion;
  bool calibratedFlag = false;
  Resolution resolution{640, 480};
  double cxNorm = 0.5;
  double cyNorm = 0.5;
  mutable bool kStale = true;
  double calibrationError = 1.7976931348623157e308;
  double fxNorm = 1.14;
  double fyNorm = 1.52;
  double skewNorm = 0.0;
  double timestamp = 0.0;
  mutable Matrix3 cachedK;
  mutable Matrix3 cachedInverseK;
};

/// Three lines: resolution and principal point, focal lengths and skew, distortion.
KW_EXPORT std::ostream& operator<<(std::ostream& out, const IntrinsicData& intrinsics);

}  // namespace KRV
