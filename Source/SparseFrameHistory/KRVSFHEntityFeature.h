#pragma once

// Entity features: the things observed over the frames of a sparse frame
// history. SFHEntityFeature is the base with the virtual interface;
// SFHPointEntityFeature adds nothing. The homogeneous point classes are in
// KRVSFHHomgPointEntityFeature.h, the marker and adapter features in
// KRVSFHEntityFeatureT.h.

#include <cstdint>
#include <string>

#include "Base/KRVBase.h"
#include "Base/KRVExport.h"
#include "Math/KRVHomgPoint.h"

namespace KRV {

class Camera;
class Correspondency;
class GeometryContainer;

class KW_EXPORT SFHEntityFeature : public Base {
 public:
  SFHEntityFeature();
  ~SFHEntityFeature() override;

  static std::string getClassName() { return "SFHEntityFeature"; }

  void write(XMLSupport& xml) const override;
  void read(XMLSupport& xml) override;
  void writeBinary(BinarySerializerOutputStream& out) const override;
  void readBinary(BinarySerializerInputStream& in) override;

  /// Id -1, key flag false.
  virtual void reset();
  /// Prints that it is not implemented here; draws nothing.
  virtual void appendToGeometryContainer(GeometryContainer& container, const Camera& camera);
  /// Prints that it is not implemented here; (0, 0, 0, 1).
  virtual HomgPoint3T<double> getCenterPt3D();
  /// Writes the id into the correspondence.
  virtual void copyToCorrespondency(Correspondency& correspondency) const;
  /// Takes the id from the correspondence.
  virtual void copyFromCorrespondency(const Correspondency& correspondency);
  /// The id of this class's container-item form, under which the history files it.
  virtual int32_t getContainerItemTypeID() const;

  int32_t getFeatureId() const { return FeatureId; }
  void setFeatureId(int32_t id) { FeatureId = id; }
  bool isKeyFeature() const { return keyFeature; }
  void setKeyFeature(bool value) { keyFeature = value; }

 private:
  int32_t FeatureId = -1;
  bool keyFeature = false;
};

class KW_EXPORT SFHPointEntityFeature : public SFHEntityFeature {
 public:
  SFHPointEntityFeature();
  ~SFHPointEntityFeature() override;

  static std::string getClassName() { return "SFHPointEntityFeature"; }
  int32_t getContainerItemTypeID() const override;
};

}  // namespace KRV
