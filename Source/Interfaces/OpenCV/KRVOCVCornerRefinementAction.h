#pragma once

// Pipeline action: refines chessboard corner estimates (2D-3D
// correspondences in full-image coordinates, for instance found on a smaller
// image and scaled up) to sub-pixel positions in the grey image under key 0.
// The estimates under key 1 are copied to key 2 (refined in place when both
// keys are the same); every corner gets a half window from the board
// geometry, is refined with the SDK's refiner (rated by its cornerness) or
// with OpenCV's, and doubtful corners are dropped: non-finite results,
// windows below "MinimumRefinementWindowSize", pairs closer than that in
// both x and y, and (with the SDK's refiner) failed refinements and corners
// whose cornerness exceeds "CornernessThres". When fewer than
// "MinNbValidFeatures" corners survive, key 2 keeps the unrefined copy.
// Survivors get the refined point, the inlier flag and their input position
// as id. Key 3, when named, is a geometry container that is emptied.

#include <cstdint>
#include <vector>

#include "Actions/KRVAction.h"
#include "DataBases/KRVImage.h"
#include "Math/KRVHomgPoint.h"
#include "TrackingFramework/Correspondency/KRVCorrespondencyContainer.h"
#include "TrackingFramework/Correspondency/KRVHomgPointsCovCorrespondency.h"

namespace KRV {

class GeometryContainer;

class KW_EXPORT OCVCornerRefinementAction : public Action {
 public:
  using Container = CorrespondencyContainerT<HomgPointsCovCorrespondency>;

  OCVCornerRefinementAction();
  ~OCVCornerRefinementAction() override;

  /// Does nothing; true.
  bool init(const ActionScope& scope) override;
  /// False only when there is no grey image under key 0.
  bool apply(const ActionScope& scope) override;

 private:
  void refineCorners(Container& corners, GeometryContainer* rejected, const ImageGREY& image);
  std::vector<uint32_t> computeWindowSizes(const Container& corners, const ImageGREY& image) const;
  void refineWithCornerSubPix(const ImageGREY& image, std::vector<HomgPoint2T<double>>& points,
                              const std::vector<uint32_t>& sizes) const;
  void refineWithRefineCorner(const ImageGREY& image, std::vector<HomgPoint2T<double>>& points,
                              std::vector<bool>& rejected, const std::vector<uint32_t>& sizes) const;

  double squareSize_ = 1.0;
  bool useKRVCornerRefinement_ = true;
  float cornernessThreshold_ = 0.3f;
  int32_t minValidFeatures_ = 36;
  uint32_t minimumWindowSize_ = 5;
  double windowSafetyFactor_ = 0.8;
};

}  // namespace KRV
