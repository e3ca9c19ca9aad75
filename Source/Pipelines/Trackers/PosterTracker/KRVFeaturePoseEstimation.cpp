/*
 * Runs one frame of feature tracking as a chain: the model's visibility update picks the points,
 * the tracker moves them on the pyramid, and the surviving 2D-3D pairs go through
 * refineFromFeatures and then poseWithinError. The model carries state between these steps, so
 * their order matters.
 */
#include "PosterTracker/KRVFeaturePoseEstimation.h"

#include "Base/KRVException.h"
#include "KLTTracker/KRVKLTCorrespondenceTrackers.h"
#include "LMOptimization/KRVLMOptimizerSettings.h"

namespace KRV {

template <typename Tracker>
EuclideanTransform trackFeatures(Tracker& tracker, const ImagePyramid& pyramid, const IntrinsicData& intrinsics,
                                 const EuclideanTransform& startPose, const EuclideanTransform& worldTransform,
                                 KLTModel& model, bool update, float maxError) {
  EuclideanTransform invalid;
  invalid.setValid(false);
  // Tested before the pyramid, so an invalid start pose returns quietly even when the pyramid is
  // empty, instead of throwing.
  if (!startPose.isValid()) return invalid;
  std::shared_ptr<ImageGREY> level0 = pyramid.getNumberOfLevels() > 0 ? pyramid.getLevel(0) : nullptr;
  if (!level0 || level0->getWidth() == 0 || level0->getHeight() == 0) throw InternalError("ImagePyramid is empty");

  model.updateVisibility(*level0, startPose, intrinsics, update);
  model.getCorrespondences().setTimeStamp(pyramid.getTimeStamp());
  for (KLTCorrespondency& c : model.getCorrespondences()) {
    // An ordered comparison: states up to and including LOST are tracked, so the order of the
    // enum's values matters here.
    if (c.kltState <= KLTCorrespondency::LOST) tracker.trackCorrespondence(pyramid, c);
  }
  model.updateLists();

  std::vector<KLTCorrespondency*> features;
  // Addresses, not copies, so the model's correspondences must stay in place until the refinement
  // returns.
  for (KLTCorrespondency& c : model.getValidThreeDCorrespondences()) features.push_back(&c);
  const std::optional<PoseOptimizationResult> refined =
      refineFromFeatures(features, intrinsics, startPose, worldTransform);
  if (!refined) return invalid;
  return poseWithinError(*refined, maxError);
}

std::optional<PoseOptimizationResult> refineFromFeatures(const std::vector<KLTCorrespondency*>& features,
                                                         const IntrinsicData& intrinsics,
                                                         const EuclideanTransform& startPose,
                                                         const EuclideanTransform& worldTransform) {
  KLTPoseProblem problem;
  problem.intrinsics.push_back(intrinsics);
  problem.correspondences.push_back(features);
  problem.cameraExtrinsics.push_back(worldTransform);
  // With pure translations, a worldTransform of (10, 0, 0) and a startPose of (10, 0, 300) start
  // the refinement at (0, 0, 300).
  problem.pose = SimilarityTransform(worldTransform.inverse() * startPose, 1.0);
  // Six points give twelve image equations for the six pose parameters; five stop here.
  if (countCorrespondences(problem) < 6) return std::nullopt;
  return optimizePose(problem, LMOptimizerSettings::makeRobust());
}

EuclideanTransform poseWithinError(const PoseOptimizationResult& refined, float maxError) {
  EuclideanTransform pose = refined.pose;
  // With maxError 2, an error of 2.0 passes and 2.1 fails, as does NaN. A rejected pose keeps its
  // refined values, and an invalid one is never made valid.
  if (maxError >= 0.0f) pose.setValid(pose.isValid() && refined.finalError <= double(maxError));
  return pose;
}

// The template body lives in this source file, so another tracker type needs its own instantiation
// here to link.
template KW_EXPORT EuclideanTransform trackFeatures<KLTTranslationTracker>(
    KLTTranslationTracker&, const ImagePyramid&, const IntrinsicData&, const EuclideanTransform&,
    const EuclideanTransform&, KLTModel&, bool, float);
template KW_EXPORT EuclideanTransform trackFeatures<KLTAffineTracker>(KLTAffineTracker&, const ImagePyramid&,
                                                                      const IntrinsicData&, const EuclideanTransform&,
                                                                      const EuclideanTransform&, KLTModel&, bool,
                                                                      float);

}  // namespace KRV
