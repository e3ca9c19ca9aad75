/*
 * Supplies the default behaviour of relation features and the level that adds an inlier flag and a
 * reprojection error. The base stores a matching state and answers the other hooks with do-nothing
 * or printing fallbacks, so a derived type overrides just what it supports. Serialisation is
 * chained: each level calls its parent before handling its own fields, which puts the matching
 * state first in the record.
 */
#include "SparseFrameHistory/KRVSFHRelationFeature.h"

#include <iostream>
#include <limits>

#include "FileIO/KRVBinarySerializer.h"
#include "FileIO/KRVXMLSupport.h"
#include "TrackingFramework/Correspondency/KRVCorrespondency.h"

namespace KRV {

SFHRelationFeature::SFHRelationFeature() = default;
SFHRelationFeature::SFHRelationFeature(const SFHRelationFeature& other) : Base(other) { *this = other; }
SFHRelationFeature::~SFHRelationFeature() = default;

// Changes no member, so MatchingState keeps its value; self-assignment returns before the message
// is printed.
SFHRelationFeature& SFHRelationFeature::operator=(const SFHRelationFeature& other) {
  if (this == &other) return *this;
  std::cout << "SFHRelationFeature::operator=() called! Use only if you want to copy the iterators" << std::endl;
  return *this;
}

void SFHRelationFeature::reset() { MatchingState = 0; }
// Empty on purpose of the interface: a feature without correspondence data can still be passed
// through the same calls.
void SFHRelationFeature::copyToCorrespondency(Correspondency&) const {}
void SFHRelationFeature::copyFromCorrespondency(const Correspondency&) {}

void SFHRelationFeature::appendToGeometryContainer(GeometryContainer&) {
  std::cout << "virtual appendToGeometryContainer() called!" << std::endl;
}

double SFHRelationFeature::sqrdDistance2d(const HomgPoint2T<double>&) const {
  std::cout << "virtual sqrdDistance2d() called!" << std::endl;
  // The largest double makes a type without its own distance lose any search for the nearest
  // feature.
  return std::numeric_limits<double>::max();
}

// The caller owns the returned object. Derived classes need their own override, or the copy would
// be cut down to this base type.
SFHRelationFeature* SFHRelationFeature::clone() const { return new SFHRelationFeature(*this); }

void SFHRelationFeature::write(XMLSupport& xml) const { xml.setAttributeValue<int32_t>("MatchingState", MatchingState); }

void SFHRelationFeature::read(XMLSupport& xml) { xml.getAttributeValue<int32_t>("MatchingState", MatchingState); }

void SFHRelationFeature::writeBinary(BinarySerializerOutputStream& out) const { out.writeInt32(MatchingState); }

void SFHRelationFeature::readBinary(BinarySerializerInputStream& in) { MatchingState = in.readInt32(); }

int32_t SFHRelationFeature::getInternalItemTypeID() const {
  return TypeIDResolver::resolveID<SFHInternalItem<SFHRelationFeature>>();
}

int32_t SFHPointRelationFeature::getInternalItemTypeID() const {
  return TypeIDResolver::resolveID<SFHInternalItem<SFHPointRelationFeature>>();
}

SFHPointRelationFeature::SFHPointRelationFeature() = default;
// Default-constructs the base, so its assignment message is not printed and the MatchingState of
// the source is not copied.
SFHPointRelationFeature::SFHPointRelationFeature(const SFHPointRelationFeature& other)
    : SFHRelationFeature(), ReprojectionError(other.ReprojectionError), Inlier(other.Inlier) {}
SFHPointRelationFeature::~SFHPointRelationFeature() = default;

// Leaves the target unchanged, so derived classes that want the inlier flag and error copied have
// to do it themselves, as SFHHomgPointRelationFeature does.
SFHPointRelationFeature& SFHPointRelationFeature::operator=(const SFHPointRelationFeature&) { return *this; }

SFHPointRelationFeature* SFHPointRelationFeature::clone() const { return new SFHPointRelationFeature(*this); }

// Needs no cast, as both setters belong to the general Correspondency; derived overrides call this
// before testing for their special type.
void SFHPointRelationFeature::copyToCorrespondency(Correspondency& correspondency) const {
  correspondency.setInlier(Inlier);
  correspondency.setReprojectionError(ReprojectionError);
}

void SFHPointRelationFeature::copyFromCorrespondency(const Correspondency& correspondency) {
  Inlier = correspondency.isInlier();
  ReprojectionError = correspondency.getReprojectionError();
}

void SFHPointRelationFeature::write(XMLSupport& xml) const {
  SFHRelationFeature::write(xml);
  xml.setAttributeValue<double>("ReprojectionError", ReprojectionError);
  xml.setAttribute("Inlier", Inlier ? "1" : "0");
}

void SFHPointRelationFeature::read(XMLSupport& xml) {
  SFHRelationFeature::read(xml);
  xml.getAttributeValue<double>("ReprojectionError", ReprojectionError);
  std::string text;
  xml.getAttribute("Inlier", text);
  // Just the single character 0 means outlier. Empty text or anything longer than one character
  // counts as inlier, so "0" gives false while "1", "" and "00" give true.
  Inlier = text.size() == 1 ? text[0] != '0' : true;
}

void SFHPointRelationFeature::writeBinary(BinarySerializerOutputStream& out) const {
  SFHRelationFeature::writeBinary(out);
  out.writeDouble(ReprojectionError);
  out.writeBool(Inlier);
}

// Fields carry no names here, so the order int32, double, bool must match writeBinary exactly.
void SFHPointRelationFeature::readBinary(BinarySerializerInputStream& in) {
  SFHRelationFeature::readBinary(in);
  ReprojectionError = in.readDouble();
  Inlier = in.readBool();
}

}  // namespace KRV
