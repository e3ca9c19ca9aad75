#pragma once

// Finds a poster's pose from scratch: features of the camera frame are
// matched against the poster's reference features, the matches become 2D-3D
// correspondences on the poster plane, and the planar RANSAC turns them into
// the camera-from-poster pose.

#include <cstdint>
#include <memory>

#include "Base/KRVExport.h"
#include "DataBases/Camera/KRVIntrinsicData.h"
#include "DataBases/KRVImage.h"
#include "KLTTracker/KRVKLTPosterModel.h"
#include "KLTTracker/KRVPosterFeatureMatcher.h"
#include "Math/KRVEuclideanTransform.h"
#include "PosterTracker/KRVRansac.h"

namespace KRV {

/// The pose step of PosterInitializer::initialize over its matches: with at
/// least `parameters.minCorrespondences` of them the planar RANSAC's best pose
/// (the RANSAC writes its inlier flags into `matches`); with fewer the DEBUG
/// line "Not enough correspondences found: (<count>)" and the invalid identity.
KW_EXPORT EuclideanTransform poseFromMatches(CorrespondencyContainerT<HomgPointsCorrespondency>& matches,
                                             const IntrinsicData& intrinsics, const Ransac::Parameters& parameters);

class KW_EXPORT PosterInitializer {
 public:
  /// Extracts the reference features once, from the model's grey picture.
  PosterInitializer(std::shared_ptr<KLTPosterModel> model, int32_t maxReferenceDescriptors,
                    int32_t descriptorPatchSize, int32_t seed);

  /// The camera-from-poster pose, or the invalid identity when fewer than
  /// 14 matches were found or no candidate explains more than 60 % of them.
  /// A non-empty debug image receives the frame, the poster and the matches.
  EuclideanTransform initialize(const ImageGREY& frame, const IntrinsicData& intrinsics,
                                const std::shared_ptr<ImageRGB>& debugImage, double distinctness) const;

  const Ransac::Parameters& getParameters() const { return parameters; }

 private:
  std::shared_ptr<KLTPosterModel> model;
  PosterFeatureMatcher matcher;
  Ransac::Parameters parameters;
};

}  // namespace KRV
