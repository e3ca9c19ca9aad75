#pragma once

// The pose solution pair of a planar point set from 2-D/3-D point
// correspondences: splits the correspondences into dehomogenised model and
// image points (inliers only when asked) and runs the planar pose solver.

#include <vector>

#include "Base/KRVExport.h"
#include "DataBases/Camera/KRVIntrinsicData.h"
#include "TrackingFramework/Correspondency/KRVHomgPointsCorrespondency.h"
#include "TrackingFramework/PoseCalculation/KRVPlanarPose.h"

namespace KRV {

/// Model points are divided by w whenever w is not exactly 1; image points
/// when w is not 1 and |w| > 1e-15 (single precision). Both solutions carry
/// the same valid flag. Stateless.
KW_EXPORT PoseSolutions computePoseFromCorrespondencies(const std::vector<const HomgPointsCorrespondency*>& correspondences,
                                                        const IntrinsicData& intrinsics, bool inliersOnly,
                                                        double scale);

}  // namespace KRV
