#pragma once

// ORB features of a poster picture: matching camera features against the
// poster's reference features (2D-3D correspondences through the poster's
// plane-to-model matrix), and the quality score of a picture for poster
// tracking.

#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <vector>

#include "Base/KRVExport.h"
#include "DataBases/KRVImage.h"
#include "TrackingFramework/Correspondency/KRVCorrespondencyContainer.h"
#include "TrackingFramework/Correspondency/KRVHomgPointsCorrespondency.h"

namespace KRV {

class KW_EXPORT PosterFeatureMatcher {
 public:
  PosterFeatureMatcher(const ImageGREY& reference, int featureCount, int patchSize);

  /// Camera features whose nearest reference feature is nearer than `ratio`
  /// times the second nearest; the model point is planeToModel · (x, y, 0, 1)
  /// of the reference keypoint (row-major 4 × 4), state 2.
  CorrespondencyContainerT<HomgPointsCorrespondency> match(const ImageGREY& image, const double* planeToModel,
                                                           float ratio) const;

  const std::vector<cv::KeyPoint>& getReferenceKeypoints() const { return referenceKeypoints_; }

 private:
  cv::Ptr<cv::ORB> detector_;
  cv::Ptr<cv::DescriptorMatcher> matcher_;
  std::vector<cv::KeyPoint> referenceKeypoints_;
  cv::Mat referenceDescriptors_;
};

/// How well a picture suits poster tracking, in [0, 1]: the cube root of the
/// occupancy of a feature grid, the coverage by feature neighbourhoods and
/// the share of distinct rows, at a width of 1000 pixels. 0 for pictures
/// under 250 pixels on a side, with fewer than 15 features, without a grid
/// cell, or taller than 8 times their width.
KW_EXPORT double computePosterQuality(const Image& image);

}  // namespace KRV
