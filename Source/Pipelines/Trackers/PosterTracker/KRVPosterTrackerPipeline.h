#pragma once

// The per-frame engine of the poster tracker. Every frame, in a fixed order:
// prediction from an external SLAM pose (extendible tracking), detection from
// scratch while not tracked, affine KLT tracking of the poster's features,
// prediction with the plain KLT tracker when that failed, and refinement by
// tracking the poster's four corners. A pose counts as tracked only when the
// frame's appearance confirms it (PosterAppearanceCheck). Reports the
// camera-from-poster pose, the state (0 tracked, 1 critical, 2 lost) and a
// quality value.

#include <cstdint>
#include <memory>

#include "Base/KRVExport.h"
#include "Base/KRVInitIssueList.h"
#include "DataBases/Camera/KRVIntrinsicData.h"
#include "DataBases/KRVImage.h"
#include "KLTTracker/KRVKLTCorrespondenceTrackers.h"
#include "KLTTracker/KRVKLTPosterModel.h"
#include "KLTTracker/KRVPosterCornerTracker.h"
#include "Math/KRVEuclideanTransform.h"
#include "PosterTracker/KRVPosterInitializer.h"
#include "PosterTracker/KRVPosterTrackerConfig.h"

namespace KRV {

struct PosterFrameInput {
  /// Camera from world of an external SLAM; invalid when there is none.
  EuclideanTransform slamPose;
  IntrinsicData intrinsics;
  std::shared_ptr<Image> image;
};

struct PosterFrameResult {
  std::shared_ptr<ImageRGB> debugImage;
  /// Camera from poster.
  EuclideanTransform pose;
  double quality = 0.0;
  uint32_t state = 2;
};

class KW_EXPORT PosterTrackerPipeline {
 public:
  /// Loads the poster (IssueException 350 when it cannot be read; a poorly
  /// suited picture adds warning 351 to `warnings`).
  PosterTrackerPipeline(const PosterTrackerConfig& configuration, InitIssueList& warnings);
  ~PosterTrackerPipeline();

  /// One frame. Throws InternalError for an empty image and for images that
  /// are neither grey nor RGBA.
  PosterFrameResult apply(const PosterFrameInput& input);
  /// Forgets the tracked pose (and the SLAM anchor under extendible tracking).
  void resetHard();
  void setDebugLevel(int32_t level) { config.debugLevel = level; }
  /// 0 when lost, else the share of tracked features.
  double getQuality() const;

  uint32_t getState() const { return state; }
  uint64_t getFramesWithoutTracking() const { return framesWithoutTracking; }
  const EuclideanTransform& getWorldFromPoster() const { return worldFromPoster; }
  const PosterTrackerConfig& getConfiguration() const { return config; }
  const ImageGREY& getGreyFrame() const { return *greyFrame; }
  const std::shared_ptr<KLTPosterModel>& getPosterModel() const { return posterModel; }

 private:
  void setImage(const Image& image);

  PosterTrackerConfig config;
  std::shared_ptr<ImageGREY> greyFrame;
  /// The frame's pyramid, rebuilt in place every frame.
  std::unique_ptr<ImagePyramid> framePyramid;
  uint32_t state = 2;
  uint64_t framesWithoutTracking = 0;
  std::shared_ptr<KLTPosterModel> posterModel;
  EuclideanTransform currentPose;
  EuclideanTransform worldFromPoster;
  EuclideanTransform lastValidPose;
  EuclideanTransform refinedPose;
  std::shared_ptr<ImageRGB> debugImage;
  std::unique_ptr<PosterInitializer> initializer;
  std::unique_ptr<KLTAffineTracker> affineFeatureTracker;
  std::unique_ptr<KLTTranslationTracker> featureTracker;
  PosterCornerTracker cornerTracker;
};

}  // namespace KRV
