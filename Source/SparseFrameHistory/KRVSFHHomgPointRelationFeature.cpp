/*
 * Moves a measured image point, and optionally its 2x2 covariance, between feature objects,
 * correspondences, XML and binary streams. The reset, transfer and serialisation overrides run the
 * base version first and then handle just what their own class adds. Data therefore passes in a
 * fixed order: matching state, reprojection error and inlier flag, then the point, then the
 * covariance. Readers follow the same order as the writers, so a change to one side needs the same
 * change on the other.
 */
#include "SparseFrameHistory/KRVSFHHomgPointRelationFeature.h"

#include "FileIO/KRVBinarySerializer.h"
#include "FileIO/KRVXMLSupport.h"
#include "SparseFrameHistory/KRVSFHTexts.h"
#include "TrackingFramework/Correspondency/KRVHomgPointsCovCorrespondency.h"

namespace KRV {

namespace {

// Divides by w, so w must not be zero; a w of exactly 1 skips the division. For (4, 6, 2) the
// scale s is 0.5 and the result is (2, 3).
void dehomogenise(const HomgPoint2T<double>& p, double& x, double& y) {
  if (p.w() == 1.0) {
    x = p.x();
    y = p.y();
  } else {
    const double s = 1.0 / p.w();
    x = p.x() * s;
    y = p.y() * s;
  }
}

}  // namespace

// The ID belongs to the SFHInternalItem instantiation for this exact class, so a derived class
// without its own override would report its parent's ID.
int32_t SFHHomgPointRelationFeature::getInternalItemTypeID() const {
  return TypeIDResolver::resolveID<SFHInternalItem<SFHHomgPointRelationFeature>>();
}

int32_t SFHHomgPointCovRelationFeature::getInternalItemTypeID() const {
  return TypeIDResolver::resolveID<SFHInternalItem<SFHHomgPointCovRelationFeature>>();
}

SFHHomgPointRelationFeature::SFHHomgPointRelationFeature() = default;
// Default-constructs the base and then assigns three members, so the MatchingState of the source
// is not taken over. clone() inherits this behaviour.
SFHHomgPointRelationFeature::SFHHomgPointRelationFeature(const SFHHomgPointRelationFeature& other)
    : SFHPointRelationFeature() {
  imagePoint = other.imagePoint;
  Inlier = other.Inlier;
  ReprojectionError = other.ReprojectionError;
}
SFHHomgPointRelationFeature::~SFHHomgPointRelationFeature() = default;

// The base assignment copies nothing, so Inlier and ReprojectionError have to be assigned here by
// name.
SFHHomgPointRelationFeature& SFHHomgPointRelationFeature::operator=(const SFHHomgPointRelationFeature& other) {
  if (this == &other) return *this;
  imagePoint = other.imagePoint;
  Inlier = other.Inlier;
  ReprojectionError = other.ReprojectionError;
  return *this;
}

SFHHomgPointRelationFeature* SFHHomgPointRelationFeature::clone() const {
  return new SFHHomgPointRelationFeature(*this);
}

void SFHHomgPointRelationFeature::reset() {
  SFHPointRelationFeature::reset();
  // The origin with w = 1 is a finite point, so sqrdDistance2d still works on a feature that has
  // just been reset.
  imagePoint = HomgPoint2T<double>(0.0, 0.0, 1.0);
  Inlier = true;
  ReprojectionError = 0.0;
}

void SFHHomgPointRelationFeature::copyToCorrespondency(Correspondency& correspondency) const {
  SFHPointRelationFeature::copyToCorrespondency(correspondency);
  // A correspondence of another type is not an error: it has already received the inlier flag and
  // reprojection error from the base call and just gets no point.
  if (auto* c = dynamic_cast<HomgPointsCorrespondency*>(&correspondency)) c->set2DPoint(imagePoint);
}

void SFHHomgPointRelationFeature::copyFromCorrespondency(const Correspondency& correspondency) {
  SFHPointRelationFeature::copyFromCorrespondency(correspondency);
  if (const auto* c = dynamic_cast<const HomgPointsCorrespondency*>(&correspondency)) {
    const HomgPoint2d& p = c->get2DPoint();
    // All three components are taken over as they are; the point is not normalised to w = 1.
    imagePoint = HomgPoint2T<double>(p.x(), p.y(), p.w());
  }
}

// Both points are divided by w first, so their scales do not matter: (10, 14, 2) against (2, 3, 1)
// compares (5, 7) with (2, 3) and gives 9 + 16 = 25. No root is taken, so compare the result with
// a squared threshold.
double SFHHomgPointRelationFeature::sqrdDistance2d(const HomgPoint2T<double>& point) const {
  double px = 0.0, py = 0.0, ox = 0.0, oy = 0.0;
  dehomogenise(point, px, py);
  dehomogenise(imagePoint, ox, oy);
  const double dx = px - ox;
  const double dy = py - oy;
  return dx * dx + dy * dy;
}

void SFHHomgPointRelationFeature::write(XMLSupport& xml) const {
  SFHPointRelationFeature::write(xml);
  xml.addChild("Pt2D");
  xml.setAttribute("HomgPoint2", SFHTexts::formatPoint(imagePoint.data(), 3));
  // Returns to the feature's own element, so that the covariance class can add its Cov child
  // beside Pt2D and not inside it.
  xml.leaveElement();
}

void SFHHomgPointRelationFeature::read(XMLSupport& xml) {
  SFHPointRelationFeature::read(xml);
  // Nothing has been entered at this point, so this path needs no leaveElement. The point keeps
  // its earlier value, as it does when no child is named Pt2D.
  if (!xml.hasChildren()) return;
  std::string name;
  while (xml.nextElement(name)) {
    if (name != "Pt2D") continue;
    std::string text;
    xml.getAttribute("HomgPoint2", text);
    SFHTexts::parseNumbers(text, imagePoint.data(), 3, "[ ");
    // The first Pt2D decides; further ones are not looked at.
    break;
  }
  xml.leaveElement();
}

void SFHHomgPointRelationFeature::writeBinary(BinarySerializerOutputStream& out) const {
  SFHPointRelationFeature::writeBinary(out);
  imagePoint.writeBinary(out);
}

void SFHHomgPointRelationFeature::readBinary(BinarySerializerInputStream& in) {
  SFHPointRelationFeature::readBinary(in);
  imagePoint.readBinary(in);
}

SFHHomgPointCovRelationFeature::SFHHomgPointCovRelationFeature() = default;
SFHHomgPointCovRelationFeature::SFHHomgPointCovRelationFeature(const SFHHomgPointCovRelationFeature& other)
    : SFHHomgPointRelationFeature(other), covariance(other.covariance) {}
SFHHomgPointCovRelationFeature::~SFHHomgPointCovRelationFeature() = default;

// The base assignment is called explicitly because it carries the point, inlier flag and error.
SFHHomgPointCovRelationFeature& SFHHomgPointCovRelationFeature::operator=(
    const SFHHomgPointCovRelationFeature& other) {
  if (this == &other) return *this;
  SFHHomgPointRelationFeature::operator=(other);
  covariance = other.covariance;
  return *this;
}

SFHHomgPointCovRelationFeature* SFHHomgPointCovRelationFeature::clone() const {
  return new SFHHomgPointCovRelationFeature(*this);
}

void SFHHomgPointCovRelationFeature::reset() {
  SFHHomgPointRelationFeature::reset();
  // The identity, the same value a newly constructed feature has.
  covariance = {1.0, 0.0, 0.0, 1.0};
}

void SFHHomgPointCovRelationFeature::copyToCorrespondency(Correspondency& correspondency) const {
  SFHHomgPointRelationFeature::copyToCorrespondency(correspondency);
  if (auto* c = dynamic_cast<HomgPointsCovCorrespondency*>(&correspondency)) c->setImageCovariance(covariance);
}

void SFHHomgPointCovRelationFeature::copyFromCorrespondency(const Correspondency& correspondency) {
  SFHHomgPointRelationFeature::copyFromCorrespondency(correspondency);
  if (const auto* c = dynamic_cast<const HomgPointsCovCorrespondency*>(&correspondency))
    covariance = c->getImageCovariance();
}

void SFHHomgPointCovRelationFeature::write(XMLSupport& xml) const {
  SFHHomgPointRelationFeature::write(xml);
  xml.addChild("Cov");
  xml.setAttribute("Matrix2x2", SFHTexts::formatMatrix(covariance.data(), 2, 2));
  xml.leaveElement();
}

// Makes its own pass over the children after the base has read the point. Without a Cov child the
// covariance stays as it was.
void SFHHomgPointCovRelationFeature::read(XMLSupport& xml) {
  SFHHomgPointRelationFeature::read(xml);
  if (!xml.hasChildren()) return;
  std::string name;
  while (xml.nextElement(name)) {
    if (name != "Cov") continue;
    std::string text;
    xml.getAttribute("Matrix2x2", text);
    SFHTexts::parseNumbers(text, covariance.data(), 4, "[ ;");
  }
  xml.leaveElement();
}

// The covariance occupies doubles 2 to 5 of a block of 2 + 4 + 8 = 14; the others are written as
// zero. Keep the block at this length, because readBinary consumes exactly as many values.
void SFHHomgPointCovRelationFeature::writeBinary(BinarySerializerOutputStream& out) const {
  SFHHomgPointRelationFeature::writeBinary(out);
  out.writeDouble(0.0);
  out.writeDouble(0.0);
  out.writeDoubleArray(covariance.data(), 4);
  for (int i = 0; i < 8; ++i) out.writeDouble(0.0);
}

void SFHHomgPointCovRelationFeature::readBinary(BinarySerializerInputStream& in) {
  SFHHomgPointRelationFeature::readBinary(in);
  (void)in.readDouble();
  (void)in.readDouble();
  in.readDoubleArray(covariance.data(), 4);
  // The filler values are discarded but must be read, otherwise whatever follows in the stream
  // would be read from the wrong position.
  for (int i = 0; i < 8; ++i) (void)in.readDouble();
}

}  // namespace KRV
