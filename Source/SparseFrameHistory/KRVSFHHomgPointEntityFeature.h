#pragma once

// Homogeneous 3D point entity features: the point with an optional anchor,
// a 3D state and an outlier count; and the same with a 3x3 covariance.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "Math/OXMVectorF.h"
#include "SparseFrameHistory/KRVSFHEntityFeature.h"

namespace KRV {

class KW_EXPORT SFHHomgPointEntityFeature : public SFHPointEntityFeature {
 public:
  using Vector3 = OXM::Math::VectorF<double, 3>;

  SFHHomgPointEntityFeature();
  ~SFHHomgPointEntityFeature() override;

  static std::string getClassName() { return "SFHHomgPointEntityFeature"; }
  int32_t getContainerItemTypeID() const override;

  void write(XMLSupport& xml) const override;
  void read(XMLSupport& xml) override;
  bool canSerialize() const override { return true; }
  void writeBinary(BinarySerializerOutputStream& out) const override;
  void readBinary(BinarySerializerInputStream& in) override;

  void reset() override;
  /// A copy of the point, not divided by w.
  HomgPoint3T<double> getCenterPt3D() override;
  void copyToCorrespondency(Correspondency& correspondency) const override;
  void copyFromCorrespondency(const Correspondency& correspondency) override;
  /// State3D = 5 x flag.
  virtual void setState3DFlag(int32_t flag);

  HomgPoint3T<double>& getPoint() { return point; }
  const HomgPoint3T<double>& getPoint() const { return point; }
  void setPoint(const HomgPoint3T<double>& value) { point = value; }

  bool hasAnchorPoint() const { return anchorPoint != nullptr; }
  std::shared_ptr<Vector3>& getAnchorPoint() { return anchorPoint; }
  /// Copies into the shared anchor when there is one, so its other holders
  /// see the value; creates one otherwise.
  void setAnchorPoint(const Vector3& value);
  void removeAnchorPoint() { anchorPoint.reset(); }

  int32_t getState3D() const { return State3D; }
  void setState3D(int32_t value) { State3D = value; }
  bool hasState3D() const { return State3D != 0; }
  bool isState3DFive() const { return State3D == 5; }
  int32_t getOutlierCount() const { return OutlierCount; }
  void incrementOutlierCount() { ++OutlierCount; }

 private:
  HomgPoint3T<double> point;
  std::shared_ptr<Vector3> anchorPoint;
  int32_t State3D = 0;
  int32_t OutlierCount = 0;
};

class KW_EXPORT SFHHomgPointCovEntityFeature : public SFHHomgPointEntityFeature {
 public:
  SFHHomgPointCovEntityFeature();
  ~SFHHomgPointCovEntityFeature() override;

  static std::string getClassName() { return "SFHHomgPointCovEntityFeature"; }
  int32_t getContainerItemTypeID() const override;

  void write(XMLSupport& xml) const override;
  void read(XMLSupport& xml) override;
  void writeBinary(BinarySerializerOutputStream& out) const override;
  void readBinary(BinarySerializerInputStream& in) override;
  void reset() override;
  void copyToCorrespondency(Correspondency& correspondency) const override;
  void copyFromCorrespondency(const Correspondency& correspondency) override;

  /// The 3x3 covariance row by row.
  std::array<double, 9>& getCovariance3D() { return covariance3D; }
  const std::array<double, 9>& getCovariance3D() const { return covariance3D; }

 private:
  std::array<double, 9> covariance3D{};
};

}  // namespace KRV
