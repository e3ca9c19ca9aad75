#pragma once

// The data object of one set of camera intrinsics: stored in data sets under
// the standard "intrinsic" port, written to and read from XML and binary
// records, loaded from and saved to XML files.

#include <iosfwd>
#include <memory>

#include "DataBases/KRVDataBase.h"
#include "DataBases/Camera/KRVIntrinsicData.h"

namespace KRV {

class KW_EXPORT IntrinsicDataPerspective : public DataBase {
 public:
  IntrinsicDataPerspective();
  explicit IntrinsicDataPerspective(const IntrinsicData& intrinsic);
  IntrinsicDataPerspective(uint32_t width, uint32_t height, double fxNorm, double fyNorm, double cxNorm,
                           double cyNorm, double skewNorm);
  IntrinsicDataPerspective(const IntrinsicDataPerspective& other);
  /// Copies the temporary flag, the time stamp and the intrinsics; the name stays.
  IntrinsicDataPerspective& operator=(const IntrinsicDataPerspective& other);
  /// The intrinsics and their time stamp; the name stays.
  IntrinsicDataPerspective& operator=(const IntrinsicData& intrinsic);
  ~IntrinsicDataPerspective() override;
  void copyFrom(const std::shared_ptr<IntrinsicDataPerspective>& other) { *this = *other; }

  IntrinsicData& getIntrinsicData() { return intrinsic; }
  const IntrinsicData& getIntrinsicData() const { return intrinsic; }
  void setResolution(const Resolution& value) { intrinsic.setResolution(value); }
  void setCxNorm(double v) { intrinsic.setCxNorm(v); }
  void setCyNorm(double v) { intrinsic.setCyNorm(v); }
  void setFxNorm(double v) { intrinsic.setFxNorm(v); }
  void setFyNorm(double v) { intrinsic.setFyNorm(v); }
  void setSkewNorm(const double& v) { intrinsic.setSkewNorm(v); }
  void setCalibrated(const bool& v) { intrinsic.calibrated(v); }
  void setCalibrationError(double v) { intrinsic.setCalibrationError(v); }
  const IntrinsicData::Matrix3& getK() const { return intrinsic.getK(); }
  const IntrinsicData::Matrix3& getInverseK() const { return intrinsic.getInverseK(); }
  const LensDistortionPerspective& getDistortionParameters() const { return intrinsic.getDistortionParameters(); }
  void setDistortionParameters(const LensDistortionPerspective& d) { intrinsic.setDistortionParameters(d); }

  bool operator==(const IntrinsicDataPerspective& other) const {
    return this == &other || intrinsic == other.intrinsic;
  }

  int getMemUsage() const override;
  bool canSerialize() const override { return true; }
  IntrinsicDataPerspective* clone() const override;
  void setTimeStamp(double seconds) override;
  double getTimeStamp() const override;
  void write(XMLSupport& xml) const override;
  void read(XMLSupport& xml) override;
  void writeBinary(BinarySerializerOutputStream& out) const override;
  void readBinary(BinarySerializerInputStream& in) override;
  bool loadFile(const std::string& fileName) override { return load(fileName); }
  bool load(const std::string& fileName);
  bool save(const std::string& fileName) const;

 private:
  IntrinsicData intrinsic;
};

KW_EXPORT std::ostream& operator<<(std::ostream& out, const IntrinsicDataPerspective& object);

}  // namespace KRV
