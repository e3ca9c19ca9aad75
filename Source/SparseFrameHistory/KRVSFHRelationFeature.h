#pragma once

// Relation features: one measurement of one entity feature in one frame.
// The object holds no link; the internal item that stores it knows its frame
// and its entity feature. SFHRelationFeature carries the matching state,
// SFHPointRelationFeature adds the reprojection error and the inlier flag.
// The homogeneous point classes are in KRVSFHHomgPointRelationFeature.h, the
// marker and adapter classes in KRVSFHMarkerRelationFeature.h.
// Copies never carry the matching state.

#include <cstdint>
#include <string>

#include "Base/KRVBase.h"
#include "Base/KRVExport.h"
#include "Math/KRVHomgPoint.h"
#include "SparseFrameHistory/KRVSFHContainerItem.h"

namespace KRV {

class Correspondency;
class GeometryContainer;

class KW_EXPORT SFHRelationFeature : public Base {
 public:
  SFHRelationFeature();
  /// Runs the assignment (which only prints its message); the state stays 0.
  SFHRelationFeature(const SFHRelationFeature& other);
  /// Prints that it copies nothing, unless it is a self-assignment.
  SFHRelationFeature& operator=(const SFHRelationFeature& other);
  ~SFHRelationFeature() override;

  static std::string getClassName() { return "SFHRelationFeature"; }

  void write(XMLSupport& xml) const override;
  void read(XMLSupport& xml) override;
  void writeBinary(BinarySerializerOutputStream& out) const override;
  void readBinary(BinarySerializerInputStream& in) override;

  /// MatchingState 0.
  virtual void reset();
  virtual void copyToCorrespondency(Correspondency& correspondency) const;
  virtual void copyFromCorrespondency(const Correspondency& correspondency);
  /// Prints that it is not implemented here; draws nothing.
  virtual void appendToGeometryContainer(GeometryContainer& container);
  /// Prints that it is not implemented here; the largest finite double.
  virtual double sqrdDistance2d(const HomgPoint2T<double>& point) const;
  virtual SFHRelationFeature* clone() const;
  /// The id of this class's internal-item form, under which the history files it.
  virtual int32_t getInternalItemTypeID() const;

  int32_t MatchingState = 0;
};

class KW_EXPORT SFHPointRelationFeature : public SFHRelationFeature {
 public:
  SFHPointRelationFeature();
  SFHPointRelationFeature(const SFHPointRelationFeature& other);
  /// Changes nothing.
  SFHPointRelationFeature& operator=(const SFHPointRelationFeature& other);
  ~SFHPointRelationFeature() override;

  static std::string getClassName() { return "SFHPointRelationFeature"; }

  void write(XMLSupport& xml) const override;
  void read(XMLSupport& xml) override;
  bool canSerialize() const override { return true; }
  void writeBinary(BinarySerializerOutputStream& out) const override;
  void readBinary(BinarySerializerInputStream& in) override;
  void copyToCorrespondency(Correspondency& correspondency) const override;
  void copyFromCorrespondency(const Correspondency& correspondency) override;
  SFHPointRelationFeature* clone() const override;
  int32_t getInternalItemTypeID() const override;

  double ReprojectionError = 0.0;
  bool Inlier = true;
};

/// Whether a relation item's feature has the given matching state.
class KW_EXPORT RelationMatchingStateFilter {
 public:
  explicit RelationMatchingStateFilter(int state) : state_(state) {}
  bool operator()(const SFHInternalItem<SFHRelationFeature>& item) const {
    return item.relationFeature && item.relationFeature->MatchingState == state_;
  }

 private:
  int state_;
};

}  // namespace KRV
