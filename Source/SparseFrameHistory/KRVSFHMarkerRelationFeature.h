#pragma once

// Relation features of square markers and marker adapters. A marker
// relation feature holds the measured image points of the marker's sample
// points with an inlier flag each, up to two pose solutions and a marker
// state (0 used, 1 undecided, 2 rejected); an adapter relation feature holds
// lists of measured points, each list one closed outline. Neither is part of
// the binary record; in XML only the matching state is stored.

#include <memory>
#include <string>
#include <vector>

#include "Math/KRVEuclideanTransform.h"
#include "SparseFrameHistory/KRVSFHRelationFeature.h"

namespace KRV {

class Camera;
class HomgPointsCovCorrespondency;
class Marker;
class SimilarityTransform;
template <typename T>
class CorrespondencyContainerT;

class KW_EXPORT SFHMarkerRelationFeature : public SFHRelationFeature {
 public:
  using Correspondences = CorrespondencyContainerT<HomgPointsCovCorrespondency>;

  SFHMarkerRelationFeature();
  /// Starts empty (no measurements, no solutions, state 1); runs the base
  /// assignment, which prints its message.
  SFHMarkerRelationFeature(const SFHMarkerRelationFeature& other);
  SFHMarkerRelationFeature& operator=(const SFHMarkerRelationFeature& other) = default;
  ~SFHMarkerRelationFeature() override;

  static std::string getClassName() { return "SFHMarkerRelationFeature"; }

  /// MatchingState 0, both solutions dropped, marker state 1; the
  /// measurements and flags stay.
  void reset() override;
  void appendToGeometryContainer(GeometryContainer& container) override;
  /// Squared distance to the centroid of the inlier measurements.
  double sqrdDistance2d(const HomgPoint2T<double>& point) const override;
  SFHMarkerRelationFeature* clone() const override;
  int32_t getInternalItemTypeID() const override;

  std::vector<HomgPoint2T<double>>& getMeasurements() { return measurements; }
  const std::vector<HomgPoint2T<double>>& getMeasurements() const { return measurements; }
  std::vector<bool>& getInlierFlags() { return inlierFlags; }
  const std::vector<bool>& getInlierFlags() const { return inlierFlags; }
  /// Measurements and inlier flags from the correspondences' 2D points.
  void setMeasurements(const std::shared_ptr<Correspondences>& correspondences);
  /// The reverse; a container of another size is refused (logged).
  void getMeasurements(const std::shared_ptr<Correspondences>& correspondences) const;

  /// Measured minus projected (x, y) of every inlier measurement against the
  /// marker's samples moved by (extra x) sRt; 2k zeros when the marker's
  /// sample count differs from the measurements'.
  std::vector<double> computeResiduals(const std::shared_ptr<Marker>& marker, const Camera& camera,
                                       const SimilarityTransform* extra) const;

  int getMarkerState() const { return markerState; }
  void setMarkerState(int state) { markerState = state; }
  bool isOutlier() const { return markerState == 2; }

  /// Overwrites a stored solution in place, so its other holders see it.
  void setSolution1(const EuclideanTransform& pose) { store(solution1, pose); }
  void setSolution2(const EuclideanTransform& pose) { store(solution2, pose); }
  const std::shared_ptr<EuclideanTransform>& getSolution1() const { return solution1; }
  const std::shared_ptr<EuclideanTransform>& getSolution2() const { return solution2; }
  bool hasSolution1() const { return solution1 != nullptr; }
  bool hasSolution2() const { return solution2 != nullptr; }
  void resetSolution1() { solution1.reset(); }
  void resetSolution2() { solution2.reset(); }
  /// The solution relative to the marker of the item's entity feature:
  /// the Euclidean part of solution x inverse(sRt). An invalid pose when the
  /// solution or the marker is missing.
  EuclideanTransform getLocalSolution1(const SFHInternalItem<SFHRelationFeature>& item) const;
  EuclideanTransform getLocalSolution2(const SFHInternalItem<SFHRelationFeature>& item) const;
  void swapSolutions();

 private:
  static void store(std::shared_ptr<EuclideanTransform>& slot, const EuclideanTransform& pose);
  static EuclideanTransform local(const std::shared_ptr<EuclideanTransform>& solution,
                                  const SFHInternalItem<SFHRelationFeature>& item);

  std::vector<HomgPoint2T<double>> measurements;
  std::vector<bool> inlierFlags;
  std::shared_ptr<EuclideanTransform> solution1;
  std::shared_ptr<EuclideanTransform> solution2;
  int32_t markerState = 1;
};

class KW_EXPORT SFHAdapterRelationFeature : public SFHRelationFeature {
 public:
  SFHAdapterRelationFeature();
  SFHAdapterRelationFeature(const SFHAdapterRelationFeature& other);
  /// The base assignment, then logs that nothing more is copied.
  SFHAdapterRelationFeature& operator=(const SFHAdapterRelationFeature& other);
  ~SFHAdapterRelationFeature() override;

  static std::string getClassName() { return "SFHAdapterRelationFeature"; }

  /// Logs that it is not implemented and changes nothing.
  void reset() override;
  void appendToGeometryContainer(GeometryContainer& container) override;
  SFHAdapterRelationFeature* clone() const override;
  int32_t getInternalItemTypeID() const override;

  void resizeMeasurements(unsigned count);
  /// Copies the points into list `index`; an index beyond the lists is ignored.
  void setMeasurements(unsigned index, const std::vector<HomgPoint2T<double>>& points);
  std::vector<std::vector<HomgPoint2T<double>>>& getMeasurements() { return measurementLists; }

 private:
  std::vector<std::vector<HomgPoint2T<double>>> measurementLists;
};

}  // namespace KRV
