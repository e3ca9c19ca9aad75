#pragma once

// The lens distortion model of the SDK's pinhole cameras: the eight-coefficient
// rational model k1, k2, p1, p2, k3, k4, k5, k6 (OpenCV's order and formulas).
// Intrinsics apply distort() to normalised image points when projecting and
// undistort() when back-projecting.

#include <array>
#include <string>
#include <utility>

#include "Base/KRVExport.h"

namespace KRV {

class XMLSupport;

class KW_EXPORT LensDistortionPerspective {
 public:
  LensDistortionPerspective() = default;
  /// Coefficients in storage order k1, k2, p1, p2, k3, k4, k5, k6.
  LensDistortionPerspective(double k1, double k2, double p1, double p2, double k3, double k4, double k5,
                            double k6)
      : coefficients{k1, k2, p1, p2, k3, k4, k5, k6} {}

  double getK1() const { return coefficients[0]; }
  double getK2() const { return coefficients[1]; }
  double getP1() const { return coefficients[2]; }
  double getP2() const { return coefficients[3]; }
  double getK3() const { return coefficients[4]; }
  double getK4() const { return coefficients[5]; }
  double getK5() const { return coefficients[6]; }
  double getK6() const { return coefficients[7]; }
  void setK1(const double& v) { coefficients[0] = v; }
  void setK2(const double& v) { coefficients[1] = v; }
  void setP1(const double& v) { coefficients[2] = v; }
  void setP2(const double& v) { coefficients[3] = v; }
  void setK3(const double& v) { coefficients[4] = v; }
  void setK4(const double& v) { coefficients[5] = v; }
  void setK5(const double& v) { coefficients[6] = v; }
  void setK6(const double& v) { coefficients[7] = v; }

  /// Coefficient at storage position i (0..7).
  double get(int i) const { return coefficients[static_cast<std::size_t>(i)]; }
  const std::array<double, 8>& getCoefficients() const { return coefficients; }

  /// True when any coefficient is not 0 (NaN counts as not 0).
  bool hasDistortion() const;
  bool hasTangentialDistortion() const { return !(coefficients[2] == 0.0) || !(coefficients[3] == 0.0); }

  bool operator==(const LensDistortionPerspective& other) const;
  bool operator!=(const LensDistortionPerspective& other) const { return !(*this == other); }

  /// Distorts a normalised point (x/z, y/z).
  std::pair<double, double> distort(double x, double y) const;
  /// Inverts distort() numerically: Newton on the radius for a purely radial
  /// numerator (10 steps), else Newton in 2-D (11 steps), to 1e-8.
  std::pair<double, double> undistort(double xd, double yd) const;

  /// " k1 = <c0> k2 = <c1> ... k8 = <c7>" in scientific notation, ten digits.
  std::string toString() const;

  /// Attributes "k1".."k8" on the current element (labels by storage position).
  void write(XMLSupport& xml) const;
  /// Reads "k1".."k5" (missing ones read as 0) and "k6".."k8" when present.
  void read(XMLSupport& xml);

 private:
  std::array<double, 8> coefficients{};
};

}  // namespace KRV
