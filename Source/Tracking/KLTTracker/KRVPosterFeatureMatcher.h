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

/// A debug picture of matches: the camera image (grey, as colour) and the
/// poster side by side in `output`, resized to their total width and the
/// larger height, with a red line of thickness 2 from each correspondence's
/// camera point to its poster point (the model point taken back through the
/// inverse of `planeToModel`). Without that inverse no line is drawn.
KW_EXPORT void drawPosterMatches(const ImageGREY& image, const ImageRGB& poster,
                                 const CorrespondencyContainerT<HomgPointsCorrespondency>& correspondences,
                                 const double* planeToModel, ImageRGB& output);

/// How well a picture suits poster tracking, in [0, 1]: the cube root of the
/// occupancy of a feature grid, the coverage by feature neighbourhoods and
/// the share of distinct rows, at a width of 1000 pixels. 0 for pictures
/// under 250 pixels on a side, with fewer than 15 features, without a grid
/// cell, or taller than 8 times their width.
KW_EXPORT double computePosterQuality(const Image& image);

}  // namespace KRV
