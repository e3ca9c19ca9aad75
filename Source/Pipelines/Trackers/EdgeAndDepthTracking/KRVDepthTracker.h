#pragma once

// The depth path of the tracking step: the object pose is refined against
// the 3-D point image of a depth camera, point to plane, with the oriented
// surface points of the line model. One colour camera only, without scale.

#include <memory>
#include <vector>

#include "Base/KRVExport.h"
#include "DataBases/Camera/KRVIntrinsicData.h"
#include "DataBases/KRVImage.h"
#include "DataBases/KRVOrientedPoint3DContainer.h"
#include "EdgeAndDepthTracking/KRVTrackingConfiguration.h"
#include "EdgeAndDepthTracking/KRVTrackingResult.h"
#include "Math/KRVEuclideanTransform.h"
#include "Math/KRVSimilarityTransform.h"

namespace KRV::EdgeAndDepthTracking {

/// The depth camera of the first colour camera: its point image (x, y, z per
/// pixel in the depth camera frame), intrinsics, and the transform from the
/// colour camera frame into the depth camera frame.
struct DepthView {
  std::shared_ptr<const Image3Dd> image;
  IntrinsicData intrinsics;
  EuclideanTransform extrinsic;
};

class KW_EXPORT DepthTracker {
 public:
  /// Refines `predictedPose` seen through the first view's extrinsic. Throws
  /// InternalError without a view extrinsic or point set, with more than one
  /// view, and for a predicted scale that is not 1 (within 1e-6). The result
  /// pose carries the optimiser's validity, scale 1; the other fields are
  /// empty.
  TrackingResult track(const TrackingConfiguration& configuration, const SimilarityTransform& predictedPose,
                       const std::vector<EuclideanTransform>& viewExtrinsics, const DepthView& depthView,
                       const std::vector<std::shared_ptr<DataT__OrientedPoint3DContainer>>& pointSets) const;
};

}  // namespace KRV::EdgeAndDepthTracking
