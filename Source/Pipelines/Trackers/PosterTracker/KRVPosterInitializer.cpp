/*
 * Finds a poster's pose in a single frame by matching features and passing the matches to the
 * planar RANSAC. The matches live only for one initialize call, and poseFromMatches lends the
 * search pointers to them. Too few matches and a failed search both come back as a pose marked
 * invalid.
 */
#include "PosterTracker/KRVPosterInitializer.h"

#include <vector>

#include "Base/KRVLog.h"
#include "PosterTracker/KRVRansacPosePlanar.h"

namespace KRV {

namespace {
constexpr const char* kSource = "Source/Pipelines/Trackers/PosterTracker/KRVPosterInitializer";

// Acceptance needs strictly more than 0.6: of 14 matches at least 9 must agree (9/14 is about
// 0.64), of 20 at least 13, because 12/20 is not above the limit.
Ransac::Parameters posterParameters(int32_t seed) {
  Ransac::Parameters parameters;
  parameters.iterations = 50;
  parameters.candidateSamples = 80;
  parameters.seed = seed;
  parameters.modelsPerSample = 2;
  parameters.inlierThreshold = 2.0;
  parameters.minCorrespondences = 14;
  parameters.sampleSize = 4;
  parameters.minInlierRatio = 0.6;
  return parameters;
}
}  // namespace

// The matcher is built through the member, since model_ is already moved from; model must
// therefore stay declared before matcher, and must not be null.
PosterInitializer::PosterInitializer(std::shared_ptr<KLTPosterModel> model_, int32_t maxReferenceDescriptors,
                                     int32_t descriptorPatchSize, int32_t seed)
    : model(std::move(model_)),
      matcher(*model->getGreyImage(), maxReferenceDescriptors, descriptorPatchSize),
      parameters(posterParameters(seed)) {}

EuclideanTransform PosterInitializer::initialize(const ImageGREY& frame, const IntrinsicData& intrinsics,
                                                 const std::shared_ptr<ImageRGB>& debugImage,
                                                 double distinctness) const {
  const std::array<double, 16> planeToModel = model->getPlaneToModelMatrix();
  CorrespondencyContainerT<HomgPointsCorrespondency> matches =
      matcher.match(frame, planeToModel.data(), static_cast<float>(distinctness));
  // Drawn before the pose step, so the matches show even when no pose is found.
  if (debugImage) {
    drawPosterMatches(frame, *model->getProcessingImage(), matches, planeToModel.data(), *debugImage);
  }
  return poseFromMatches(matches, intrinsics, parameters);
}

EuclideanTransform poseFromMatches(CorrespondencyContainerT<HomgPointsCorrespondency>& matches,
                                   const IntrinsicData& intrinsics, const Ransac::Parameters& parameters) {
  EuclideanTransform pose;
  pose.setValid(false);
  if (matches.size() < static_cast<uint64_t>(parameters.minCorrespondences)) {
    KRV_LOG(LOG_DEBUG, kSource, "Not enough correspondences found: (%d)\n", static_cast<int>(matches.size()));
    return pose;
  }
  std::vector<HomgPointsCorrespondency*> refs;
  refs.reserve(matches.size());
  // These pointers refer to the container's own elements, so matches must not change until solve
  // returns.
  for (HomgPointsCorrespondency& c : matches) refs.push_back(&c);
  return Ransac::PosePlanar::solve(refs, intrinsics, parameters).best;
}

}  // namespace KRV
