/*
 * Holds the state common to entity features, an id and a key flag, and moves it to and from XML,
 * binary streams and correspondences. Derived point features call these methods first and then
 * handle their own fields, so a change to the binary layout here shifts their records too.
 */
#include "SparseFrameHistory/KRVSFHEntityFeature.h"

#include <iostream>

#include "FileIO/KRVBinarySerializer.h"
#include "FileIO/KRVXMLSupport.h"
#include "SparseFrameHistory/KRVTypeIDResolver.h"
#include "TrackingFramework/Correspondency/KRVCorrespondency.h"

namespace KRV {

SFHEntityFeature::SFHEntityFeature() = default;
SFHEntityFeature::~SFHEntityFeature() = default;

void SFHEntityFeature::reset() {
  FeatureId = -1;
  keyFeature = false;
}

void SFHEntityFeature::appendToGeometryContainer(GeometryContainer&, const Camera&) {
  std::cout << "virtual appendToGeometryContainer() called: implement this!!" << std::endl;
}

HomgPoint3T<double> SFHEntityFeature::getCenterPt3D() {
  std::cout << "virtual getCenterPt3D() called: implement this!!" << std::endl;
  return HomgPoint3T<double>(0.0, 0.0, 0.0, 1.0);
}

// The unset id -1 travels as 4294967295 and turns back into -1 in copyFromCorrespondency.
void SFHEntityFeature::copyToCorrespondency(Correspondency& correspondency) const {
  correspondency.setID(static_cast<uint32_t>(FeatureId));
}

void SFHEntityFeature::copyFromCorrespondency(const Correspondency& correspondency) {
  FeatureId = static_cast<int32_t>(correspondency.getID());
}

void SFHEntityFeature::write(XMLSupport& xml) const {
  xml.setAttributeValue<int32_t>("FeatureId", FeatureId);
  xml.setAttribute("isKeyFeature", keyFeature ? "1" : "0");
}

void SFHEntityFeature::read(XMLSupport& xml) {
  xml.getAttributeValue<int32_t>("FeatureId", FeatureId);
  // Starts from the present flag, which is replaced only if the attribute could be read.
  int32_t key = keyFeature ? 1 : 0;
  if (xml.getAttributeValue<int32_t>("isKeyFeature", key)) keyFeature = key != 0;
}

void SFHEntityFeature::writeBinary(BinarySerializerOutputStream& out) const {
  out.writeInt32(FeatureId);
  // A constant 1 sits between id and flag. readBinary reads and discards it, so both methods must
  // keep the same three steps in the same order.
  out.writeInt32(1);
  out.writeBool(keyFeature);
}

void SFHEntityFeature::readBinary(BinarySerializerInputStream& in) {
  FeatureId = in.readInt32();
  (void)in.readInt32();
  keyFeature = in.readBool();
}

int32_t SFHEntityFeature::getContainerItemTypeID() const {
  return TypeIDResolver::resolveID<SFHContainerItem<SFHEntityFeature>>();
}

// Each class resolves its own container-item type; without this override, point features would
// report the id of the base class.
int32_t SFHPointEntityFeature::getContainerItemTypeID() const {
  return TypeIDResolver::resolveID<SFHContainerItem<SFHPointEntityFeature>>();
}

SFHPointEntityFeature::SFHPointEntityFeature() = default;
SFHPointEntityFeature::~SFHPointEntityFeature() = default;

}  // namespace KRV
