#pragma once

// Validation of an optimised pose in one view: the control points are
// projected with the optimised camera, and a point becomes an inlier where
// the image has an edge strong enough and running in the model edge's
// direction. The counts, the gradient sum, the spread of the points with
// hypotheses and the per-model figures form an EdgeTrackingValidationResult.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "Base/KRVExport.h"
#include "DataBases/Camera/KRVCamera.h"
#include "DataBases/Camera/KRVIntrinsicData.h"
#include "DataBases/KRVImage.h"
#include "EdgeTracker/KRVEdgeTrackingValidationResult.h"
#include "EdgeTracker/KRVLineHypothesisGenerator.h"
#include "Math/KRVEuclideanTransform.h"
#include "Math/KRVSimilarityTransform.h"

namespace KRV {

/// One camera of an edge-tracking step: its image, intrinsics, the camera
/// transform applied after the object pose, and its control points.
struct EdgeTrackingViewData {
  std::shared_ptr<const Image> image;
  IntrinsicData intrinsics;
  EuclideanTransform cameraTransform;
  LineControlPointList controlPoints;
};

namespace EdgeTrackingValidator {

using Settings = EdgeTrackingValidationSettings;

/// The edge filter `filter` (0 Sobel 3x3, 1 derivative 5x5 / 48, 2 Scharr / 16)
/// at pixel (x, y): (gx, gy) points towards decreasing intensity. The pixel
/// must lie 2 pixels inside the image.
KW_EXPORT std::array<double, 2> filterAt(int32_t filter, const ImageGREY& image, int32_t x, int32_t y);
/// Distance from the border a point needs for the filter; -1 for an unknown one.
KW_EXPORT int32_t filterMargin(int32_t filter);

/// Projects the points with the camera and validates them against the grey
/// image; sets the inlier flag of every point inside the filter margin.
/// Throws InternalError "Image and Intrinsic resolutions do not match" and,
/// for images other than GREY, "Unsupported image type".
KW_EXPORT EdgeTrackingValidationResult process(const Image& image, Camera& camera,
                                               const LineControlPointList& points, const Settings& settings);
/// One result per view, in view order; the camera pose of a view is its
/// camera transform after the object pose (for a similarity pose its
/// Euclidean part).
KW_EXPORT std::vector<EdgeTrackingValidationResult> processViews(const SimilarityTransform& pose,
                                                                 const std::vector<EdgeTrackingViewData>& views,
                                                                 const Settings& settings);
KW_EXPORT std::vector<EdgeTrackingValidationResult> processViews(const EuclideanTransform& pose,
                                                                 const std::vector<EdgeTrackingViewData>& views,
                                                                 const Settings& settings);
KW_EXPORT EdgeTrackingValidationResult sumResults(const std::vector<EdgeTrackingValidationResult>& results);

}  // namespace EdgeTrackingValidator

}  // namespace KRV
