#pragma once

// The pose of a model from its KLT feature points in a new frame: the
// features are projected with a start pose, tracked by Lucas-Kanade optical
// flow on the frame's pyramid and the pose is refined robustly from the
// tracked 2D-3D correspondences. Instantiated for the translation tracker
// and for the affine tracker.

#include <optional>
#include <vector>

#include "Base/KRVExport.h"
#include "DataBases/Camera/KRVIntrinsicData.h"
#include "ImageProcessing/KRVImagePyramid.h"
#include "KLTTracker/KRVKLTModel.h"
#include "Math/KRVEuclideanTransform.h"
#include "ModelTracker/KRVKLTPoseOptimization.h"

namespace KRV {

/// Camera-from-model pose, or the invalid identity when the start pose is
/// invalid (nothing is touched then) or fewer than 6 features were tracked.
/// `update` is handed to the visibility update. With `maxError` 0 or more the
/// pose is valid only with a final error of at most `maxError`. Throws
/// InternalError "ImagePyramid is empty" for a pyramid without level 0.
template <typename Tracker>
KW_EXPORT EuclideanTransform trackFeatures(Tracker& tracker, const ImagePyramid& pyramid,
                                           const IntrinsicData& intrinsics, const EuclideanTransform& startPose,
                                           const EuclideanTransform& worldTransform, KLTModel& model, bool update,
                                           float maxError);

/// The refinement of trackFeatures over its tracked features: one camera at
/// `worldTransform`, starting from inverse(worldTransform) * startPose, with
/// the robust preset. Nothing when fewer than 6 features are given (no
/// refinement runs then).
KW_EXPORT std::optional<PoseOptimizationResult> refineFromFeatures(const std::vector<KLTCorrespondency*>& features,
                                                                   const IntrinsicData& intrinsics,
                                                                   const EuclideanTransform& startPose,
                                                                   const EuclideanTransform& worldTransform);

/// The refined pose with its validity; with `maxError` 0 or more it stays
/// valid only with a final error of at most `maxError` (compared in double),
/// a negative `maxError` leaves the validity as the refinement set it.
KW_EXPORT EuclideanTransform poseWithinError(const PoseOptimizationResult& refined, float maxError);

}  // namespace KRV
