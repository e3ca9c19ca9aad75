#pragma once

// HomgPointsCorrespondency: a measured image point (homogeneous, pixels)
// paired with a model point (homogeneous), with the model point's 3-D state
// (0 unknown ... 3 complete), the three "fixed coordinate" flags and an
// auxiliary value and vector that trackers carry along.
//
// XML: "inlier", "FixX", "FixY", "FixZ", a child "HomgPoint2d" (the image
// point) and a child "HomgPoint3d" (the model point and "state").
// Binary: the base record, DOUBLE_ARRAY 3 (image point), DOUBLE_ARRAY 4
// (model point), DOUBLE_ARRAY 3 (auxiliary vector), DOUBLE (auxiliary value),
// BOOL FixX, FixY, FixZ. The state is not stored.

#include <array>
#include <cstdint>
#include <ostream>

#include "Base/KRVExport.h"
#include "Math/KRVHomgPoint.h"
#include "TrackingFramework/Correspondency/KRVCorrespondency.h"

namespace KRV {

class KW_EXPORT HomgPointsCorrespondency : public Correspondency {
 public:
  /// The size of a version-2 binary record, the smallest one: the base record
  /// (15 bytes), arrays of 3, 4 and 3 doubles (30, 38, 30), a double (10) and
  /// three bools (9).
  static constexpr uint32_t kMinBinaryRecordBytes = 15 + 30 + 38 + 30 + 10 + 9;

  HomgPointsCorrespondency();
  /// Both points set, state 3.
  HomgPointsCorrespondency(const HomgPoint2d& imagePoint, const HomgPoint3d& modelPoint);
  HomgPointsCorrespondency(const HomgPointsCorrespondency&) = default;
  HomgPointsCorrespondency& operator=(const HomgPointsCorrespondency&) = default;
  ~HomgPointsCorrespondency() override;

  int getMemUsage() const override;
  void write(XMLSupport& xml) const override;
  void read(XMLSupport& xml) override;
  void writeBinary(BinarySerializerOutputStream& out) const override;
  void readBinary(BinarySerializerInputStream& in) override;
  /// true sets the state to 3, false to 0.
  void setValid(bool valid) override;
  HomgPointsCorrespondency* clone() const override;

  HomgPoint2d& get2DPoint() { return imagePoint_; }
  const HomgPoint2d& get2DPoint() const { return imagePoint_; }
  HomgPoint3d& get3DPoint() { return modelPoint_; }
  const HomgPoint3d& get3DPoint() const { return modelPoint_; }
  void set2DPoint(const HomgPoint2d& point) { imagePoint_ = point; }
  void set2DPoint(double x, double y, double w) { imagePoint_ = HomgPoint2d(x, y, w); }
  /// Takes x, y and w of a four-component point.
  void set2DPoint(const HomgPoint3d& point) { imagePoint_ = HomgPoint2d(point.x(), point.y(), point.w()); }
  void set3DPoint(const HomgPoint3d& point) { modelPoint_ = point; }
  /// Sets both points and state 3.
  void setPoints(const HomgPoint2d& imagePoint, const HomgPoint3d& modelPoint);

  uint32_t getState() const { return state3D_; }
  void setState(uint32_t state) { state3D_ = state; }
  bool isValid() const { return state3D_ != 0; }
  bool isFullyValid() const { return state3D_ == 3; }

  /// Image point (0, 0, 1), model point (0, 0, 0, 1), state 0.
  void resetPoints();
  /// Model x, y, z to 0 (w kept), state 0.
  void resetModelPoint();

  const std::array<double, 3>& getAuxiliaryVector() const { return auxiliaryVector_; }
  void setAuxiliaryVector(const std::array<double, 3>& v) { auxiliaryVector_ = v; }
  double getAuxiliaryValue() const { return auxiliaryValue_; }
  void setAuxiliaryValue(double value) { auxiliaryValue_ = value; }

  bool getFixX() const { return fixX_; }
  bool getFixY() const { return fixY_; }
  bool getFixZ() const { return fixZ_; }
  void setFix(bool x, bool y, bool z) {
    fixX_ = x;
    fixY_ = y;
    fixZ_ = z;
  }

  /// Takes the other's id, model point and state.
  void copyModelPointFrom(const HomgPointsCorrespondency& other);
  /// Squared distance of the stored image x and y (w ignored).
  double squaredImageDistance(const HomgPointsCorrespondency& other) const;
  /// threshold^2 >= squared image distance, in single precision.
  bool isImageNear(const HomgPointsCorrespondency& other, float threshold) const;

  /// Points and auxiliary value within the relative tolerance 1e-6, equal
  /// flags and state; id, inlier, reprojection error and the auxiliary vector
  /// are not compared.
  bool operator==(const HomgPointsCorrespondency& other) const;

  friend KW_EXPORT std::ostream& operator<<(std::ostream& out, const HomgPointsCorrespondency& c);

 protected:
  /// The base record's fields and this class's own binary fields.
  void writeOwnBinary(BinarySerializerOutputStream& out) const;
  void readOwnBinary(BinarySerializerInputStream& in);

  bool fixX_ = true;
  bool fixY_ = true;
  bool fixZ_ = true;
  double auxiliaryValue_ = -1.0;
  HomgPoint2d imagePoint_;
  HomgPoint3d modelPoint_;
  std::array<double, 3> auxiliaryVector_{0.0, 0.0, 0.0};
  uint32_t state3D_ = 0;
};

/// |a - b| <= 1e-6 * max(|a|, |b|).
KW_EXPORT bool nearlyEqualRelative(double a, double b);

}  // namespace KRV
