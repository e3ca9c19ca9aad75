#pragma once

// The data object of one camera (intrinsics, pose and cached projection
// matrix), registered as "CameraPerspective": stored in data sets, passed
// between nodes, written to XML and binary records.

#include <iosfwd>

#include "DataBases/Camera/KRVCamera.h"
#include "DataBases/KRVDataBase.h"

namespace KRV {

/// A data object holding one camera (intrinsics, pose, cached projection).
class KW_EXPORT CameraPerspective : public DataBase {
 public:
  CameraPerspective();
  CameraPerspective(const IntrinsicData& intrinsic, const EuclideanTransform& pose);
  CameraPerspective(const CameraPerspective& other);
  CameraPerspective& operator=(const CameraPerspective& other);
  ~CameraPerspective() override;

  Camera& getCamera() { return camera; }
  const Camera& getCamera() const { return camera; }
  void setIntrinsicData(const IntrinsicData& value) { camera.setIntrinsicData(value); }
  void setExtrinsicData(const EuclideanTransform& value) { camera.setExtrinsicData(value); }
  void setPose(const EuclideanTransform& value) { camera.setPose(value); }
  bool isValid() const { return camera.isValid(); }
  void setValid(bool valid) { camera.setValid(valid); }

  CameraPerspective* clone() const override;
  void setTimeStamp(double seconds) override;
  double getTimeStamp() const override;
  void write(XMLSupport& xml) const override;
  void read(XMLSupport& xml) override;
  void writeBinary(BinarySerializerOutputStream& out) const override;
  void readBinary(BinarySerializerInputStream& in) override;
  bool save(const std::string& fileName) const;
  bool load(const std::string& fileName);

 private:
  Camera camera;
};

KW_EXPORT std::ostream& operator<<(std::ostream& out, const CameraPerspective& object);

}  // namespace KRV
