#pragma once

// The pose of a planar object from 2D-3D point correspondences with wrong
// matches among them: the RANSAC search with the two plane-pose solutions of
// each 4-point sample as candidates, the pixel reprojection error as test and
// the spread of a sample's model points as its rank. Poses map model
// coordinates into camera coordinates (X -> R X + t, projected by K).

#include <utility>
#include <vector>

#include "Base/KRVExport.h"
#include "DataBases/Camera/KRVIntrinsicData.h"
#include "Math/KRVEuclideanTransform.h"
#include "Math/OXMVectorF.h"
#include "PosterTracker/KRVRansac.h"
#include "TrackingFramework/PoseCalculation/KRVPlanarPose.h"

namespace KRV::Ransac {

struct OptimizationResult {
  OptimizationResult();
  EuclideanTransform best;
  EuclideanTransform alternative;
};

namespace PosePlanar {

/// Model points dehomogenised (when w != 1) and image points normalised to
/// w = 1 (when w != 1 and |w| > 1e-15 in single precision), in order;
/// with `onlyInliers` correspondences not flagged inlier are skipped.
KW_EXPORT std::pair<std::vector<OXM::Math::VectorF<double, 3>>, std::vector<OXM::Math::VectorF<double, 3>>>
collectPoints(const std::vector<CorrespondenceRef>& correspondences, bool onlyInliers);

/// The two plane-pose solutions of the points (both invalid with fewer than 4).
KW_EXPORT PoseSolutions computePoses(const std::vector<CorrespondenceRef>& correspondences,
                                     const IntrinsicData& intrinsics, bool onlyInliers, double scale);

/// Pixel distance of the stored image x, y (not divided by w) to the model
/// point projected through K, R and t.
KW_EXPORT double reprojectionError(const EuclideanTransform& pose, const HomgPointsCorrespondency& correspondence,
                                   const IntrinsicData& intrinsics);

/// The best candidate (marked valid) and the accepted sample's other
/// candidate (valid above 0.9 x minInlierRatio); on success the inlier flag
/// of every correspondence is set from the best candidate, on failure
/// nothing is touched and both poses are invalid identities.
KW_EXPORT OptimizationResult solve(const std::vector<HomgPointsCorrespondency*>& correspondences,
                                   const IntrinsicData& intrinsics, const Parameters& parameters);

}  // namespace PosePlanar

/// The second largest singular value of the sample's centred model points.
KW_EXPORT double sampleSpread(const Sample& sample);

}  // namespace KRV::Ransac
