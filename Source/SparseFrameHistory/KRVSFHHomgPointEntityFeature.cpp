/*
 * Adds a homogeneous 3D point, a state, an optional anchor point and an outlier count to the point
 * feature, and in a second class a 3x3 covariance. Each copy, reset and storage method calls its
 * parent version first and then handles its own fields, so a covariance record begins with a
 * complete point record. Exchange with correspondences depends on their run-time type: fields the
 * correspondence cannot hold are left out.
 */
#include "SparseFrameHistory/KRVSFHHomgPointEntityFeature.h"

#include "FileIO/KRVBinarySerializer.h"
#include "FileIO/KRVXMLSupport.h"
#include "SparseFrameHistory/KRVSFHTexts.h"
#include "SparseFrameHistory/KRVTypeIDResolver.h"
#include "TrackingFramework/Correspondency/KRVHomgPointsCovCorrespondency.h"

namespace KRV {

int32_t SFHHomgPointEntityFeature::getContainerItemTypeID() const {
  return TypeIDResolver::resolveID<SFHContainerItem<SFHHomgPointEntityFeature>>();
}

int32_t SFHHomgPointCovEntityFeature::getContainerItemTypeID() const {
  return TypeIDResolver::resolveID<SFHContainerItem<SFHHomgPointCovEntityFeature>>();
}

SFHHomgPointEntityFeature::SFHHomgPointEntityFeature() = default;
SFHHomgPointEntityFeature::~SFHHomgPointEntityFeature() = default;

// An existing anchor is overwritten in place, so other holders of the same pointer see the new
// value; memory is allocated only for the first one.
void SFHHomgPointEntityFeature::setAnchorPoint(const Vector3& value) {
  if (anchorPoint)
    *anchorPoint = value;
  else
    anchorPoint = std::make_shared<Vector3>(value);
}

void SFHHomgPointEntityFeature::reset() {
  SFHPointEntityFeature::reset();
  point = HomgPoint3T<double>(0.0, 0.0, 0.0, 1.0);
  State3D = 0;
  anchorPoint.reset();
  OutlierCount = 0;
}

// Returns the stored point as it is, without dividing by w.
HomgPoint3T<double> SFHHomgPointEntityFeature::getCenterPt3D() { return point; }

// The flag is scaled, not stored directly: 0 gives state 0 and 1 gives state 5.
void SFHHomgPointEntityFeature::setState3DFlag(int32_t flag) { State3D = 5 * flag; }

void SFHHomgPointEntityFeature::copyToCorrespondency(Correspondency& correspondency) const {
  SFHPointEntityFeature::copyToCorrespondency(correspondency);
  // The id has already been copied for every kind of correspondence; point and state follow only
  // if it is a HomgPointsCorrespondency.
  if (auto* c = dynamic_cast<HomgPointsCorrespondency*>(&correspondency)) {
    c->set3DPoint(point);
    c->setState(static_cast<uint32_t>(State3D));
  }
}

void SFHHomgPointEntityFeature::copyFromCorrespondency(const Correspondency& correspondency) {
  SFHPointEntityFeature::copyFromCorrespondency(correspondency);
  // For another kind of correspondence the old point and state stay, although the id has already
  // changed.
  if (const auto* c = dynamic_cast<const HomgPointsCorrespondency*>(&correspondency)) {
    const HomgPoint3d& p = c->get3DPoint();
    point = HomgPoint3T<double>(p.x(), p.y(), p.z(), p.w());
    State3D = static_cast<int32_t>(c->getState());
  }
}

void SFHHomgPointEntityFeature::write(XMLSupport& xml) const {
  SFHPointEntityFeature::write(xml);
  xml.addChild("Pt3D");
  xml.setAttribute("HomgPoint3", SFHTexts::formatPoint(point.data(), 4));
  // The child must be left before State3D and OutlierCount are set below, otherwise these
  // attributes would land on the child and not on the feature.
  xml.leaveElement();
  if (anchorPoint) {
    xml.addChild("AnchorPt3D");
    xml.setAttribute("Vector3", SFHTexts::formatPoint(anchorPoint->data(), 3));
    xml.leaveElement();
  }
  xml.setAttributeValue<int32_t>("State3D", State3D);
  xml.setAttributeValue<int32_t>("OutlierCount", OutlierCount);
}

void SFHHomgPointEntityFeature::read(XMLSupport& xml) {
  SFHPointEntityFeature::read(xml);
  xml.getAttributeValue<int32_t>("State3D", State3D);
  xml.getAttributeValue<int32_t>("OutlierCount", OutlierCount);
  // The writer omits the anchor element when there is no anchor, so an old one is dropped before
  // the children are read.
  anchorPoint.reset();
  if (!xml.hasChildren()) return;
  std::string name;
  std::string text;
  while (xml.nextElement(name)) {
    if (name == "Pt3D") {
      // The buffer is reused for several elements; clearing it keeps a missing attribute from
      // picking up the previous element's numbers.
      text.clear();
      xml.getAttribute("HomgPoint3", text);
      SFHTexts::parseNumbers(text, point.data(), 4, "[ ");
    } else if (name == "AnchorPt3D") {
      anchorPoint = std::make_shared<Vector3>();
      text.clear();
      xml.getAttribute("Vector3", text);
      SFHTexts::parseNumbers(text, anchorPoint->data(), 3, "[ ");
    }
  }
  xml.leaveElement();
}

// The order is the base record, four point doubles, an anchor flag, three anchor doubles only if
// the flag is true, then state and outlier count. readBinary must follow it exactly, since nothing
// in the stream names the fields.
void SFHHomgPointEntityFeature::writeBinary(BinarySerializerOutputStream& out) const {
  SFHPointEntityFeature::writeBinary(out);
  out.writeDoubleArray(point.data(), 4);
  out.writeBool(anchorPoint != nullptr);
  if (anchorPoint) out.writeDoubleArray(anchorPoint->data(), 3);
  out.writeInt32(State3D);
  out.writeInt32(OutlierCount);
}

void SFHHomgPointEntityFeature::readBinary(BinarySerializerInputStream& in) {
  SFHPointEntityFeature::readBinary(in);
  in.readDoubleArray(point.data(), 4);
  if (in.readBool()) {
    // The anchor is read into a new vector and then moved in, so holders of a previous anchor
    // pointer keep their old values.
    auto anchor = std::make_shared<Vector3>();
    in.readDoubleArray(anchor->data(), 3);
    anchorPoint = std::move(anchor);
  }
  State3D = in.readInt32();
  OutlierCount = in.readInt32();
}

SFHHomgPointCovEntityFeature::SFHHomgPointCovEntityFeature() = default;
SFHHomgPointCovEntityFeature::~SFHHomgPointCovEntityFeature() = default;

// The parent clears id, point, state, anchor and outlier count; only the covariance is left to
// zero here.
void SFHHomgPointCovEntityFeature::reset() {
  SFHHomgPointEntityFeature::reset();
  covariance3D.fill(0.0);
}

void SFHHomgPointCovEntityFeature::copyToCorrespondency(Correspondency& correspondency) const {
  SFHHomgPointEntityFeature::copyToCorrespondency(correspondency);
  // The covariance needs the more specific HomgPointsCovCorrespondency; with a plain point
  // correspondence only the parent's fields are passed on.
  if (auto* c = dynamic_cast<HomgPointsCovCorrespondency*>(&correspondency)) c->setCovariance3D(covariance3D);
}

void SFHHomgPointCovEntityFeature::copyFromCorrespondency(const Correspondency& correspondency) {
  SFHHomgPointEntityFeature::copyFromCorrespondency(correspondency);
  // If the correspondence carries no covariance, the present matrix is kept beside the newly
  // copied point.
  if (const auto* c = dynamic_cast<const HomgPointsCovCorrespondency*>(&correspondency))
    covariance3D = c->getModelCovariance();
}

void SFHHomgPointCovEntityFeature::write(XMLSupport& xml) const {
  SFHHomgPointEntityFeature::write(xml);
  xml.addChild("Cov");
  xml.setAttribute("Matrix3x3", SFHTexts::formatMatrix(covariance3D.data(), 3, 3));
  xml.leaveElement();
}

void SFHHomgPointCovEntityFeature::read(XMLSupport& xml) {
  SFHHomgPointEntityFeature::read(xml);
  if (!xml.hasChildren()) return;
  std::string name;
  std::string text;
  while (xml.nextElement(name)) {
    if (name != "Cov") continue;
    text.clear();
    xml.getAttribute("Matrix3x3", text);
    SFHTexts::parseNumbers(text, covariance3D.data(), 9, "[ ;");
  }
  xml.leaveElement();
}

// The nine covariance values follow the complete point record, so the reader must let the parent
// consume its part first.
void SFHHomgPointCovEntityFeature::writeBinary(BinarySerializerOutputStream& out) const {
  SFHHomgPointEntityFeature::writeBinary(out);
  out.writeDoubleArray(covariance3D.data(), 9);
}

void SFHHomgPointCovEntityFeature::readBinary(BinarySerializerInputStream& in) {
  SFHHomgPointEntityFeature::readBinary(in);
  in.readDoubleArray(covariance3D.data(), 9);
}

}  // namespace KRV
