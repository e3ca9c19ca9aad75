#pragma once

// Pose prediction from KLT features for the model tracker. Before the edges
// of a frame are searched, every camera's features are moved into the new
// image with the prior pose, tracked there, and the pose is solved from the
// tracked 2-D/3-D correspondences of all cameras: the full pose, a rotation
// about one axis with a free translation, or a translation along one
// direction. After a frame with a valid pose the KLT models are re-seeded:
// at the image's corners inside the object's projection where the model's
// surface is known, the rest of the budget at the edge tracker's inlier
// control points (updateModelsOnSurface), or at a thinned-out set of those
// control points alone (updateModels).
//
// The predictor keeps no state: the KLT models, the trackers and the images
// belong to the caller. All poses are camera-from-model; camera 0 is the
// reference camera, every camera has a fixed camera-from-reference pose.
// Failures are InternalErrors; the KLT models keep what the steps before the
// failure did to them. No lock: the caller serialises the use of the models
// and trackers.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "Base/KRVExport.h"
#include "DataBases/Camera/KRVIntrinsicData.h"
#include "EdgeTracker/KRVLineHypothesisGenerator.h"
#include "ImageProcessing/KRVImagePyramid.h"
#include "KLTTracker/KRVKLTCorrespondenceTrackers.h"
#include "KLTTracker/KRVKLTModel.h"
#include "LMOptimization/KRVLMOptimizerSettings.h"
#include "Math/KRVEuclideanTransform.h"
#include "Math/KRVSimilarityTransform.h"
#include "ModelTracker/KRVKLTPoseOptimization.h"
#include "ModelTracker/KRVKLTPoseProblem.h"
#include "TrackingFramework/Base/KRVModelMap.h"

namespace KRV {

/// One camera of a prediction.
struct KLTCameraInput {
  /// The camera's grey image pyramid of the frame.
  std::shared_ptr<const ImagePyramid> pyramid;
  /// The camera's intrinsics for its full image; rescaled to pyramid level 0.
  IntrinsicData intrinsics;
  /// Camera-from-reference.
  EuclideanTransform cameraExtrinsic;
  /// The camera's KLT model; tracked and updated in place.
  std::shared_ptr<KLTModel> model;
};

/// One camera of a re-seeding.
struct KLTCameraUpdate {
  std::shared_ptr<const ImagePyramid> pyramid;
  IntrinsicData intrinsics;
  /// The line-model control points the edge tracking of this camera used.
  LineControlPointList controlPoints;
  EuclideanTransform cameraExtrinsic;
  std::shared_ptr<KLTModel> model;
};

class KW_EXPORT KLTPredictor {
 public:
  /// Constraint kinds.
  static constexpr int32_t kFullPose = 0;
  static constexpr int32_t kAlongDirection = 1;
  static constexpr int32_t kAboutAxis = 6;

  /// Tracks every camera's features into its pyramid and solves for the
  /// pose of the given kind, starting from the prior. The result's valid
  /// flag says whether the prediction can be used: not with fewer than 6
  /// tracked features, a solve that did not converge, or (for a maxError
  /// of 0 or more) a final error above maxError.
  static SimilarityTransform estimatePose(KLTReacquiringTracker& trackers, const std::vector<KLTCameraInput>& cameras,
                                          const SimilarityTransform& prior, int32_t kind,
                                          const std::optional<EuclideanTransform>& constraint, double maxError);

  /// Re-seeds every camera's model at about `budget` of its inlier control
  /// points; a camera whose pose is not valid gets its model reset.
  static void updateModels(const std::vector<KLTCameraUpdate>& cameras, const SimilarityTransform& pose,
                           int32_t budget);

  /// Re-seeds every camera's model at up to `budget` (a negative budget:
  /// no limit) corners of its image whose feature patch lies wholly on the
  /// models' visible surface at the pose, and fills the rest of the budget
  /// with its inlier control points thinned out as updateModels does (all of
  /// them for a negative budget). A camera whose pose is not valid gets its
  /// model reset.
  static void updateModelsOnSurface(const std::vector<KLTCameraUpdate>& cameras, const ModelMap& models,
                                    const SimilarityTransform& pose, int32_t budget);

  /// The solve with the prior's scale taken out and put back. Scaled poses
  /// need one camera with the identity camera pose.
  static SimilarityTransform optimizePose(float maxError, KLTPoseProblem problem, const LMOptimizerSettings& settings,
                                          int32_t kind);
  /// The solve of a Euclidean problem by kind, with the error test.
  static EuclideanTransform optimizeConstrained(float maxError, const KLTPoseProblem& problem,
                                                const LMOptimizerSettings& settings, int32_t kind);
  /// Translation along the constraint's translation vector (one parameter).
  static PoseOptimizationResult optimizeAlongDirection(const KLTPoseProblem& problem,
                                                       const LMOptimizerSettings& settings);
  /// Rotation about the third axis of the constraint frame plus a free
  /// translation (four parameters).
  static PoseOptimizationResult optimizeAboutAxis(const KLTPoseProblem& problem, const LMOptimizerSettings& settings);

  /// The doubles a constrained solve of this kind (1 or 6) takes from its
  /// pool: 48 for the pose, its backups and the constraint, 33 (kind 1) or
  /// 48 (kind 6) per camera and 5 per feature.
  static uint64_t constrainedMemorySize(const KLTPoseProblem& problem, int32_t kind);
};

}  // namespace KRV
