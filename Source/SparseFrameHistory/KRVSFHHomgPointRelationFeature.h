/*
 * Declares two relation features that build on each other, the second extending the first by one
 * member. Both override the same hooks for reset, cloning, serialisation and exchange with a
 * correspondence, so code holding a base pointer can handle either kind without knowing which it
 * has.
 */
#pragma once

// Homogeneous image point relation features: the measured image point, and
// the same with the point's 2x2 covariance.

#include <array>
#include <string>

#include "SparseFrameHistory/KRVSFHRelationFeature.h"

namespace KRV {

// Inlier, ReprojectionError and MatchingState are inherited; this level adds just the point.
class KW_EXPORT SFHHomgPointRelationFeature : public SFHPointRelationFeature {
 public:
  SFHHomgPointRelationFeature();
  SFHHomgPointRelationFeature(const SFHHomgPointRelationFeature& other);
  /// Copies the image point, Inlier and ReprojectionError; the state stays.
  SFHHomgPointRelationFeature& operator=(const SFHHomgPointRelationFeature& other);
  ~SFHHomgPointRelationFeature() override;

  static std::string getClassName() { return "SFHHomgPointRelationFeature"; }

  void write(XMLSupport& xml) const override;
  void read(XMLSupport& xml) override;
  void writeBinary(BinarySerializerOutputStream& out) const override;
  void readBinary(BinarySerializerInputStream& in) override;
  void reset() override;
  void copyToCorrespondency(Correspondency& correspondency) const override;
  void copyFromCorrespondency(const Correspondency& correspondency) override;
  /// Squared distance of the dehomogenised points.
  double sqrdDistance2d(const HomgPoint2T<double>& point) const override;
  // Returns a new object that the caller owns. It goes through the copy constructor, so the
  // MatchingState is not carried over.
  SFHHomgPointRelationFeature* clone() const override;
  int32_t getInternalItemTypeID() const override;

  // Public and stored with its w, which may be any non-zero value, since distances are taken after
  // dividing by it.
  HomgPoint2T<double> imagePoint;
};

// Inherits sqrdDistance2d unchanged, so distances are in plain image units and are not weighted by
// the covariance.
class KW_EXPORT SFHHomgPointCovRelationFeature : public SFHHomgPointRelationFeature {
 public:
  SFHHomgPointCovRelationFeature();
  SFHHomgPointCovRelationFeature(const SFHHomgPointCovRelationFeature& other);
  SFHHomgPointCovRelationFeature& operator=(const SFHHomgPointCovRelationFeature& other);
  ~SFHHomgPointCovRelationFeature() override;

  static std::string getClassName() { return "SFHHomgPointCovRelationFeature"; }

  void write(XMLSupport& xml) const override;
  void read(XMLSupport& xml) override;
  void writeBinary(BinarySerializerOutputStream& out) const override;
  void readBinary(BinarySerializerInputStream& in) override;
  void reset() override;
  void copyToCorrespondency(Correspondency& correspondency) const override;
  void copyFromCorrespondency(const Correspondency& correspondency) override;
  SFHHomgPointCovRelationFeature* clone() const override;
  int32_t getInternalItemTypeID() const override;

  /// The 2x2 covariance row by row (c00, c01, c10, c11).
  std::array<double, 4>& getCovariance() { return covariance; }
  const std::array<double, 4>& getCovariance() const { return covariance; }

 private:
  // Starts as the identity. c01 and c10 are separate entries and nothing here keeps them equal, so
  // code writing through getCovariance() must set both.
  std::array<double, 4> covariance{1.0, 0.0, 0.0, 1.0};
};

}  // namespace KRV
